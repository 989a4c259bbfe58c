// The track map in the main window: a track folder with a track file (written by
// TrkWriter) and a camera file; the map draws each camera where its longitude and
// latitude put it, selects both ways with the tree, moves a dragged camera as one step,
// says in one line why there is no map, exports PNG and SVG; the form shows metres.

#include "vistrel/EditCommandsFixture.h"

#include "support/TrkWriter.h"

#include "Vistrel/CameraBands.h"
#include "Vistrel/CoverageView.h"
#include "Vistrel/Resources.h"
#include "Vistrel/TrackMapCommands.h"
#include "Vistrel/TrackMapView.h"

#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QThreadPool>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace EditorTest;
using Vistrel::TrackMapView;

namespace {

// The stadium: a 200 m straight along +x from the origin (heading east), a left half
// circle of radius 50 m, the straight back, the other half circle; traces 6 m either side.
const TrkWriter::Built Stadium = TrkWriter::Build(TrkWriter::Stadium(200, 50));

TrackRecord At(float longitude, float latitude, float switchOffset = -10)
{
    TrackRecord record = Track(longitude, switchOffset);
    record.latitude = latitude;
    return record;
}

class TrackMap : public EditCommandsFixture
{
protected:
    // Starts the editor on monza/monza.cam with the track file trk (none when empty) and
    // shows the map.
    void OpenWithTrack(const Bytes& trk, const std::vector<TrackRecord>& tv1,
                       const std::vector<TrackRecord>& tv2 = {})
    {
        std::vector<std::pair<std::string, Bytes>> files = {{"monza.cam", CamBytes(tv1, tv2)}};
        if (!trk.empty())
            files.emplace_back("monza.trk", trk);
        const std::string path = MakeTrack("monza", files) + "/monza.cam";
        Start({Q(path)});
        Frame()->resize(1100, 760);
        Map()->Dock()->show();
        QCoreApplication::processEvents();
        View()->resize(View()->size().expandedTo(QSize(420, 360)));
        View()->Fit();
    }

    // Four TV1 cameras along the first straight and the lap, two TV2.
    void OpenStadium()
    {
        OpenWithTrack(Stadium.bytes, {At(20, 0), At(100, 5), At(300, -3), At(500, 12)},
                      {At(150, -9, -20), At(450, 9, -30)});
    }

    Vistrel::TrackMapCommands* Map() const { return Frame()->GetTrackMapCommands(); }
    TrackMapView* View() const { return Map()->GetView(); }

    void Press(const QPointF& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(QEvent::MouseButtonPress, at, View()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, modifiers);
        QApplication::sendEvent(View(), &event);
    }
    void Move(const QPointF& at)
    {
        QMouseEvent event(QEvent::MouseMove, at, View()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(View(), &event);
    }
    void Release(const QPointF& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(QEvent::MouseButtonRelease, at, View()->mapToGlobal(at), Qt::LeftButton,
                          Qt::NoButton, modifiers);
        QApplication::sendEvent(View(), &event);
    }
    // Drags the plan from a point where no marker stands until the camera's marker is at to.
    void PanMarkerTo(int index, const QPointF& to)
    {
        QPointF from(View()->width() / 2.0, View()->height() / 2.0);
        while (View()->CameraAt(from) >= 0 && from.y() > 0)
            from.ry() -= 10;
        const QPointF by = to - View()->MarkerCentre(index);
        Press(from);
        Move(from + by / 2);
        Move(from + by);
        Release(from + by);
        ASSERT_LT(QLineF(View()->MarkerCentre(index), to).length(), 1.0);
    }
    void ClickMarker(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF at = View()->MarkerCentre(index);
        Press(at, modifiers);
        Release(at, modifiers);
    }

    static bool Near(const QColor& a, const QColor& b, int tolerance = 3)
    {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
            && std::abs(a.blue() - b.blue()) <= tolerance;
    }
};

TEST_F(TrackMap, DrawsEachCameraInItsColourWhereTheTrackPutsIt)
{
    OpenStadium();
    ASSERT_TRUE(View()->GetTrack()) << Map()->Message().toStdString();
    EXPECT_TRUE(Map()->Message().isEmpty()) << Map()->Message().toStdString();

    // The straight runs east from the origin with the left (+ latitude) to the north:
    // the camera at longitude 100, latitude 5 stands at x 100, y 5; north is up.
    const QPointF expected = View()->WidgetOf(100, 5);
    const QPointF origin = View()->WidgetOf(0, 0);
    EXPECT_GT(expected.x(), origin.x());
    EXPECT_LT(expected.y(), origin.y()) << "north up";
    EXPECT_NEAR(expected.x() - origin.x(), 100 * View()->Scale(), 1e-6);
    const QPointF shown = View()->MarkerCentre(1);
    EXPECT_NEAR(shown.x(), expected.x(), 0.5);
    EXPECT_NEAR(shown.y(), expected.y(), 0.5);

    // The pixel left of the number is the camera's band colour, and the same colour as
    // the coverage view gives it.
    const QImage image = View()->Render();
    const QColor colour = View()->CameraColour(1);
    ASSERT_TRUE(colour.isValid());
    const QPoint probe = (expected + QPointF(-5, 0)).toPoint();
    EXPECT_TRUE(Near(image.pixelColor(probe), colour))
        << image.pixelColor(probe).name().toStdString() << " " << colour.name().toStdString();
    EXPECT_EQ(Edit()->GetCoverageView()->BandColour(1).rgb(), colour.rgb());
    EXPECT_NE(View()->CameraColour(0).rgb(), colour.rgb());

    // Numbers count from 1 within each group; the tooltip names the camera.
    const struct
    {
        int index;
        const char* label;
        const char* tip;
    } cases[] = {{0, "1", "TV1 1\n"}, {3, "4", "TV1 4\n"}, {4, "1", "TV2 1\n"}, {5, "2", "TV2 2\n"}};
    for (const auto& c : cases) {
        EXPECT_EQ(View()->MarkerLabel(c.index).toStdString(), c.label) << c.index;
        const QString tip = View()->ToolTipFor(c.index);
        EXPECT_TRUE(tip.startsWith(c.tip)) << tip.toStdString();
    }
    EXPECT_TRUE(View()->ToolTipFor(1).contains("Longitude 100 m")) << View()->ToolTipFor(1).toStdString();
    EXPECT_TRUE(View()->ToolTipFor(1).contains("Latitude 5 m"));
}

TEST_F(TrackMap, FollowsEditsUndoAndZoom)
{
    OpenStadium();
    // A camera inserted before the others renumbers its group; undo takes it back.
    Edit()->InsertCameraAt(Kelto::Vize::Camera::TV1, 60);
    ASSERT_EQ(Doc()->GetCamFile()->GetCameraCount(), 8u);
    const int inserted = SelectedIndex();
    ASSERT_EQ(inserted, 1);
    EXPECT_EQ(View()->MarkerLabel(2).toStdString(), "3");
    EXPECT_NEAR(View()->MarkerCentre(inserted).x(), View()->WidgetOf(60, 5).x(), 0.5);
    Stack()->undo();
    EXPECT_EQ(View()->MarkerLabel(1).toStdString(), "2");
    const QPointF before = View()->MarkerCentre(1);
    const double scale = View()->Scale();
    // Zoom about the marker keeps it under the pointer; Fit goes back.
    View()->ZoomAt(before, 2.5);
    EXPECT_NEAR(View()->MarkerCentre(1).x(), before.x(), 1e-6);
    EXPECT_NEAR(View()->MarkerCentre(1).y(), before.y(), 1e-6);
    EXPECT_NEAR(View()->Scale(), scale * 2.5, 1e-9);
    Map()->FitAction()->trigger();
    EXPECT_NEAR(View()->Scale(), scale, 1e-9);
    EXPECT_NEAR(View()->MarkerCentre(1).x(), before.x(), 1e-6);
}

// The view keeps its picture and draws again only where a change reaches; after every
// kind of change the widget shows, pixel for pixel, what a whole drawing of the view
// gives. Cameras close together, fixed ones with cones and tracking ones with aim lines,
// so that a change's area holds the neighbours' drawing; one stretch reversed.
TEST_F(TrackMap, TheKeptPictureIsTheWholeDrawingAfterEveryChange)
{
    // 18 TV1 cameras round the lap with their numbers drawn, 450 (more than the map
    // numbers), and 450 in 250 m in runs of 25 abreast, where markers fall in the pixel
    // of the one after them.
    const struct
    {
        int count;
        double span;
    } layouts[] = {{18, 666}, {450, 666}, {450, 250}};
    for (const auto& layout : layouts) {
        const int count = layout.count;
        SCOPED_TRACE(count);
        SCOPED_TRACE(layout.span);
        std::vector<TrackRecord> tv1, tv2;
        for (int i = 0; i < count; ++i) {
            const int lane = layout.span < 666 ? i / 25 : i;
            TrackRecord record = At(float(15 + layout.span / count * i), float((lane % 5) * 3 - 6), -8);
            if (i % 3 == 0) {
                record.mode = 1;
                record.yaw = 0.4f * float(i);
                record.fieldOfVision1 = 2.2f;
            }
            tv1.push_back(record);
        }
        tv1[7].switchLongitudeOffset = 60; // past the next camera's switch: reversed
        for (int i = 0; i < 7; ++i)
            tv2.push_back(At(float(40 + 90 * i), -9, -20));
        OpenWithTrack(Stadium.bytes, tv1, tv2);
        ASSERT_TRUE(View()->GetTrack()) << Map()->Message().toStdString();

        const QPointF middle(View()->width() / 2.0, View()->height() / 2.0); // the infield: no marker
        const QPointF from = View()->MarkerCentre(4);
        const QPointF to = View()->WidgetOf(210, 4);
        const struct
        {
            const char* name;
            std::function<void()> change;
        } steps[] = {
            {"first paint", [] {}},
            {"longitude through the form", [&] { EditField(4, "editX", QStringLiteral("175")); }},
            {"latitude through the form", [&] { EditField(9, "editY", QStringLiteral("-11")); }},
            {"switch longitude of a group's first camera",
             [&] { EditField(0, "editSwitchLongitude", QStringLiteral("-40")); }},
            {"inserted", [&] { Edit()->InsertCameraAt(Kelto::Vize::Camera::TV1, 100); }},
            {"undo", [&] { Stack()->undo(); }},
            {"redo", [&] { Stack()->redo(); }},
            {"undo again", [&] { Stack()->undo(); }},
            // The group's last stretch runs round to its first camera.
            {"inserted before the group's first",
             [&] { Edit()->InsertCameraAt(Kelto::Vize::Camera::TV1, 5); }},
            {"its insertion undone", [&] { Stack()->undo(); }},
            {"the group's first deleted", [&] { Doc()->DeleteCamera(0); }},
            {"its deletion undone", [&] { Stack()->undo(); }},
            {"selected in the tree", [&] { Click(Tree()->CameraItem(19)); }},
            {"another selected", [&] { Click(Tree()->CameraItem(5)); }},
            // The tree selects the new camera before the map hears of it.
            {"Insert After in the tree", [&] { Trigger("actionInsertAfter"); }},
            {"Insert After undone", [&] { Stack()->undo(); }},
            {"drag under way",
             [&] {
                 Press(from);
                 Move(from + QPointF(6, 0));
                 Move((from + to) / 2);
             }},
            {"drag let go",
             [&] {
                 Move(to);
                 Release(to);
             }},
            {"zoomed", [&] { View()->ZoomAt(View()->MarkerCentre(6), 1.8); }},
            {"panned",
             [&] {
                 Press(middle);
                 Move(middle + QPointF(30, -20));
                 Move(middle + QPointF(45, -35));
                 Release(middle + QPointF(45, -35));
             }},
            {"edited while zoomed", [&] { EditField(6, "editX", QStringLiteral("260")); }},
            // The north arrow and the scale bar are drawn over the cameras.
            {"panned under the north arrow", [&] { PanMarkerTo(6, QPointF(View()->width() - 16, 24)); }},
            {"turned under the north arrow", [&] { EditField(6, "editYaw", QStringLiteral("200")); }},
            {"panned under the scale bar", [&] { PanMarkerTo(6, QPointF(30, View()->height() - 12)); }},
            {"the camera before selected", [&] { Click(Tree()->CameraItem(5)); }},
            {"selected under the scale bar", [&] { Click(Tree()->CameraItem(6)); }},
            {"resized", [&] { View()->resize(View()->size() + QSize(37, -21)); }},
            {"fitted", [&] { Map()->FitAction()->trigger(); }},
            {"removed", [&] { Stack()->undo(); }},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            step.change();
            QCoreApplication::processEvents();
            const QImage shown = View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QImage whole = View()->Render().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), whole.size());
            int differing = 0;
            QPoint first(-1, -1);
            for (int y = 0; y < whole.height(); ++y) {
                for (int x = 0; x < whole.width(); ++x) {
                    if (shown.pixel(x, y) != whole.pixel(x, y) && differing++ == 0)
                        first = QPoint(x, y);
                }
            }
            EXPECT_EQ(differing, 0) << "first at " << first.x() << ", " << first.y() << ": shown "
                                    << QColor(shown.pixel(first)).name().toStdString() << ", whole "
                                    << QColor(whole.pixel(first)).name().toStdString();
            // And what the change left is what the file gives when laid out anew; the
            // next change starts from that picture, drawn whole.
            View()->Refresh();
            const QImage relaid = View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_TRUE(relaid == whole) << "not as laid out anew";
            EXPECT_EQ(View()->GetSelection(), Tree()->SelectedIndexes());
        }
        EXPECT_EQ(View()->MarkerLabel(5).toStdString(), "6");
        Exit();
    }
}

// 1,200 TV1 cameras round the stadium, every third fixed, and two TV2: more markers in
// view than the map draws at once, or draws in full.
std::vector<TrackRecord> ManyCameras()
{
    std::vector<TrackRecord> tv1;
    for (int i = 0; i < 1200; ++i) {
        TrackRecord record = At(float(5 + 0.58 * i), float((i % 5) * 3 - 6), -0.25f);
        if (i % 3 == 0) {
            record.mode = 1;
            record.yaw = 0.4f * float(i % 16);
            record.fieldOfVision1 = 1.2f;
        }
        tv1.push_back(record);
    }
    return tv1;
}

int Differing(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    }
    return count;
}

TEST_F(TrackMap, ACameraPictureDrawnInTheBackgroundTakesTheChangesMadeMeanwhile)
{
    // More cameras in view than the map draws at once: the first drawing of a new plan's
    // cameras is made in a worker thread, and its paints show the plan until it is taken.
    OpenWithTrack(Stadium.bytes, ManyCameras(), {At(150, -9, -20), At(450, 9, -30)});
    ASSERT_TRUE(View()->GetTrack()) << Map()->Message().toStdString();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();

    const auto differing = Differing;
    auto shown = [&] { return View()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // The worker placed the cameras' stretches as it drew them, and the view took them:
    // what it draws from them is what it draws when it places them itself.
    const QImage placedThere = View()->Render().convertToFormat(QImage::Format_RGB32);
    View()->Refresh();
    EXPECT_EQ(differing(placedThere, View()->Render().convertToFormat(QImage::Format_RGB32)), 0);
    const QPointF from = View()->MarkerCentre(10);
    const struct
    {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"inserted", [&] { Edit()->InsertCameraAt(Kelto::Vize::Camera::TV1, 100); }},
        {"undone", [&] { Stack()->undo(); }},
        {"selected",
         [&] {
             View()->SetSelection({3, 700});
         }},
        {"drag under way",
         [&] {
             Press(from);
             Move(from + QPointF(6, 0));
             Move(from + QPointF(20, 14));
         }},
        {"drag let go", [&] { Release(from + QPointF(20, 14)); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The track set again: the paint starts the cameras' drawing and shows the plan.
        View()->SetTrack(View()->GetTrack());
        const QImage before = shown();
        EXPECT_GT(differing(before, View()->Render().convertToFormat(QImage::Format_RGB32)), 1000);
        // The change comes before the drawing is taken, and is drawn over it.
        step.change();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        const QImage after = shown();
        const QImage whole = View()->Render().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(after.size(), whole.size());
        EXPECT_EQ(differing(after, whole), 0);
    }
    EXPECT_EQ(Stack()->count(), 1); // the drag's move, which dropped the undone insert
    Exit();
}

TEST_F(TrackMap, WithMoreThan400MarkersInViewOnlyTheSelectedCamerasShowTheirAims)
{
    OpenWithTrack(Stadium.bytes, ManyCameras());
    ASSERT_TRUE(View()->GetTrack()) << Map()->Message().toStdString();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    auto render = [&] { return View()->Render().convertToFormat(QImage::Format_RGB32); };
    auto shown = [&] { return View()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // The pixels that differ farther from camera 6's marker than its ring reaches.
    auto beyondMarker = [&](const QImage& a, const QImage& b) {
        const QPointF centre = View()->MarkerCentre(6);
        int count = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (a.pixel(x, y) != b.pixel(x, y)
                    && std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y())
                           > TrackMapView::MarkerRadius + 4)
                    count++;
            }
        }
        return count;
    };
    Click(Tree()->CameraItem(600));
    QCoreApplication::processEvents();

    // Camera 6 is fixed and not selected: turning it changes nothing on the map.
    const QImage before = render();
    Kelto::Vize::CountedPtr<Kelto::Vize::Camera> state = Cam(6)->Clone();
    state->SetFixed(Cam(6)->GetYaw() + 1.6, 0, 0, 1.2, 0, 0);
    Doc()->ChangeCamera(Cam(6), *state, QStringLiteral("Turn"));
    QCoreApplication::processEvents();
    const QImage turned = render();
    EXPECT_EQ(Differing(before, turned), 0);

    // Selected, its cone shows beyond its marker; and again not when the selection moves on.
    Click(Tree()->CameraItem(6));
    QCoreApplication::processEvents();
    const QImage selected = render();
    EXPECT_GT(beyondMarker(turned, selected), 100);
    EXPECT_EQ(Differing(shown(), selected), 0);
    Click(Tree()->CameraItem(9));
    QCoreApplication::processEvents();
    const QImage moved = render();
    EXPECT_EQ(Differing(shown(), moved), 0);

    // Zoomed in to fewer markers, every camera's aim shows again.
    View()->ZoomAt(View()->MarkerCentre(6), 6);
    QCoreApplication::processEvents();
    const QImage near = render();
    state = Cam(6)->Clone();
    state->SetFixed(Cam(6)->GetYaw() - 1.6, 0, 0, 1.2, 0, 0);
    Doc()->ChangeCamera(Cam(6), *state, QStringLiteral("Turn back"));
    QCoreApplication::processEvents();
    EXPECT_GT(beyondMarker(near, render()), 100);
    EXPECT_EQ(Differing(shown(), render()), 0);
    Exit();
}

TEST_F(TrackMap, SelectsBothWaysWithTheTree)
{
    OpenStadium();
    ClickMarker(2);
    EXPECT_EQ(SelectedIndex(), 2);
    EXPECT_EQ(View()->GetSelection(), std::vector<int>({2}));
    // Ctrl adds a camera of the group, as in the tree; Shift takes the run.
    ClickMarker(0, Qt::ControlModifier);
    EXPECT_EQ(Tree()->SelectedIndexes(), std::vector<int>({0, 2}));
    ClickMarker(3, Qt::ShiftModifier);
    EXPECT_EQ(View()->GetSelection(), Tree()->SelectedIndexes());
    EXPECT_GE(Tree()->SelectedIndexes().size(), 2u);

    // The tree's selection is highlighted on the map: a ring round every selected marker.
    Click(Tree()->CameraItem(4));
    EXPECT_EQ(View()->GetSelection(), std::vector<int>({4}));
    const QColor highlight = View()->palette().color(QPalette::Highlight);
    const QImage image = View()->Render();
    auto ring = [&](int index) {
        return image.pixelColor(
            (View()->MarkerCentre(index) + QPointF(0, -(TrackMapView::MarkerRadius + 2))).toPoint());
    };
    EXPECT_TRUE(Near(ring(4), highlight, 40)) << ring(4).name().toStdString();
    EXPECT_FALSE(Near(ring(1), highlight, 40)) << ring(1).name().toStdString();
}

TEST_F(TrackMap, DragMovesTheCameraAsOneStep)
{
    OpenStadium();
    const auto before = TrackWords(1);
    const float altitude = Cam(1)->GetAltitude();
    const float longitude = Cam(1)->GetLongitude();
    const int steps = Stack()->index();
    const QPointF from = View()->MarkerCentre(1);
    const QPointF to = View()->WidgetOf(140, -3);
    Press(from);
    Move(from + QPointF(6, 0));
    Move((from + to) / 2);
    Move(to);
    Release(to);
    EXPECT_EQ(Stack()->index(), steps + 1);
    EXPECT_EQ(Stack()->undoText().toStdString(), "Move Camera");
    const auto moved = Cam(1);
    const double metre = 1.5 / View()->Scale() + 0.3; // a pixel or so either way
    EXPECT_NEAR(moved->GetLongitude(), 140, metre);
    EXPECT_NEAR(moved->GetLatitude(), -3, metre);
    EXPECT_EQ(moved->GetAltitude(), altitude) << "only the position along and across";
    EXPECT_NEAR(View()->MarkerCentre(1).x(), to.x(), 1.5);

    Stack()->undo();
    const auto restored = TrackWords(1);
    EXPECT_EQ(restored, before) << "undo restores every bit";
    EXPECT_NEAR(View()->MarkerCentre(1).x(), from.x(), 0.5);

    // A field without a number refuses the drag, as every command.
    Click(Tree()->CameraItem(0));
    Type(Field("editX"), QStringLiteral("x"));
    Press(from);
    Move(to);
    Release(to);
    EXPECT_EQ(Stack()->index(), steps) << "no step";
    EXPECT_FALSE(prompts.messages.isEmpty());
    EXPECT_EQ(Cam(1)->GetLongitude(), longitude);
}

TEST_F(TrackMap, SaysInOneLineWhyThereIsNoMap)
{
    Bytes damaged = Stadium.bytes;
    damaged.resize(Stadium.layout.sections + 20); // the section records cut short
    const struct
    {
        const char* name;
        Bytes trk;
        const char* says;
    } cases[] = {{"missing", {}, "File not found"}, {"damaged", damaged, "GPL trk file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWithTrack(c.trk, {At(20, 0), At(100, 5)});
        EXPECT_FALSE(View()->GetTrack());
        const QString message = Map()->Message();
        EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
        EXPECT_TRUE(message.contains("monza.trk")) << message.toStdString();
        EXPECT_FALSE(message.contains('\n'));
        EXPECT_TRUE(Frame()->findChild<QLabel*>("trackMapMessage")->isVisible());
        // The editor works as before.
        EXPECT_EQ(Tree()->TV1Root()->childCount(), 2);
        EditField(1, "editX", QStringLiteral("120"));
        EXPECT_EQ(Cam(1)->GetLongitude(), 120.0f);
        Exit();
    }
}

TEST_F(TrackMap, WarnsWhenCamerasLiePastTheLap)
{
    OpenWithTrack(Stadium.bytes, {At(20, 0), At(100 * 19.685f, 5)}); // in a unit far below a metre
    EXPECT_TRUE(View()->GetTrack());
    EXPECT_EQ(Map()->Message().toStdString(), Kelto::Vize::CameraUnitsWarning);
    EXPECT_EQ(Cam(1)->GetLongitude(), 100 * 19.685f) << "nothing rescaled";

    // It follows the edits (the lap is 714 m): gone when the camera comes back onto the
    // lap, back when a camera goes or is put past it.
    const struct
    {
        const char* name;
        std::function<void()> change;
        bool warned;
    } steps[] = {
        {"moved onto the lap", [&] { EditField(1, "editX", QStringLiteral("100")); }, false},
        {"undone", [&] { Stack()->undo(); }, true},
        {"redone", [&] { Stack()->redo(); }, false},
        {"the other moved past it", [&] { EditField(0, "editX", QStringLiteral("900")); }, true},
        {"deleted", [&] { Doc()->DeleteCamera(0); }, false},
        {"deletion undone", [&] { Stack()->undo(); }, true},
        {"moved back", [&] { EditField(0, "editX", QStringLiteral("20")); }, false},
        {"inserted past it", [&] { Edit()->InsertCameraAt(Kelto::Vize::Camera::TV1, 800); }, true},
    };
    for (const auto& step : steps) {
        step.change();
        EXPECT_EQ(Map()->Message().toStdString(), step.warned ? Kelto::Vize::CameraUnitsWarning : "")
            << step.name;
    }
}

TEST_F(TrackMap, ExportsPngAndSvg)
{
    OpenStadium();
    const std::string png = (dir.Path() / "map.png").string();
    const std::string svg = (dir.Path() / "map.svg").string();
    for (const std::string& path : {png, svg}) {
        prompts.imagePaths.push_back(Q(path));
        Trigger("actionExportTrackMap");
    }
    const QImage image(Q(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), View()->size());
    const QPoint marker = (View()->MarkerCentre(1) + QPointF(-5, 0)).toPoint();
    EXPECT_TRUE(Near(image.pixelColor(marker), View()->CameraColour(1)));
#if VISTREL_QT_SVG
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();
    std::ifstream in(svg);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("<svg"), std::string::npos);
    EXPECT_NE(text.str().find("</svg>"), std::string::npos);
    EXPECT_NE(text.str().find(">4<"), std::string::npos) << "the fourth TV1 camera's number";
#else
    // A build without Qt SVG refuses the name with the reason and writes nothing.
    EXPECT_EQ(prompts.messages, QStringList{Resources::NoSvgExport});
    EXPECT_FALSE(std::filesystem::exists(svg));
#endif
}

TEST_F(TrackMap, FormAndShiftDialogSayMetres)
{
    OpenStadium();
    Click(Tree()->CameraItem(1));
    for (const char* unit : {"unitX", "unitY", "unitZ", "unitSwitchLongitude"}) {
        const QLabel* label = Form()->findChild<QLabel*>(unit);
        ASSERT_TRUE(label) << unit;
        EXPECT_EQ(label->text().toStdString(), "m") << unit;
        EXPECT_TRUE(label->isVisible()) << unit;
        EXPECT_TRUE(label->toolTip().contains("not verified")) << unit;
    }
    EXPECT_TRUE(Field("editX")->toolTip().contains("metres"));
}

} // namespace
