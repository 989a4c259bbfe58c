// From a track's camera file to the same file with exactly the user's changes: opened
// loose or from the track archive, cameras edited, inserted and deleted through the
// widgets, saved, and the bytes on disk checked against the layout.

#include "vistrel/EditorTestSupport.h"

using namespace EditorTest;

namespace {

class EndToEnd : public EditorFixture
{
protected:
    // Edits as a user would: the second TV1 camera's latitude, a camera inserted after
    // the first, the TV2 camera deleted, the pit-lane camera moved; then Ctrl+S.
    void EditAndSave()
    {
        Click(Tree()->CameraItem(1));
        Type(Field("editY"), "7");
        Command(Tree()->CameraItem(0), "Insert After");
        Command(Tree()->CameraItem(3), "Delete");
        Click(Tree()->PitlaneRoot()->child(0));
        Type(Field("editX"), "-12.5");
        QTest::keyClick(Tree(), Qt::Key_S, Qt::ControlModifier);
    }

    static Bytes Original() { return CamBytes({Track(1000), Track(2000)}, {Track(1500)}, Pit(3)); }

    static Bytes Expected()
    {
        TrackRecord edited = Track(2000);
        edited.latitude = 7;
        return CamBytes({Track(1000), Track(1500), edited}, {}, Pit(-12.5f));
    }

    static PitRecord Pit(float x)
    {
        PitRecord pit;
        pit.x = x;
        pit.y = 2;
        pit.z = 1;
        // 30 degrees: the form shows and commits it unchanged.
        pit.fieldOfVision1 = 0.5235988f;
        return pit;
    }
};

} // namespace

TEST_F(EndToEnd, LooseCameraFileSavedWithExactlyTheChanges)
{
    const std::string folder = MakeTrack("monza", {{"monza.cam", Original()}});
    Start();
    prompts.openPaths = {Q(folder + "/monza.cam")};
    Action("actionOpen")->trigger();
    EditAndSave();
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();
    EXPECT_TRUE(prompts.proposedSaves.isEmpty());
    EXPECT_EQ(TestSupport::ReadFile(folder + "/monza.cam"), Expected());
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(ShownTitle(), "monza.cam - Vistrel");
}

TEST_F(EndToEnd, ArchivedCameraFileSavedBesideTheArchive)
{
    const Bytes archive = DatBytes({{"monza.trk", {1, 2, 3, 4}}, {"monza.cam", Original()}});
    const std::string folder = MakeTrack("monza", {{"monza.dat", archive}});
    Start({Q(folder + "/monza.dat")});
    prompts.savePaths = {Q(folder + "/monza.cam")};
    EditAndSave();
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();
    EXPECT_EQ(prompts.proposedSaves, QStringList{Q(folder + "/monza.cam")});
    EXPECT_EQ(TestSupport::ReadFile(folder + "/monza.cam"), Expected());
    EXPECT_EQ(TestSupport::ReadFile(folder + "/monza.dat"), archive);
    EXPECT_FALSE(Doc()->IsModified());

    // Reopened in a new run, the loose file now wins over the archive.
    Exit();
    Kelto::Vize::FileFactoryRegistry::Instance().ClearCache();
    Start({Q(folder + "/monza.dat")});
    EXPECT_EQ(ChildTexts(Tree()->TV1Root()), (QStringList{"1000", "1500", "2000"}));
    EXPECT_EQ(Doc()->GetPathName(), Q(folder + "/monza.cam"));
}
