// The main window: start-up, menus and keys, the command line, the save prompt, the
// recent files, dropped files, Save and Save As, the About box.

#include "vistrel/EditorTestSupport.h"

#include "Vistrel/CRecentFileList.h"

#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QSplitter>
#include <QUrl>

using namespace EditorTest;

namespace {

// Object names of the form's thirteen edit fields. The start-up test loops over them to check that
// each is disabled, so a field added to the form is covered only once its name is here.
const char* const AllFields[] = {"editX",         "editY",       "editZ",       "editSwitchLongitude",
                                 "editStartZoom", "editMidZoom", "editEndZoom", "editYaw",
                                 "editPitch",     "editRoll",    "editFov",     "editUnk1",
                                 "editUnk2"};

// The fixture starts no editor by itself. Each test first makes the files it needs and then calls
// Start, with or without a path.
class MainFrame : public EditorFixture
{
protected:
    // A track folder named name with a loose camera file of one TV1 camera.
    QString CamPath(const std::string& name, float longitude = 1000)
    {
        // MakeTrack gives back the folder, and the file in it bears the folder's name: "monza"
        // becomes .../monza/monza.cam. The longitude is the value that tests later read back from
        // the form or from disk.
        return Q(MakeTrack(name, {{name + ".cam", CamBytes({Track(longitude)})}}) + "/" + name + ".cam");
    }
};

} // namespace

TEST_F(MainFrame, StartsWithoutArgumentsOnAnUntitledDocument)
{
    Start();
    EXPECT_EQ(ShownTitle(), "Untitled - Vistrel");
    ASSERT_EQ(Tree()->topLevelItemCount(), 4);
    EXPECT_EQ(Tree()->TV1Root()->text(0), "TV1 (0)");
    EXPECT_EQ(Tree()->TV2Root()->text(0), "TV2 (0)");
    EXPECT_EQ(Tree()->PitlaneRoot()->text(0), "Pitlane (1)");
    EXPECT_EQ(ChildTexts(Tree()->PitlaneRoot()), QStringList{"pit"});
    EXPECT_EQ(Tree()->TemplateRoot()->text(0), "Template");
    EXPECT_EQ(ChildTexts(Tree()->TemplateRoot()), QStringList{"template"});
    // The selection starts on a group and not on a camera, which is why the fields and radio
    // buttons below have nothing to edit.
    EXPECT_EQ(Tree()->SelectedItem(), Tree()->TV1Root());

    for (const char* name : AllFields)
        EXPECT_FALSE(Field(name)->isEnabled()) << name;
    EXPECT_FALSE(Radio("radioTracking")->isEnabled());
    EXPECT_FALSE(Radio("radioFixed")->isEnabled());
    EXPECT_FALSE(Doc()->IsModified());
    // The pit lane camera counts as a camera of the file and the template does not: TV1 (0), TV2
    // (0) and Pitlane (1) give 1.
    EXPECT_EQ(Doc()->GetCamFile()->GetCameraCount(), 1u);

    QSplitter* splitter = Frame()->GetSplitter();
    ASSERT_EQ(splitter->count(), 2);
    EXPECT_EQ(splitter->widget(0), Tree());
    EXPECT_TRUE(splitter->widget(1)->isAncestorOf(Form())) << "the form, in its scroll area";
    // The tree starts as wide as its labels need.
    EXPECT_GE(splitter->sizes().value(0), Tree()->LabelsWidth());
    EXPECT_FALSE(Frame()->windowIcon().pixmap(32, 32).isNull());
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(MainFrame, MenusCarryTheirItemsAndKeys)
{
    Start();
    const QList<QAction*> menus = Frame()->menuBar()->actions();
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(menus[0]->text(), "&File");
    EXPECT_EQ(menus[1]->text(), "&Edit");
    EXPECT_EQ(menus[2]->text(), "&View");
    EXPECT_EQ(menus[3]->text(), "&Help");

    QStringList fileItems;
    // Separators become "-", so that one comparison of lists checks the texts, their order and the
    // grouping together.
    for (QAction* action : menus[0]->menu()->actions())
        fileItems.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(fileItems, (QStringList{"&New", "&Open...", "&Save", "Save &As...", "Export Coverage &Image...",
                                      "Export Track &Map...", "Export Camera &View...", "Compare With &Saved",
                                      "Compare With &File...", "Export Camera S&heet...", "&Print...", "-",
                                      "Recent File", "-", "E&xit"}));
    // With an empty recent list a disabled placeholder stands in the menu. Once files are listed,
    // actionRecentFile1 and the following take its place.
    EXPECT_FALSE(Action("actionRecentFile")->isEnabled());

    // An empty QKeySequence in this table is a check too: the item must have no shortcut.
    const struct
    {
        const char* action;
        const char* text;
        QKeySequence key;
    } items[] = {
        {"actionNew", "&New", QKeySequence("Ctrl+N")},
        {"actionOpen", "&Open...", QKeySequence("Ctrl+O")},
        {"actionSave", "&Save", QKeySequence("Ctrl+S")},
        {"actionSaveAs", "Save &As...", QKeySequence()},
        {"actionExit", "E&xit", QKeySequence()},
        {"actionAbout", "&About Vistrel...", QKeySequence()},
        {"actionNextPane", "Next Pane", QKeySequence("F6")},
        {"actionPrevPane", "Previous Pane", QKeySequence("Shift+F6")},
    };
    for (const auto& item : items) {
        QAction* action = Action(item.action);
        ASSERT_TRUE(action) << item.action;
        EXPECT_EQ(action->text(), item.text);
        EXPECT_EQ(action->shortcut(), item.key) << item.action;
    }
}

TEST_F(MainFrame, PaneKeysMoveTheFocusBetweenTreeAndForm)
{
    Start({CamPath("monza")});
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_F6);
    // No camera has been clicked yet, so the focus may land on the form itself or on any widget
    // inside it. The exact field is checked at the end of the test.
    EXPECT_TRUE(Form()->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == Form());
    // The key goes to whatever widget now has the focus, since the way back must work from inside
    // the form.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), Tree());
    // With two panes both directions lead to the other pane, so Shift+F6 also leaves the tree on
    // the first press and returns on the second.
    QTest::keyClick(Tree(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), Tree());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Tree());

    // With a camera shown, the form's pane starts at its first field.
    Click(Tree()->CameraItem(0));
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), Field("editX"));
}

TEST_F(MainFrame, AboutBoxShowsIconAndVersion)
{
    Start();
    QString version;
    bool hasIcon = false;
    // The labels are read while the dialog exists and copied into locals, which are compared after
    // it has closed. The handler has to be set before the action is triggered; if it were not
    // called, version would stay empty and the test would fail.
    prompts.onDialog = [&](QDialog& dialog) {
        version = dialog.findChild<QLabel*>("aboutVersion")->text();
        hasIcon = !dialog.findChild<QLabel*>("aboutIcon")->pixmap().isNull();
    };
    Action("actionAbout")->trigger();
    EXPECT_EQ(prompts.dialogsShown, QStringList{"About Vistrel"});
    EXPECT_EQ(version, "Vistrel Version 1.0");
    EXPECT_TRUE(hasIcon);
}

TEST_F(MainFrame, CommandLineOpensTheFileGiven)
{
    // The first list given to CamBytes holds the TV1 cameras and the second the TV2 cameras. The
    // tree labels each camera with its longitude.
    const std::string folder = MakeTrack(
        "monza", {{"monza.cam", CamBytes({Track(1000), Track(2000)}, {Track(1500)})}});
    Start({Q(folder + "/monza.cam")});
    EXPECT_EQ(ShownTitle(), "monza.cam - Vistrel");
    EXPECT_EQ(Tree()->TV1Root()->text(0), "TV1 (2)");
    EXPECT_EQ(Tree()->TV2Root()->text(0), "TV2 (1)");
    EXPECT_EQ(ChildTexts(Tree()->TV1Root()), (QStringList{"1000", "2000"}));
    EXPECT_EQ(ChildTexts(Tree()->TV2Root()), QStringList{"1500"});
    EXPECT_EQ(app->GetRecentFileList().Files(), QStringList{Q(folder + "/monza.cam")});
}

TEST_F(MainFrame, CommandLineThatFailsShowsTheErrorAndEndsWithNonZeroStatus)
{
    const std::string missing = dir / "none.cam";
    // The application is run directly and not through Start, because the exit status is what
    // matters here. A failed start also leaves no main window behind.
    CVistrelApp failing;
    EXPECT_EQ(failing.Run({Q(missing)}), 1);
    EXPECT_EQ(failing.GetMainFrame(), nullptr);
    EXPECT_EQ(prompts.messages, QStringList{Q("Couldn't open " + missing + "\nFile not found\n")});

    CVistrelApp tooMany;
    EXPECT_EQ(tooMany.Run({Q(missing), Q(missing)}), 1);
}

TEST_F(MainFrame, SavePromptBeforeNewAnswersYesNoAndCancel)
{
    // The file starts with longitude 1000 and the form is given 1234, so onDisk tells whether the
    // answer wrote the file: only Yes gives 1234.
    const struct
    {
        IUserPrompts::Answer answer;
        bool becameNew;
        float onDisk;
    } cases[] = {
        {IUserPrompts::Answer::Cancel, false, 1000},
        {IUserPrompts::Answer::No, true, 1000},
        {IUserPrompts::Answer::Yes, true, 1234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.answer));
        const QString path = CamPath("monza");
        Start({path});
        Click(Tree()->CameraItem(0));
        Type(Field("editX"), "1234");
        ASSERT_TRUE(Doc()->IsModified());

        // The prompts object lives through all three rounds. Clearing it makes the comparison
        // below count this round's question alone.
        prompts.questions.clear();
        prompts.answers = {c.answer};
        Action("actionNew")->trigger();
        EXPECT_EQ(prompts.questions, QStringList{"Save changes to monza.cam?"});
        // After Cancel the old document stays, and the star in its title shows that the edit is
        // still unsaved.
        EXPECT_EQ(ShownTitle(), c.becameNew ? "Untitled - Vistrel" : "monza.cam* - Vistrel");
        EXPECT_EQ(Doc()->IsModified(), !c.becameNew);
        // The longitude is the first float of a camera record, so the record's own offset is where
        // it is read.
        EXPECT_EQ(FloatAt(TestSupport::ReadFile(path.toStdString()), TV1Record(0)), c.onDisk);
        Exit();
        // The next round makes the same folder again with 1000 in the file. The registry is a
        // single instance that outlives the editor, so its cache is emptied too, lest content from
        // this round answer for the same path.
        std::filesystem::remove_all(dir.Path() / "monza");
        Kelto::Vize::FileFactoryRegistry::Instance().ClearCache();
    }
}

TEST_F(MainFrame, ClosingAsksFirstAndCancelKeepsTheWindow)
{
    Start({CamPath("monza")});
    Click(Tree()->CameraItem(0));
    Type(Field("editY"), "6");
    prompts.answers = {IUserPrompts::Answer::Cancel};
    EXPECT_FALSE(Frame()->close());
    EXPECT_TRUE(Frame()->isVisible());
    prompts.answers = {IUserPrompts::Answer::No};
    EXPECT_TRUE(Frame()->close());
    // Cancel left the document modified, so the second close had to ask again: two equal
    // questions, one for each attempt.
    EXPECT_EQ(prompts.questions, (QStringList{"Save changes to monza.cam?", "Save changes to monza.cam?"}));
}

TEST_F(MainFrame, OpeningTheDocumentsOwnPathDoesNothing)
{
    const QString path = CamPath("monza");
    Start({path});
    Click(Tree()->CameraItem(0));
    Type(Field("editX"), "1500");
    // The dialog returns the path that is already open. The file on disk still holds 1000, so a
    // field showing 1500 proves that it was not read again and the unsaved edit survived.
    prompts.openPaths = {path};
    Action("actionOpen")->trigger();
    EXPECT_EQ(prompts.openDialogs, 1);
    EXPECT_TRUE(prompts.questions.isEmpty());
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(Field("editX")->text(), "1500");
}

TEST_F(MainFrame, RecentFileListKeepsFourNewestFirstInTheProfile)
{
    Start();
    QStringList paths;
    // Five files are opened for a list of four, so the first one has to fall out.
    for (int i = 1; i <= 5; ++i) {
        paths.append(CamPath("track" + std::to_string(i), 100.0f * i));
        prompts.openPaths.push_back(paths.last());
        Action("actionOpen")->trigger();
        ASSERT_EQ(ShownTitle(), QStringLiteral("track%1.cam - Vistrel").arg(i));
    }
    // The paths count from zero: paths[4] is track5, the newest, and paths[0], track1, is the one
    // dropped.
    const QStringList newest = {paths[4], paths[3], paths[2], paths[1]};
    EXPECT_EQ(app->GetRecentFileList().Files(), newest);
    EXPECT_TRUE(Action("actionRecentFile4"));
    EXPECT_FALSE(Action("actionRecentFile5"));
    EXPECT_FALSE(Action("actionRecentFile"));
    Exit();

    // The profile is opened after the editor has ended, so this checks what the next session will
    // find. File1 is the newest entry.
    auto profile = Profile::Open();
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(profile->value(QStringLiteral("Recent File List/File%1").arg(i)).toString(), newest[i - 1]);
    EXPECT_FALSE(profile->contains("Recent File List/File5"));

    // A recent file that has gone: the error, and the entry leaves the list.
    Start();
    // The list now reads track5, track4, track3, track2, so the second entry is the one whose
    // folder is removed. Its failure leaves track5, track3, track2.
    std::filesystem::remove_all(dir.Path() / "track4");
    Action("actionRecentFile2")->trigger();
    EXPECT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(app->GetRecentFileList().Files(), (QStringList{paths[4], paths[2], paths[1]}));
    // An entry that opens goes to the top.
    Action("actionRecentFile3")->trigger();
    EXPECT_EQ(ShownTitle(), "track2.cam - Vistrel");
    // The third entry was track2, which moves to the front without being listed twice: track2,
    // track5, track3.
    EXPECT_EQ(app->GetRecentFileList().Files(), (QStringList{paths[1], paths[4], paths[2]}));
}

TEST_F(MainFrame, DroppedFilesOpenInTurnAndTheLastStays)
{
    Start();
    QList<QUrl> urls;
    for (const char* name : {"first", "second", "third"})
        urls.append(QUrl::fromLocalFile(CamPath(name)));
    // The events keep only a pointer to this object, so it must live until both have been sent.
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frame(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Frame(), &drop);

    EXPECT_EQ(ShownTitle(), "third.cam - Vistrel");
    // Each file was opened in its own right and entered the recent list, so the list is the
    // reverse of the drop order.
    EXPECT_EQ(app->GetRecentFileList().Files(),
              (QStringList{urls[2].toLocalFile(), urls[1].toLocalFile(), urls[0].toLocalFile()}));
}

// A file deleted by another program is written back by Save (DiskChangesTest.cpp); with
// its folder gone as well, Save asks where.
TEST_F(MainFrame, SaveOfAFileWhoseFolderWasDeletedAsksWhereToSave)
{
    const QString path = CamPath("monza");
    Start({path});
    Click(Tree()->CameraItem(0));
    Type(Field("editX"), "1111");
    const QString folder = QFileInfo(path).absolutePath();
    std::filesystem::remove_all(folder.toStdString());
    // On Windows the folder is gone only once the editor's watch on it lets go, which it
    // does when it notices the deletion.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(folder); }, 5000));

    const QString elsewhere = Q(dir / "elsewhere.cam");
    prompts.savePaths = {elsewhere};
    QTest::keyClick(Tree(), Qt::Key_S, Qt::ControlModifier);
    // The dialog proposes the document's old path even though its folder is gone. Saving elsewhere
    // then moves the document to the new path and clears the modified mark.
    EXPECT_EQ(prompts.proposedSaves, QStringList{path});
    EXPECT_EQ(ShownTitle(), "elsewhere.cam - Vistrel");
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(FloatAt(TestSupport::ReadFile(elsewhere.toStdString()), TV1Record(0)), 1111.0f);
}

TEST_F(MainFrame, SaveAsOfANewDocumentProposesItsTitle)
{
    Start();
    prompts.savePaths = {Q(dir / "fresh.cam")};
    Action("actionSaveAs")->trigger();
    // A document without a path proposes its title with the extension added, and no folder.
    EXPECT_EQ(prompts.proposedSaves, QStringList{"Untitled.cam"});
    // An untouched new document has no TV1 or TV2 cameras, and the template shown in the tree is
    // not written.
    EXPECT_EQ(TestSupport::ReadFile(dir / "fresh.cam"), CamBytes({}));
    EXPECT_EQ(ShownTitle(), "fresh.cam - Vistrel");

    // Cancel in the dialog changes nothing.
    Action("actionSaveAs")->trigger();
    // Both dialogs are recorded, so last() is the second one. The document has a path by now, and
    // that full path is proposed instead of the title.
    EXPECT_EQ(prompts.proposedSaves.last(), Q(dir / "fresh.cam"));
    EXPECT_EQ(ShownTitle(), "fresh.cam - Vistrel");
}
