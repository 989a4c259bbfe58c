// The camera view's drawing (Google Benchmark), headless: one frame of a camera's view of
// a track of 2,000 sections (the scene projected, clipped, sorted far to near and
// painted with QPainter into an image, caption included) beside a bare QPainter filling
// the same projected polygons into the same image, nothing computed; and the frame's
// time as a share of the 16.7 ms a frame has at 60 frames a second.
//
//   view_bench [benchmark options]
//
// The track is bench/BenchData's circle of 10 m sections (20 km round, 16 traces 1 m
// apart). The camera stands 200 m inside the circle, 100 m up, looking across it 10
// degrees down with 100 degrees across: most of the lap is in the picture, the worst
// case for the painting.

#include "bench/BenchData.h"
#include "bench/Summary.h"

#include "Vistrel/CameraViewWidget.h"

#include "Util/BinaryFile.h"
#include "Vize/CameraView.h"
#include "Vize/GPLTrackCamera.h"
#include "Vize/TrackGeometry.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

namespace {

using namespace Kelto;

constexpr unsigned Sections = 2000;
constexpr double FrameSeconds = 1.0 / 60;
const QSize PictureSize(960, 540);

// The figures the summary adds: the frame's median beside the frame's budget.
class ViewReporter : public Bench::SummaryReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        Bench::SummaryReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name == "median" && run.run_name.function_name == "CameraView/Frame/2000") {
                m_real = run.GetAdjustedRealTime() / 1e9; // nanoseconds, the default unit
                m_cpu = run.GetAdjustedCPUTime() / 1e9;
            }
        }
    }
    void PrintFrame() const
    {
        std::printf("\nOne frame of the camera view at %u sections against 16.7 ms (60 frames a second):\n"
                    "  %.3f ms wall, %.3f ms processor: %.3f and %.3f of the frame\n",
                    Sections, m_real * 1e3, m_cpu * 1e3, m_real / FrameSeconds, m_cpu / FrameSeconds);
    }

private:
    double m_real = NAN;
    double m_cpu = NAN;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    int qtArgc = 1;
    QApplication application(qtArgc, argv);

    if (!Bench::InitializeBenchmarks(std::vector<char*>(argv, argv + argc)))
        return 1;

    Bench::ScratchFolder folder("view");
    const std::string path = folder.Path() + "circle.trk";
    Bench::WriteFile(path, Bench::MakeTrackFile(Sections, 16));
    const auto track = std::make_shared<const Vize::TrackGeometry>(Util::BinaryFile::OpenRead(path));

    // Across the circle (its centre lies to the left of the direction of travel).
    auto camera = std::make_shared<Vize::GPLTrackCamera>(Vize::Camera::TV1);
    const Vize::TrackPlace place = track->PlaceAt(0, 200);
    camera->SetTrackPosition(0, 200, 100, 0);
    const double pi = std::acos(-1.0);
    camera->SetFixed((place.heading + 90) * pi / 180, 10 * pi / 180, 0, 100 * pi / 180, 0, 0);

    auto view = std::make_shared<Vistrel::CameraViewWidget>();
    view->SetTrack(track);
    view->SetCamera(camera, -1, QStringLiteral("TV1 1"));

    // The polygons the view draws, projected once, for the bare painter.
    const Vize::CameraPose pose = Vize::PoseOf(*camera, track.get(), 0);
    const auto scenePtr = std::make_shared<const Vize::CameraScene>(*track);
    const Vize::CameraScene& scene = *scenePtr;
    Vize::CameraScene::Picture picture;
    scene.Project(Vize::ViewProjection(pose, PictureSize.width(), PictureSize.height()), picture);
    std::vector<std::vector<QPointF>> polygons;
    for (const Vize::CameraScene::Drawn& face : picture.faces) {
        std::vector<QPointF> points;
        for (uint32_t i = face.first; i < face.first + face.count; ++i)
            points.emplace_back(picture.X(i), picture.Y(i));
        polygons.push_back(points);
    }
    std::printf("%u sections: %zu faces in the scene, %zu of them in the picture\n", Sections,
                scene.Faces().size(), polygons.size());

    auto image = std::make_shared<QImage>(PictureSize, QImage::Format_RGB32);
    benchmark::RegisterBenchmark("CameraView/Frame/2000", [=](benchmark::State& state) {
        for (auto _ : state) {
            QPainter painter(image.get());
            view->PaintOn(painter, QRectF(QPointF(0, 0), QSizeF(PictureSize)), true);
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * Sections);
    });
    // The view's own computing alone: the scene projected, clipped and sorted.
    benchmark::RegisterBenchmark("CameraScene/Project/2000", [=](benchmark::State& state) {
        Vize::CameraScene::Picture projected;
        const Vize::ViewProjection projection(pose, PictureSize.width(), PictureSize.height());
        for (auto _ : state) {
            scenePtr->Project(projection, projected);
            benchmark::DoNotOptimize(projected.faces.data());
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * Sections);
    });
    benchmark::RegisterBenchmark("Bare/QPainterPolygons/2000", [=](benchmark::State& state) {
        for (auto _ : state) {
            QPainter painter(image.get());
            painter.fillRect(QRect(QPoint(0, 0), PictureSize), QColor(110, 160, 215));
            // The same faces drawn as the view draws them: polygons filled, lines
            // stroked one pixel wide, points as discs; one brush and one pen for all.
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(92, 94, 100));
            for (const std::vector<QPointF>& polygon : polygons) {
                if (polygon.size() >= 3)
                    painter.drawPolygon(polygon.data(), int(polygon.size()));
            }
            painter.setPen(QPen(Qt::white, 1));
            for (const std::vector<QPointF>& polygon : polygons) {
                if (polygon.size() == 2)
                    painter.drawLine(polygon[0], polygon[1]);
                else if (polygon.size() == 1)
                    painter.drawEllipse(polygon[0], 3.0, 3.0);
            }
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * Sections);
    });
    Bench::Comparison("camera view, one frame vs. a bare QPainter drawing its faces", "CameraView/Frame/2000",
                      "Bare/QPainterPolygons/2000", Sections, "section", 2.0);
    Bench::Series("the scene projected, clipped and sorted", "CameraScene/Project/2000", Sections, "section");

    ViewReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintSummary(std::cout);
    reporter.PrintFrame();
    return 0; // a benchmark reports; it does not fail on a time
}
