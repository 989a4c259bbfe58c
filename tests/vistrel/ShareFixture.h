#pragma once

// The editor started on a small track with prompts that also answer the file dialogs of
// comparing and of the camera sheet.

#include "vistrel/EditCommandsFixture.h"

#include "Vistrel/ShareCommands.h"

namespace EditorTest {

class SharePrompts : public ScriptedPrompts
{
public:
    QString GetCompareFileName() override
    {
        ++compareDialogs;
        return Next(comparePaths);
    }

    QString GetSheetFileName(const QString& proposed) override
    {
        proposedSheets.append(proposed);
        return Next(sheetPaths);
    }

    int compareDialogs = 0;
    std::deque<QString> comparePaths;
    QStringList proposedSheets;
    std::deque<QString> sheetPaths;

private:
    static QString Next(std::deque<QString>& queue)
    {
        if (queue.empty())
            return QString();
        QString value = queue.front();
        queue.pop_front();
        return value;
    }
};

class ShareFixture : public EditCommandsFixture
{
protected:
    void SetUp() override
    {
        EditCommandsFixture::SetUp();
        InstallPrompts(&share);
    }

    Vistrel::ShareCommands* Share() const { return Frame()->GetShareCommands(); }

    SharePrompts share;
};

} // namespace EditorTest
