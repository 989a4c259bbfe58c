// The camera form: fields and labels by the camera's capabilities, the switch
// longitude shown absolute, angles in degrees, six significant digits, the mode
// buttons, refusing what is not a number, and what marks the document modified.

#include "vistrel/EditorTestSupport.h"

#include "Util/Helpers.h"

#include <QLabel>

using namespace EditorTest;
using Kelto::Vize::Camera;

namespace {

// Writes a camera file for each test, starts the editor on it and drives the form with mouse and
// key events, then compares the widgets' texts with the floats the document holds. Typed text
// reaches the camera when the selection moves, so the tests click another tree item, often the TV1
// root, before they read the value back. The modified mark and the mode buttons need no such
// click: they act at once.
class CamForm : public EditorFixture
{
protected:
    // TV2 stays empty, so camera indexes run through tv1 and then reach the pit-lane camera, which
    // is index 0 when tv1 is empty.
    void OpenFile(const std::vector<TrackRecord>& tv1, const PitRecord& pit = {})
    {
        Start({Q(MakeTrack("monza", {{"monza.cam", CamBytes(tv1, {}, pit)}}) + "/monza.cam")});
    }
    QString Label(const char* name) const { return Form()->findChild<QLabel*>(name)->text(); }
    bool Enabled(const char* name) const { return Form()->findChild<QWidget*>(name)->isEnabled(); }
};

TrackRecord FixedTrack(float longitude, float yaw)
{
    // Track leaves its nonzero zooms in the record, so the 0 that the form shows for a fixed
    // camera's start zoom is not the record's value.
    TrackRecord record = Track(longitude);
    record.mode = 1;
    record.yaw = yaw;
    record.fieldOfVision1 = 1.3612566f;
    record.fieldOfVision3 = -0.125f;
    return record;
}

} // namespace

TEST_F(CamForm, TrackCameraShowsTheSwitchLongitudeAbsoluteAndKeepsItWhenTheLongitudeMoves)
{
    OpenFile({Track(1000, -300)});
    Click(Tree()->CameraItem(0));
    EXPECT_EQ(Label("labelX"), "Longitude");
    EXPECT_EQ(Label("labelY"), "Latitude");
    EXPECT_EQ(Label("labelZ"), "Altitude");
    EXPECT_EQ(Field("editX")->text(), "1000");
    // The file holds an offset from the longitude: 1000 + (-300) = 700.
    EXPECT_EQ(Field("editSwitchLongitude")->text(), "700");
    EXPECT_TRUE(Radio("radioTracking")->isChecked());
    EXPECT_EQ(Field("editStartZoom")->text(), "0.1");
    for (const char* name : {"editX", "editSwitchLongitude", "editStartZoom", "radioTracking", "radioFixed"})
        EXPECT_TRUE(Enabled(name)) << name;
    for (const char* name : {"editYaw", "editFov", "editUnk2", "labelYaw"})
        EXPECT_FALSE(Enabled(name)) << name;

    Type(Field("editX"), "1100");
    Click(Tree()->TV1Root());
    EXPECT_EQ(Cam(0)->GetLongitude(), 1100.0f);
    // The absolute 700 stays put, so the stored offset has to absorb the move: 700 - 1100 = -400.
    EXPECT_EQ(Cam(0)->GetSwitchLongitudeOffset(), -400.0f);
    EXPECT_EQ(Tree()->CameraItem(0)->text(0), "1100");
}

TEST_F(CamForm, FixedCameraShowsAnglesInDegreesAndStoresRadians)
{
    OpenFile({FixedTrack(1000, 1.5707964f)});
    Click(Tree()->CameraItem(0));
    EXPECT_TRUE(Radio("radioFixed")->isChecked());
    EXPECT_EQ(Field("editYaw")->text(), "90");
    // 1.3612566 * 180 / pi = 77.99426, cut to six significant digits.
    EXPECT_EQ(Field("editFov")->text(), "77.9943");
    EXPECT_EQ(Field("editUnk2")->text(), "-0.125");
    EXPECT_EQ(Field("editStartZoom")->text(), "0");
    for (const char* name : {"editStartZoom", "labelMidZoom", "editEndZoom"})
        EXPECT_FALSE(Enabled(name)) << name;
    for (const char* name : {"editYaw", "editPitch", "editRoll", "editFov", "editUnk1", "editUnk2"})
        EXPECT_TRUE(Enabled(name)) << name;

    Type(Field("editYaw"), "45");
    Click(Tree()->TV1Root());
    EXPECT_EQ(Cam(0)->GetYaw(), 0.7853982f);
    EXPECT_EQ(Cam(0)->GetFieldOfVision3(), -0.125f);
}

TEST_F(CamForm, PitLaneCameraShowsXYZAndFixedOnly)
{
    PitRecord pit;
    pit.x = 10;
    pit.y = 20;
    pit.z = 3;
    OpenFile({}, pit);
    Click(Tree()->CameraItem(0));
    EXPECT_EQ(Label("labelX"), "X");
    EXPECT_EQ(Label("labelY"), "Y");
    EXPECT_EQ(Label("labelZ"), "Z");
    EXPECT_EQ(Field("editX")->text(), "10");
    EXPECT_EQ(Field("editSwitchLongitude")->text(), "0");
    EXPECT_FALSE(Enabled("editSwitchLongitude"));
    EXPECT_TRUE(Radio("radioFixed")->isChecked());
    EXPECT_TRUE(Enabled("radioFixed"));
    EXPECT_FALSE(Enabled("radioTracking"));
    for (const char* name : {"editStartZoom", "editMidZoom", "editEndZoom"}) {
        EXPECT_FALSE(Enabled(name)) << name;
        EXPECT_EQ(Field(name)->text(), "0") << name;
    }

    Type(Field("editZ"), "4.5");
    Click(Tree()->TV1Root());
    EXPECT_EQ(Cam(0)->GetZ(), 4.5f);
    EXPECT_EQ(Cam(0)->GetX(), 10.0f);
}

TEST_F(CamForm, FieldTextMustBeginWithANumber)
{
    const struct
    {
        const char* typed;
        bool accepted;
        float stored;
    } cases[] = {
        {"12abc", true, 12}, {"  -7.25", true, -7.25f}, {"", false, 0}, {"abc", false, 0}, {"x1", false, 0},
    };
    OpenFile({Track(1000), Track(2000)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Click(Tree()->CameraItem(0));
        ASSERT_EQ(Tree()->SelectedItem(), Tree()->CameraItem(0));
        prompts.messages.clear();
        // The value carries over from case to case: it is 12 before the second case and -7.25
        // before the empty text. A refused text must leave it as it was.
        const float before = Cam(0)->GetLatitude();
        QLineEdit* latitude = Field("editY");
        Type(latitude, c.typed);
        Click(Tree()->CameraItem(1));
        EXPECT_EQ(Cam(0)->GetLatitude(), c.accepted ? c.stored : before);
        if (c.accepted) {
            EXPECT_TRUE(prompts.messages.isEmpty());
            EXPECT_EQ(Tree()->SelectedItem(), Tree()->CameraItem(1));
        } else {
            EXPECT_EQ(prompts.messages, QStringList{"Please enter a number."});
            // A refusal undoes the move to camera 1 and leaves the whole text selected in the
            // focused field, ready to be typed over.
            EXPECT_EQ(Tree()->SelectedItem(), Tree()->CameraItem(0));
            EXPECT_EQ(QApplication::focusWidget(), latitude);
            EXPECT_EQ(latitude->selectedText(), latitude->text());
            // The refused text would block the next selection too, so a valid number has to
            // replace it before the loop can go on.
            Type(latitude, "5");
            Click(Tree()->CameraItem(1));
            EXPECT_EQ(Cam(0)->GetLatitude(), 5.0f);
        }
        Click(Tree()->TV1Root());
    }
}

TEST_F(CamForm, ShowsSixSignificantDigitsAndKeepsTheStoredValueUntilTyped)
{
    OpenFile({Track(1234.5678f)});
    Click(Tree()->CameraItem(0));
    EXPECT_EQ(Field("editX")->text(), "1234.57");
    Click(Tree()->TV1Root());
    // Committing the shown text would store 1234.57, so the exact comparison catches a form that
    // writes back untouched fields.
    EXPECT_EQ(Cam(0)->GetLongitude(), 1234.5678f) << "looking is no edit";
    EXPECT_FALSE(Doc()->IsModified());

    // What is typed is stored as typed.
    Click(Tree()->CameraItem(0));
    Type(Field("editX"), "1234.5");
    Click(Tree()->TV1Root());
    EXPECT_EQ(Cam(0)->GetLongitude(), 1234.5f);
}

TEST_F(CamForm, OnlyTheUsersTypingMarksTheDocumentModified)
{
    OpenFile({Track(1000), Track(2000)});
    // Every selection refills the fields by program, for track, pit-lane and template cameras
    // alike; none of that may count as typing.
    for (int round = 0; round < 3; ++round) {
        Click(Tree()->CameraItem(0));
        Click(Tree()->CameraItem(1));
        Click(Tree()->PitlaneRoot()->child(0));
        Click(Tree()->TemplateItem());
    }
    Click(Tree()->CameraItem(0));
    EXPECT_FALSE(Doc()->IsModified());

    // One character typed and taken back still counts.
    QLineEdit* altitude = Field("editZ");
    altitude->setFocus();
    // Passing false drops any selection and puts the cursor at the end, so the text goes from 8 to
    // 81 and back to 8. Typing over a selection would leave it empty instead.
    altitude->end(false);
    QTest::keyClick(altitude, Qt::Key_1);
    QTest::keyClick(altitude, Qt::Key_Backspace);
    EXPECT_EQ(altitude->text(), "8");
    EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(CamForm, ModeButtonsSwitchTheCameraWithTheValuesOfTheNewMode)
{
    // A free camera that never had an aim takes the template's, or where the template
    // has none, the defaults: a field of vision, never 0.
    OpenFile({Track(1000)});
    Click(Tree()->CameraItem(0));
    ClickRadio(Radio("radioFixed"));
    ASSERT_TRUE(Cam(0)->IsFixed());
    EXPECT_EQ(Cam(0)->GetYaw(), 0.0f);
    EXPECT_EQ(Cam(0)->GetFieldOfVision1(), 1.36126f);
    EXPECT_EQ(Cam(0)->GetFieldOfVision3(), -0.125f);
    // The default 1.36126 gives 77.99445 degrees and shows as 77.9945, while FixedTrack's
    // 1.3612566 shows as 77.9943.
    EXPECT_EQ(Field("editFov")->text(), "77.9945");
    EXPECT_EQ(Field("editUnk2")->text(), "-0.125");
    EXPECT_TRUE(Enabled("editYaw"));
    EXPECT_FALSE(Enabled("editStartZoom"));
    EXPECT_TRUE(Doc()->IsModified());

    // Fixed again changes nothing.
    const int changes = Doc()->GetUndoStack()->count();
    ClickRadio(Radio("radioFixed"));
    // The document is already modified here, so the undo count is what shows that the repeated
    // click added no step.
    EXPECT_EQ(Doc()->GetUndoStack()->count(), changes);

    // Back to Tracking: the zooms the camera kept all along.
    ClickRadio(Radio("radioTracking"));
    ASSERT_TRUE(Cam(0)->IsFree());
    // The zooms come back exactly as the file had them, although their fields were disabled while
    // the camera was fixed.
    EXPECT_EQ(Cam(0)->GetStartZoom(), 0.1f);
    EXPECT_EQ(Cam(0)->GetEndZoom(), 0.07f);
    EXPECT_EQ(Field("editMidZoom")->text(), "0.3");
    EXPECT_TRUE(Enabled("editStartZoom"));
    EXPECT_FALSE(Enabled("editYaw"));
}
