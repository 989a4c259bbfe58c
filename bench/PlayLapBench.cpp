/*
 * Measures how fast Play Lap follows a car round a lap with 10,000 cameras. RunPlayLap builds the
 * one QApplication, registers the benchmarks and runs them through a reporter that keeps the
 * medians for the closing summary. The lookup benchmarks work on a camera file and longitudes
 * prepared at registration, while the painting ones share one lazily built set of real windows. In
 * the full frame, a step of the controller emits a signal that moves the car in both views, and
 * the event queue is then drained so that the painting falls inside the timed step. The windows
 * have to be destroyed while the application still exists.
 */
#include "bench/PlayLapBench.h"

#include "bench/BenchData.h"
#include "bench/Summary.h"

#include "Vistrel/Broadcast.h"
#include "Vistrel/CameraBands.h"
#include "Vistrel/CoverageView.h"
#include "Vistrel/MemoryStream.h"
#include "Vistrel/PlayLap.h"
#include "Vistrel/TrackMapView.h"

#include "Vize/GPLCamFile.h"
#include "Vize/TrackGeometry.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Kelto::Bench {

namespace {

using Kelto::Vize::Camera;
using Kelto::Vize::GPLCamFile;
using Kelto::Vize::TrackGeometry;

constexpr unsigned Cameras = 10000;
constexpr double FrameSeconds = 1.0 / 60;

// A camera file of count track cameras over a lap of length metres: TV1 alone
// (tv2 false), or TV1 and TV2 each every other camera, offset by half a spacing.
std::shared_ptr<GPLCamFile> LapFile(unsigned count, double length, bool tv2)
{
    auto file = std::make_shared<GPLCamFile>();
    const unsigned perGroup = tv2 ? count / 2 : count;
    // Spacing is taken per group, not per camera: 10,000 cameras over 5,000 m with both groups
    // give 5,000 a group, 1 m apart, with TV2 shifted by 0.5 m. TV1 alone over 7,000 m gives 0.7
    // m.
    const double spacing = length / perGroup;
    uint32_t index = 0;
    for (const Camera::Type group : {Camera::TV1, Camera::TV2}) {
        if (group == Camera::TV2 && !tv2)
            break;
        const double shift = group == Camera::TV2 ? spacing / 2 : 0;
        // index runs on from TV1 into TV2, as it counts cameras in the whole file, while i
        // restarts for each group: with 5,000 a group the first TV2 camera has index 5000.
        for (unsigned i = 0; i < perGroup; ++i, ++index) {
            file->InsertCamera(group, index);
            const auto camera = file->GetCamera(index);
            // The remainder is cast to int before 3 is taken off, since unsigned arithmetic would
            // wrap below zero. The second argument so cycles through -12, -8, -4, 0, 4, 8 and 12.
            camera->SetTrackPosition(float(shift + spacing * i + 20), float(int(i % 7) - 3) * 4, 3, -20);
            camera->SetFree(1, 1.5, 2);
        }
    }
    return file;
}

// Longitudes spread over the lap in no order, for the lookups.
std::vector<double> Probes(double length)
{
    // The fixed seed repeats the same sequence from run to run, so that timings of different runs
    // stay comparable.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> along(0, length);
    std::vector<double> probes(4096);
    for (double& probe : probes)
        probe = along(random);
    return probes;
}

// Drains the event queue. QWidget::update() merely posts a repaint, so a timed step that ended
// without this would leave its painting out of the measurement.
void Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Returns once the window is really on screen and its first events are handled. A widget has no
// windowHandle() until its native window exists, and Qt does not paint a window that is not
// exposed, hence the three conditions in this order.
void WaitUntilShown(QWidget& widget)
{
    widget.show();
    while (!(widget.isVisible() && widget.windowHandle() && widget.windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    Settle();
}

// Counts the paint events of the widgets it is installed on.
struct PaintCounter : QObject
{
    int64_t paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on to the widget; true would swallow the paint that is being
        // measured.
        return false;
    }
};

// The coverage view and the track map as the editor shows them, with Play Lap's car.
struct Views
{
    Kelto::Vize::CountedPtr<const TrackGeometry> track;
    std::shared_ptr<GPLCamFile> file;
    Vistrel::CoverageView coverage;
    Vistrel::TrackMapView map;
    Vistrel::PlayLap play;
    PaintCounter counter;

    Views()
    {
        MemoryStream stream("bench.trk", MakeTrackFile(500, 4)); // a 5 km circle
        track = std::make_shared<const TrackGeometry>(stream);
        // The track has to be read first, as its lap length sets the camera spacing. The file
        // holds 5,000 TV1 and 5,000 TV2 cameras.
        file = LapFile(Cameras, track->LapLength(), true);
        coverage.resize(1000, 130);
        coverage.SetCamFile(file);
        map.resize(640, 520);
        map.SetColours(coverage.Colours());
        map.SetTrack(track);
        map.SetCamFile(file);
        play.SetTrack(track);
        play.SetCamFile(file);
        // These two connections make one Advance() move the car in both views, which is what the
        // frame benchmark times.
        QObject::connect(&play, &Vistrel::PlayLap::carMoved, &coverage, &Vistrel::CoverageView::SetCar);
        QObject::connect(&play, &Vistrel::PlayLap::carMoved, &map, &Vistrel::TrackMapView::SetCar);
        WaitUntilShown(coverage);
        WaitUntilShown(map);
        // The counter goes on after both windows are shown, so their first paints are not counted.
        coverage.installEventFilter(&counter);
        map.installEventFilter(&counter);
        play.Play();
        Settle();
    }
};

// Made when a frame is first measured, gone before the application.
std::unique_ptr<Views> g_views;

// Builds the views on the first call and hands out the same ones afterwards. The benchmarks call
// it ahead of their timing loop, which keeps the construction out of the measured time.
Views& TheViews()
{
    if (!g_views) {
        g_views = std::make_unique<Views>();
        // The frames are the benchmark's steps, not the controller's own timer's.
        if (auto* timer = g_views->play.findChild<QTimer*>(QStringLiteral("playLapTimer")))
            timer->stop();
    }
    return *g_views;
}

// Picks the frame's median out of the reported runs, then lets the base class record and print
// them as usual.
class PlayLapReporter : public SummaryReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"
                && run.run_name.function_name == "PlayLap/Frame") {
                // Adjusted times are per iteration in the run's own unit; the multiplier is units
                // per second. A frame of 4 ms is 4 / 1000 = 0.004 s.
                const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
                m_frameWall = run.GetAdjustedRealTime() / unit;
                m_frameCpu = run.GetAdjustedCPUTime() / unit;
            }
        }
        SummaryReporter::ReportRuns(runs);
    }
    void PrintFrame(std::ostream& out) const
    {
        // Still zero when the frame was filtered out, or when a single repetition produced no
        // median; nothing is printed then.
        if (m_frameCpu <= 0)
            return;
        char line[256];
        std::snprintf(line, sizeof line,
                      "\nOne Play Lap frame at %u cameras (car moved, coverage view and track map painted):\n"
                      "  %.3f ms (cpu %.3f ms) of a 60 Hz frame's %.1f ms: ratio wall %.3f cpu %.3f\n",
                      Cameras, m_frameWall * 1e3, m_frameCpu * 1e3, FrameSeconds * 1e3,
                      m_frameWall / FrameSeconds, m_frameCpu / FrameSeconds);
        out << line;
    }

private:
    double m_frameWall = 0;
    double m_frameCpu = 0;
};

void Register()
{
    const std::string n = "/" + std::to_string(Cameras);

    // The lookup: a group of 10,000 cameras, and the same switch longitudes bare.
    const double length = 7000;
    const std::shared_ptr<GPLCamFile> file = LapFile(Cameras, length, false);
    auto director = std::make_shared<Vistrel::BroadcastDirector>();
    director->Build(file.get(), Camera::TV1);
    auto switches = std::make_shared<std::vector<double>>();
    for (uint32_t i = 0; i < file->GetCameraCount(); ++i) {
        const Camera& camera = *file->GetCamera(i);
        if (camera.GetType() == Camera::TV1)
            switches->push_back(Vistrel::SwitchLongitudeOf(camera));
    }
    // std::upper_bound needs ascending values.
    std::sort(switches->begin(), switches->end());
    const auto probes = std::make_shared<std::vector<double>>(Probes(length));
    // The benchmarks run after Register() has returned, so the lambdas hold shared pointers to
    // their data by value.
    benchmark::RegisterBenchmark(("PlayLap/CameraAt" + n).c_str(),
                                 [director, probes](benchmark::State& state) {
                                     size_t k = 0;
                                     for (auto _ : state) {
                                         benchmark::DoNotOptimize(director->CameraAt((*probes)[k]));
                                         // Both lookups step through the same 4,096 probes in the
                                         // same way, so this overhead weighs equally on them.
                                         // After probe 4095 comes probe 0.
                                         k = (k + 1) % probes->size();
                                     }
                                 });
    benchmark::RegisterBenchmark(
        ("Plain/UpperBound" + n).c_str(), [switches, probes](benchmark::State& state) {
            size_t k = 0;
            for (auto _ : state) {
                benchmark::DoNotOptimize(std::upper_bound(switches->begin(), switches->end(), (*probes)[k]));
                k = (k + 1) % probes->size();
            }
        });
    // The names must match the registered ones exactly, or the summary finds no times for them.
    // The target of 2.0 allows CameraAt twice the processor time of the bare search.
    Comparison("camera on air at a longitude", "PlayLap/CameraAt" + n, "Plain/UpperBound" + n, Cameras,
               "lookup", 2.0);

    // One frame: the car one frame further on, both views painted where it was and is.
    benchmark::RegisterBenchmark("PlayLap/Frame", [](benchmark::State& state) {
        Views& views = TheViews();
        // The counter keeps adding up over repetitions and other benchmarks, so the paints of this
        // run are a difference. One paint of each view per step gives 2.
        const int64_t before = views.counter.paints;
        for (auto _ : state) {
            views.play.Advance(FrameSeconds);
            Settle();
        }
        state.counters["paints"] = double(views.counter.paints - before) / double(state.iterations());
    })->Unit(benchmark::kMillisecond);
    // Where a frame's time goes: the car moved on one view alone.
    for (const bool onMap : {false, true}) {
        benchmark::RegisterBenchmark(onMap ? "PlayLap/FrameMapAlone" : "PlayLap/FrameCoverageAlone",
                                     [onMap](benchmark::State& state) {
                                         Views& views = TheViews();
                                         double longitude = views.play.Longitude();
                                         for (auto _ : state) {
                                             // 200 km/h is 55.6 m/s, about 0.93 m in a sixtieth of
                                             // a second. The car starts again at 0 on reaching the
                                             // lap's length.
                                             longitude += 200 / 3.6 * FrameSeconds;
                                             if (longitude >= views.play.LapLength())
                                                 longitude = 0;
                                             // Calling SetCar directly bypasses the controller's
                                             // signal, so the other view's car stays where it is.
                                             if (onMap)
                                                 views.map.SetCar(longitude, 0);
                                             else
                                                 views.coverage.SetCar(longitude, 0);
                                             Settle();
                                         }
                                     })
            ->Unit(benchmark::kMillisecond);
    }
    // Both views painted whole, the kept pictures as they are.
    benchmark::RegisterBenchmark("Plain/WholePaint", [](benchmark::State& state) {
        Views& views = TheViews();
        for (auto _ : state) {
            // update() without a rectangle marks the whole widget for painting, unlike a step of
            // the car.
            views.coverage.update();
            views.map.update();
            Settle();
        }
    })->Unit(benchmark::kMillisecond);
    // No target is given, so this ratio is printed without a verdict.
    Comparison("Play Lap frame vs both views painted whole", "PlayLap/Frame", "Plain/WholePaint", Cameras,
               "frame");
}

} // namespace

int RunPlayLap(int argc, char** argv)
{
    // Qt is shown the program name alone, which leaves the benchmark flags to Google Benchmark.
    // QApplication keeps a reference to this count, so it must outlive the application.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    std::vector<char*> args(argv, argv + argc);
    // Needs at least two arguments: the caller must have matched the subcommand at index 1.
    args.erase(args.begin() + 1); // "playlap"
    if (!InitializeBenchmarks(args))
        return 1;
    Register();
    PlayLapReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // g_views is a global and would otherwise outlive the local application, but widgets must be
    // destroyed before it.
    g_views.reset();
    reporter.PrintSummary(std::cout);
    reporter.PrintFrame(std::cout);
    return 0; // a benchmark reports; it does not fail on a time
}

} // namespace Kelto::Bench
