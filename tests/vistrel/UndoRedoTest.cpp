// Undo and redo through the Edit menu: every kind of step taken back and made again
// bit for bit with the tree's selection, the steps' names, the modified flag at the
// saved state, the history cleared by New and Open, and the fields' own undo.

#include "vistrel/EditCommandsFixture.h"

#include <QMenuBar>

#include <map>

using namespace EditorTest;
using Kelto::Vize::Camera;

namespace {

class UndoRedo : public EditCommandsFixture
{
protected:
    // TV1 1000 (free), TV1 2000 (fixed, mode word 7); TV2 1500.
    void OpenOddTrack() { path = OpenTrack({Track(1000), OddFixedTrack(2000)}, {Track(1500)}); }

    QString UndoText() const { return Action("actionUndo")->text(); }
    QString RedoText() const { return Action("actionRedo")->text(); }

    std::string path;
};

} // namespace

TEST_F(UndoRedo, EachKindOfStepIsTakenBackBitForBitWithItsSelection)
{
    OpenOddTrack();
    EXPECT_FALSE(Action("actionUndo")->isEnabled());
    EXPECT_EQ(UndoText(), "&Undo");

    // The steps, each with its name, the bytes after it, and the camera selected when
    // it is undone (where the user stood before it) and when it is redone.
    struct Step
    {
        QString name;
        Bytes after;
        int selectedByUndo;
        int selectedByRedo;
    };
    std::vector<Step> steps;
    const Bytes original = FileBytes();

    EditField(0, "editY", "6"); // a committed edit of one field
    steps.push_back({"Change Latitude", FileBytes(), 0, 0});

    Click(Tree()->CameraItem(1)); // the mode-7 camera: to Tracking, then Fixed again
    ClickRadio(Radio("radioTracking"));
    steps.push_back({"Switch to Tracking", FileBytes(), 1, 1});
    Click(Tree()->TV1Root());
    Click(Tree()->CameraItem(1));
    ClickRadio(Radio("radioFixed"));
    steps.push_back({"Switch to Fixed", FileBytes(), 1, 1});
    EXPECT_EQ(TrackWords(1)[Kelto::Vize::GPLTrackCamera::ModeWord], 1u);

    Command(Tree()->CameraItem(0), "Insert After");
    steps.push_back({"Insert Camera", FileBytes(), 0, 1});
    ASSERT_EQ(Cam(1)->GetLongitude(), 1500.0f);

    Command(Tree()->CameraItem(2), "Delete"); // the mode-7 camera, now at index 2
    steps.push_back({"Delete Camera", FileBytes(), 2, 1});

    EditField(1, "editSwitchLongitude", "1234"); // the inserted camera's switch longitude
    steps.push_back({"Change Switch Longitude", FileBytes(), 1, 1});
    ASSERT_EQ(Stack()->count(), int(steps.size()));

    // Undo walks back through every state to the file as it was opened.
    for (size_t i = steps.size(); i-- > 0;) {
        SCOPED_TRACE(steps[i].name.toStdString());
        EXPECT_EQ(UndoText(), "&Undo " + steps[i].name);
        Trigger("actionUndo");
        EXPECT_EQ(FileBytes(), i > 0 ? steps[i - 1].after : original);
        EXPECT_EQ(SelectedIndex(), steps[i].selectedByUndo);
        EXPECT_EQ(RedoText(), "&Redo " + steps[i].name);
    }
    EXPECT_EQ(FileBytes(), original);
    EXPECT_EQ(TrackWords(1)[Kelto::Vize::GPLTrackCamera::ModeWord], 7u) << "the mode word 7 is back";
    EXPECT_FALSE(Action("actionUndo")->isEnabled());
    EXPECT_EQ(ChildTexts(Tree()->TV1Root()), (QStringList{"1000", "2000"}));

    // The form shows the values that came back.
    Click(Tree()->CameraItem(0));
    EXPECT_EQ(Field("editY")->text(), "5");

    // Redo makes every step again.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name.toStdString());
        Trigger("actionRedo");
        EXPECT_EQ(FileBytes(), step.after);
        EXPECT_EQ(SelectedIndex(), step.selectedByRedo);
    }
    EXPECT_FALSE(Action("actionRedo")->isEnabled());
    EXPECT_EQ(ChildTexts(Tree()->TV1Root()), (QStringList{"1000", "1500"}));
}

TEST_F(UndoRedo, AStepOnTheTemplateSelectsTheTemplateAgain)
{
    OpenOddTrack();
    Click(Tree()->TemplateItem());
    Type(Field("editX"), "750");
    Click(Tree()->CameraItem(0));
    EXPECT_EQ(Tree()->GetTemplate()->GetLongitude(), 750.0f);
    Trigger("actionUndo");
    EXPECT_EQ(Tree()->GetTemplate()->GetLongitude(), 500.0f);
    EXPECT_EQ(Tree()->SelectedItem(), Tree()->TemplateItem());
    EXPECT_EQ(Field("editX")->text(), "500");
}

TEST_F(UndoRedo, TheModifiedFlagFollowsTheSavedState)
{
    OpenOddTrack();
    EXPECT_FALSE(Doc()->IsModified());
    EditField(0, "editX", "1100");
    EditField(0, "editX", "1200");
    EXPECT_TRUE(Doc()->IsModified());

    Trigger("actionUndo");
    EXPECT_TRUE(Doc()->IsModified());
    Trigger("actionUndo");
    EXPECT_FALSE(Doc()->IsModified()) << "back at the opened state";
    Trigger("actionRedo");
    EXPECT_TRUE(Doc()->IsModified());

    // Saved after one step: that state is the clean one now.
    Trigger("actionSave");
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(FloatAt(TestSupport::ReadFile(path), TV1Record(0)), 1100.0f);
    Trigger("actionUndo");
    EXPECT_TRUE(Doc()->IsModified());
    Trigger("actionRedo");
    EXPECT_FALSE(Doc()->IsModified());
    Trigger("actionRedo");
    EXPECT_TRUE(Doc()->IsModified());
    Trigger("actionUndo");
    EXPECT_FALSE(Doc()->IsModified());

    // Typing marks the document modified at once, before any step exists.
    Click(Tree()->CameraItem(0));
    Type(Field("editZ"), "9");
    EXPECT_TRUE(Doc()->IsModified());
    Click(Tree()->TV1Root());
    Trigger("actionUndo");
    EXPECT_FALSE(Doc()->IsModified()) << "the typed change was the only one since the save";

    // Selecting cameras, also ones whose values the form rounds, records no step.
    const int steps = Stack()->count();
    for (int i : {0, 1, 2, 0})
        Click(Tree()->CameraItem(i));
    Click(Tree()->TV1Root());
    EXPECT_EQ(Stack()->count(), steps);
    EXPECT_FALSE(Doc()->IsModified());
}

TEST_F(UndoRedo, NewAndOpenClearTheHistory)
{
    OpenOddTrack();
    EditField(0, "editX", "1100");
    ASSERT_TRUE(Action("actionUndo")->isEnabled());

    prompts.answers = {IUserPrompts::Answer::No};
    Trigger("actionNew");
    EXPECT_FALSE(Action("actionUndo")->isEnabled());
    EXPECT_EQ(Stack()->count(), 0);
    EXPECT_FALSE(Doc()->IsModified());

    Command(Tree()->TV1Root(), "Insert After");
    EXPECT_EQ(UndoText(), "&Undo Insert Camera");
    prompts.answers = {IUserPrompts::Answer::No};
    prompts.openPaths.push_back(Q(path));
    Trigger("actionOpen");
    EXPECT_EQ(Stack()->count(), 0);
    EXPECT_FALSE(Action("actionUndo")->isEnabled());
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(Cam(0)->GetLongitude(), 1000.0f);
}

TEST_F(UndoRedo, KeysUndoInTheTreeAndTypingKeepsTheFieldsOwnUndo)
{
    OpenOddTrack();
    EditField(0, "editX", "1100");
    EditField(0, "editX", "1200");

    // In a field, Ctrl+Z takes back the typing there, not a step of the document.
    Click(Tree()->CameraItem(0));
    QLineEdit* latitude = Field("editY");
    latitude->setFocus();
    latitude->end(false);
    QTest::keyClicks(latitude, "25");
    EXPECT_EQ(latitude->text(), "525");
    QTest::keyClick(latitude, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(latitude->text(), "5");
    EXPECT_EQ(Cam(0)->GetLongitude(), 1200.0f);
    EXPECT_EQ(Stack()->index(), 2);

    // In the tree, the keys move through the document's history.
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Cam(0)->GetLongitude(), 1100.0f);
    QTest::keyClick(Tree(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Cam(0)->GetLongitude(), 1000.0f);
    QTest::keyClick(Tree(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Cam(0)->GetLongitude(), 1100.0f);
    QTest::keyClick(Tree(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Cam(0)->GetLongitude(), 1200.0f);

    // The menu's Undo with typed text pending takes back that text as a step of its own.
    Click(Tree()->CameraItem(0));
    Type(Field("editZ"), "9");
    Trigger("actionUndo");
    EXPECT_EQ(Cam(0)->GetAltitude(), 8.0f);
    EXPECT_EQ(Field("editZ")->text(), "8");
    EXPECT_EQ(RedoText(), "&Redo Change Altitude");
    EXPECT_EQ(Cam(0)->GetLongitude(), 1200.0f);

    // A field without a number stops Undo.
    Type(Field("editZ"), "x");
    Trigger("actionUndo");
    EXPECT_EQ(prompts.messages, QStringList{"Please enter a number."});
    EXPECT_EQ(Cam(0)->GetLongitude(), 1200.0f);
    Type(Field("editZ"), "8");
}

TEST_F(UndoRedo, TheEditMenuCarriesItsItemsAndKeys)
{
    OpenOddTrack();
    QMenu* menu = Frame()->findChild<QMenu*>("menuEdit");
    ASSERT_TRUE(menu);
    QStringList items;
    for (QAction* action : menu->actions())
        items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(items, (QStringList{"&Undo", "&Redo", "-", "&Copy Camera", "Paste &After", "Paste &Values", "-",
                                  "&Insert After", "&Delete Camera", "Select &All", "-", "Shi&ft Cameras...",
                                  "Se&t Value...", "-", "C&heck Cameras..."}));

    const struct
    {
        const char* action;
        QList<QKeySequence> keys;
    } cases[] = {
        {"actionUndo", {QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")}},
        {"actionRedo", {QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")}},
        {"actionCopyCamera", {QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")}},
        {"actionPasteAfter", {QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")}},
        {"actionPasteValues", {QKeySequence("Ctrl+Shift+V")}},
        {"actionInsertAfter", {QKeySequence("Ins")}},
        {"actionDelete", {QKeySequence("Del")}},
        {"actionSelectAll", {QKeySequence("Ctrl+A")}},
        {"actionCheckCameras", {}},
        {"actionShiftCameras", {}},
        {"actionSetValue", {}},
        {"actionExportCoverage", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Action(c.action)->shortcuts(), c.keys) << c.action;

    // No key is bound to two of the window's actions: one press, one command.
    std::map<QString, QString> owners;
    for (const QAction* action : Frame()->findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) {
            const auto [place, added] = owners.emplace(key.toString(), action->objectName());
            EXPECT_TRUE(added) << key.toString().toStdString() << ": " << place->second.toStdString()
                               << " and " << action->objectName().toStdString();
        }
    }
}
