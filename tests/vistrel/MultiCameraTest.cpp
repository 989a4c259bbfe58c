// Several cameras at once: selecting them in the tree (Ctrl, Shift, Shift+arrows,
// within one group, refused by an invalid field), Delete, Copy and Paste After of
// several, Shift Cameras..., Set Value..., and Insert Camera Here in the coverage view,
// each one step that undo takes back.

#include "vistrel/EditCommandsFixture.h"

#include "Vistrel/CameraValueDialogs.h"
#include "Vistrel/CoverageView.h"

#include "Vize/CameraText.h"

#include <QClipboard>
#include <QComboBox>

#include <functional>

using namespace EditorTest;
using Kelto::Vize::Camera;
using Kelto::Vize::CountedPtr;

namespace {

class MultiCamera : public EditCommandsFixture
{
protected:
    // TV1 1000, 2000, 3000, 4000 (indexes 0-3); TV2 1500, 2500 (4, 5); the pit lane (6).
    void OpenFour()
    {
        OpenTrack({Track(1000), Track(2000, -250), OddFixedTrack(3000), Track(4000)},
                  {Track(1500), Track(2500)});
    }

    void ClickWith(QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers)
    {
        ASSERT_TRUE(item);
        Tree()->scrollToItem(item);
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, modifiers,
                          Tree()->visualItemRect(item).center());
    }

    std::vector<int> Selected() const { return Tree()->SelectedIndexes(); }

    // Selects the TV1 cameras first..last with a click and a Shift+click.
    void SelectRun(int first, int last)
    {
        Click(Tree()->CameraItem(first));
        ClickWith(Tree()->CameraItem(last), Qt::ShiftModifier);
    }

    // Answers the next dialog by typing text into its line edit named edit (and, for
    // Set Value, choosing field).
    void AnswerDialog(const char* edit, const QString& text, const QString& field = QString())
    {
        prompts.onDialog = [=](QDialog& dialog) {
            if (!field.isEmpty()) {
                auto* combo = dialog.findChild<QComboBox*>("comboField");
                ASSERT_TRUE(combo);
                const int at = combo->findText(field);
                ASSERT_GE(at, 0) << field.toStdString();
                combo->setCurrentIndex(at);
            }
            auto* line = dialog.findChild<QLineEdit*>(edit);
            ASSERT_TRUE(line);
            line->setText(text);
        };
    }

    float Longitude(uint32_t index) const { return Cam(index)->GetLongitude(); }
    float SwitchLongitude(uint32_t index) const
    {
        return float(double(Cam(index)->GetLongitude()) + Cam(index)->GetSwitchLongitudeOffset());
    }
};

} // namespace

TEST_F(MultiCamera, CtrlShiftAndShiftArrowsSelectWithinOneGroup)
{
    OpenFour();
    Click(Tree()->CameraItem(0));

    // Ctrl adds and takes out; the form shows the camera last clicked.
    ClickWith(Tree()->CameraItem(2), Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 2}));
    EXPECT_EQ(Form()->GetCamera(), Cam(2));
    ClickWith(Tree()->CameraItem(0), Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{2}));
    // The last selected item stays selected.
    ClickWith(Tree()->CameraItem(2), Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{2}));

    // Shift selects the run from the anchor; Shift+Up and Shift+Down move its end.
    ClickWith(Tree()->CameraItem(0), Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Form()->GetCamera(), Cam(0));
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
    QTest::keyClick(Tree(), Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(Tree(), Qt::Key_Down, Qt::ShiftModifier); // the group's end: no further
    EXPECT_EQ(Selected(), (std::vector<int>{2, 3}));
    EXPECT_EQ(Form()->GetCamera(), Cam(3));

    // A Ctrl or Shift click in the other group selects that camera alone.
    ClickWith(Tree()->CameraItem(5), Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{5}));
    ClickWith(Tree()->CameraItem(4), Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{4, 5}));
    ClickWith(Tree()->TV1Root(), Qt::ShiftModifier);
    EXPECT_EQ(Tree()->selectedItems(), QList<QTreeWidgetItem*>{Tree()->TV1Root()});
    EXPECT_TRUE(Selected().empty());

    // A plain click makes it one camera again.
    SelectRun(1, 3);
    Click(Tree()->CameraItem(2));
    EXPECT_EQ(Selected(), (std::vector<int>{2}));
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();
}

TEST_F(MultiCamera, AnInvalidFieldRefusesEveryWayOfChangingTheSelection)
{
    OpenFour();
    Click(Tree()->CameraItem(1));
    Type(Field("editY"), "abc");
    ClickWith(Tree()->CameraItem(2), Qt::ControlModifier);
    ClickWith(Tree()->CameraItem(3), Qt::ShiftModifier);
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(prompts.messages, QStringList(3, "Please enter a number."));
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    EXPECT_EQ(Form()->GetCamera(), Cam(1));

    // With a number, the typing is committed before the selection grows.
    Type(Field("editY"), "7.5");
    ClickWith(Tree()->CameraItem(2), Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
    EXPECT_EQ(Cam(1)->GetLatitude(), 7.5f);
    EXPECT_EQ(Stack()->count(), 1);
}

TEST_F(MultiCamera, DeleteOfSeveralIsOneStepAndUndoSelectsThemAgain)
{
    OpenFour();
    const Bytes opened = FileBytes();
    Click(Tree()->CameraItem(1));
    ClickWith(Tree()->CameraItem(3), Qt::ControlModifier);

    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_Delete);
    EXPECT_EQ(ChildTexts(Tree()->TV1Root()), (QStringList{"1000", "3000"}));
    EXPECT_EQ(ChildTexts(Tree()->TV2Root()), (QStringList{"1500", "2500"}));
    EXPECT_EQ(SelectedIndex(), 0);
    EXPECT_EQ(Action("actionUndo")->text(), "&Undo Delete 2 Cameras");

    Trigger("actionUndo");
    EXPECT_EQ(FileBytes(), opened);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 3}));
    EXPECT_FALSE(Doc()->IsModified());
    Trigger("actionRedo");
    EXPECT_EQ(Doc()->GetCamFile()->GetCameraCount(), 5u);

    // The context menu's Delete on a camera of the selection takes the selection.
    Trigger("actionUndo");
    SelectRun(0, 2);
    Command(Tree()->CameraItem(1), "Delete");
    EXPECT_EQ(ChildTexts(Tree()->TV1Root()), (QStringList{"4000"}));
    EXPECT_EQ(Action("actionUndo")->text(), "&Undo Delete 3 Cameras");
    Trigger("actionUndo");
    EXPECT_EQ(FileBytes(), opened);
}

TEST_F(MultiCamera, CopyOfSeveralIsTheExportsTextAndPasteAfterPutsThemInOrder)
{
    OpenFour();
    const Bytes opened = FileBytes();
    SelectRun(1, 2);
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_C, Qt::ControlModifier);
    const std::string expected = Kelto::Vize::CamerasToJson({Cam(1), Cam(2)});
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected);
    // What the tool writes for a file of these cameras has the same form.
    EXPECT_NE(expected.find("\"format\": \"vistrel-cameras\""), std::string::npos);
    const auto first = TrackWords(1);
    const auto second = TrackWords(2);

    // After the first TV2 camera: both, in their order, as TV2 cameras.
    Click(Tree()->CameraItem(4));
    Trigger("actionPasteAfter");
    ASSERT_EQ(Doc()->GetCamFile()->GetCameraCount(), 9u);
    EXPECT_EQ(Cam(5)->GetType(), Camera::TV2);
    EXPECT_EQ(Cam(6)->GetType(), Camera::TV2);
    EXPECT_EQ(TrackWords(5), first);
    EXPECT_EQ(TrackWords(6), second);
    EXPECT_EQ(ChildTexts(Tree()->TV2Root()), (QStringList{"1500", "2000", "3000", "2500"}));
    EXPECT_EQ(Selected(), (std::vector<int>{5, 6}));
    EXPECT_EQ(Action("actionUndo")->text(), "&Undo Paste 2 Cameras");

    Trigger("actionUndo");
    EXPECT_EQ(FileBytes(), opened);
    Trigger("actionRedo");
    EXPECT_EQ(TrackWords(6), second);

    // Paste Values takes one camera only.
    Click(Tree()->CameraItem(0));
    Trigger("actionPasteValues");
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].startsWith("The clipboard holds 2 cameras"));
    EXPECT_EQ(Stack()->count(), 1);
}

TEST_F(MultiCamera, ShiftCamerasMovesLongitudeAndSwitchLongitudeAsOneStep)
{
    OpenFour();
    const Bytes opened = FileBytes();
    SelectRun(0, 2);
    const float switches[] = {SwitchLongitude(0), SwitchLongitude(1), SwitchLongitude(2)};

    AnswerDialog("editDistance", " 12.5 ");
    Trigger("actionShiftCameras");
    EXPECT_EQ(prompts.dialogsShown, QStringList{"Shift Cameras"});
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Longitude(i), 1000.0f * float(i + 1) + 12.5f) << i;
        EXPECT_EQ(SwitchLongitude(i), switches[i] + 12.5f) << i;
    }
    EXPECT_EQ(Longitude(3), 4000.0f);
    EXPECT_EQ(TrackWords(2)[4], 7u); // the fixed camera keeps its mode word
    EXPECT_EQ(ChildTexts(Tree()->TV1Root()), (QStringList{"1012.5", "2012.5", "3012.5", "4000"}));
    EXPECT_EQ(Action("actionUndo")->text(), "&Undo Shift 3 Cameras");
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));

    Trigger("actionUndo");
    EXPECT_EQ(FileBytes(), opened);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
    Trigger("actionRedo");
    EXPECT_EQ(Longitude(1), 2012.5f);

    // Text that is no number is refused with the reason, and nothing changes.
    const int steps = Stack()->count();
    for (const QString& text : {QString("12,5"), QString("abc"), QString(""), QString("1e40")}) {
        prompts.messages.clear();
        AnswerDialog("editDistance", text);
        Trigger("actionShiftCameras");
        EXPECT_EQ(prompts.messages.size(), 1) << text.toStdString();
        EXPECT_EQ(Stack()->count(), steps) << text.toStdString();
    }
}

TEST_F(MultiCamera, TheDialogsNumbersAreReadWithAPoint)
{
    struct Case
    {
        const char* text;
        bool valid;
        double value;
    };
    const Case cases[] = {{"12.5", true, 12.5}, {" -3 ", true, -3}, {"+4.25", true, 4.25},
                          {"1e3", true, 1000},  {"12,5", false, 0}, {"1.5x", false, 0},
                          {"", false, 0},       {"nan", false, 0},  {"inf", false, 0},
                          {"1e39", false, 0},   {"+-1", false, 0}};
    for (const Case& c : cases) {
        double value = 0;
        QString error;
        EXPECT_EQ(Vistrel::ParseDialogNumber(c.text, value, error), c.valid) << c.text;
        EXPECT_EQ(error.isEmpty(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // The dialog itself stays open on a bad number and says why.
    Vistrel::ShiftCamerasDialog dialog(2);
    dialog.findChild<QLineEdit*>("editDistance")->setText("x");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.ErrorText().isEmpty());
}

TEST_F(MultiCamera, SetValueSetsOneFieldOnTheCamerasThatHaveIt)
{
    OpenFour();
    const Bytes opened = FileBytes();
    SelectRun(1, 3); // free, fixed (mode word 7), free

    AnswerDialog("editValue", "-4.5", "Latitude");
    Trigger("actionSetValue");
    EXPECT_EQ(prompts.dialogsShown, QStringList{"Set Value"});
    for (uint32_t i : {1u, 2u, 3u})
        EXPECT_EQ(Cam(i)->GetLatitude(), -4.5f) << i;
    EXPECT_EQ(Cam(0)->GetLatitude(), 5.0f);
    EXPECT_EQ(Action("actionUndo")->text(), "&Undo Set Latitude of 3 Cameras");

    // Yaw, in degrees, goes to the fixed camera only; the free ones keep their mode.
    const auto freeWords = TrackWords(1);
    AnswerDialog("editValue", "90", "Yaw");
    Trigger("actionSetValue");
    EXPECT_FLOAT_EQ(Cam(2)->GetYaw(), float(M_PI / 2));
    EXPECT_EQ(TrackWords(2)[4], 7u);
    EXPECT_EQ(TrackWords(1), freeWords);
    EXPECT_EQ(Action("actionUndo")->text(), "&Undo Set Yaw");

    AnswerDialog("editValue", "0.25", "Mid Zoom");
    Trigger("actionSetValue");
    EXPECT_EQ(Cam(1)->GetMidZoom(), 0.25f);
    EXPECT_EQ(Cam(3)->GetMidZoom(), 0.25f);
    EXPECT_EQ(Action("actionUndo")->text(), "&Undo Set Mid Zoom of 2 Cameras");

    Trigger("actionUndo");
    Trigger("actionUndo");
    Trigger("actionUndo");
    EXPECT_EQ(FileBytes(), opened);
    EXPECT_FALSE(Doc()->IsModified());

    prompts.messages.clear();
    AnswerDialog("editValue", "five", "Altitude");
    Trigger("actionSetValue");
    EXPECT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(FileBytes(), opened);
}

TEST_F(MultiCamera, InsertCameraHereInTheCoverageViewKeepsTheLongitudesInOrder)
{
    OpenFour();
    Vistrel::CoverageView* view = Edit()->GetCoverageView();
    view->resize(800, 200);
    const Bytes opened = FileBytes();

    // A double-click on the TV1 row at 2500: between 2000 and 3000, selected.
    const double y1 = view->RowRect(Camera::TV1).center().y();
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier,
                       QPoint(int(std::lround(view->XOfLongitude(2500))), int(y1)));
    ASSERT_EQ(Doc()->GetCamFile()->GetCameraCount(), 8u);
    const float inserted = Longitude(2);
    EXPECT_EQ(Cam(2)->GetType(), Camera::TV1);
    EXPECT_GT(inserted, 2000.0f);
    EXPECT_LT(inserted, 3000.0f);
    EXPECT_NEAR(inserted, 2500.0f, 50.0f);
    EXPECT_EQ(SelectedIndex(), 2);
    // The template's other values: latitude, altitude and switch offset of the defaults.
    EXPECT_EQ(Cam(2)->GetLatitude(), 5.0f);
    EXPECT_EQ(Cam(2)->GetSwitchLongitudeOffset(), -300.0f);
    EXPECT_EQ(Action("actionUndo")->text(), "&Undo Insert Camera");

    // The context menu's item on the TV2 row before its first camera.
    const double y2 = view->RowRect(Camera::TV2).center().y();
    const QPoint at(int(std::lround(view->XOfLongitude(1100))), int(y2));
    prompts.menuChoices.push_back("Insert Camera Here");
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
    QApplication::sendEvent(view, &event);
    EXPECT_EQ(prompts.menusShown.constLast(), QStringList{"Insert Camera Here"});
    ASSERT_EQ(Doc()->GetCamFile()->GetCameraCount(), 9u);
    EXPECT_EQ(Cam(5)->GetType(), Camera::TV2);
    EXPECT_LT(Longitude(5), 1500.0f);
    EXPECT_EQ(SelectedIndex(), 5);
    EXPECT_EQ(ChildTexts(Tree()->TV2Root()).size(), 3);

    Trigger("actionUndo");
    Trigger("actionUndo");
    EXPECT_EQ(FileBytes(), opened);

    // Away from the rows nothing is inserted.
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(FileBytes(), opened);
}

TEST_F(MultiCamera, TheDialogsOfferWhatTheSelectedCamerasHave)
{
    OpenFour();
    QStringList offered;
    prompts.onDialog = [&](QDialog& dialog) {
        offered.clear();
        auto* combo = dialog.findChild<QComboBox*>("comboField");
        ASSERT_TRUE(combo);
        for (int i = 0; i < combo->count(); ++i)
            offered.append(combo->itemText(i));
        dialog.findChild<QLineEdit*>("editValue")->setText("1");
    };

    // Free cameras only: the position and the zooms, no aim.
    SelectRun(0, 1);
    Trigger("actionSetValue");
    EXPECT_EQ(offered, (QStringList{"Latitude", "Altitude", "Start Zoom", "Mid Zoom", "End Zoom"}));
    // With the fixed camera the aim joins.
    SelectRun(1, 2);
    Trigger("actionSetValue");
    EXPECT_EQ(offered, (QStringList{"Latitude", "Altitude", "Start Zoom", "Mid Zoom", "End Zoom", "Yaw",
                                    "Pitch", "Roll", "FoV", "Unk1", "Unk2"}));
    // The pit-lane camera has X, Y, Z and its aim, and no longitude to shift.
    Click(Tree()->CameraItem(6));
    EXPECT_FALSE(Action("actionShiftCameras")->isEnabled());
    Trigger("actionSetValue");
    EXPECT_EQ(offered, (QStringList{"X", "Y", "Z", "Yaw", "Pitch", "Roll", "FoV", "Unk1", "Unk2"}));
    // A root selects no camera: neither command applies.
    Click(Tree()->TV1Root());
    EXPECT_FALSE(Action("actionShiftCameras")->isEnabled());
    EXPECT_FALSE(Action("actionSetValue")->isEnabled());
}

// The Edit menu's commands on the selection name its count; one camera keeps the
// single texts.
TEST_F(MultiCamera, EditCommandsNameTheCountOfTheSelection)
{
    OpenFour();
    const struct
    {
        const char* selection;
        std::function<void()> select;
        const char* copy;
        bool copyEnabled;
        const char* deleting;
        bool deleteEnabled;
    } cases[] = {
        {"one camera", [&] { Click(Tree()->CameraItem(1)); }, "&Copy Camera", true, "&Delete Camera", true},
        {"a run of three", [&] { SelectRun(1, 3); }, "&Copy 3 Cameras", true, "&Delete 3 Cameras", true},
        {"one more by Ctrl", [&] { ClickWith(Tree()->CameraItem(0), Qt::ControlModifier); },
         "&Copy 4 Cameras", true, "&Delete 4 Cameras", true},
        {"two TV2 cameras", [&] { SelectRun(4, 5); }, "&Copy 2 Cameras", true, "&Delete 2 Cameras", true},
        {"the pit-lane camera", [&] { Click(Tree()->PitlaneRoot()->child(0)); }, "&Copy Camera", true,
         "&Delete Camera", false},
        {"a root", [&] { Click(Tree()->TV1Root()); }, "&Copy Camera", false, "&Delete Camera", false},
        {"the template", [&] { Click(Tree()->TemplateItem()); }, "&Copy Camera", true, "&Delete Camera",
         false},
    };
    for (const auto& c : cases) {
        c.select();
        EXPECT_EQ(Action("actionCopyCamera")->text(), c.copy) << c.selection;
        EXPECT_EQ(Action("actionCopyCamera")->isEnabled(), c.copyEnabled) << c.selection;
        EXPECT_EQ(Action("actionDelete")->text(), c.deleting) << c.selection;
        EXPECT_EQ(Action("actionDelete")->isEnabled(), c.deleteEnabled) << c.selection;
    }
}

// Select All (Ctrl+A in the tree) selects the cameras of the current camera's group, or
// of the selected root; the current camera stays the one the form shows. In a field,
// Ctrl+A stays the field's own.
TEST_F(MultiCamera, SelectAllTakesTheCurrentGroup)
{
    OpenFour();
    Click(Tree()->CameraItem(2));
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(SelectedIndex(), 2);
    EXPECT_EQ(Form()->GetCamera(), Cam(2));
    EXPECT_EQ(Edit()->GetCoverageView()->GetSelectedCameras(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Stack()->count(), 0) << "selecting is no step";

    Click(Tree()->TV2Root());
    Trigger("actionSelectAll");
    EXPECT_EQ(Selected(), (std::vector<int>{4, 5}));
    EXPECT_EQ(SelectedIndex(), 4);

    Click(Tree()->TemplateItem());
    EXPECT_FALSE(Action("actionSelectAll")->isEnabled());

    Click(Tree()->CameraItem(1));
    Field("editY")->setFocus();
    QTest::keyClick(Field("editY"), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Field("editY")->selectedText(), Field("editY")->text());
    EXPECT_EQ(Selected(), (std::vector<int>{1}));

    // A field without a number stops it, as every command.
    Type(Field("editY"), "abc");
    Trigger("actionSelectAll");
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    EXPECT_EQ(prompts.messages, QStringList{"Please enter a number."});
}

// Delete and Insert After in the Edit menu and on their keys: one press is one command,
// whether the menu's action or the tree takes the key.
TEST_F(MultiCamera, DeleteAndInsertAfterFromTheMenuAndTheirKeysActOnce)
{
    OpenFour();
    const auto count = [&] { return Doc()->GetCamFile()->GetCameraCount(); };
    Click(Tree()->CameraItem(1));
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_Insert);
    EXPECT_EQ(count(), 8u);
    EXPECT_EQ(Stack()->count(), 1);
    EXPECT_EQ(SelectedIndex(), 2) << "the new camera after camera 1";
    EXPECT_EQ(Action("actionUndo")->text(), "&Undo Insert Camera");

    QTest::keyClick(Tree(), Qt::Key_Delete);
    EXPECT_EQ(count(), 7u);
    EXPECT_EQ(Stack()->count(), 2);

    // From the menu: after a root, first in its group; several deleted as one step.
    Click(Tree()->TV2Root());
    Trigger("actionInsertAfter");
    EXPECT_EQ(Cam(4)->GetType(), Camera::TV2);
    EXPECT_EQ(ChildTexts(Tree()->TV2Root()).size(), 3);
    SelectRun(0, 2);
    Trigger("actionDelete");
    EXPECT_EQ(ChildTexts(Tree()->TV1Root()), (QStringList{"4000"}));
    EXPECT_EQ(Action("actionUndo")->text(), "&Undo Delete 3 Cameras");

    // Where the action is disabled the tree has the key, and does nothing either.
    const int steps = Stack()->count();
    Click(Tree()->PitlaneRoot()->child(0));
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_Delete);
    QTest::keyClick(Tree(), Qt::Key_Insert);
    EXPECT_FALSE(Action("actionInsertAfter")->isEnabled());
    EXPECT_EQ(Stack()->count(), steps);
    EXPECT_EQ(count(), 5u) << "eight, less the one deleted by key and the three by the menu";
}

// Every selected camera is outlined in the coverage view, the current one among them.
TEST_F(MultiCamera, TheCoverageViewOutlinesEverySelectedCamera)
{
    OpenFour();
    Click(Tree()->CameraItem(0));
    ClickWith(Tree()->CameraItem(2), Qt::ControlModifier);
    ClickWith(Tree()->CameraItem(3), Qt::ControlModifier);
    Vistrel::CoverageView* view = Edit()->GetCoverageView();
    EXPECT_EQ(view->GetSelectedCameras(), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(view->GetSelectedCamera(), 3);
    const QImage image = view->Render();
    const QRgb highlight = view->palette().color(QPalette::Highlight).rgb();
    for (int i : {0, 1, 2, 3, 4, 5})
        EXPECT_EQ(image.pixel(view->MarkRect(i).center().toPoint()) == highlight, i != 1 && i < 4) << i;

    // After deleting them the view shows the tree's new selection.
    Trigger("actionDelete");
    EXPECT_EQ(view->GetSelectedCameras(), Selected());
    EXPECT_EQ(Doc()->GetCamFile()->GetCameraCount(), 4u);
}
