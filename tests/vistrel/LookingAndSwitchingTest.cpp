// What the form stores and what it leaves alone: looking at cameras changes no bit, a
// switch of mode keeps both modes' values, the template camera is no part of the file,
// and a refused field keeps a good file in the recent list and shows which field it was.

#include "vistrel/EditCommandsFixture.h"

#include "Vistrel/CRecentFileList.h"

#include "Util/Helpers.h"

#include <QLabel>
#include <QTreeWidgetItemIterator>

#include <limits>

using namespace EditorTest;
using Kelto::Vize::GPLTrackCamera;

namespace {

class LookingAndSwitching : public EditCommandsFixture
{
protected:
    // Every item of the tree, top to bottom.
    QList<QTreeWidgetItem*> AllItems() const
    {
        QList<QTreeWidgetItem*> items;
        for (QTreeWidgetItemIterator it(Tree()); *it; ++it)
            items.append(*it);
        return items;
    }
};

// Values with more digits than the form shows, in every word of every kind of camera.
TrackRecord Awkward(int i)
{
    TrackRecord record = Track(1079.855f + 249.31337f * float(i), -287.65432f + float(i) / 7);
    record.latitude = 3.14159265f * float(i) - 11.111111f;
    record.altitude = 7.7777777f + float(i) / 3;
    record.startZoom = 0.12345678f;
    record.midZoom = 0.33333333f;
    record.endZoom = 0.07654321f;
    record.yaw = 0.33333333f * float(i);
    record.pitch = -0.0123456789f;
    record.roll = 1e-7f;
    record.fieldOfVision1 = 1.3612566f;
    record.fieldOfVision2 = 0.11111111f;
    record.fieldOfVision3 = -0.125f;
    record.mode = i % 3 == 1 ? 1 : 0;
    return record;
}

} // namespace

TEST_F(LookingAndSwitching, OpenBrowseEveryCameraAndSaveGivesTheSameBytes)
{
    std::vector<TrackRecord> tv1;
    for (int i = 0; i < 12; ++i)
        tv1.push_back(Awkward(i));
    tv1[5] = OddFixedTrack(2400.123f);                         // mode word 7
    tv1[7].latitude = std::numeric_limits<float>::quiet_NaN(); // a value that is no number
    tv1[8].altitude = -0.0f;
    std::vector<TrackRecord> tv2 = {Awkward(20), Awkward(21), Awkward(22)};
    PitRecord pit;
    pit.x = 312.34567f;
    pit.y = -4.2424242f;
    pit.yaw = 1.2345678f;
    pit.fieldOfVision1 = 1.3612566f;
    pit.fieldOfVision3 = -0.125f;
    const std::string path = OpenTrack(tv1, tv2, pit);
    const Bytes original = TestSupport::ReadFile(path);

    // Down the whole tree with the keyboard, then every item again with the mouse.
    Tree()->setFocus();
    Click(Tree()->TV1Root());
    for (int i = 0; i < AllItems().size(); ++i)
        QTest::keyClick(Tree(), Qt::Key_Down);
    EXPECT_EQ(Tree()->SelectedItem(), Tree()->TemplateItem()) << "the walk reached the end";
    for (QTreeWidgetItem* item : AllItems())
        Click(item);
    Click(Tree()->CameraItem(0));
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(Stack()->count(), 0);

    Trigger("actionSave");
    EXPECT_EQ(TestSupport::ReadFile(path), original) << "looking changed the file";

    // An edited field stores what was typed, and only that word changes.
    Click(Tree()->CameraItem(2));
    Type(Field("editY"), "6");
    Click(Tree()->CameraItem(3));
    Trigger("actionSave");
    Bytes expected = original;
    const float six = 6;
    std::memcpy(&expected[TV1Record(2) + 4], &six, 4);
    EXPECT_EQ(TestSupport::ReadFile(path), expected);

    // A longitude typed: the switch longitude stays where the field shows it.
    Click(Tree()->CameraItem(3));
    const float switchLongitude = Cam(3)->GetLongitude() + Cam(3)->GetSwitchLongitudeOffset();
    Type(Field("editX"), "1900");
    Click(Tree()->CameraItem(4));
    EXPECT_EQ(Cam(3)->GetLongitude(), 1900.0f);
    EXPECT_EQ(Cam(3)->GetLatitude(), tv1[3].latitude) << "not typed: kept bit for bit";
    EXPECT_EQ(Cam(3)->GetSwitchLongitudeOffset(), float(double(switchLongitude) - 1900.0));
}

TEST_F(LookingAndSwitching, SwitchingModesKeepsBothModesValuesAndUndoGivesEveryBitBack)
{
    // 0: free, with an aim stored from earlier; 1: fixed (mode word 7) with zooms
    // stored; 2: free with no aim at all.
    TrackRecord freeWithAim = Awkward(0);
    freeWithAim.yaw = 0.5f;
    freeWithAim.fieldOfVision1 = 1.1f;
    freeWithAim.fieldOfVision2 = 0.25f;
    freeWithAim.fieldOfVision3 = -0.2f;
    TrackRecord fixedWithZooms = OddFixedTrack(2000);
    fixedWithZooms.startZoom = 0.2f;
    fixedWithZooms.midZoom = 0.4f;
    fixedWithZooms.endZoom = 0.05f;
    OpenTrack({freeWithAim, fixedWithZooms, Track(3000)});
    const Bytes original = FileBytes();

    // To Fixed: the aim the record holds, shown in the fields.
    Click(Tree()->CameraItem(0));
    ClickRadio(Radio("radioFixed"));
    ASSERT_TRUE(Cam(0)->IsFixed());
    EXPECT_EQ(Cam(0)->GetYaw(), 0.5f);
    EXPECT_EQ(Cam(0)->GetFieldOfVision1(), 1.1f);
    EXPECT_EQ(Cam(0)->GetFieldOfVision3(), -0.2f);
    EXPECT_EQ(Field("editYaw")->text(), "28.6479");
    EXPECT_EQ(Field("editUnk1")->text(), "0.25");
    // And back: the zooms were never lost.
    ClickRadio(Radio("radioTracking"));
    EXPECT_EQ(TrackWords(0), dynamic_cast<const GPLTrackCamera&>(*Cam(0)).GetRecord());
    EXPECT_EQ(Cam(0)->GetStartZoom(), freeWithAim.startZoom);
    EXPECT_EQ(Field("editStartZoom")->text(), "0.123457");

    // To Tracking: the zooms of the fixed camera.
    Click(Tree()->CameraItem(1));
    ClickRadio(Radio("radioTracking"));
    EXPECT_EQ(Cam(1)->GetStartZoom(), 0.2f);
    EXPECT_EQ(Cam(1)->GetMidZoom(), 0.4f);
    EXPECT_EQ(Cam(1)->GetEndZoom(), 0.05f);
    ClickRadio(Radio("radioFixed"));
    EXPECT_EQ(Cam(1)->GetYaw(), 0.5f);

    // A camera that never had an aim takes the template's.
    Click(Tree()->TemplateItem());
    ClickRadio(Radio("radioFixed"));
    Type(Field("editYaw"), "10");
    Type(Field("editFov"), "60");
    Click(Tree()->CameraItem(2));
    ClickRadio(Radio("radioFixed"));
    EXPECT_EQ(Cam(2)->GetYaw(), float(Kelto::Util::DegToRad(10.0f)));
    EXPECT_EQ(Cam(2)->GetFieldOfVision1(), float(Kelto::Util::DegToRad(60.0f)));
    EXPECT_EQ(Field("editFov")->text(), "60");

    // Every step taken back: the file as it was, bit for bit.
    while (Action("actionUndo")->isEnabled())
        Trigger("actionUndo");
    EXPECT_EQ(FileBytes(), original);
    EXPECT_EQ(TrackWords(1)[GPLTrackCamera::ModeWord], 7u);
    EXPECT_FALSE(Doc()->IsModified());
}

TEST_F(LookingAndSwitching, TemplateEditsAreUndoableButNeverMarkTheFileModified)
{
    const std::string path = OpenTrack({Track(1000), Track(2000)});
    Click(Tree()->TemplateItem());
    Type(Field("editX"), "750");
    EXPECT_FALSE(Doc()->IsModified()) << "typing into the template";
    EXPECT_FALSE(Frame()->isWindowModified());
    Click(Tree()->CameraItem(0));
    EXPECT_EQ(Tree()->GetTemplate()->GetLongitude(), 750.0f);
    EXPECT_FALSE(Doc()->IsModified()) << "the template's step";
    Click(Tree()->TemplateItem());
    ClickRadio(Radio("radioFixed"));
    EXPECT_FALSE(Doc()->IsModified()) << "the template's mode";

    Trigger("actionUndo");
    Trigger("actionUndo");
    EXPECT_EQ(Tree()->GetTemplate()->GetLongitude(), 500.0f) << "still undoable";
    EXPECT_FALSE(Doc()->IsModified());

    // A real change, saved; a template step on top of it and taken back again leaves
    // the file saved; the change taken back makes it modified.
    Click(Tree()->CameraItem(1));
    Type(Field("editY"), "6");
    Click(Tree()->TemplateItem());
    Trigger("actionSave");
    EXPECT_FALSE(Doc()->IsModified());
    Type(Field("editZ"), "9");
    Click(Tree()->CameraItem(0));
    EXPECT_FALSE(Doc()->IsModified());
    Trigger("actionUndo");
    EXPECT_FALSE(Doc()->IsModified());
    Trigger("actionUndo");
    EXPECT_TRUE(Doc()->IsModified()) << "the file is away from what was saved";
    Trigger("actionRedo");
    EXPECT_FALSE(Doc()->IsModified());

    // Closing asks nothing (an unexpected question fails the test).
    Exit();
    EXPECT_TRUE(prompts.questions.isEmpty()) << prompts.questions.join("|").toStdString();
}

TEST_F(LookingAndSwitching, ARefusedFieldKeepsAGoodRecentFileAndIsMarkedUntilItHoldsANumber)
{
    const std::string first = MakeTrack("spa", {{"spa.cam", CamBytes({Track(1000)})}}) + "/spa.cam";
    const std::string second = OpenTrack({Track(1000), Track(2000)});
    ASSERT_EQ(Frame()->OpenDocumentFile(Q(first)), CMainFrame::OpenResult::Opened);
    ASSERT_EQ(Frame()->OpenDocumentFile(Q(second)), CMainFrame::OpenResult::Opened);
    const QStringList recent = app->GetRecentFileList().Files();
    ASSERT_EQ(recent.size(), 2);

    Click(Tree()->CameraItem(0));
    QLineEdit* latitude = Field("editY");
    QLineEdit* altitude = Field("editZ");
    Type(latitude, "abc");
    prompts.answers = {IUserPrompts::Answer::No};
    Trigger("actionRecentFile2");
    EXPECT_EQ(prompts.messages, QStringList{"Please enter a number."});
    EXPECT_EQ(app->GetRecentFileList().Files(), recent) << "a good file stays in the list";
    EXPECT_TRUE(Action("actionRecentFile2"));
    EXPECT_EQ(Doc()->GetPathName(), Q(second));

    // The field itself shows that it was refused, until it holds a number.
    EXPECT_TRUE(CCamView::IsMarkedRefused(latitude));
    EXPECT_FALSE(CCamView::IsMarkedRefused(altitude));
    EXPECT_NE(latitude->palette().color(QPalette::Base), altitude->palette().color(QPalette::Base));
    Type(latitude, "x");
    EXPECT_TRUE(CCamView::IsMarkedRefused(latitude));
    Type(latitude, "7");
    EXPECT_FALSE(CCamView::IsMarkedRefused(latitude));
    EXPECT_EQ(latitude->palette().color(QPalette::Base), altitude->palette().color(QPalette::Base));

    // A file that cannot be opened still leaves the list.
    std::filesystem::remove(first);
    Click(Tree()->TV1Root());
    prompts.answers = {IUserPrompts::Answer::No};
    Trigger("actionRecentFile2");
    EXPECT_EQ(app->GetRecentFileList().Files(), QStringList{recent.first()});
}

TEST_F(LookingAndSwitching, FieldsAreCompactWithUnitsAndTooltips)
{
    OpenTrack({OddFixedTrack(1000)});
    Click(Tree()->CameraItem(0));
    const char* const fields[] = {"editX",         "editY",       "editZ",       "editSwitchLongitude",
                                  "editStartZoom", "editMidZoom", "editEndZoom", "editYaw",
                                  "editPitch",     "editRoll",    "editFov",     "editUnk1",
                                  "editUnk2"};
    for (const char* name : fields)
        EXPECT_FALSE(Field(name)->toolTip().isEmpty()) << name;
    EXPECT_TRUE(Field("editUnk1")->toolTip().contains("FieldOfVision2"));
    EXPECT_TRUE(Field("editUnk2")->toolTip().contains("FieldOfVision3"));
    EXPECT_TRUE(Field("editX")->toolTip().contains("metres"));
    EXPECT_FALSE(Field("editX")->toolTip().contains("track units"));
    for (const char* unit : {"unitYaw", "unitPitch", "unitRoll", "unitFov"})
        EXPECT_EQ(Form()->findChild<QLabel*>(unit)->text(), QString::fromUtf8("°")) << unit;
    // The labels keep their texts.
    EXPECT_EQ(Form()->findChild<QLabel*>("labelUnk1")->text(), "Unk1");
    EXPECT_EQ(Form()->findChild<QLabel*>("labelFov")->text(), "FoV");
    EXPECT_EQ(Form()->findChild<QLabel*>("hintYaw")->text(), "+ is left  0 = east");

    // The template's position is a spacing and an offset.
    Click(Tree()->TemplateItem());
    EXPECT_TRUE(Field("editX")->toolTip().contains("spacing"));
    EXPECT_TRUE(Field("editSwitchLongitude")->toolTip().contains("offset"));

    // A wide window does not stretch the fields: all one width, a number's width.
    Frame()->resize(1600, 700);
    QApplication::processEvents();
    const int width = Field("editX")->width();
    const int number = Field("editX")->fontMetrics().horizontalAdvance("-1.23457e+06");
    EXPECT_GE(width, number);
    EXPECT_LT(width, 2 * number);
    for (const char* name : fields)
        EXPECT_EQ(Field(name)->width(), width) << name;
    EXPECT_LT(Field("editUnk2")->geometry().right(), Form()->width() / 2);
}
