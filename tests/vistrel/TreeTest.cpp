// The camera tree: groups and labels, the context menus and their commands, the
// pending selection after insert and delete, the first visible item, and the selection
// kept when the form refuses to commit.

#include "vistrel/EditorTestSupport.h"

#include "Vistrel/Numbers.h"

#include "Vize/GPLPitlaneCamera.h"
#include "Vize/GPLTrackCamera.h"

#include <QSignalSpy>

using namespace EditorTest;
using Kelto::Vize::Camera;

namespace {

// Each test writes a small camera file, starts the editor on it and drives the tree as a user
// would, by clicks, keys and context menu commands, then compares three views of the result: the
// tree's texts and selection, the form's fields and the camera file itself. Cameras are addressed
// by one flat index that runs through TV1, then TV2, then the pit lane, so the first TV2 index
// depends on how many TV1 cameras the file has. Messages and menus go through the scripted
// prompts, which record what was shown.
class TreeView : public EditorFixture
{
protected:
    // Writes monza/monza.cam under the test's folder and starts the editor on it. The path is the
    // same on every call, so a test that opens a second file must first exit the editor and remove
    // the folder.
    QString OpenFile(const std::vector<TrackRecord>& tv1, const std::vector<TrackRecord>& tv2 = {})
    {
        const QString path = Q(MakeTrack("monza", {{"monza.cam", CamBytes(tv1, tv2)}}) + "/monza.cam");
        Start({path});
        return path;
    }

    // The flat camera index of the item at the top left corner of the tree, which tells how far
    // the tree is scrolled.
    int FirstVisibleIndex() const { return CCamTreeView::IndexOf(Tree()->itemAt(QPoint(0, 0))); }
};

} // namespace

// Needs no editor, because the label is computed from a camera alone.
TEST(CamTreeLabels, ShowTheLongitudeWithSixSignificantDigits)
{
    // The cases sit on both sides of the switch to exponent form. 123456 still fits six digits,
    // while -999999.5 rounds up to seven and becomes -1e+06; 0.0001 stays plain and 0.00001 turns
    // into 1e-05. Negative zero keeps its sign.
    const struct
    {
        double longitude;
        const char* label;
    } cases[] = {{500, "500"},       {1234.5678, "1234.57"}, {-0.5, "-0.5"},        {12345678, "1.23457e+07"},
                 {0.0001, "0.0001"}, {0.00001, "1e-05"},     {-999999.5, "-1e+06"}, {123456, "123456"},
                 {0, "0"},           {-0.0, "-0"},           {1e30, "1e+30"},       {-3.5e-20, "-3.5e-20"}};
    for (const auto& c : cases) {
        Kelto::Vize::GPLTrackCamera camera(Camera::TV2);
        camera.SetTrackPosition(c.longitude, 0, 0, 0);
        EXPECT_EQ(CCamTreeView::CameraLabel(camera), c.label);
        // The label is the longitude as the form's fields write it.
        EXPECT_EQ(CCamTreeView::CameraLabel(camera).toStdString(),
                  Vistrel::FormatNumber(camera.GetLongitude(), 6));
    }
    EXPECT_EQ(CCamTreeView::CameraLabel(Kelto::Vize::GPLPitlaneCamera()), "pit");
}

TEST_F(TreeView, InsertAfterTheTV1RootPutsATemplateCameraFirst)
{
    OpenFile({Track(1000)});
    Command(Tree()->TV1Root(), "Insert After");
    // A group root offers no Delete, unlike a camera.
    ASSERT_EQ(prompts.menusShown, QList<QStringList>{QStringList{"Insert After"}});
    EXPECT_EQ(Cam(0)->GetType(), Camera::TV1);
    EXPECT_EQ(Cam(0)->GetLongitude(), 500.0f);
    EXPECT_EQ(Cam(1)->GetLongitude(), 1000.0f);
    EXPECT_EQ(Tree()->SelectedItem(), Tree()->CameraItem(0));
    EXPECT_EQ(ChildTexts(Tree()->TV1Root()), (QStringList{"500", "1000"}));
    EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(TreeView, InsertAfterACameraFollowsItWithTheTemplateValues)
{
    OpenFile({Track(1000), Track(3000)});
    Command(Tree()->CameraItem(0), "Insert After");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    ASSERT_EQ(prompts.menusShown, QList<QStringList>{(QStringList{"Insert After", "Delete"})});

    const auto added = Cam(1);
    EXPECT_EQ(added->GetType(), Camera::TV1);
    // The template's longitude counts from the camera before it in the group: 1000 + 500 = 1500.
    // The other values are taken from the template unchanged.
    EXPECT_EQ(added->GetLongitude(), 1500.0f);
    EXPECT_EQ(added->GetLatitude(), 5.0f);
    EXPECT_EQ(added->GetAltitude(), 8.0f);
    EXPECT_EQ(added->GetSwitchLongitudeOffset(), -300.0f);
    ASSERT_TRUE(added->IsFree());
    EXPECT_EQ(added->GetStartZoom(), 0.1f);
    EXPECT_EQ(added->GetMidZoom(), 0.3f);
    EXPECT_EQ(added->GetEndZoom(), 0.07f);

    EXPECT_EQ(Tree()->TV1Root()->text(0), "TV1 (3)");
    EXPECT_EQ(ChildTexts(Tree()->TV1Root()), (QStringList{"1000", "1500", "3000"}));
    EXPECT_EQ(Tree()->SelectedItem(), Tree()->CameraItem(1));
    // The new camera is not only selected in the tree but also loaded into the form, ready to be
    // edited.
    EXPECT_EQ(Form()->GetCamera(), added);
    EXPECT_EQ(Field("editX")->text(), "1500");
    EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(TreeView, InsertAfterTheTV2RootStartsTheSecondGroup)
{
    OpenFile({Track(1000), Track(2000), Track(3000)});
    Command(Tree()->TV2Root(), "Insert After");
    EXPECT_EQ(Cam(3)->GetType(), Camera::TV2);
    // The camera before it is of the other group: the template's longitude as it is.
    EXPECT_EQ(Cam(3)->GetLongitude(), 500.0f);
    EXPECT_EQ(Tree()->TV2Root()->text(0), "TV2 (1)");
    EXPECT_EQ(Tree()->SelectedItem(), Tree()->CameraItem(3));

    // A second one after it counts from it.
    Command(Tree()->CameraItem(3), "Insert After");
    // The longitude is now relative, since the camera before it is also TV2: 500 + 500 = 1000.
    EXPECT_EQ(Cam(4)->GetType(), Camera::TV2);
    EXPECT_EQ(Cam(4)->GetLongitude(), 1000.0f);
}

TEST_F(TreeView, PitLaneAndTemplateItemsHaveNoMenu)
{
    OpenFile({Track(1000)});
    // With one TV1 camera in the file, index 1 is the pit-lane camera.
    for (QTreeWidgetItem* item :
         {Tree()->CameraItem(1), Tree()->PitlaneRoot(), Tree()->TemplateRoot(), Tree()->TemplateItem()}) {
        ASSERT_TRUE(item);
        const QString label = item->text(0);
        // The choice is queued so that a menu appearing by mistake would insert a camera and
        // change the count checked at the end.
        prompts.menuChoices = {"Insert After"};
        RightClick(item);
        EXPECT_TRUE(prompts.menusShown.isEmpty()) << label.toStdString();
        // The right click still selects the item, though it opens no menu.
        EXPECT_EQ(Tree()->SelectedItem()->text(0), label);
    }
    EXPECT_EQ(Doc()->GetCamFile()->GetCameraCount(), 2u);
}

TEST_F(TreeView, DeleteSelectsThePreviousCameraOrTheGroupRoot)
{
    const struct
    {
        std::vector<TrackRecord> tv1;
        std::vector<TrackRecord> tv2;
        // Flat index over both groups: with one TV1 camera, 1 is the first TV2 camera and 2 the
        // second. Deleting 1 leaves no earlier camera in TV2, so its root is selected; deleting 2
        // selects the camera labelled 1500.
        int deleted;
        const char* selected;
        const char* rootLabel;
    } cases[] = {
        {{Track(1000)}, {}, 0, "TV1 (0)", "TV1 (0)"},
        {{Track(1000)}, {Track(1500), Track(2500)}, 1, "TV2 (1)", "TV2 (1)"},
        {{Track(1000)}, {Track(1500), Track(2500)}, 2, "1500", "TV2 (1)"},
        {{Track(1000), Track(2000), Track(3000)}, {}, 2, "2000", "TV1 (2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deleted);
        OpenFile(c.tv1, c.tv2);
        const uint32_t count = Doc()->GetCamFile()->GetCameraCount();
        Command(Tree()->CameraItem(c.deleted), "Delete");
        EXPECT_EQ(Doc()->GetCamFile()->GetCameraCount(), count - 1);
        ASSERT_TRUE(Tree()->SelectedItem());
        EXPECT_EQ(Tree()->SelectedItem()->text(0), c.selected);
        // A case may delete from either group, so the label is looked for on both roots.
        EXPECT_TRUE(Tree()->TV1Root()->text(0) == c.rootLabel || Tree()->TV2Root()->text(0) == c.rootLabel);
        EXPECT_TRUE(Doc()->IsModified());
        Exit();
        // The next case writes other cameras to the same path, so the folder and the cached files
        // must go first.
        std::filesystem::remove_all(dir.Path() / "monza");
        Kelto::Vize::FileFactoryRegistry::Instance().ClearCache();
    }
}

TEST_F(TreeView, InvalidFieldKeepsTheSelectionForMouseKeyboardAndContextMenu)
{
    OpenFile({Track(1000), Track(2000)});
    Click(Tree()->CameraItem(0));
    QLineEdit* longitude = Field("editX");
    Type(longitude, "abc");
    // Created after the first selection, so it counts only changes caused by the three refused
    // attempts below.
    QSignalSpy selectionChanges(Tree(), &QTreeWidget::itemSelectionChanged);

    Click(Tree()->CameraItem(1));
    EXPECT_EQ(prompts.messages.size(), 1);
    // Moving the focus and pressing the key add one message between them, not one each.
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_Down);
    EXPECT_EQ(prompts.messages.size(), 2);
    RightClick(Tree()->CameraItem(1));

    EXPECT_EQ(prompts.messages, QStringList(3, "Please enter a number."));
    EXPECT_TRUE(prompts.menusShown.isEmpty());
    // The selection must not even change and be put back, as that would emit the signal.
    EXPECT_EQ(selectionChanges.count(), 0);
    EXPECT_EQ(Tree()->SelectedItem(), Tree()->CameraItem(0));
    EXPECT_EQ(Tree()->currentItem(), Tree()->CameraItem(0));
    EXPECT_EQ(QApplication::focusWidget(), longitude);
    // The user lands back in the field with the bad text selected, so typing replaces it.
    EXPECT_EQ(longitude->selectedText(), "abc");
    EXPECT_EQ(Cam(0)->GetLongitude(), 1000.0f);

    // Put right, the change goes through and the label follows the camera.
    Type(longitude, "1100");
    Click(Tree()->CameraItem(1));
    EXPECT_EQ(Tree()->SelectedItem(), Tree()->CameraItem(1));
    EXPECT_EQ(Cam(0)->GetLongitude(), 1100.0f);
    EXPECT_EQ(Tree()->CameraItem(0)->text(0), "1100");
}

TEST_F(TreeView, KeyboardSelectionShowsEachCameraWithoutMarkingModified)
{
    OpenFile({Track(1000), Track(2000)});
    Tree()->setFocus();
    // The first Down reaches camera 0, as the TV1 root stands just above it.
    QTest::keyClick(Tree(), Qt::Key_Down);
    EXPECT_EQ(Tree()->SelectedItem(), Tree()->CameraItem(0));
    EXPECT_EQ(Field("editX")->text(), "1000");
    QTest::keyClick(Tree(), Qt::Key_Down);
    EXPECT_EQ(Field("editX")->text(), "2000");
    QTest::keyClick(Tree(), Qt::Key_Up);
    QTest::keyClick(Tree(), Qt::Key_Up);
    EXPECT_EQ(Tree()->SelectedItem(), Tree()->TV1Root());
    EXPECT_FALSE(Field("editX")->isEnabled());
    // Leaving a camera commits its fields, and unchanged fields must not count as an edit.
    EXPECT_FALSE(Doc()->IsModified());
}

TEST_F(TreeView, TemplateEditsFeedLaterInsertionsAndTheProfile)
{
    Start();
    Click(Tree()->TemplateItem());
    EXPECT_EQ(Form()->GetCamera(), Tree()->GetTemplate());
    EXPECT_EQ(Field("editX")->text(), "500");
    // The form shows the switch point as a position on the track, not as the stored offset: 500 -
    // 300 = 200.
    EXPECT_EQ(Field("editSwitchLongitude")->text(), "200");
    Type(Field("editX"), "750");
    EXPECT_FALSE(Doc()->IsModified()) << "the template lives in the profile, not in the file";

    // Opening the menu leaves the template item, which commits the typed 750 before the insertion
    // uses it.
    Command(Tree()->TV1Root(), "Insert After");
    EXPECT_EQ(Cam(0)->GetLongitude(), 750.0f);
    // The switch longitude stayed 200 while the longitude moved: the offset follows.
    EXPECT_EQ(Cam(0)->GetSwitchLongitudeOffset(), -550.0f);
    Exit();

    auto profile = Profile::Open();
    // The profile is read only after the editor has exited. It holds the offset, 200 - 750 = -550,
    // not the switch longitude shown in the form.
    EXPECT_EQ(profile->value("Default/Longitude").toString(), "750");
    EXPECT_EQ(profile->value("Default/SwitchLongitudeOffset").toString(), "-550");
}

TEST_F(TreeView, FirstVisibleCameraIsKeptAcrossInsertAndDelete)
{
    // Enough cameras that item 30 can be scrolled to the top with more rows still below it.
    std::vector<TrackRecord> many;
    for (int i = 0; i < 60; ++i)
        many.push_back(Track(100.0f * (i + 1)));
    OpenFile(many);
    Tree()->scrollToItem(Tree()->CameraItem(30), QAbstractItemView::PositionAtTop);
    ASSERT_EQ(FirstVisibleIndex(), 30);

    // Both changes happen below the top row, so index 30 still means the same camera afterwards.
    Command(Tree()->CameraItem(33), "Insert After");
    EXPECT_EQ(Tree()->SelectedItem(), Tree()->CameraItem(34));
    EXPECT_EQ(FirstVisibleIndex(), 30);

    Command(Tree()->CameraItem(36), "Delete");
    // Deleting 36 selects the camera before it, 35, and the tree must not scroll to show it.
    EXPECT_EQ(Tree()->SelectedItem(), Tree()->CameraItem(35));
    EXPECT_EQ(FirstVisibleIndex(), 30);
}
