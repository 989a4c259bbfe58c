// Copy and paste of cameras in the editor: the keys in the tree, Paste After into
// either group, Paste Values from a text edited by hand, the pit-lane camera, and the
// refusals, each paste one step that undo takes back.

#include "vistrel/EditCommandsFixture.h"

#include "Vize/CameraText.h"

#include <QClipboard>
#include <QRegularExpression>

using namespace EditorTest;
using Kelto::Vize::Camera;
using Kelto::Vize::GPLTrackCamera;

namespace {

class CameraPaste : public EditCommandsFixture
{
protected:
    // TV1 1000, TV1 2000 (fixed, mode word 7); TV2 1500; the pit lane at 10, 20, 30.
    void OpenOddTrack()
    {
        PitRecord pit;
        pit.x = 10;
        pit.y = 20;
        pit.z = 30;
        pit.fieldOfVision1 = 1.25f;
        OpenTrack({Track(1000), OddFixedTrack(2000)}, {Track(1500)}, pit);
    }

    static QClipboard* Clipboard() { return QGuiApplication::clipboard(); }

    // A key in the tree, with the tree holding the focus.
    void TreeKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        Tree()->setFocus();
        QTest::keyClick(Tree(), key, modifiers);
    }
};

} // namespace

TEST_F(CameraPaste, CopyAndPasteAfterKeepTheValuesAndTakeTheGroupsType)
{
    OpenOddTrack();
    Clipboard()->clear();

    // Ctrl+C in the tree copies the selected camera as the JSON text of the export.
    Click(Tree()->CameraItem(1));
    TreeKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard()->text().toStdString(), Kelto::Vize::CameraToJson(*Cam(1)) + "\n");
    const GPLTrackCamera::Record copied = TrackWords(1);

    // Ctrl+V after the TV2 camera: a TV2 camera with every word of the TV1 camera.
    Click(Tree()->CameraItem(2));
    TreeKey(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(Doc()->GetCamFile()->GetCameraCount(), 5u);
    EXPECT_EQ(Cam(3)->GetType(), Camera::TV2);
    EXPECT_EQ(TrackWords(3), copied);
    EXPECT_EQ(SelectedIndex(), 3);
    EXPECT_EQ(ChildTexts(Tree()->TV2Root()), (QStringList{"1500", "2000"}));
    EXPECT_EQ(Action("actionUndo")->text(), "&Undo Paste Camera");
    EXPECT_TRUE(Doc()->IsModified());

    // Pasted after the TV1 root: the first TV1 camera.
    Click(Tree()->TV1Root());
    Trigger("actionPasteAfter");
    EXPECT_EQ(Cam(0)->GetType(), Camera::TV1);
    EXPECT_EQ(TrackWords(0), copied);
    EXPECT_EQ(ChildTexts(Tree()->TV1Root()), (QStringList{"2000", "1000", "2000"}));

    // Both pastes are steps: undone, the file is as it was opened.
    Trigger("actionUndo");
    Trigger("actionUndo");
    EXPECT_EQ(Doc()->GetCamFile()->GetCameraCount(), 4u);
    EXPECT_EQ(SelectedIndex(), 2);
    EXPECT_FALSE(Doc()->IsModified());
    Trigger("actionRedo");
    EXPECT_EQ(TrackWords(3), copied);
}

TEST_F(CameraPaste, PasteValuesTakesATextEditedByHand)
{
    OpenOddTrack();
    Click(Tree()->CameraItem(1));
    Trigger("actionCopyCamera");

    // The copied text changed in a text editor: another longitude and latitude.
    QString text = Clipboard()->text();
    text.replace(QRegularExpression("\"longitude\": [^,]*,"), "\"longitude\": 1750.5,");
    text.replace(QRegularExpression("\"latitude\": [^,]*,"), "\"latitude\": -3,");
    Clipboard()->setText(text);

    Click(Tree()->CameraItem(0));
    const Bytes before = FileBytes();
    Trigger("actionPasteValues");
    GPLTrackCamera::Record expected = dynamic_cast<const GPLTrackCamera&>(
                                          *Kelto::Vize::CameraFromJson(text.toStdString(), "test"))
                                          .GetRecord();
    EXPECT_EQ(TrackWords(0), expected);
    EXPECT_EQ(Cam(0)->GetLongitude(), 1750.5f);
    EXPECT_EQ(Cam(0)->GetType(), Camera::TV1);
    // The form shows the pasted values at once, and leaving it changes nothing more.
    EXPECT_EQ(Field("editX")->text(), "1750.5");
    EXPECT_EQ(Field("editY")->text(), "-3");
    EXPECT_TRUE(Radio("radioFixed")->isChecked());
    EXPECT_EQ(Action("actionUndo")->text(), "&Undo Paste Values");
    Click(Tree()->TV1Root());
    EXPECT_EQ(Action("actionUndo")->text(), "&Undo Paste Values");

    Trigger("actionUndo");
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(SelectedIndex(), 0);
    EXPECT_EQ(Field("editX")->text(), "1000");
}

TEST_F(CameraPaste, ThePitLaneCameraGoesOntoThePitLaneCameraOnly)
{
    OpenOddTrack();
    QTreeWidgetItem* pit = Tree()->PitlaneRoot()->child(0);
    Click(pit);
    EXPECT_FALSE(Action("actionPasteAfter")->isEnabled()) << "nothing is pasted after the pit lane";
    Trigger("actionCopyCamera");
    QString text = Clipboard()->text();
    ASSERT_TRUE(text.contains("\"group\": \"Pitlane\"")) << text.toStdString();
    const float fieldOfVision = Cam(3)->GetFieldOfVision1();

    // Its values onto a track camera, or after one: refused, nothing changes.
    const Bytes before = FileBytes();
    Click(Tree()->CameraItem(0));
    Trigger("actionPasteValues");
    Trigger("actionPasteAfter");
    EXPECT_EQ(prompts.messages,
              (QStringList{"The pit-lane camera can only be pasted onto the pit-lane camera.",
                           "The pit-lane camera can only be pasted onto the pit-lane camera."}));
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(Stack()->count(), 0);

    // Edited by hand and pasted onto the pit-lane camera.
    text.replace(QRegularExpression("\"x\": [^,]*,"), "\"x\": -42.5,");
    Clipboard()->setText(text);
    Click(pit);
    Trigger("actionPasteValues");
    EXPECT_EQ(Cam(3)->GetX(), -42.5f);
    EXPECT_EQ(Cam(3)->GetY(), 20.0f);
    EXPECT_EQ(Cam(3)->GetFieldOfVision1(), fieldOfVision);
    EXPECT_EQ(Field("editX")->text(), "-42.5");

    // A track camera's values onto the pit-lane camera: refused.
    prompts.messages.clear();
    Click(Tree()->CameraItem(0));
    Trigger("actionCopyCamera");
    Click(pit);
    Trigger("actionPasteValues");
    EXPECT_EQ(prompts.messages,
              QStringList{"Only a pit-lane camera can be pasted onto the pit-lane camera."});
    EXPECT_EQ(Cam(3)->GetX(), -42.5f);
}

TEST_F(CameraPaste, TextThatIsNoCameraIsReportedAndFieldsKeepTheirKeys)
{
    OpenOddTrack();
    const Bytes before = FileBytes();
    const struct
    {
        const char* text;
        const char* message; // its beginning
    } cases[] = {
        {"", "The clipboard holds no camera. Please copy a camera first."},
        {"1500", "The clipboard holds no camera. Please copy a camera first."},
        {"{\"group\": \"TV1\", \"longitude\": 5}", "The text on the clipboard is not a camera:\nCamera text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Clipboard()->setText(c.text);
        prompts.messages.clear();
        Click(Tree()->CameraItem(0));
        Trigger("actionPasteAfter");
        Trigger("actionPasteValues");
        ASSERT_EQ(prompts.messages.size(), 2);
        EXPECT_TRUE(prompts.messages[0].startsWith(c.message)) << prompts.messages[0].toStdString();
        EXPECT_EQ(prompts.messages[1], prompts.messages[0]);
    }
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(Stack()->count(), 0);

    // In a field, Ctrl+C and Ctrl+V are the field's own.
    Click(Tree()->CameraItem(0));
    QLineEdit* longitude = Field("editX");
    longitude->setFocus();
    longitude->selectAll();
    QTest::keyClick(longitude, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard()->text(), "1000");
    Field("editY")->setFocus();
    QTest::keyClick(Field("editY"), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Field("editY"), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Field("editY")->text(), "1000");
    EXPECT_EQ(Doc()->GetCamFile()->GetCameraCount(), 4u);
    Type(Field("editY"), "5");
}
