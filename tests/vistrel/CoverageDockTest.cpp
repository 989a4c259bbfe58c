// The coverage view in the main window: it shows the document's cameras, follows every
// change and the tree's selection, selects the camera whose mark is clicked, and is
// exported as a PNG image from the File menu.

#include "vistrel/EditCommandsFixture.h"
#include "vistrel/ShownPicture.h"

#include "Vistrel/CoverageView.h"

#include <QDockWidget>
#include <QImage>

using namespace EditorTest;
using Kelto::Vize::Camera;
using Vistrel::CoverageView;

namespace {

class CoverageDock : public EditCommandsFixture
{
protected:
    CoverageView* View() const { return Edit()->GetCoverageView(); }

    // The mark's centre lies at the camera's longitude on the view's scale.
    void ExpectMarkAt(int index, double longitude) const
    {
        const QRectF mark = View()->MarkRect(index);
        ASSERT_FALSE(mark.isEmpty()) << index;
        EXPECT_NEAR(mark.center().x(), View()->XOfLongitude(longitude), 1e-6) << index;
    }

    // Counts the paint events of a widget.
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    };

    // Whether the view paints again after action.
    bool Repaints(const std::function<void()>& action)
    {
        QCoreApplication::processEvents();
        PaintCounter counter;
        View()->installEventFilter(&counter);
        action();
        QCoreApplication::processEvents();
        View()->removeEventFilter(&counter);
        return counter.paints > 0;
    }

    void ClickMark(int index)
    {
        QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, View()->MarkRect(index).center().toPoint());
    }
};

} // namespace

TEST_F(CoverageDock, ShowsTheDocumentsCamerasAndFollowsEveryChange)
{
    OpenTrack({Track(1000), Track(2000)}, {Track(1500)});
    auto* dock = Frame()->findChild<QDockWidget*>("coverageDock");
    ASSERT_TRUE(dock);
    EXPECT_EQ(dock->widget(), View());
    EXPECT_TRUE(View()->isVisible());
    EXPECT_EQ(Frame()->dockWidgetArea(dock), Qt::BottomDockWidgetArea);

    ExpectMarkAt(0, 1000);
    ExpectMarkAt(1, 2000);
    ExpectMarkAt(2, 1500);
    EXPECT_TRUE(View()->RowRect(Camera::TV2).contains(View()->MarkRect(2)));
    EXPECT_TRUE(View()->MarkRect(3).isEmpty()) << "the pit-lane camera";

    // A committed edit moves the mark and the band, and the view paints it at once.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Frame()));
    EXPECT_TRUE(Repaints([&] { EditField(1, "editX", "2600"); }));
    ExpectMarkAt(1, 2600);
    EXPECT_FALSE(Repaints([] {})) << "the view paints only when something changed";
    Click(Tree()->CameraItem(1));
    EXPECT_TRUE(Repaints([&] { ClickRadio(Radio("radioFixed")); })) << "a change that keeps the selection";
    EditField(0, "editSwitchLongitude", "800");
    EXPECT_NEAR(View()->BandRects(0).value(0).left(), View()->XOfLongitude(800), 1e-6);

    // Insert, delete and undo: the marks follow.
    EXPECT_TRUE(Repaints([&] { Command(Tree()->CameraItem(1), "Insert After"); }));
    ExpectMarkAt(2, 3100);
    ExpectMarkAt(3, 1500);
    Command(Tree()->CameraItem(0), "Delete");
    ExpectMarkAt(0, 2600);
    EXPECT_TRUE(Repaints([&] { Trigger("actionUndo"); }));
    ExpectMarkAt(0, 1000);
    Trigger("actionUndo");
    Trigger("actionUndo");
    ExpectMarkAt(1, 2600);
    ExpectMarkAt(2, 1500);
    EXPECT_NEAR(View()->BandRects(0).value(0).left(), View()->XOfLongitude(700), 1e-6);

    // New and Open hand the view the new file.
    prompts.answers = {IUserPrompts::Answer::No};
    Trigger("actionNew");
    EXPECT_TRUE(View()->MarkRect(0).isEmpty());
    Command(Tree()->TV2Root(), "Insert After");
    ExpectMarkAt(0, 500);
    EXPECT_TRUE(View()->RowRect(Camera::TV2).contains(View()->MarkRect(0)));
}

TEST_F(CoverageDock, ClickingAMarkSelectsItsCameraAndTheSelectionIsHighlighted)
{
    OpenTrack({Track(1000), Track(2000)}, {Track(1500)});
    EXPECT_EQ(View()->GetSelectedCamera(), -1) << "the TV1 root is selected";

    ClickMark(2);
    EXPECT_EQ(SelectedIndex(), 2);
    EXPECT_EQ(Field("editX")->text(), "1500");
    EXPECT_EQ(View()->GetSelectedCamera(), 2);

    Click(Tree()->CameraItem(1));
    EXPECT_EQ(View()->GetSelectedCamera(), 1);
    Click(Tree()->PitlaneRoot()->child(0));
    EXPECT_EQ(View()->GetSelectedCamera(), 3);

    // A field without a number keeps the selection: the form refuses to be left.
    Click(Tree()->CameraItem(1));
    Type(Field("editY"), "north");
    ClickMark(0);
    EXPECT_EQ(prompts.messages, QStringList{"Please enter a number."});
    EXPECT_EQ(SelectedIndex(), 1);
    EXPECT_EQ(View()->GetSelectedCamera(), 1);
    EXPECT_EQ(QApplication::focusWidget(), Field("editY"));

    // With a number there, the click commits it and moves on.
    Type(Field("editY"), "7");
    ClickMark(0);
    EXPECT_EQ(SelectedIndex(), 0);
    EXPECT_EQ(Cam(1)->GetLatitude(), 7.0f);
}

TEST_F(CoverageDock, AfterEveryEditUndoAndRedoThePictureIsAWholeDrawingOfTheFile)
{
    OpenTrack({Track(1000), Track(2000), Track(3000), Track(4000)}, {Track(1500), Track(2500)});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame()));
    Click(Tree()->CameraItem(1));
    Trigger("actionCopyCamera");

    // What the view shows against the picture that a whole drawing gives now.
    auto expectWhole = [&] {
        QCoreApplication::processEvents();
        EXPECT_EQ(TestSupport::ShownAgainstWholeDrawing(*View()), "");
        EXPECT_EQ(View()->GetSelectedCamera(), SelectedIndex());
    };
    expectWhole();

    const struct
    {
        const char* step;
        const char* command; // a context-menu command, or else an action's name
        int target;          // the camera acted on; -1 for an action without one
    } steps[] = {
        {"insert after a TV1 camera", "Insert After", 1},
        {"delete a TV1 camera", "Delete", 3},
        {"paste after the last TV1 camera", "actionPasteAfter", 3},
        {"undo of the paste", "actionUndo", -1},
        {"undo of the delete", "actionUndo", -1},
        {"redo of the delete", "actionRedo", -1},
        {"delete the first TV2 camera", "Delete", 4},
        {"insert after the first TV1 camera", "Insert After", 0},
        {"undo", "actionUndo", -1},
        {"redo", "actionRedo", -1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        const std::string command = step.command;
        if (command.rfind("action", 0) != 0) {
            Command(Tree()->CameraItem(step.target), step.command);
        } else {
            if (step.target >= 0)
                Click(Tree()->CameraItem(step.target));
            Trigger(step.command);
        }
        expectWhole();
    }
    EXPECT_EQ(prompts.messages, QStringList());
}

TEST_F(CoverageDock, ExportsThePictureThroughTheFileMenu)
{
    const std::string path = OpenTrack({Track(1000), Track(2000)}, {Track(1500)});
    const std::string folder = std::filesystem::path(path).parent_path().string();

    // Cancelled: nothing is written.
    Trigger("actionExportCoverage");
    EXPECT_EQ(prompts.proposedImages, QStringList{Q(folder + "/monza-coverage.png")});
    EXPECT_FALSE(std::filesystem::exists(folder + "/monza-coverage.png"));

    prompts.imagePaths.push_back(Q(folder + "/monza-coverage.png"));
    Trigger("actionExportCoverage");
    QImage image;
    ASSERT_TRUE(image.load(Q(folder + "/monza-coverage.png"), "PNG"));
    EXPECT_EQ(image.size(), View()->size());
    EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32),
              View()->Render().convertToFormat(QImage::Format_ARGB32));
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_FALSE(Doc()->IsModified());

    // A target that cannot be written: the error is shown, naming it.
    const std::string impossible = path + "/inside.png";
    prompts.imagePaths.push_back(Q(impossible));
    Trigger("actionExportCoverage");
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains(Q(impossible))) << prompts.messages[0].toStdString();
}
