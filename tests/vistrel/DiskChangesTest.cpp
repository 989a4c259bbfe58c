// Another program changes, replaces, deletes or moves the open camera file: the editor
// reads an unmodified document again, asks for a modified one, says when the file is
// gone and writes it back on Save, and asks before a save over a changed file. The
// other program is a real process (the test program started again, OtherProgramOption)
// working on a real file with the platform's own calls.

#include "vistrel/EditorTestSupport.h"

#include "Vistrel/CompareView.h"
#include "Vistrel/DiskChanges.h"
#include "Vistrel/DiskWatch.h"
#include "Vistrel/ShareCommands.h"

#include "Util/Platform.h"

#include <QDockWidget>
#include <QProcess>
#include <QSignalBlocker>
#include <QSignalSpy>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

using namespace EditorTest;
using TestSupport::Bytes;

// The three TV1 cameras of the file, the third one's altitude given; the first one's
// longitude as the form changes it (its switch longitude stays at -200). The edits move
// it by less than half the spacing of the cameras, so that a comparison still pairs it
// with itself.
Bytes Cameras(float thirdAltitude, float firstLongitude = 100)
{
    TrackRecord third = Track(300);
    third.altitude = thirdAltitude;
    return CamBytes({Track(firstLongitude, -200 - firstLongitude), Track(200), third});
}

// How another program puts new bytes into the file.
enum class Rewrite {
    InPlace,  // the same file, truncated and written, as cp does
    Replaced, // a new file renamed over it, as safe saves do
};

class DiskChanges : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        folder = MakeTrack("monza", {{"monza.cam", Cameras(8)}});
        path = folder + "/monza.cam";
    }

    void RewriteFile(Rewrite how, const Bytes& bytes)
    {
        const std::string source = (dir.Path() / "new.cam").string();
        TestSupport::WriteFile(source, bytes);
        ASSERT_TRUE(RunOther({how == Rewrite::InPlace ? QStringLiteral("write") : QStringLiteral("move"),
                              Q(source), Q(path)}));
    }

    void SetLongitude(int index, const QString& text)
    {
        Click(Tree()->CameraItem(index));
        Type(Field("editX"), text);
        Click(Tree()->TV1Root());
    }

    // Lets the editor see the change, until done holds (at most 5 s).
    static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }

    float Altitude(uint32_t index) const { return Cam(index)->GetAltitude(); }

    std::string folder;
    std::string path;
};

// An unmodified document follows the file quietly and keeps the selected camera,
// whichever way the file was rewritten.
TEST_F(DiskChanges, AnUnmodifiedDocumentIsReadAgainKeepingTheSelection)
{
    for (const Rewrite how : {Rewrite::InPlace, Rewrite::Replaced}) {
        SCOPED_TRACE(how == Rewrite::InPlace ? "in place" : "replaced");
        const float altitude = how == Rewrite::InPlace ? 55.f : 66.f;
        Start({Q(path)});
        Click(Tree()->CameraItem(1));
        // The start's activation is over: from here only the watcher can tell.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
        QTest::qWait(50);
        QSignalSpy noticed(Doc()->GetDiskWatch(), &DiskWatch::noticed);

        RewriteFile(how, Cameras(altitude));
        EXPECT_TRUE(WaitFor([&] { return Altitude(2) == altitude; })) << "the document follows the file";
        EXPECT_GE(noticed.count(), 1) << "the watcher told of the change";
        EXPECT_FALSE(Doc()->IsModified());
        EXPECT_EQ(Tree()->SelectedIndexes(), std::vector<int>{1});
        EXPECT_EQ(Field("editX")->text(), "200") << "the form shows the camera again";
        EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();
        EXPECT_TRUE(prompts.questions.isEmpty());

        // Saving now writes what is on disk: nothing of the old file comes back.
        Action("actionSave")->trigger();
        EXPECT_EQ(TestSupport::ReadFile(path), Cameras(altitude));
        Exit();
    }
}

// A modified document asks: Reload loses the edits, Keep Mine keeps them (and a later
// save asks again), Compare shows both in the Compare dock.
TEST_F(DiskChanges, AModifiedDocumentAsksWhatToDo)
{
    for (const QString choice : {"Reload", "Keep Mine", "Compare"}) {
        SCOPED_TRACE(choice.toStdString());
        TestSupport::WriteFile(path, Cameras(8));
        Start({Q(path)});
        SetLongitude(0, "120");
        ASSERT_TRUE(Doc()->IsModified());

        prompts.choices = {choice};
        RewriteFile(Rewrite::Replaced, Cameras(77));
        ASSERT_TRUE(WaitFor([&] { return !prompts.questions.isEmpty(); }));
        EXPECT_EQ(prompts.questions,
                  QStringList{"monza.cam was changed by another program since it was read: 2 cameras "
                              "differ. Reload it and lose your changes, keep your changes, or compare "
                              "the two?"});
        EXPECT_EQ(prompts.choicesOffered.constLast(), (QStringList{"&Reload", "&Keep Mine", "&Compare"}));
        QTest::qWait(300); // the question is asked once, however many notifications come

        if (choice == "Reload") {
            EXPECT_FALSE(Doc()->IsModified());
            EXPECT_EQ(Altitude(2), 77.f);
            EXPECT_EQ(Cam(0)->GetLongitude(), 100.f) << "the edit is gone";
        } else {
            EXPECT_TRUE(Doc()->IsModified());
            EXPECT_EQ(Cam(0)->GetLongitude(), 120.f) << "the edit stays";
            EXPECT_EQ(Altitude(2), 8.f);
        }
        const auto* share = Frame()->GetShareCommands();
        EXPECT_EQ(share->GetCompareDock()->isVisible(), choice == "Compare");
        if (choice == "Compare") {
            EXPECT_TRUE(share->GetCompareView()->HasComparison());
            EXPECT_EQ(share->GetCompareView()->GetDifference().cameras.size(), 2u);
        }
        if (choice == "Keep Mine") {
            // The save asks, naming what changed; Cancel keeps the other program's file.
            prompts.questions.clear();
            prompts.choices = {"Cancel"};
            Action("actionSave")->trigger();
            EXPECT_EQ(prompts.questions, QStringList{"monza.cam was changed by another program since it was "
                                                     "read: 2 cameras differ. Save anyway and replace those "
                                                     "changes?"});
            EXPECT_EQ(TestSupport::ReadFile(path), Cameras(77));
            EXPECT_TRUE(Doc()->IsModified());
            prompts.choices = {"Save Anyway"};
            Action("actionSave")->trigger();
            EXPECT_EQ(TestSupport::ReadFile(path), Cameras(8, 120));
            EXPECT_FALSE(Doc()->IsModified());
        }
        EXPECT_TRUE(prompts.choices.empty());
        prompts.questions.clear();
        prompts.answers = {IUserPrompts::Answer::No};
        Exit();
        prompts.answers.clear();
    }
}

// The check before a save does not wait for the watcher: a change made just before
// Ctrl+S is caught too. Compare shows it instead of saving.
TEST_F(DiskChanges, ASaveRightAfterAChangeAsksFirst)
{
    Start({Q(path)});
    SetLongitude(0, "120");
    RewriteFile(Rewrite::InPlace, Cameras(99));
    // No event is processed between the change and the save.
    prompts.choices = {"Compare"};
    Action("actionSave")->trigger();
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_TRUE(prompts.questions[0].startsWith("monza.cam was changed by another program since it was read: "
                                                "2 cameras differ. Save anyway"));
    EXPECT_EQ(TestSupport::ReadFile(path), Cameras(99));
    EXPECT_TRUE(Frame()->GetShareCommands()->GetCompareDock()->isVisible());
    EXPECT_TRUE(Doc()->IsModified());

    // Once the change was answered, the watcher's news of it asks nothing more.
    QTest::qWait(300);
    EXPECT_EQ(prompts.questions.size(), 1);
    prompts.answers = {IUserPrompts::Answer::No};
}

// Where the watcher says nothing (a network folder, a watcher that missed the change),
// the look at the file when the window is activated again finds the change: here the
// watcher's news is held back, and only the activation brings the reload.
TEST_F(DiskChanges, TheActivationOfTheWindowFindsAChangeTheWatcherMissed)
{
    Start({Q(path)});
    Click(Tree()->CameraItem(2));
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame())); // the activation of the start is over
    QTest::qWait(50);
    const QSignalBlocker silent(Doc()->GetDiskWatch());
    RewriteFile(Rewrite::Replaced, Cameras(31));
    QTest::qWait(400); // longer than the watcher takes to settle
    EXPECT_EQ(Altitude(2), 8.f) << "nothing but the watcher could have told";
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(Frame(), &activate);
    EXPECT_TRUE(WaitFor([&] { return Altitude(2) == 31.f; }));
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(Tree()->SelectedIndexes(), std::vector<int>{2});
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();
}

// Windows lets no file be renamed over one that another program holds open without
// sharing it for deletion, and the save's rename cannot wait for it: the save says why,
// leaves the file and the edits as they were, and goes through once the file is let go.
TEST_F(DiskChanges, ASaveOverAFileThatAnotherProgramHoldsOpenSaysWhy)
{
#ifndef _WIN32
    GTEST_SKIP() << "POSIX renames over a file that another program holds open";
#else
    Start({Q(path)});
    SetLongitude(0, "120");
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(), {OtherProgramOption, "hold", Q(path)});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_EQ(holder.readLine().trimmed(), "held");

    Action("actionSave")->trigger();
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains(Q(TestSupport::Native(path))))
        << prompts.messages[0].toStdString();
    EXPECT_TRUE(prompts.messages[0].contains(
        QString::fromStdString(Kelto::Util::Platform::ErrorText(ERROR_SHARING_VIOLATION)).trimmed()))
        << prompts.messages[0].toStdString();
    EXPECT_EQ(TestSupport::ReadFile(path), Cameras(8));
    EXPECT_TRUE(Doc()->IsModified());

    holder.write("\n");
    ASSERT_TRUE(holder.waitForFinished(30000));
    EXPECT_EQ(holder.exitCode(), 0);
    prompts.messages.clear();
    Action("actionSave")->trigger();
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();
    EXPECT_EQ(TestSupport::ReadFile(path), Cameras(8, 120));
    EXPECT_FALSE(Doc()->IsModified());
#endif
}

// A file deleted or moved away is reported once; Save writes the cameras back where
// the file was, without asking for a name.
TEST_F(DiskChanges, AFileThatIsGoneIsReportedAndSaveWritesItBack)
{
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "deleted");
        TestSupport::WriteFile(path, Cameras(8));
        Start({Q(path)});
        SetLongitude(0, "120");
        if (moved)
            ASSERT_TRUE(RunOther({QStringLiteral("move"), Q(path), Q(folder + "/elsewhere.cam")}));
        else
            ASSERT_TRUE(RunOther({QStringLiteral("remove"), Q(path)}));
        ASSERT_TRUE(WaitFor([&] { return !prompts.messages.isEmpty(); }));
        QTest::qWait(300);
        EXPECT_EQ(prompts.messages,
                  QStringList{"monza.cam was deleted, moved or renamed by another program. The cameras are "
                              "still open here; Save writes them back to "
                              + Q(TestSupport::Native(path)) + "."});

        Action("actionSave")->trigger();
        EXPECT_TRUE(prompts.proposedSaves.isEmpty()) << "no Save As dialog";
        EXPECT_TRUE(prompts.questions.isEmpty());
        EXPECT_EQ(TestSupport::ReadFile(path), Cameras(8, 120));
        EXPECT_FALSE(Doc()->IsModified());
        EXPECT_EQ(Doc()->GetPathName(), Q(path));
        prompts.messages.clear();
        Exit();
    }
}

// A document read from the track archive follows the archive.
TEST_F(DiskChanges, ADocumentFromTheArchiveFollowsTheArchive)
{
    const std::string track = MakeTrack("spa", {{"spa.dat", DatBytes({{"spa.cam", Cameras(8)}})}});
    Start({Q(track + "/spa.cam")});
    ASSERT_EQ(Altitude(2), 8.f);
    Click(Tree()->CameraItem(2));

    const std::string source = (dir.Path() / "new.dat").string();
    TestSupport::WriteFile(source, DatBytes({{"spa.cam", Cameras(42)}}));
    ASSERT_TRUE(RunOther({QStringLiteral("move"), Q(source), Q(track + "/spa.dat")}));
    EXPECT_TRUE(WaitFor([&] { return Altitude(2) == 42.f; }));
    EXPECT_EQ(Tree()->SelectedIndexes(), std::vector<int>{2});
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();
}

} // namespace
