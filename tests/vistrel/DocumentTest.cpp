// The document: New, Open and Save through the track library, the error report, the
// form's refusal stopping the commands, the undo stack that every change goes
// through, and the four mends: a failed save keeps the old file (M1), reopening reads
// the disk (M2), dotted base names (M3), the camera file's own path (M4).

#include "vistrel/EditorTestSupport.h"

#include "Vistrel/ErrorReport.h"
#include "Vistrel/MemoryStream.h"

#include "Util/Exception.h"
#include "Util/Platform.h"

#include <QUndoStack>

#include <cerrno>
#include <stdexcept>

using namespace EditorTest;
using Kelto::Vize::Camera;

namespace {

class Document : public EditorFixture
{
protected:
    void TearDown() override
    {
        Kelto::Util::Platform::SetFaultHook(nullptr);
        EditorFixture::TearDown();
    }

    // Opens path through the File menu.
    void OpenThroughMenu(const QString& path)
    {
        prompts.openPaths.push_back(path);
        Action("actionOpen")->trigger();
    }

    // The document's camera file as its bytes.
    Bytes FileBytes() const
    {
        auto stream = std::make_shared<MemoryStream>();
        Doc()->GetCamFile()->Write(stream);
        return stream->Bytes();
    }

    void SetLongitude(int index, const QString& text)
    {
        Click(Tree()->CameraItem(index));
        Type(Field("editX"), text);
        Click(Tree()->TV1Root());
    }
};

struct EmptyError : std::exception
{
    const char* what() const noexcept override { return ""; }
};

} // namespace

TEST(ErrorReport, ShowsTheErrorsTextOrTheFallbacks)
{
    ScriptedPrompts prompts;
    InstallPrompts(&prompts);
    const Kelto::Util::XFileFormat format("/t/x.cam", "GPL cam file id not TCAM");
    EXPECT_TRUE(ReportErrors([] {}));
    EXPECT_FALSE(ReportErrors([&] { throw format; }));
    EXPECT_FALSE(ReportErrors([] { throw std::runtime_error("disk on fire"); }));
    EXPECT_FALSE(ReportErrors([] { throw EmptyError(); }));
    EXPECT_FALSE(ReportErrors([] { throw 42; }));
    InstallPrompts(&Fallback());
    EXPECT_EQ(prompts.messages, (QStringList{Q(format.GetText()), "disk on fire",
                                             "An unknown error occurred.", "An unexpected error occurred."}));
}

TEST_F(Document, NewHoldsOnlyThePitLaneCamera)
{
    CVistrelDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_EQ(doc.GetCamFile()->GetCameraCount(), 1u);
    EXPECT_EQ(doc.GetCamFile()->GetCamera(0)->GetType(), Camera::Pitlane);
    EXPECT_EQ(doc.GetTitle(), "Untitled");
    EXPECT_TRUE(doc.GetPathName().isEmpty());
    EXPECT_FALSE(doc.IsModified());
}

// New whose camera file cannot be made (the current folder's track archive is damaged)
// leaves the document as it was, its edits still to be saved.
TEST_F(Document, FailedNewKeepsTheDocumentItsPathAndItsEdits)
{
    const std::string folder = MakeTrack("monza", {{"monza.cam", CamBytes({Track(1000)})}});
    Start({Q(folder + "/monza.cam")});
    SetLongitude(0, "1100");

    const std::filesystem::path here = std::filesystem::current_path();
    const std::string damaged = (here / (here.filename().string() + ".dat")).string();
    TestSupport::WriteFile(damaged, {1, 0, 5, 0});
    Kelto::Vize::FileFactoryRegistry::Instance().ClearCache();
    prompts.answers = {IUserPrompts::Answer::No};
    Action("actionNew")->trigger();
    std::filesystem::remove(damaged);
    Kelto::Vize::FileFactoryRegistry::Instance().ClearCache();

    EXPECT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(ShownTitle(), "monza.cam* - Vistrel") << "the edits are kept";
    EXPECT_EQ(Doc()->GetPathName(), Q(folder + "/monza.cam"));
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(Cam(0)->GetLongitude(), 1100.0f);
}

TEST_F(Document, DamagedFileShowsTheLibrarysTextAndKeepsTheDocument)
{
    const std::string good = MakeTrack("good", {{"good.cam", CamBytes({Track(1000)})}});
    Bytes damaged = CamBytes({Track(2000)});
    damaged[0] = 0x54;
    const std::string bad = MakeTrack("bad", {{"bad.cam", damaged}});
    Start({Q(good + "/good.cam")});
    OpenThroughMenu(Q(bad + "/bad.cam"));
    EXPECT_EQ(
        prompts.messages,
        QStringList{Q(Kelto::Util::XFileFormat(bad + "/bad.cam", "GPL cam file id not TCAM").GetText())});
    EXPECT_EQ(ShownTitle(), "good.cam - Vistrel");
    EXPECT_EQ(Cam(0)->GetLongitude(), 1000.0f);
}

TEST_F(Document, InvalidFieldStopsNewOpenAndSave)
{
    enum Command { New, Open, Save };
    for (Command command : {New, Open, Save}) {
        SCOPED_TRACE(int(command));
        const std::string folder = MakeTrack("monza", {{"monza.cam", CamBytes({Track(1000)})}});
        const std::string other = MakeTrack("other", {{"other.cam", CamBytes({Track(3000)})}});
        const Bytes before = TestSupport::ReadFile(folder + "/monza.cam");
        Start({Q(folder + "/monza.cam")});
        Click(Tree()->CameraItem(0));
        Type(Field("editX"), "abc");
        prompts.messages.clear();
        prompts.answers = {IUserPrompts::Answer::No};

        if (command == New)
            Action("actionNew")->trigger();
        else if (command == Open)
            OpenThroughMenu(Q(other + "/other.cam"));
        else
            Action("actionSave")->trigger();

        EXPECT_EQ(prompts.messages, QStringList{"Please enter a number."});
        EXPECT_EQ(QApplication::focusWidget(), Field("editX"));
        EXPECT_EQ(ShownTitle(), "monza.cam* - Vistrel");
        EXPECT_TRUE(Doc()->IsModified());
        EXPECT_EQ(Cam(0)->GetLongitude(), 1000.0f);
        EXPECT_EQ(TestSupport::ReadFile(folder + "/monza.cam"), before);
        Type(Field("editX"), "1000");
        Doc()->SetModifiedFlag(false);
        Exit();
        prompts.answers.clear();
        prompts.questions.clear();
    }
}

TEST_F(Document, EveryChangeGoesThroughTheUndoStack)
{
    const std::string folder = MakeTrack(
        "monza", {{"monza.cam", CamBytes({Track(1000), Track(2000)}, {Track(1500)})}});
    Start({Q(folder + "/monza.cam")});
    const Bytes original = FileBytes();

    SetLongitude(0, "1100");
    Command(Tree()->CameraItem(0), "Insert After");
    Command(Tree()->CameraItem(3), "Delete");
    Click(Tree()->CameraItem(2));
    ClickRadio(Radio("radioFixed"));
    const Bytes changed = FileBytes();
    QUndoStack* stack = Doc()->GetUndoStack();
    ASSERT_EQ(stack->count(), 4);

    for (int i = 0; i < 4; ++i)
        stack->undo();
    EXPECT_EQ(FileBytes(), original);
    EXPECT_EQ(ChildTexts(Tree()->TV1Root()), (QStringList{"1000", "2000"}));
    EXPECT_EQ(ChildTexts(Tree()->TV2Root()), QStringList{"1500"});
    for (int i = 0; i < 4; ++i)
        stack->redo();
    EXPECT_EQ(FileBytes(), changed);
    EXPECT_EQ(ChildTexts(Tree()->TV1Root()), (QStringList{"1100", "1600", "2000"}));
}

// M1: a save that fails half way leaves the file that was there as it was.
TEST_F(Document, FailedSaveKeepsTheOldFileAndTheDocumentModified)
{
    const std::string folder = MakeTrack("monza", {{"monza.cam", CamBytes({Track(1000), Track(2000)})}});
    const std::string path = folder + "/monza.cam";
    const Bytes before = TestSupport::ReadFile(path);
    Start({Q(path)});
    SetLongitude(0, "1234");

    // The camera file goes to disk in one write; make that write fail with a full disk.
    int writes = 0;
    Kelto::Util::Platform::SetFaultHook([&](Kelto::Util::Platform::FaultPoint point) {
        return point == Kelto::Util::Platform::FaultPoint::Write && ++writes == 1 ? ENOSPC : 0;
    });
    Action("actionSave")->trigger();
    Kelto::Util::Platform::SetFaultHook(nullptr);

    EXPECT_EQ(writes, 1);
    EXPECT_EQ(prompts.messages, QStringList{Q("Couldn't write to " + path + "\n")});
    EXPECT_EQ(TestSupport::ReadFile(path), before);
    EXPECT_TRUE(Doc()->IsModified());
    // The file and the open document's lock ".monza.cam.lock", no temporary file.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);

    // Save As into a folder that cannot exist: the document keeps its path.
    const std::string impossible = path + "/inside.cam";
    prompts.savePaths = {Q(impossible)};
    Action("actionSaveAs")->trigger();
    EXPECT_EQ(prompts.messages.size(), 2);
    EXPECT_EQ(Doc()->GetPathName(), Q(path));
    EXPECT_TRUE(Doc()->IsModified());

    Action("actionSave")->trigger();
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(FloatAt(TestSupport::ReadFile(path), TV1Record(0)), 1234.0f);
}

// M2: after discarding edits, opening the file again shows what is on disk.
TEST_F(Document, ReopeningAfterDiscardingShowsTheDisk)
{
    const std::string a = MakeTrack("alpha",
                                    {{"alpha.cam", CamBytes({Track(1000)})}, {"alpha.trk", {1, 2, 3}}});
    const std::string b = MakeTrack("beta", {{"beta.cam", CamBytes({Track(3000)})}});
    Start({Q(a + "/alpha.cam")});
    SetLongitude(0, "5555");

    prompts.answers = {IUserPrompts::Answer::No};
    OpenThroughMenu(Q(b + "/beta.cam"));
    OpenThroughMenu(Q(a + "/alpha.cam"));
    EXPECT_EQ(Cam(0)->GetLongitude(), 1000.0f);
    EXPECT_EQ(Tree()->CameraItem(0)->text(0), "1000");

    // The same camera file chosen under another name while the document holds it.
    SetLongitude(0, "6666");
    prompts.answers = {IUserPrompts::Answer::No};
    OpenThroughMenu(Q(a + "/alpha.trk"));
    EXPECT_EQ(Cam(0)->GetLongitude(), 1000.0f);
    EXPECT_FALSE(Doc()->IsModified());

    // When the disk no longer has it, the document keeps what it held, edits included.
    SetLongitude(0, "7777");
    std::filesystem::remove(a + "/alpha.cam");
    prompts.answers = {IUserPrompts::Answer::No};
    OpenThroughMenu(Q(a + "/alpha.trk"));
    EXPECT_EQ(prompts.messages, QStringList{Q("Couldn't open " + a + "/alpha.cam\nFile not found\n")});
    EXPECT_EQ(Cam(0)->GetLongitude(), 7777.0f);
    EXPECT_EQ(Tree()->CameraItem(0)->text(0), "7777");
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(ShownTitle(), "alpha.cam* - Vistrel");
}

// M3: the camera file of the chosen file's base name, dots and all.
TEST_F(Document, OpensTheCameraFileOfTheChosenBaseName)
{
    const std::string folder = MakeTrack("monza", {{"monza.cam", CamBytes({Track(1000)})},
                                                   {"monza.old.cam", CamBytes({Track(2000)})},
                                                   {"monza.bak", {0}},
                                                   {"monza.trk", {0, 0}}});
    const struct
    {
        const char* chosen;
        float longitude;
        const char* title;
    } cases[] = {
        {"monza.old.cam", 2000, "monza.old.cam - Vistrel"},
        {"monza.bak", 1000, "monza.cam - Vistrel"},
        {"monza.trk", 1000, "monza.cam - Vistrel"},
    };
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        OpenThroughMenu(Q(folder + "/" + c.chosen));
        EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();
        EXPECT_EQ(Cam(0)->GetLongitude(), c.longitude);
        EXPECT_EQ(ShownTitle(), c.title);
    }
}

// M4: Save writes the camera file that was read, never the file that was chosen.
TEST_F(Document, SaveWritesTheCameraFileNotTheChosenFile)
{
    const Bytes trk = {'T', 'R', 'A', 'K'};
    const std::string folder = MakeTrack("monza",
                                         {{"MONZA.CAM", CamBytes({Track(1000)})}, {"monza.trk", trk}});
    Start({Q(folder + "/monza.trk")});
#ifdef _WIN32
    // Windows matches file names ignoring case, and the library names the file as it
    // looked it up.
    EXPECT_EQ(Doc()->GetPathName().toLower(), Q(folder + "/MONZA.CAM").toLower());
#else
    EXPECT_EQ(Doc()->GetPathName(), Q(folder + "/MONZA.CAM"));
#endif
    SetLongitude(0, "1200");
    QTest::keyClick(Tree(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(prompts.proposedSaves.isEmpty());
    EXPECT_EQ(TestSupport::ReadFile(folder + "/monza.trk"), trk);
    EXPECT_EQ(FloatAt(TestSupport::ReadFile(folder + "/MONZA.CAM"), TV1Record(0)), 1200.0f);
}

// M4: cameras from the track archive are saved as a loose camera file, through Save As.
TEST_F(Document, CamerasFromTheArchiveSaveBesideItAndTheArchiveStays)
{
    const Bytes archive = DatBytes(
        {{"spa.txt", {'h', 'i'}}, {"SPA.CAM", CamBytes({Track(1000)}, {Track(1500)})}});
    const std::string folder = MakeTrack("spa", {{"spa.dat", archive}});
    Start();
    OpenThroughMenu(Q(folder + "/spa.dat"));
    ASSERT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();
    EXPECT_EQ(ShownTitle(), "spa.cam - Vistrel");
    EXPECT_EQ(Tree()->TV2Root()->text(0), "TV2 (1)");

    SetLongitude(0, "1300");
    prompts.savePaths = {Q(folder + "/spa.cam")};
    Action("actionSave")->trigger();
    EXPECT_EQ(prompts.proposedSaves, QStringList{Q(folder + "/spa.cam")});
    EXPECT_EQ(TestSupport::ReadFile(folder + "/spa.dat"), archive);
    // The switch longitude stayed at 700 while the longitude moved to 1300.
    EXPECT_EQ(TestSupport::ReadFile(folder + "/spa.cam"), CamBytes({Track(1300, -600)}, {Track(1500)}));
    EXPECT_FALSE(Doc()->IsModified());
}
