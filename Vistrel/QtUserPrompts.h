/*
 * Puts the IUserPrompts interface on screen with Qt, so that the commands ask through the
 * interface and need not know about dialogs. The export and compare commands take an empty path as
 * no choice and stop there.
 */
#pragma once

#include "Vistrel/UserPrompts.h"

// The real dialogs, each carrying the application's title "Vistrel" and parented to
// the active window.
class QtUserPrompts : public IUserPrompts
{
public:
    void ShowMessage(const QString& text) override;
    Answer AskYesNoCancel(const QString& text) override;
    int AskChoice(const QString& text, const QStringList& choices) override;
    QString GetOpenFileName(const QString& folder) override;
    QString GetSaveFileName(const QString& proposed) override;
    QString GetImageFileName(const QString& proposed) override;
    QString GetTrackMapFileName(const QString& proposed) override;
    QString GetCameraViewFileName(const QString& proposed) override;
    QString GetCompareFileName() override;
    QString GetSheetFileName(const QString& proposed) override;
    QAction* PopupMenu(QMenu& menu, const QPoint& globalPos) override;
    // The caller builds and owns the dialog, and goes on only when the result is
    // QDialog::Accepted.
    int RunDialog(QDialog& dialog) override;
};
