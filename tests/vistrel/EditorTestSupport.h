#pragma once

// What the editor's tests share: prompts answered from a script, camera files and
// track archives built from their byte layouts, and a fixture that starts the editor
// on them and acts on its real widgets.

#include "Vistrel/CCamTreeView.h"
#include "Vistrel/CCamView.h"
#include "Vistrel/CMainFrame.h"
#include "Vistrel/CVistrelApp.h"
#include "Vistrel/CVistrelDoc.h"
#include "Vistrel/Profile.h"
#include "Vistrel/RecoveryStore.h"
#include "Vistrel/UserPrompts.h"

#include "Vize/FileFactoryRegistry.h"

#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <QTest>
#include <QUndoStack>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Qt's texts as GoogleTest prints them.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{';
    for (const QString& text : texts) {
        PrintTo(text, out);
        *out << (&text == &texts.constLast() ? "" : ", ");
    }
    *out << '}';
}

namespace EditorTest {

using TestSupport::Bytes;

// Texts and paths of the tests as Qt holds them: on Windows the editor's paths have
// Qt's "/" where the temporary folders' names have backslashes, and so do the paths in
// the messages the tests record (the library names files the Windows way).
inline QString Q(const std::string& text)
{
#ifdef _WIN32
    return QDir::fromNativeSeparators(QString::fromStdString(text));
#else
    return QString::fromStdString(text);
#endif
}

// Answers every prompt from what the test queued, and records what was shown. A
// question without a queued answer is a test failure and gets Cancel.
class ScriptedPrompts : public IUserPrompts
{
public:
    void ShowMessage(const QString& text) override { messages.append(Q(text.toStdString())); }

    Answer AskYesNoCancel(const QString& text) override
    {
        questions.append(Q(text.toStdString()));
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return Answer::Cancel;
        }
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // The choice queued first (by its text, "&" left out); the questions go into
    // questions as well.
    int AskChoice(const QString& text, const QStringList& offered) override
    {
        questions.append(Q(text.toStdString()));
        choicesOffered.append(offered);
        if (choices.empty()) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return -1;
        }
        const QString choice = choices.front();
        choices.pop_front();
        for (int i = 0; i < offered.size(); ++i) {
            if (QString(offered.at(i)).remove(QLatin1Char('&')) == choice)
                return i;
        }
        ADD_FAILURE() << "no choice " << choice.toStdString() << " in " << offered.join("|").toStdString();
        return -1;
    }

    QString GetOpenFileName(const QString& folder) override
    {
        ++openDialogs;
        openFolders.append(folder);
        return Pop(openPaths);
    }

    QString GetSaveFileName(const QString& proposed) override
    {
        proposedSaves.append(proposed);
        return Pop(savePaths);
    }

    QString GetImageFileName(const QString& proposed) override
    {
        proposedImages.append(proposed);
        return Pop(imagePaths);
    }

    QString GetTrackMapFileName(const QString& proposed) override
    {
        proposedImages.append(proposed);
        return Pop(imagePaths);
    }

    QString GetCameraViewFileName(const QString& proposed) override
    {
        proposedImages.append(proposed);
        return Pop(imagePaths);
    }

    QAction* PopupMenu(QMenu& menu, const QPoint&) override
    {
        QStringList texts;
        for (QAction* action : menu.actions())
            texts.append(action->text());
        menusShown.append(texts);
        const QString choice = Pop(menuChoices);
        for (QAction* action : menu.actions()) {
            if (action->text() == choice)
                return action;
        }
        return nullptr;
    }

    int RunDialog(QDialog& dialog) override
    {
        dialogsShown.append(dialog.windowTitle());
        if (onDialog)
            onDialog(dialog);
        return QDialog::Accepted;
    }

    QStringList messages;
    QStringList questions;
    std::deque<Answer> answers;
    std::deque<QString> choices; // the text of the button to press, "&" left out
    QList<QStringList> choicesOffered;
    int openDialogs = 0;
    QStringList openFolders; // the folder each Open dialog started in
    std::deque<QString> openPaths;
    QStringList proposedSaves;
    std::deque<QString> savePaths;
    QStringList proposedImages;
    std::deque<QString> imagePaths;
    QList<QStringList> menusShown;
    std::deque<QString> menuChoices; // the text of the item to pick; none: no pick
    QStringList dialogsShown;
    std::function<void(QDialog&)> onDialog;

private:
    static QString Pop(std::deque<QString>& queue)
    {
        if (queue.empty())
            return QString();
        QString value = queue.front();
        queue.pop_front();
        return value;
    }
};

// One 56-byte track camera record; the defaults are a free camera.
struct TrackRecord
{
    float longitude = 0;
    float latitude = 5;
    float altitude = 8;
    float switchLongitudeOffset = -300;
    int32_t mode = 0;
    float startZoom = 0.1f;
    float midZoom = 0.3f;
    float endZoom = 0.07f;
    float yaw = 0;
    float pitch = 0;
    float roll = 0;
    float fieldOfVision1 = 0;
    float fieldOfVision2 = 0;
    float fieldOfVision3 = 0;
};

inline TrackRecord Track(float longitude, float switchLongitudeOffset = -300)
{
    TrackRecord record;
    record.longitude = longitude;
    record.switchLongitudeOffset = switchLongitudeOffset;
    return record;
}

// One 52-byte pit-lane camera record.
struct PitRecord
{
    float x = 0, y = 0, z = 0;
    float yaw = 0, pitch = 0, roll = 0;
    float fieldOfVision1 = 0, fieldOfVision2 = 0, fieldOfVision3 = 0;
};

inline void PutTrack(Bytes& out, const TrackRecord& r)
{
    using namespace TestSupport;
    for (float value : {r.longitude, r.latitude, r.altitude, r.switchLongitudeOffset})
        PutF32(out, value);
    PutU32(out, uint32_t(r.mode));
    for (float value : {r.startZoom, r.midZoom, r.endZoom, r.yaw, r.pitch, r.roll, r.fieldOfVision1,
                        r.fieldOfVision2, r.fieldOfVision3})
        PutF32(out, value);
}

// A camera file: header "MACT", version 0, length; TV1 count and records; TV2 count
// and records; the pit-lane record.
inline Bytes CamBytes(const std::vector<TrackRecord>& tv1, const std::vector<TrackRecord>& tv2 = {},
                      const PitRecord& pit = {})
{
    using namespace TestSupport;
    Bytes body;
    PutU32(body, uint32_t(tv1.size()));
    for (const TrackRecord& record : tv1)
        PutTrack(body, record);
    PutU32(body, uint32_t(tv2.size()));
    for (const TrackRecord& record : tv2)
        PutTrack(body, record);
    for (float value : {pit.x, pit.y, pit.z, pit.yaw, pit.pitch, pit.roll, pit.fieldOfVision1,
                        pit.fieldOfVision2, pit.fieldOfVision3})
        PutF32(body, value);
    for (int i = 0; i < 4; ++i)
        PutU32(body, 0);

    Bytes file = {0x4D, 0x41, 0x43, 0x54};
    PutU32(file, 0);
    PutU32(file, uint32_t(body.size()));
    PutBytes(file, body);
    return file;
}

// An ICR2 archive: int16 count, 27-byte directory records {5, 0, size, size, name[13],
// offset}, then the members' bytes back to back.
inline Bytes DatBytes(const std::vector<std::pair<std::string, Bytes>>& members)
{
    using namespace TestSupport;
    Bytes out;
    PutU16(out, uint16_t(members.size()));
    uint32_t offset = uint32_t(2 + 27 * members.size());
    for (const auto& [name, bytes] : members) {
        PutU8(out, 5);
        PutU8(out, 0);
        PutU32(out, uint32_t(bytes.size()));
        PutU32(out, uint32_t(bytes.size()));
        char field[13] = {};
        name.copy(field, 12);
        out.insert(out.end(), field, field + 13);
        PutU32(out, offset);
        offset += uint32_t(bytes.size());
    }
    for (const auto& member : members)
        PutBytes(out, member.second);
    return out;
}

// The test program started again as an editor process of its own:
// "vistrel_tests --editor-child <camera file>" opens the file, changes camera 0's
// longitude to 1234.5678 and deletes camera 1 (two unsaved steps), prints "recovery
// written" once its recovery file is on disk, and runs until it is killed.
inline constexpr const char* EditorChildOption = "--editor-child";
int RunEditorChild(int argc, char** argv);

// The test program started again as another program of the user's, on every platform:
//   vistrel_tests --other-program exit              ends at once (a process that is gone)
//   vistrel_tests --other-program write FROM TO     writes FROM's bytes into TO in place
//   vistrel_tests --other-program move FROM TO      renames FROM over TO
//   vistrel_tests --other-program remove FILE       deletes FILE
//   vistrel_tests --other-program hold FILE         holds FILE open, sharing only reading,
//                                                   prints "held", ends at a line of input
// Each exits with 0 when done, 1 otherwise.
inline constexpr const char* OtherProgramOption = "--other-program";
int RunOtherProgram(int argc, char** argv);

// Runs the other program to its end; false with the reason when it did not do it.
inline ::testing::AssertionResult RunOther(const QStringList& arguments)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), QStringList{OtherProgramOption} + arguments);
    if (!process.waitForFinished(30000))
        return ::testing::AssertionFailure() << arguments.join(' ').toStdString() << " did not end";
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return ::testing::AssertionFailure()
            << arguments.join(' ').toStdString() << ": " << process.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
}

// Prompts for the moments outside a test: they record, never block.
inline ScriptedPrompts& Fallback()
{
    static ScriptedPrompts fallback;
    return fallback;
}

inline float FloatAt(const Bytes& bytes, size_t offset)
{
    const uint32_t bits = TestSupport::GetU32(bytes, offset);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Offsets of a camera file's records.
constexpr size_t TV1Record(size_t i)
{
    return 16 + 56 * i;
}

// The editor started on a test's own folder, with scripted prompts and an empty profile.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearProfile();
        // No recovery file of an earlier test (or of an editor process it killed) is offered.
        QDir(RecoveryStore::DefaultFolder()).removeRecursively();
        Kelto::Vize::FileFactoryRegistry::Instance().ClearCache();
        InstallPrompts(&prompts);
    }

    void TearDown() override
    {
        Exit();
        InstallPrompts(&Fallback());
    }

    static void ClearProfile()
    {
        auto profile = Profile::Open();
        profile->clear();
        profile->sync();
    }

    // Starts the editor with the command-line arguments.
    void Start(const QStringList& arguments = {})
    {
        app = std::make_unique<CVistrelApp>();
        ASSERT_TRUE(app->InitInstance(arguments)) << prompts.messages.join("|").toStdString();
        Frame()->resize(640, 480);
        QApplication::setActiveWindow(Frame());
    }

    // The end of the run: the window and the document go, the profile is written.
    void Exit()
    {
        if (app) {
            app->ExitInstance();
            app.reset();
        }
    }

    // A track folder under the test's folder holding the given files.
    std::string MakeTrack(const std::string& folder, const std::vector<std::pair<std::string, Bytes>>& files)
    {
        const std::filesystem::path path = dir.Path() / folder;
        std::filesystem::create_directories(path);
        for (const auto& [name, bytes] : files)
            TestSupport::WriteFile((path / name).string(), bytes);
        return path.string();
    }

    CMainFrame* Frame() const { return app->GetMainFrame(); }
    // The title as the window system shows it: Qt's "[*]" replaced by the modified
    // mark "*" or by nothing.
    QString ShownTitle() const
    {
        return Frame()->windowHandle() ? Frame()->windowHandle()->title() : QString();
    }
    CCamTreeView* Tree() const { return Frame()->GetTreeView(); }
    CCamView* Form() const { return Frame()->GetCamView(); }
    CVistrelDoc* Doc() const { return app->GetDocument(); }
    QLineEdit* Field(const char* name) const { return Form()->findChild<QLineEdit*>(name); }
    QRadioButton* Radio(const char* name) const { return Form()->findChild<QRadioButton*>(name); }
    QAction* Action(const char* name) const { return Frame()->findChild<QAction*>(name); }
    Kelto::Vize::CountedPtr<Kelto::Vize::Camera> Cam(uint32_t index) const
    {
        return Doc()->GetCamFile()->GetCamera(index);
    }

    // The left button on an item, as the user clicks it.
    void Click(QTreeWidgetItem* item)
    {
        ASSERT_TRUE(item);
        Tree()->scrollToItem(item);
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          Tree()->visualItemRect(item).center());
    }

    // The right button on an item: the press, then the context-menu event that the
    // platform sends for it. The scripted prompts pick from the menu.
    void RightClick(QTreeWidgetItem* item)
    {
        ASSERT_TRUE(item);
        Tree()->scrollToItem(item);
        const QPoint pos = Tree()->visualItemRect(item).center();
        QTest::mousePress(Tree()->viewport(), Qt::RightButton, Qt::NoModifier, pos);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, Tree()->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(Tree()->viewport(), &event);
        QTest::mouseRelease(Tree()->viewport(), Qt::RightButton, Qt::NoModifier, pos);
    }

    // A click on a radio button's indicator.
    static void ClickRadio(QRadioButton* radio)
    {
        ASSERT_TRUE(radio);
        QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(6, radio->height() / 2));
    }

    // Picks a context-menu command on an item.
    void Command(QTreeWidgetItem* item, const QString& command)
    {
        prompts.menuChoices.push_back(command);
        RightClick(item);
    }

    // Replaces a field's text by typing, as the user does.
    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }

    QStringList ChildTexts(QTreeWidgetItem* root) const
    {
        QStringList texts;
        for (int i = 0; i < root->childCount(); ++i)
            texts.append(root->child(i)->text(0));
        return texts;
    }

    TestSupport::TempDir dir;
    ScriptedPrompts prompts;
    std::unique_ptr<CVistrelApp> app;
};

} // namespace EditorTest
