// The main window as a desktop editor keeps it: labels shown whole, a first size that
// fits the screen and a layout remembered in the profile, the modified mark in the
// title, the Delete key, the View menu, dialogs that start where the document is, the
// checks' text shown whole and band colours that stay with their camera.

#include "vistrel/EditCommandsFixture.h"

#include "Vistrel/CheckCamerasDialog.h"
#include "Vistrel/CoverageView.h"

#include <QDockWidget>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidgetItemIterator>

using namespace EditorTest;

namespace {

class WindowHabits : public EditCommandsFixture
{
protected:
    // Starts the editor as the program does, without the fixture's own window size.
    void StartPlain(const QStringList& arguments = {})
    {
        app = std::make_unique<CVistrelApp>();
        ASSERT_TRUE(app->InitInstance(arguments));
        QApplication::setActiveWindow(Frame());
        QApplication::processEvents();
    }

    QDockWidget* CoverageDock() const { return Frame()->findChild<QDockWidget*>("coverageDock"); }
};

} // namespace

TEST_F(WindowHabits, TreeShowsEveryLabelWholeAndElidesWhenMadeNarrower)
{
    // Long labels: seven characters and more, a negative longitude, three-digit counts.
    std::vector<TrackRecord> tv1;
    for (int i = 0; i < 120; ++i)
        tv1.push_back(Track(-12345.678f + 1079.855f * float(i)));
    tv1.push_back(Track(123456.7f));
    OpenTrack(tv1, {Track(1079.855f)});
    QApplication::processEvents();

    const QFontMetrics metrics(Tree()->font());
    const int margins = 2 * (Tree()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Tree()) + 1);
    EXPECT_EQ(Tree()->TV1Root()->text(0), "TV1 (121)");
    int checked = 0;
    for (QTreeWidgetItemIterator it(Tree()); *it; ++it, ++checked) {
        const QRect space = Tree()->visualItemRect(*it);
        SCOPED_TRACE((*it)->text(0).toStdString());
        EXPECT_GE(space.width(), metrics.horizontalAdvance((*it)->text(0)) + margins);
        EXPECT_LE(space.right(), Tree()->viewport()->width());
    }
    EXPECT_EQ(checked, 121 + 1 + 1 + 4 + 1);

    // Narrower by the user's hand: one column as wide as the view, the labels elided.
    Frame()->GetSplitter()->setSizes({50, Frame()->width() - 50});
    QApplication::processEvents();
    EXPECT_LE(Tree()->header()->sectionSize(0), Tree()->viewport()->width());
    EXPECT_FALSE(Tree()->horizontalScrollBar()->isVisible());
    EXPECT_EQ(Tree()->textElideMode(), Qt::ElideRight);
}

TEST_F(WindowHabits, FirstWindowFitsTheScreenAndTheLayoutIsRemembered)
{
    StartPlain();
    const QRect available = Frame()->screen()->availableGeometry();
    EXPECT_GE(Frame()->width(), available.width() * 7 / 10 - 1);
    EXPECT_GE(Frame()->height(), available.height() * 7 / 10 - 1);
    EXPECT_LE(Frame()->width(), available.width());
    EXPECT_GE(Form()->width(), Form()->minimumSizeHint().width());
    EXPECT_GE(Form()->height(), Form()->minimumSizeHint().height());
    EXPECT_GE(Tree()->width(), Tree()->LabelsWidth());

    // Moved, resized, the splitter dragged, the coverage hidden; the next start has it so.
    Frame()->resize(700, 520);
    Frame()->GetSplitter()->setSizes({300, 400});
    CoverageDock()->hide();
    QApplication::processEvents();
    const QList<int> splitter = Frame()->GetSplitter()->sizes();
    Exit();

    StartPlain();
    EXPECT_EQ(Frame()->size(), QSize(700, 520));
    EXPECT_EQ(Frame()->GetSplitter()->sizes(), splitter);
    EXPECT_FALSE(CoverageDock()->isVisible());
    EXPECT_FALSE(Action("actionViewCoverage")->isChecked());
}

TEST_F(WindowHabits, TrackMapCameraViewAndPlayLapShownStayShown)
{
    const struct
    {
        const char* action;
        const char* dock;
    } docks[] = {{"actionViewTrackMap", "trackMapDock"},
                 {"actionViewCameraView", "cameraViewDock"},
                 {"actionViewPlayLap", "playLapToolBar"}};
    OpenTrack({Track(1000)});
    Frame()->resize(1000, 700);
    for (const auto& d : docks) {
        EXPECT_FALSE(Frame()->findChild<QWidget*>(d.dock)->isVisible()) << d.dock << " starts hidden";
        Action(d.action)->trigger();
    }
    QApplication::processEvents();
    Exit();

    StartPlain();
    for (const auto& d : docks) {
        EXPECT_TRUE(Frame()->findChild<QWidget*>(d.dock)->isVisible()) << d.dock;
        EXPECT_TRUE(Action(d.action)->isChecked()) << d.action;
    }
}

TEST_F(WindowHabits, TitleShowsTheModifiedMarkTheQtWay)
{
    OpenTrack({Track(1000)});
    EXPECT_EQ(Frame()->windowTitle(), "monza.cam[*] - Vistrel");
    EXPECT_EQ(ShownTitle(), "monza.cam - Vistrel");
    EXPECT_FALSE(Frame()->isWindowModified());

    Click(Tree()->CameraItem(0));
    Type(Field("editY"), "6");
    EXPECT_TRUE(Frame()->isWindowModified());
    EXPECT_EQ(ShownTitle(), "monza.cam* - Vistrel");
    Trigger("actionSave");
    EXPECT_FALSE(Frame()->isWindowModified());
    EXPECT_EQ(ShownTitle(), "monza.cam - Vistrel");

    Trigger("actionNew");
    EXPECT_EQ(ShownTitle(), "Untitled - Vistrel");
}

TEST_F(WindowHabits, DeleteKeyDeletesTheSelectedCameraAndArrowsStillMove)
{
    OpenTrack({Track(1000), Track(2000), Track(3000)});
    Click(Tree()->CameraItem(1));
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_Delete);
    EXPECT_EQ(Doc()->GetCamFile()->GetCameraCount(), 3u) << "two TV1 cameras and the pit-lane camera";
    EXPECT_EQ(ChildTexts(Tree()->TV1Root()), (QStringList{"1000", "3000"}));
    EXPECT_EQ(SelectedIndex(), 0) << "the camera before it is selected, as the menu's Delete does";
    EXPECT_EQ(Action("actionUndo")->text(), "&Undo Delete Camera");

    QTest::keyClick(Tree(), Qt::Key_Down);
    EXPECT_EQ(SelectedIndex(), 1);

    // The pit-lane camera and the roots stay; a field without a number refuses.
    Click(Tree()->PitlaneRoot()->child(0));
    QTest::keyClick(Tree(), Qt::Key_Delete);
    Click(Tree()->TV1Root());
    QTest::keyClick(Tree(), Qt::Key_Delete);
    EXPECT_EQ(Doc()->GetCamFile()->GetCameraCount(), 3u);
    Click(Tree()->CameraItem(0));
    Type(Field("editY"), "abc");
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_Delete);
    EXPECT_EQ(prompts.messages, QStringList{"Please enter a number."});
    EXPECT_EQ(Doc()->GetCamFile()->GetCameraCount(), 3u);
}

TEST_F(WindowHabits, ViewMenuShowsAndHidesTheTreeAndTheDocks)
{
    OpenTrack({Track(1000), Track(500)});
    QMenu* view = Frame()->GetViewMenu();
    ASSERT_TRUE(view);
    QStringList items;
    for (QAction* action : view->actions()) {
        items.append(action->text());
        EXPECT_TRUE(action->isCheckable()) << action->text().toStdString();
    }
    EXPECT_EQ(items, (QStringList{"Camera &Tree", "&Coverage", "Track &Map", "Camera &View", "&Play Lap",
                                  "Camera &Checks"}));

    QAction* tree = Action("actionViewTree");
    EXPECT_TRUE(tree->isChecked());
    tree->trigger();
    EXPECT_FALSE(Tree()->isVisible());
    tree->trigger();
    EXPECT_TRUE(Tree()->isVisible());

    QAction* coverage = Action("actionViewCoverage");
    EXPECT_TRUE(coverage->isChecked());
    coverage->trigger();
    EXPECT_FALSE(CoverageDock()->isVisible());
    coverage->trigger();
    EXPECT_TRUE(CoverageDock()->isVisible());

    // The track map starts hidden and comes and goes with its item.
    QAction* map = Action("actionViewTrackMap");
    QWidget* mapDock = Frame()->findChild<QDockWidget*>("trackMapDock");
    ASSERT_TRUE(mapDock);
    EXPECT_FALSE(map->isChecked());
    map->trigger();
    EXPECT_TRUE(mapDock->isVisible());
    map->trigger();
    EXPECT_FALSE(mapDock->isVisible());

    // So does the camera view.
    QAction* cameraView = Action("actionViewCameraView");
    QWidget* viewDock = Frame()->findChild<QDockWidget*>("cameraViewDock");
    ASSERT_TRUE(viewDock);
    EXPECT_FALSE(cameraView->isChecked());
    cameraView->trigger();
    EXPECT_TRUE(viewDock->isVisible());
    cameraView->trigger();
    EXPECT_FALSE(viewDock->isVisible());

    QAction* checks = Action("actionViewChecks");
    EXPECT_FALSE(checks->isChecked());
    checks->trigger();
    ASSERT_TRUE(Edit()->GetCheckDialog());
    EXPECT_TRUE(Edit()->GetCheckDialog()->isVisible());
    EXPECT_TRUE(checks->isChecked());
    Edit()->GetCheckDialog()->close();
    EXPECT_FALSE(checks->isChecked()) << "the item follows the window";
    checks->trigger();
    EXPECT_TRUE(Edit()->GetCheckDialog()->isVisible());
    checks->trigger();
    EXPECT_FALSE(Edit()->GetCheckDialog()->isVisible());
}

TEST_F(WindowHabits, OpenAndSaveAsStartInTheDocumentsFolderElseTheLastOne)
{
    const std::string monza = OpenTrack({Track(1000)});
    const QString folder = QFileInfo(Q(monza)).absolutePath();
    Trigger("actionOpen");
    EXPECT_EQ(prompts.openFolders, QStringList{folder});

    // A new document has no folder: the last one used.
    Trigger("actionNew");
    Trigger("actionOpen");
    EXPECT_EQ(prompts.openFolders.last(), folder);
    Trigger("actionSaveAs");
    EXPECT_EQ(prompts.proposedSaves.last(), QDir(folder).filePath("Untitled.cam"));

    // And at the next start.
    Exit();
    StartPlain();
    Trigger("actionOpen");
    EXPECT_EQ(prompts.openFolders.last(), folder);
}

TEST_F(WindowHabits, ChecksNameCamerasAsTheCommandLineAndShowTheirTextWhole)
{
    // The same cameras as the command line's test of `cam check`: TV1 2 goes back along
    // the track, TV2 2 has the mode word 7 (numbered from 1 within the group).
    TrackRecord odd = OddFixedTrack(300);
    odd.mode = 7;
    TrackRecord far = Track(-1234567.0f, -1234567.0f);
    OpenTrack({Track(200), Track(100), far}, {Track(10), odd});
    Trigger("actionCheckCameras");
    Vistrel::CheckCamerasDialog* dialog = Edit()->GetCheckDialog();
    ASSERT_TRUE(dialog);
    QApplication::processEvents();
    auto* list = dialog->findChild<QTreeWidget*>("issueList");
    ASSERT_TRUE(list);
    QStringList cameras;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        cameras.append(list->topLevelItem(i)->text(0));
    EXPECT_EQ(cameras, (QStringList{"TV1 2", "TV1 2", "TV1 3", "TV1 3", "TV2 2"}));
    for (size_t i = 0; i < dialog->GetIssues().size(); ++i)
        EXPECT_EQ(cameras[int(i)], Q(Kelto::Vize::IssueCameraName(dialog->GetIssues()[i])));

    // Every message whole, with no sideways scrolling; on a screen too narrow for the
    // longest, the dialog is as wide as the screen lets it be.
    const QFontMetrics metrics(list->font());
    const int room = dialog->screen()->availableGeometry().width() * 9 / 10;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QString text = list->topLevelItem(i)->text(1);
        SCOPED_TRACE(text.toStdString());
        if (list->header()->sectionSize(1) < metrics.horizontalAdvance(text)) {
            EXPECT_GE(dialog->width(), room) << "a message is cut short in a dialog that could grow";
        }
    }
    EXPECT_LE(list->header()->length(), list->viewport()->width());
}

TEST_F(WindowHabits, BandColoursStayWithTheirCameraAcrossInsertAndDelete)
{
    OpenTrack({Track(1000), Track(2000), Track(3000), Track(4000), Track(5000)});
    Vistrel::CoverageView* coverage = Edit()->GetCoverageView();
    Click(Tree()->TV1Root());
    // The colour drawn in the middle of each camera's band, by camera object.
    auto colours = [&] {
        std::map<const Kelto::Vize::Camera*, QRgb> drawn;
        const QImage image = coverage->Render();
        for (uint32_t i = 0; i < Doc()->GetCamFile()->GetCameraCount(); ++i) {
            const QVector<QRectF> bands = coverage->BandRects(int(i));
            if (bands.isEmpty())
                continue;
            const QRectF& band = bands.constFirst();
            drawn[Cam(i).get()] = image.pixel(
                QPointF(band.center().x(), band.bottom() - band.height() / 4).toPoint());
        }
        return drawn;
    };
    const auto before = colours();
    ASSERT_EQ(before.size(), 5u);

    Command(Tree()->CameraItem(1), "Insert After");
    const auto inserted = colours();
    for (const auto& [camera, colour] : before)
        EXPECT_EQ(inserted.at(camera), colour);
    // The new camera's colour is its own.
    const QRgb fresh = inserted.at(Cam(2).get());
    EXPECT_NE(fresh, before.at(Cam(1).get()));
    EXPECT_NE(fresh, before.at(Cam(3).get()));

    Command(Tree()->CameraItem(0), "Delete");
    const auto deleted = colours();
    for (const auto& [camera, colour] : deleted)
        EXPECT_EQ(colour, inserted.at(camera));
}
