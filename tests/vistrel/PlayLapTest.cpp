// Play Lap: the car moves by speed times the time of each step and round the lap, stops
// when paused, goes where the slider puts it; the camera on air follows the group and
// the edits; the coverage view and the track map draw the car where its longitude puts
// it, painting again only around it; the editor's tool bar, and New stopping the car.

#include "vistrel/EditCommandsFixture.h"
#include "vistrel/ShownPicture.h"
#include "vistrel/TrackCameras.h"

#include "support/TrkWriter.h"

#include "Vistrel/Broadcast.h"
#include "Vistrel/CameraBands.h"
#include "Vistrel/CameraViewCommands.h"
#include "Vistrel/CameraViewWidget.h"
#include "Vistrel/CoverageView.h"
#include "Vistrel/MemoryStream.h"
#include "Vistrel/PlayLap.h"
#include "Vistrel/TrackMapCommands.h"
#include "Vistrel/TrackMapView.h"

#include "Vize/CameraView.h"
#include "Vize/TrackGeometry.h"

#include <QComboBox>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QToolBar>

#include <cmath>
#include <limits>

using namespace EditorTest;
using Kelto::Vize::Camera;
using Kelto::Vize::TrackGeometry;
using TestSupport::MakeCamFile;
using TestSupport::PaintRecorder;
using Vistrel::BroadcastDirector;
using Vistrel::CarColour;
using Vistrel::CoverageView;
using Vistrel::PlayLap;
using Vistrel::TrackMapView;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The stadium: a 200 m straight east from the origin, a left half circle of radius
// 50 m about (200, 50), the straight back west, the other half circle.
const TrkWriter::Built Stadium = TrkWriter::Build(TrkWriter::Stadium(200, 50));
const double StadiumLap = 400 + 2 * TrkWriter::Pi * 50;

Kelto::Vize::CountedPtr<const TrackGeometry> StadiumTrack()
{
    MemoryStream stream("stadium.trk", Stadium.bytes);
    return std::make_shared<const TrackGeometry>(stream);
}

// TV1 switching at 100, 300 and 500 m, TV2 at 200 m.
std::shared_ptr<Kelto::Vize::GPLCamFile> LapCameras()
{
    return MakeCamFile(
        {{Camera::TV1, 140, -40}, {Camera::TV1, 340, -40}, {Camera::TV1, 540, -40}, {Camera::TV2, 240, -40}});
}

template <typename T>
T* Child(const PlayLap& play, const char* name)
{
    T* child = play.Bar()->findChild<T*>(name);
    EXPECT_TRUE(child) << name;
    return child;
}

bool Near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether a pixel of the car's colour lies within reach pixels of at.
bool CarColourNear(const QImage& image, const QPointF& at, int reach = 0)
{
    const QPoint centre(int(std::floor(at.x())), int(std::floor(at.y())));
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            const QPoint p = centre + QPoint(dx, dy);
            if (image.rect().contains(p) && Near(image.pixelColor(p), CarColour()))
                return true;
        }
    }
    return false;
}

} // namespace

TEST(PlayLap, StepsMoveTheCarBySpeedTimesTimeRoundTheLapAndPauseStopsIt)
{
    const auto file = LapCameras();
    PlayLap play;
    play.SetCamFile(file);
    play.SetTrack(StadiumTrack());
    EXPECT_NEAR(play.LapStart(), 0, 1e-9);
    EXPECT_NEAR(play.LapLength(), StadiumLap, 0.01) << "the track's lap";
    EXPECT_EQ(play.Speed(), 200) << "km/h at first";
    EXPECT_TRUE(std::isnan(play.Longitude())) << "no car before Play";

    BroadcastDirector tv1;
    tv1.Build(file.get(), Camera::TV1);
    QSignalSpy moved(&play, &PlayLap::carMoved);
    QTest::mouseClick(Child<QPushButton>(play, "playLapPlay"), Qt::LeftButton);
    ASSERT_TRUE(play.IsPlaying());
    EXPECT_EQ(Child<QPushButton>(play, "playLapPlay")->text(), "Pause");
    EXPECT_EQ(play.Longitude(), 0) << "the car starts at the lap's start";

    const struct
    {
        int speed; // km/h, typed into the speed box
        double seconds;
        double longitude; // where the car is after the step
    } steps[] = {
        {200, 2.0, 111.111},                     // 55.56 m/s
        {200, 0.25, 125.0},                      // a frame's worth at a time
        {100, 9.0, 375.0},                       // 27.78 m/s
        {1000, 1.5, 375 + 416.667 - StadiumLap}, // past the line: round again from 0
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.longitude);
        Child<QSpinBox>(play, "playLapSpeed")->setValue(step.speed);
        EXPECT_EQ(play.Speed(), step.speed);
        moved.clear();
        play.Advance(step.seconds);
        EXPECT_NEAR(play.Longitude(), step.longitude, 0.001);
        ASSERT_EQ(moved.count(), 1) << "one signal a step";
        EXPECT_NEAR(moved.at(0).at(0).toDouble(), play.Longitude(), 1e-9);
        EXPECT_EQ(moved.at(0).at(1).toInt(), tv1.CameraAt(play.Longitude()));
        EXPECT_EQ(Child<QLabel>(play, "playLapCamera")->text().toStdString(),
                  tv1.NameOf(tv1.CameraAt(play.Longitude())));
    }
    EXPECT_EQ(Child<QLabel>(play, "playLapLongitude")->text().toStdString(), "77.5 m");

    // Paused, the steps move nothing; Play goes on from there.
    const double at = play.Longitude();
    play.Pause();
    moved.clear();
    play.Advance(3);
    EXPECT_EQ(play.Longitude(), at);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(Child<QPushButton>(play, "playLapPlay")->text(), "Play");
    play.Play();
    play.Advance(0.36);
    EXPECT_NEAR(play.Longitude(), at + 100, 0.001);

    // Stop takes the car off: the views are told with NaN and -1.
    moved.clear();
    play.Stop();
    EXPECT_FALSE(play.IsPlaying());
    ASSERT_EQ(moved.count(), 1);
    EXPECT_TRUE(std::isnan(moved.at(0).at(0).toDouble()));
    EXPECT_EQ(moved.at(0).at(1).toInt(), -1);
}

TEST(PlayLap, SliderPlacesTheCarSpaceTogglesAndTheGroupChoosesTheCameras)
{
    const auto file = LapCameras();
    PlayLap play;
    play.SetCamFile(file);
    play.SetTrack(StadiumTrack());
    play.Bar()->show();
    QApplication::setActiveWindow(play.Bar());
    QSignalSpy moved(&play, &PlayLap::carMoved);

    // The slider counts tenths of a metre from the lap's start.
    auto* slider = Child<QSlider>(play, "playLapPosition");
    EXPECT_EQ(slider->maximum(), int(std::ceil(StadiumLap * 10)));
    const struct
    {
        double longitude;
        const char* group;
        const char* name; // of the camera on air
        int value;        // the slider's
        int index;        // the camera on air
    } cases[] = {
        {350, "TV1", "TV1 2", 3500, 1},   {350, "TV2", "TV2 1", 3500, 3}, {50, "TV2", "TV2 1", 500, 3},
        {50, "TV1", "TV1 3", 500, 2},     {520, "TV1", "TV1 3", 5200, 2}, {100, "TV1", "TV1 3", 1000, 2},
        {100.1, "TV1", "TV1 1", 1001, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.longitude);
        Child<QComboBox>(play, "playLapGroup")->setCurrentText(c.group);
        slider->setValue(c.value);
        EXPECT_NEAR(play.Longitude(), c.longitude, 1e-9);
        ASSERT_FALSE(moved.isEmpty());
        EXPECT_NEAR(moved.last().at(0).toDouble(), c.longitude, 1e-9);
        EXPECT_EQ(moved.last().at(1).toInt(), c.index);
        EXPECT_EQ(Child<QLabel>(play, "playLapCamera")->text(), c.name);
    }

    // Space while the bar has the focus plays and pauses.
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Space);
    EXPECT_TRUE(play.IsPlaying());
    QTest::keyClick(slider, Qt::Key_Space);
    EXPECT_FALSE(play.IsPlaying());
}

TEST(PlayLap, WithoutATrackTheLapIsTheCoverageViewsScale)
{
    const auto file = LapCameras();
    PlayLap play;
    play.SetCamFile(file);
    CoverageView view;
    view.resize(640, 120);
    view.SetCamFile(file);
    ASSERT_GT(play.LapLength(), 0);

    // The lap's start and end are the scale's: just inside them is on the scale, just
    // outside is not.
    const double y = view.RowRect(Camera::TV1).center().y();
    Camera::Type group = Camera::TV1;
    double longitude = 0;
    for (const double end : {play.LapStart(), play.LapStart() + play.LapLength()}) {
        const double x = view.XOfLongitude(end);
        const double inward = end == play.LapStart() ? 0.5 : -0.5;
        EXPECT_TRUE(view.InsertPlaceAt(QPointF(x + inward, y), group, longitude)) << end;
        EXPECT_FALSE(view.InsertPlaceAt(QPointF(x - inward, y), group, longitude)) << end;
    }

    EXPECT_TRUE(Child<QSlider>(play, "playLapPosition")->toolTip().contains("the Coverage view's scale"))
        << Child<QSlider>(play, "playLapPosition")->toolTip().toStdString();

    // The car runs from the scale's start and comes round to it again.
    play.Play();
    EXPECT_EQ(play.Longitude(), play.LapStart());
    play.Advance(play.LapLength() / (200 / 3.6) + 1);
    EXPECT_NEAR(play.Longitude(), play.LapStart() + 200 / 3.6, 1e-6);

    // A file without a longitude has no lap: nothing to play.
    PlayLap empty;
    empty.SetCamFile(MakeCamFile({}));
    EXPECT_EQ(empty.LapLength(), 0);
    empty.Play();
    EXPECT_FALSE(empty.IsPlaying());
}

TEST(PlayLap, CoverageViewDrawsTheCarOverItsPictureAndFramesTheCameraOnAir)
{
    const auto file = LapCameras();
    CoverageView view;
    view.resize(640, 120);
    view.SetCamFile(file);
    const QRectF tv1 = view.RowRect(Camera::TV1);
    const QRectF tv2 = view.RowRect(Camera::TV2);

    view.SetCar(350, 1);
    QImage image = view.Render();
    const double x = view.XOfLongitude(350);
    for (const QRectF& row : {tv1, tv2})
        EXPECT_TRUE(CarColourNear(image, QPointF(x, row.center().y()))) << "the car's line across both rows";
    EXPECT_FALSE(CarColourNear(image, QPointF(view.XOfLongitude(250), tv1.center().y())));
    // The band of the camera on air framed (above it, where no band is drawn).
    const QVector<QRectF> band = view.BandRects(1);
    ASSERT_EQ(band.size(), 1);
    EXPECT_TRUE(CarColourNear(image, QPointF(band[0].center().x() - 20, band[0].top() - 1), 1));
    EXPECT_FALSE(CarColourNear(image, QPointF(view.BandRects(0)[0].center().x(), band[0].top() - 1), 1));

    view.SetCar(NaN, -1);
    image = view.Render();
    EXPECT_FALSE(CarColourNear(image, QPointF(x, tv1.center().y()), 2)) << "taken off";
    EXPECT_FALSE(CarColourNear(image, QPointF(band[0].center().x() - 20, band[0].top() - 1), 1));

    // On screen: moving the car paints again only around it, and what shows is the
    // whole drawing with the car.
    view.SetCar(150, 0);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    const double moves[][2] = {{160, 0}, {420, 1}, {560, 2}, {NaN, -1}, {350, 1}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move[0]);
        PaintRecorder recorder;
        view.installEventFilter(&recorder);
        view.SetCar(move[0], int(move[1]));
        QCoreApplication::processEvents();
        view.removeEventFilter(&recorder);
        EXPECT_GT(recorder.Area(), 0);
        EXPECT_LT(recorder.Area(), view.width() * view.height() / 3) << "only around the car";
        EXPECT_EQ(TestSupport::ShownAgainstWholeDrawing(view), "");
    }
}

TEST(PlayLap, TrackMapDrawsTheCarOnTheCentrelineAndRingsTheCameraOnAir)
{
    const auto file = MakeCamFile({{Camera::TV1, 60, -40}, {Camera::TV1, 300, -40}});
    TrackMapView map;
    map.resize(420, 360);
    map.SetTrack(StadiumTrack());
    map.SetCamFile(file);
    map.Fit();

    // On the first straight (east from the origin) and a quarter round the first half
    // circle, 50 m from its centre (200, 50): due east of it.
    const struct
    {
        double longitude;
        double x, y; // metres in the plan
    } places[] = {{100, 100, 0}, {200 + TrkWriter::Pi * 50 / 2, 250, 50}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.longitude);
        map.SetCar(place.longitude, 0);
        const QPointF expected = map.WidgetOf(place.x, place.y);
        EXPECT_NEAR(map.CarCentre().x(), expected.x(), 0.5);
        EXPECT_NEAR(map.CarCentre().y(), expected.y(), 0.5);
        const QImage image = map.Render();
        EXPECT_TRUE(CarColourNear(image, expected));
        // The camera on air ringed: right of its marker, beyond the marker's edge.
        const QPointF camera = map.MarkerCentre(0);
        EXPECT_TRUE(CarColourNear(image, camera + QPointF(0, -(TrackMapView::MarkerRadius + 4)), 1));
        EXPECT_FALSE(CarColourNear(map.Render(),
                                   map.MarkerCentre(1) + QPointF(0, -(TrackMapView::MarkerRadius + 4)), 1));
    }
    map.SetCar(NaN, -1);
    EXPECT_TRUE(std::isnan(map.CarCentre().x()));
    const QImage image = map.Render();
    EXPECT_FALSE(CarColourNear(image, map.WidgetOf(250, 50), 2));
    EXPECT_FALSE(
        CarColourNear(image, map.MarkerCentre(0) + QPointF(0, -(TrackMapView::MarkerRadius + 4)), 1));

    // On screen a move paints again only where the car and the ring were and are.
    map.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
    map.SetCar(100, 0);
    QCoreApplication::processEvents();
    PaintRecorder recorder;
    map.installEventFilter(&recorder);
    map.SetCar(110, 0);
    QCoreApplication::processEvents();
    map.removeEventFilter(&recorder);
    EXPECT_GT(recorder.Area(), 0);
    EXPECT_LT(recorder.Area(), map.width() * map.height() / 4);
}

namespace {

class PlayLapBar : public EditCommandsFixture
{
protected:
    void OpenStadium()
    {
        const std::string path =
            MakeTrack("monza", {{"monza.cam", CamBytes({Track(140, -40), Track(340, -40), Track(540, -40)},
                                                       {Track(240, -40)})},
                                {"monza.trk", Stadium.bytes}})
            + "/monza.cam";
        Start({Q(path)});
        Frame()->resize(1100, 760);
        Action("actionViewPlayLap")->trigger();
        QCoreApplication::processEvents();
    }
    PlayLap* Play() const { return Frame()->GetPlayLap(); }
};

} // namespace

TEST_F(PlayLapBar, CarRunsInTheEditorFollowsEditsAndStopsOnNew)
{
    OpenStadium();
    ASSERT_TRUE(Frame()->PlayLapBar()->isVisible());
    EXPECT_TRUE(Frame()->PlayLapBar()->isAncestorOf(Play()->Bar()));
    EXPECT_GE(Play()->Bar()->width(), Frame()->width() / 2) << "across the window";
    EXPECT_NEAR(Play()->LapLength(), StadiumLap, 0.01) << "the track file read, the map hidden";

    // The slider puts the car on the lap: the coverage view draws it there.
    CoverageView* coverage = Edit()->GetCoverageView();
    Child<QSlider>(*Play(), "playLapPosition")->setValue(4000);
    EXPECT_EQ(Play()->ActiveCamera(), 1);
    EXPECT_TRUE(CarColourNear(coverage->Render(), QPointF(coverage->XOfLongitude(400),
                                                          coverage->RowRect(Camera::TV1).center().y())));

    // The map shown later draws the car where it is.
    Action("actionViewTrackMap")->trigger();
    QCoreApplication::processEvents();
    TrackMapView* map = Frame()->GetTrackMapCommands()->GetView();
    ASSERT_TRUE(map->GetTrack()) << Frame()->GetTrackMapCommands()->Message().toStdString();
    Child<QSlider>(*Play(), "playLapPosition")->setValue(1500);
    EXPECT_TRUE(CarColourNear(map->Render(), map->WidgetOf(150, 0)));

    // An edit moves the switch: the camera on air follows once the change is in, and
    // again after the undo.
    QSignalSpy moved(Play(), &PlayLap::carMoved);
    const auto camera = Cam(1);
    const auto state = camera->Clone();
    state->SetTrackPosition(camera->GetLongitude(), camera->GetLatitude(), camera->GetAltitude(), -200);
    Doc()->ChangeCamera(camera, *state, QStringLiteral("Move"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Play()->ActiveCamera(), 1) << "TV1 2 switches at 140 m now";
    ASSERT_FALSE(moved.isEmpty());
    EXPECT_EQ(moved.last().at(1).toInt(), 1);
    Stack()->undo();
    QCoreApplication::processEvents();
    EXPECT_EQ(moved.last().at(1).toInt(), 0) << "TV1 2 switches at 300 m again";

    // Closing the bar stops the car; Space on the bar plays; New stops the car and takes
    // it off the views.
    Play()->Play();
    Action("actionViewPlayLap")->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Play()->IsPlaying());
    EXPECT_TRUE(std::isnan(moved.last().at(0).toDouble()));
    Action("actionViewPlayLap")->trigger();
    QCoreApplication::processEvents();
    Child<QSlider>(*Play(), "playLapPosition")->setFocus();
    QTest::keyClick(Child<QSlider>(*Play(), "playLapPosition"), Qt::Key_Space);
    ASSERT_TRUE(Play()->IsPlaying());
    Trigger("actionNew");
    EXPECT_FALSE(Play()->IsPlaying());
    EXPECT_TRUE(std::isnan(Play()->Longitude()));
    EXPECT_TRUE(std::isnan(moved.last().at(0).toDouble()));
    EXPECT_EQ(moved.last().at(1).toInt(), -1);
}

TEST_F(PlayLapBar, TheCameraViewShowsTheCameraOnAirAndTheFormsCameraAfterwards)
{
    OpenStadium();
    Vistrel::CameraViewCommands* commands = Frame()->GetCameraViewCommands();
    commands->Dock()->show();
    QCoreApplication::processEvents();
    Vistrel::CameraViewWidget* view = commands->GetView();
    Click(Tree()->CameraItem(0));
    // The form's camera is shown as typed: a copy of TV1 1.
    ASSERT_TRUE(view->GetCamera());
    ASSERT_EQ(view->GetCamera()->GetLongitude(), 140.0f);

    // At each place of the car the view is on the camera whose stretch holds it, aimed
    // at the car (the cameras track it).
    const struct
    {
        int slider; // tenths of a metre
        int onAir;
    } cases[] = {{1500, 0}, {4000, 1}, {6000, 2}, {500, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slider);
        Child<QSlider>(*Play(), "playLapPosition")->setValue(c.slider);
        ASSERT_EQ(Play()->ActiveCamera(), c.onAir);
        EXPECT_EQ(view->GetCamera(), Cam(uint32_t(c.onAir)));
        EXPECT_NEAR(view->CarLongitude(), c.slider / 10.0, 0.01);
        const Kelto::Vize::ViewProjection projection(view->Pose(), 320, 180);
        double x = 0, y = 0;
        ASSERT_TRUE(projection.Project(Kelto::Vize::CarPoint(*view->GetTrack(), view->CarLongitude()), x, y));
        EXPECT_NEAR(x, 160, 1e-6);
        EXPECT_NEAR(y, 90, 1e-6);
    }

    // The bar closed takes the car off the lap: the view is on the form's camera again.
    Action("actionViewPlayLap")->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(std::isnan(Play()->Longitude()));
    ASSERT_TRUE(view->GetCamera());
    EXPECT_NE(view->GetCamera(), Cam(2));
    EXPECT_EQ(view->GetCamera()->GetLongitude(), 140.0f);
}

TEST_F(PlayLapBar, ADamagedTrackFileLeavesTheCoverageScaleAndSaysWhy)
{
    Bytes damaged = Stadium.bytes;
    damaged.resize(40); // the header cut short
    const std::string path = MakeTrack("monza", {{"monza.cam", CamBytes({Track(140, -40), Track(540, -40)})},
                                                 {"monza.trk", damaged}})
                           + "/monza.cam";
    Start({Q(path)});
    Action("actionViewPlayLap")->trigger();
    QCoreApplication::processEvents();

    const Kelto::Vize::CountedPtr<const Kelto::Vize::CamFile> file = Doc()->GetCamFile();
    const Vistrel::LongitudeSpan span = Vistrel::CoverageSpanOf(file.get());
    EXPECT_NEAR(Play()->LapStart(), span.low, 1e-9);
    EXPECT_NEAR(Play()->LapLength(), span.high - span.low, 1e-9);
    const QString tip = Child<QSlider>(*Play(), "playLapPosition")->toolTip();
    EXPECT_TRUE(tip.contains("no track file: ")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("GPL trk file")) << tip.toStdString();
    Play()->Play();
    EXPECT_TRUE(Play()->IsPlaying()) << "the lap is the coverage view's";
}
