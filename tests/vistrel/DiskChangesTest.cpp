// Another program changes, replaces, deletes or moves the open camera file: the editor
// reads an unmodified document again, asks for a modified one, says when the file is
// gone and writes it back on Save, and asks before a save over a changed file. The
// other program is a real process (cp, mv, rm) working on a real file.

#include "vistrel/EditorTestSupport.h"

#include "Vistrel/CompareView.h"
#include "Vistrel/DiskChanges.h"
#include "Vistrel/ShareCommands.h"

#include <QDockWidget>
#include <QProcess>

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
    InPlace,  // cp over the file: the same file, truncated and written
    Replaced, // mv of a new file over it, as safe saves do
};

class DiskChanges : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
#ifdef _WIN32
        GTEST_SKIP() << "the other program is cp, mv or rm, which Windows does not have";
#endif
        folder = MakeTrack("monza", {{"monza.cam", Cameras(8)}});
        path = folder + "/monza.cam";
    }

    // Runs a program to its end, as another program of the user's.
    static void Run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForFinished(10000)) << program.toStdString();
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    void RewriteFile(Rewrite how, const Bytes& bytes)
    {
        const std::string source = (dir.Path() / "new.cam").string();
        TestSupport::WriteFile(source, bytes);
        Run(how == Rewrite::InPlace ? QStringLiteral("cp") : QStringLiteral("mv"), {Q(source), Q(path)});
    }

    void SetLongitude(int index, const QString& text)
    {
        Click(Tree()->CameraItem(index));
        Type(Field("editX"), text);
        Click(Tree()->TV1Root());
    }

    // Lets the editor see the change, until done holds (at most 5 s).
    static bool WaitFor(const std::function<bool()>& done)
    {
        return QTest::qWaitFor(done, 5000);
    }

    float Altitude(uint32_t index) const
    {
        return Cam(index)->GetAltitude();
    }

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

        RewriteFile(how, Cameras(altitude));
        EXPECT_TRUE(WaitFor([&] { return Altitude(2) == altitude; })) << "the document follows the file";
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
            Run(QStringLiteral("mv"), {Q(path), Q(folder + "/elsewhere.cam")});
        else
            Run(QStringLiteral("rm"), {Q(path)});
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
    Run(QStringLiteral("mv"), {Q(source), Q(track + "/spa.dat")});
    EXPECT_TRUE(WaitFor([&] { return Altitude(2) == 42.f; }));
    EXPECT_EQ(Tree()->SelectedIndexes(), std::vector<int>{2});
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();
}

} // namespace
