// The editor's figures, headless (QT_QPA_PLATFORM=offscreen unless set otherwise):
//
//   vistrel_bench start [FILE]
//       starts the editor as its main does (the application, the icon, CVistrelApp's
//       start-up with New or with FILE opened), runs the event loop until the main
//       window is shown and exposed, prints "shown wall_ns=... cpu_ns=..." and ends. The
//       wall time counts from VISTREL_BENCH_SPAWN_NS (CLOCK_MONOTONIC, set by whoever
//       started the process) or else from the start of main.
//   vistrel_bench edit [--reps N] [CAMERAS...]
//       in one editor, for each count of cameras (default 100 1000 10000): opening a
//       camera file of that many cameras through the main window, beside the library's
//       read and a plain read of the same file; then Insert After and Delete through
//       the tree's context menu, exactly as a right click does, each until the window
//       has painted again. Prints medians, the ratios, and the 16 ms frame target.
//   vistrel_bench map [--reps N] [CAMERAS...]
//       the track map, for each count of cameras (default 100 1000 10000) on a 5 km
//       lap (a track folder with its track file, the cameras spread round the lap):
//       Open with the Track Map dock shown beside Open with it hidden (until painted,
//       and until the map's cameras, drawn in a worker thread, are painted); Insert After,
//       Delete and a camera's longitude changed through the document, with the map
//       shown and hidden, beside the bare tree's one-item change; and the map's whole
//       drawing (Render, and a paint after a zoom) beside a bare QPainter drawing the
//       same polygon, polylines, cones, lines and markers. Prints medians and ratios.
//   vistrel_bench playlap [BENCHMARK FLAGS]
//       Play Lap at 10,000 cameras (Google Benchmark, bench/PlayLapBench.h): the camera
//       on air beside a bare std::upper_bound, one frame beside both views painted
//       whole and as a share of 16.7 ms.
//
// The profile and the current folder are temporary folders of the program's own; the
// user's profile is never touched.

#include "bench/BenchData.h"
#include "bench/Clock.h"
#include "bench/PlayLapBench.h"

#include "Vistrel/AppIcon.h"
#include "Vistrel/CCamTreeView.h"
#include "Vistrel/CMainFrame.h"
#include "Vistrel/CVistrelApp.h"
#include "Vistrel/CVistrelDoc.h"
#include "Vistrel/CameraBands.h"
#include "Vistrel/TrackMapCommands.h"
#include "Vistrel/TrackMapView.h"
#include "Vistrel/UserPrompts.h"

#include "Vize/GPLCamFile.h"
#include "Vize/TrackFacets.h"

#include "Util/BinaryFile.h"
#include "Util/Helpers.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSettings>
#include <QThreadPool>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Kelto::Bench::CpuNow;
using Kelto::Bench::Median;
using Kelto::Bench::WallNow;

// Picks the context-menu item of the command asked for; answers No to the save prompt.
class BenchPrompts : public IUserPrompts
{
public:
    int command = 0;
    QPoint at; // where the next right click goes, in the tree's viewport

    void ShowMessage(const QString& text) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    Answer AskYesNoCancel(const QString&) override { return Answer::No; }
    QString GetOpenFileName(const QString&) override { return QString(); }
    QString GetSaveFileName(const QString&) override { return QString(); }
    QAction* PopupMenu(QMenu& menu, const QPoint&) override
    {
        for (QAction* action : menu.actions())
            if (action->data().toInt() == command)
                return action;
        return nullptr;
    }
    int RunDialog(QDialog&) override { return 0; }
};

void Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Runs the event loop until the window is shown and exposed and has painted.
void WaitUntilShown(QWidget& window)
{
    while (!(window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    Settle();
}

int Start(int argc, char** argv, int64_t wallStart)
{
    // With VISTREL_BENCH_PHASES set, each phase's wall and processor time goes to the
    // standard error stream: where a slow start-up spends its time.
    const bool phases = !qEnvironmentVariableIsEmpty("VISTREL_BENCH_PHASES");
    int64_t wall = WallNow(), cpu = CpuNow();
    auto phase = [&](const char* name) {
        if (phases)
            std::fprintf(stderr, "  %-28s wall %8.3f ms  cpu %8.3f ms\n", name,
                         double(WallNow() - wall) * 1e-6, double(CpuNow() - cpu) * 1e-6);
        wall = WallNow();
        cpu = CpuNow();
    };
    phase("before main's work");
    QApplication application(argc, argv);
    phase("QApplication");
    QApplication::setWindowIcon(AppIcon());
    phase("window icon");
    CVistrelApp theApp;
    phase("CVistrelApp");
    const QStringList arguments = QApplication::arguments().mid(2);
    if (!theApp.InitInstance(arguments))
        return 1;
    phase("InitInstance");
    WaitUntilShown(*theApp.GetMainFrame());
    phase("until shown and painted");
    std::printf("shown wall_ns=%lld cpu_ns=%lld\n", (long long)(WallNow() - wallStart), (long long)CpuNow());
    std::fflush(stdout);
    theApp.ExitInstance();
    return 0;
}

struct Timing
{
    double wall;
    double cpu;
};

// The action with the painting it causes, timed.
[[gnu::always_inline]] inline Timing TimedBody(const std::function<void()>& action)
{
    const int64_t wall = WallNow();
    const int64_t cpu = CpuNow();
    action();
    Settle();
    return {double(WallNow() - wall) * 1e-9, double(CpuNow() - cpu) * 1e-9};
}

Timing Timed(const std::function<void()>& action)
{
    return TimedBody(action);
}

// The timed part of the editor's Open, Insert After and Delete, and of the bare tree's
// batched rebuild and one item inserted or removed, each a function of its own with the whole timing in it
// (never inlined, never merged with another, no jump into a shared body): a profiler
// can be told to count only inside it, e.g.
//   valgrind --tool=callgrind --toggle-collect='*TimedEditorEdit*' vistrel_bench edit ...
[[gnu::noipa]] Timing TimedEditorOpen(const std::function<void()>& action)
{
    return TimedBody(action);
}
[[gnu::noipa]] Timing TimedEditorEdit(const std::function<void()>& action)
{
    return TimedBody(action);
}
[[gnu::noipa]] Timing TimedBareRebuild(const std::function<void()>& action)
{
    return TimedBody(action);
}
[[gnu::noipa]] Timing TimedBareEdit(const std::function<void()>& action)
{
    return TimedBody(action);
}
// The track map's: Open with the map shown, an edit with the map shown, the map's whole
// drawing, and the bare QPainter drawing beside it.
[[gnu::noipa]] Timing TimedMapOpen(const std::function<void()>& action)
{
    return TimedBody(action);
}
[[gnu::noipa]] Timing TimedMapEdit(const std::function<void()>& action)
{
    return TimedBody(action);
}
[[gnu::noipa]] Timing TimedMapPaint(const std::function<void()>& action)
{
    return TimedBody(action);
}
[[gnu::noipa]] Timing TimedBarePaint(const std::function<void()>& action)
{
    return TimedBody(action);
}

// Waits until the drawings under way in worker threads (the track map's cameras) are
// done, and paints what they made.
void WaitForWorkers()
{
    QThreadPool::globalInstance()->waitForDone();
    Settle();
}

// One run of action with the painting it causes, after before (untimed).
Timing TimeOnce(const std::function<void()>& before, const std::function<void()>& action,
                Timing (*timed)(const std::function<void()>&) = Timed)
{
    if (before)
        before();
    Settle();
    return timed(action);
}

struct Figure
{
    std::string name;
    unsigned n;
    double wall;
    double cpu;
};

// ---- The same tree work done plainly with Qt, for comparison: a bare QTreeWidget of
// the editor tree's size, with the groups TV1, TV2, Pitlane and Template, an item per
// camera labelled with its longitude (six significant digits) and numbered in its data.

QString PlainLabel(unsigned index)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", 10.0 * index);
    return QString::fromLatin1(text);
}

struct PlainTree
{
    QTreeWidget widget;
    QTreeWidgetItem* tv1 = nullptr;

    // As the editor rebuilds: every item added to its group one by one.
    void RebuildOneByOne(unsigned cameras)
    {
        widget.clear();
        tv1 = new QTreeWidgetItem(&widget, {QStringLiteral("TV1")});
        auto* tv2 = new QTreeWidgetItem(&widget, {QStringLiteral("TV2")});
        auto* pit = new QTreeWidgetItem(&widget, {QStringLiteral("Pitlane")});
        new QTreeWidgetItem(new QTreeWidgetItem(&widget, {QStringLiteral("Template")}),
                            {QStringLiteral("template")});
        for (unsigned i = 0; i < cameras; ++i) {
            QTreeWidgetItem* parent = i + 1 == cameras ? pit : i < cameras / 2 ? tv1 : tv2;
            auto* item = new QTreeWidgetItem(parent, {PlainLabel(i)});
            item->setData(0, Qt::UserRole, int(i) + 1);
        }
        for (int root = 0; root < widget.topLevelItemCount(); ++root)
            widget.topLevelItem(root)->setExpanded(true);
        widget.setCurrentItem(tv1->child(int(cameras / 4)));
    }

    // The same items, each group's added with one addChildren.
    void RebuildBatched(unsigned cameras)
    {
        widget.clear();
        tv1 = new QTreeWidgetItem(&widget, {QStringLiteral("TV1")});
        auto* tv2 = new QTreeWidgetItem(&widget, {QStringLiteral("TV2")});
        auto* pit = new QTreeWidgetItem(&widget, {QStringLiteral("Pitlane")});
        new QTreeWidgetItem(new QTreeWidgetItem(&widget, {QStringLiteral("Template")}),
                            {QStringLiteral("template")});
        QList<QTreeWidgetItem*> groups[3];
        for (unsigned i = 0; i < cameras; ++i) {
            auto* item = new QTreeWidgetItem(QStringList{PlainLabel(i)});
            item->setData(0, Qt::UserRole, int(i) + 1);
            groups[i + 1 == cameras ? 2 : i < cameras / 2 ? 0 : 1].append(item);
        }
        tv1->addChildren(groups[0]);
        tv2->addChildren(groups[1]);
        pit->addChildren(groups[2]);
        for (int root = 0; root < widget.topLevelItemCount(); ++root)
            widget.topLevelItem(root)->setExpanded(true);
        widget.setCurrentItem(tv1->child(int(cameras / 4)));
    }

    // One item put in after the one at row and the later items of its group numbered
    // anew; then removed again the same way.
    void InsertOne(int row)
    {
        auto* item = new QTreeWidgetItem(QStringList{PlainLabel(unsigned(row))});
        tv1->insertChild(row + 1, item);
        Renumber(row + 1);
        widget.setCurrentItem(item);
    }
    void DeleteOne(int row)
    {
        delete tv1->takeChild(row + 1);
        Renumber(row + 1);
        widget.setCurrentItem(tv1->child(row));
    }
    void Renumber(int from)
    {
        const QSignalBlocker quiet(widget.model()); // numbers are not shown
        for (int i = from; i < tv1->childCount(); ++i)
            tv1->child(i)->setData(0, Qt::UserRole, i + 1);
    }
};

// Makes the camera item of index visible and aims the next right click at it, with
// command as the menu item to pick.
void Aim(CCamTreeView& tree, BenchPrompts& prompts, int index, int command)
{
    QTreeWidgetItem* item = tree.CameraItem(index);
    tree.scrollToItem(item);
    Settle();
    prompts.command = command;
    prompts.at = tree.visualItemRect(item).center();
}

int Edit(int argc, char** argv, int reps, const std::vector<unsigned>& counts)
{
    QApplication application(argc, argv);
    Kelto::Bench::ScratchFolder data("editor");
    BenchPrompts prompts;
    InstallPrompts(&prompts);

    CVistrelApp theApp;
    if (!theApp.InitInstance({}))
        return 1;
    CMainFrame& frame = *theApp.GetMainFrame();
    WaitUntilShown(frame);
    CCamTreeView& tree = *frame.GetTreeView();

    std::vector<Figure> figures;
    auto record = [&](const std::string& name, unsigned n, const std::vector<double>& wall,
                      const std::vector<double>& cpu) {
        figures.push_back({name, n, Median(wall), Median(cpu)});
        std::printf("  %-22s n=%-6u median %9.3f ms (cpu %9.3f ms)\n", name.c_str(), n, Median(wall) * 1e3,
                    Median(cpu) * 1e3);
        std::fflush(stdout);
    };

    for (unsigned n : counts) {
        const std::string folder = data.Path() + "track" + std::to_string(n) + "/";
        std::filesystem::create_directory(folder);
        const std::string path = folder + "cams.cam";
        const std::vector<uint8_t> bytes = Kelto::Bench::MakeCamFile(n);
        Kelto::Bench::WriteFile(path, bytes);
        const QString qpath = QString::fromStdString(path);

        // Opening, alternated with its baselines; New in between (untimed) lets the
        // next Open read the file again.
        std::vector<double> openWall, openCpu, libWall, libCpu, plainWall, plainCpu;
        auto open = [&] {
            if (frame.OpenDocumentFile(qpath) != CMainFrame::OpenResult::Opened)
                std::fprintf(stderr, "open failed\n");
        };
        auto library = [&] { Kelto::Vize::GPLCamFile file(Kelto::Util::BinaryFile::OpenRead(path)); };
        auto plain = [&] {
            std::FILE* in = std::fopen(path.c_str(), "rb");
            std::vector<char> buffer(bytes.size());
            if (!in || std::fread(buffer.data(), 1, buffer.size(), in) != buffer.size())
                std::fprintf(stderr, "plain read failed\n");
            std::fclose(in);
        };
        auto fresh = [&] { frame.OnFileNew(); };
        for (int round = -1; round < reps; ++round) {
            const Timing a = TimeOnce(fresh, open, TimedEditorOpen);
            const Timing b = TimeOnce(nullptr, library);
            const Timing c = TimeOnce(nullptr, plain);
            if (round < 0)
                continue; // the warm-up round
            openWall.push_back(a.wall);
            openCpu.push_back(a.cpu);
            libWall.push_back(b.wall);
            libCpu.push_back(b.cpu);
            plainWall.push_back(c.wall);
            plainCpu.push_back(c.cpu);
        }
        record("Editor/Open", n, openWall, openCpu);
        record("Library/Read", n, libWall, libCpu);
        record("Plain/Read", n, plainWall, plainCpu);

        // Insert After on a camera in the middle of TV1, then Delete of the camera it
        // inserted: the file keeps its size. Each is timed with the painting it causes.
        frame.OpenDocumentFile(qpath);
        Settle();
        const int middle = int(n / 4);
        std::vector<double> insertWall, insertCpu, deleteWall, deleteCpu;
        for (int round = -1; round < reps; ++round) {
            const Timing inserted = TimeOnce(
                [&] { Aim(tree, prompts, middle, CCamTreeView::InsertAfterCommand); },
                [&] { tree.OnRightClick(prompts.at); }, TimedEditorEdit);
            const Timing deleted = TimeOnce(
                [&] { Aim(tree, prompts, middle + 1, CCamTreeView::DeleteCommand); },
                [&] { tree.OnRightClick(prompts.at); }, TimedEditorEdit);
            if (round < 0)
                continue;
            insertWall.push_back(inserted.wall);
            insertCpu.push_back(inserted.cpu);
            deleteWall.push_back(deleted.wall);
            deleteCpu.push_back(deleted.cpu);
        }
        // The same work done plainly on a bare tree of the same size, and the least an
        // insertion or a deletion of one item costs.
        {
            PlainTree plain;
            plain.widget.resize(tree.size());
            plain.widget.show();
            WaitUntilShown(plain.widget);
            std::vector<double> rebuildWall, rebuildCpu, batchWall, batchCpu, oneWall, oneCpu, oneDelWall,
                oneDelCpu;
            const int row = int(n / 4);
            for (int round = -1; round < reps; ++round) {
                const Timing rebuilt = TimeOnce(nullptr, [&] { plain.RebuildOneByOne(n); });
                const Timing batched = TimeOnce(
                    nullptr, [&] { plain.RebuildBatched(n); }, TimedBareRebuild);
                const Timing one = TimeOnce(
                    nullptr, [&] { plain.InsertOne(row); }, TimedBareEdit);
                const Timing oneDeleted = TimeOnce(
                    nullptr, [&] { plain.DeleteOne(row); }, TimedBareEdit);
                if (round < 0)
                    continue;
                rebuildWall.push_back(rebuilt.wall);
                rebuildCpu.push_back(rebuilt.cpu);
                batchWall.push_back(batched.wall);
                batchCpu.push_back(batched.cpu);
                oneWall.push_back(one.wall);
                oneCpu.push_back(one.cpu);
                oneDelWall.push_back(oneDeleted.wall);
                oneDelCpu.push_back(oneDeleted.cpu);
            }
            record("Qt/RebuildOneByOne", n, rebuildWall, rebuildCpu);
            record("Qt/RebuildBatched", n, batchWall, batchCpu);
            record("Qt/InsertOneItem", n, oneWall, oneCpu);
            record("Qt/DeleteOneItem", n, oneDelWall, oneDelCpu);
        }

        if (theApp.GetDocument()->GetCamFile()->GetCameraCount() != n)
            std::fprintf(stderr, "the insert and delete rounds did not keep the count\n");
        record("Editor/InsertAfter", n, insertWall, insertCpu);
        record("Editor/Delete", n, deleteWall, deleteCpu);
        frame.OnFileNew();
        Settle();
    }

    auto find = [&](const std::string& name, unsigned n) -> const Figure* {
        for (const Figure& figure : figures)
            if (figure.name == name && figure.n == n)
                return &figure;
        return nullptr;
    };
    std::printf("\nComparisons (medians; ratio = subject / baseline by wall clock and by processor time)\n");
    for (unsigned n : counts) {
        const Figure* open = find("Editor/Open", n);
        for (const char* baseline : {"Library/Read", "Plain/Read"}) {
            const Figure* base = find(baseline, n);
            std::printf("  %-34s n=%-6u %-20s %9.3f ms (cpu %9.3f ms)  vs %-14s %9.3f ms (cpu %9.3f ms)  "
                        "ratio wall %7.2f cpu %7.2f\n",
                        "camera file opened in the editor", n, open->name.c_str(), open->wall * 1e3,
                        open->cpu * 1e3, base->name.c_str(), base->wall * 1e3, base->cpu * 1e3,
                        open->wall / base->wall, open->cpu / base->cpu);
        }
    }
    std::printf("\nInsert After and Delete beside the same tree work done plainly (bare QTreeWidget)\n");
    for (unsigned n : counts) {
        for (const char* subject : {"Editor/InsertAfter", "Editor/Delete"}) {
            const Figure* action = find(subject, n);
            const char* least = std::string(subject) == "Editor/Delete" ? "Qt/DeleteOneItem"
                                                                        : "Qt/InsertOneItem";
            for (const char* baseline : {"Qt/RebuildOneByOne", "Qt/RebuildBatched", least}) {
                const Figure* base = find(baseline, n);
                std::printf("  %-20s n=%-6u %9.3f ms (cpu %9.3f ms)  vs %-20s %9.3f ms (cpu %9.3f ms)  "
                            "ratio wall %7.2f cpu %7.2f\n",
                            subject, n, action->wall * 1e3, action->cpu * 1e3, baseline, base->wall * 1e3,
                            base->cpu * 1e3, action->wall / base->wall, action->cpu / base->cpu);
            }
        }
    }
    std::printf("\nTargets (median per action, painting included)\n");
    bool met = true;
    for (const char* name : {"Editor/InsertAfter", "Editor/Delete"}) {
        const Figure* figure = find(name, counts.back());
        const bool ok = figure->cpu <= 0.016;
        met = met && ok;
        std::printf("  %-20s n=%-6u %9.3f ms (cpu %9.3f ms)  target < 16 ms (one frame): %s\n", name,
                    figure->n, figure->wall * 1e3, figure->cpu * 1e3, ok ? "met" : "MISSED");
    }
    // Ratios by processor time: an action beside its bare counterpart at the largest
    // size, and the growth of an edit from the smallest size to the largest.
    auto ratio = [&](const char* what, const Figure* subject, const Figure* base, double target) {
        const double value = subject->cpu / base->cpu;
        const bool ok = value <= target;
        met = met && ok;
        std::printf("  %-50s %9.3f ms vs %9.3f ms  ratio cpu %6.2f  target <= %.1f: %s\n", what,
                    subject->cpu * 1e3, base->cpu * 1e3, value, target, ok ? "met" : "MISSED");
    };
    const unsigned largest = counts.back();
    const std::string at = " at " + std::to_string(largest);
    ratio(("Open vs the bare batched rebuild" + at).c_str(), find("Editor/Open", largest),
          find("Qt/RebuildBatched", largest), 1.5);
    ratio(("Insert After vs the bare one-item insert" + at).c_str(), find("Editor/InsertAfter", largest),
          find("Qt/InsertOneItem", largest), 2.0);
    ratio(("Delete vs the bare one-item removal" + at).c_str(), find("Editor/Delete", largest),
          find("Qt/DeleteOneItem", largest), 2.0);
    if (counts.size() > 1) {
        const std::string span = " growth " + std::to_string(counts.front()) + " -> "
                               + std::to_string(largest);
        for (const char* name : {"Editor/InsertAfter", "Editor/Delete"})
            ratio((name + span).c_str(), find(name, largest), find(name, counts.front()), 2.0);
    }
    std::printf("\nGrowth (median processor time per camera; linear growth keeps it flat or falling)\n");
    for (const char* name :
         {"Editor/Open", "Library/Read", "Plain/Read", "Editor/InsertAfter", "Editor/Delete",
          "Qt/RebuildOneByOne", "Qt/RebuildBatched", "Qt/InsertOneItem", "Qt/DeleteOneItem"}) {
        std::printf("  %-20s", name);
        for (unsigned n : counts)
            std::printf("  %u: %8.1f ns", n, find(name, n)->cpu / n * 1e9);
        std::printf("\n");
    }
    std::printf(met ? "\nEvery editor target of this program is met.\n" : "\nAn editor target is MISSED.\n");

    theApp.ExitInstance();
    InstallPrompts(nullptr);
    return 0;
}

// ---- The track map's figures.

// The lap of the map's figures: 500 sections of 10 m (a circle of 5 km), 8 traces.
constexpr unsigned MapSections = 500;
constexpr unsigned MapTraces = 8;
constexpr double MapLap = 10.0 * MapSections;
const QSize MapSize(640, 480);

// The map's drawing done plainly: the same primitives as TrackMapView draws for a file
// (the surface, the centreline, the start/finish line and the arrow; a band per track
// camera along its stretch; a cone per fixed camera and a dashed line per tracking one;
// a marker per camera, with its number while no more than 400 are in view; the north
// arrow and the scale bar), in the same pens and brushes, worked out beforehand so that
// only the drawing is timed.
struct BareMap
{
    struct Mark
    {
        QPointF at; // metres
        QPen band;
        QPolygonF stretch; // metres
        bool fixed = false;
        int startAngle = 0; // sixteenths of a degree
        int spanAngle = 0;
        QPointF aim; // metres
        QPen outline;
        QBrush cone;
        QBrush fill;
        QString label;
    };
    QPolygonF surface;
    QPolygonF centre;
    QPointF startLeft, startRight, arrowTip;
    double arrowHeading = 0; // radians
    QRectF bounds;
    std::vector<Mark> marks;
};

BareMap MakeBareMap(const Kelto::Vize::TrackGeometry& track, const Kelto::Vize::CamFile& file)
{
    using Kelto::Vize::Camera;
    BareMap map;
    for (const auto& point : track.LeftEdge())
        map.surface << QPointF(point.x, point.y);
    const std::vector<Kelto::Vize::TrackPoint> right = track.RightEdge();
    for (size_t i = right.size(); i-- > 0;)
        map.surface << QPointF(right[i].x, right[i].y);
    const double lap = track.LapLength();
    auto place = [&](double longitude, double latitude) {
        const Kelto::Vize::TrackPlace at = track.PlaceAt(longitude, latitude);
        return QPointF(at.x, at.y);
    };
    const int steps = std::max(4, int(std::ceil(lap / Kelto::Vize::TrackGeometry::PointSpacing)));
    for (int k = 0; k <= steps; ++k)
        map.centre << place(lap * k / steps, 0);
    map.bounds = map.surface.boundingRect().united(map.centre.boundingRect());
    const std::vector<double> offsets = track.TraceOffsets();
    const double left = *std::max_element(offsets.begin(), offsets.end());
    const double rightOffset = *std::min_element(offsets.begin(), offsets.end());
    map.startLeft = place(0, left);
    map.startRight = place(0, rightOffset);
    const Kelto::Vize::TrackPlace ahead = track.PlaceAt(std::min(lap * 0.04, 80.0), 0);
    map.arrowTip = QPointF(ahead.x, ahead.y);
    map.arrowHeading = Kelto::Util::DegToRad(ahead.heading);

    std::vector<uint32_t> groups[2];
    for (uint32_t i = 0; i < file.GetCameraCount(); ++i) {
        const Camera& camera = *file.GetCamera(i);
        if ((camera.GetType() == Camera::TV1 || camera.GetType() == Camera::TV2) && camera.HasTrackPosition())
            groups[camera.GetType() == Camera::TV2 ? 1 : 0].push_back(i);
    }
    QPen band(Qt::black, 5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    band.setCosmetic(true);
    int colourNumber = 0;
    for (int group = 0; group < 2; ++group) {
        const double offset = group == 0 ? left + 2.5 : rightOffset - 2.5;
        for (size_t k = 0; k < groups[group].size(); ++k) {
            const Camera& camera = *file.GetCamera(groups[group][k]);
            BareMap::Mark mark;
            mark.at = place(camera.GetLongitude(), camera.GetLatitude());
            const QColor colour = Vistrel::CameraColours::Colour(colourNumber++);
            mark.band = band;
            mark.band.setColor(colour);
            const double from = Vistrel::SwitchLongitudeOf(camera);
            const double to = k + 1 < groups[group].size()
                                ? Vistrel::SwitchLongitudeOf(*file.GetCamera(groups[group][k + 1]))
                                : lap;
            const double span = std::min(std::max(to - from, 0.0), lap);
            const int points = std::max(1, int(std::ceil(span / Kelto::Vize::TrackGeometry::PointSpacing)));
            for (int p = 0; p <= points; ++p)
                mark.stretch << place(from + span * p / points, offset);
            mark.fixed = camera.IsFixed();
            if (mark.fixed) {
                const double degrees = Kelto::Util::RadToDeg(camera.GetYaw());
                const double spread = std::min(Kelto::Util::RadToDeg(std::fabs(camera.GetFieldOfVision1())),
                                               358.0);
                mark.startAngle = int(std::lround((degrees - spread / 2) * 16));
                mark.spanAngle = int(std::lround(spread * 16));
            } else {
                mark.aim = place((from + to) / 2, 0);
            }
            mark.outline = mark.fixed ? QPen(colour.darker(140), 1)
                                      : QPen(colour.darker(140), 1, Qt::DashLine);
            QColor translucent = colour;
            translucent.setAlpha(70);
            mark.cone = QBrush(translucent);
            QColor opaque = colour;
            opaque.setAlpha(255);
            mark.fill = QBrush(opaque);
            mark.label = QString::number(int(k) + 1);
            map.marks.push_back(mark);
        }
    }
    return map;
}

// Draws map fitted into size as the track map fits it, zoomed by zoom about the middle.
void PaintBareMap(QPainter& painter, const BareMap& map, const QSizeF& size, double zoom)
{
    const double fitMargin = 24;
    const double scale = zoom
                       * std::min((size.width() - 2 * fitMargin) / map.bounds.width(),
                                  (size.height() - 2 * fitMargin) / map.bounds.height());
    const QPointF middle = map.bounds.center();
    const QTransform plan(scale, 0, 0, -scale, size.width() / 2 - middle.x() * scale,
                          size.height() / 2 + middle.y() * scale);
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setTransform(plan);
    QPen edge(QColor(110, 110, 110), 1);
    edge.setCosmetic(true);
    painter.setPen(edge);
    painter.setBrush(QColor(190, 190, 190));
    painter.drawPolygon(map.surface, Qt::OddEvenFill);
    QPen centre(QColor(255, 255, 255), 1);
    centre.setCosmetic(true);
    centre.setDashPattern({6, 4});
    painter.setPen(centre);
    painter.drawPolyline(map.centre);
    painter.resetTransform();

    const QPointF a = plan.map(map.startLeft);
    const QPointF b = plan.map(map.startRight);
    painter.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(a, b);
    QPen chequer(Qt::black, 5, Qt::CustomDashLine, Qt::FlatCap);
    chequer.setDashPattern({1, 1});
    painter.setPen(chequer);
    painter.drawLine(a, b);
    const QPointF tip = plan.map(map.arrowTip);
    const QPointF along(std::cos(map.arrowHeading), -std::sin(map.arrowHeading));
    const QPointF across(-along.y(), along.x());
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawPolygon(QPolygonF() << tip + along * 9 << tip - along * 7 + across * 7 << tip - along * 3
                                    << tip - along * 7 - across * 7);

    painter.setTransform(plan);
    painter.setBrush(Qt::NoBrush);
    for (const BareMap::Mark& mark : map.marks) {
        painter.setPen(mark.band);
        painter.drawPolyline(mark.stretch);
    }
    painter.resetTransform();

    const double cone = 40;
    const QRectF area(QPointF(-cone, -cone), size + QSizeF(2 * cone, 2 * cone));
    int inView = 0;
    for (const BareMap::Mark& mark : map.marks)
        inView += area.contains(plan.map(mark.at));
    // The aims while no more than 400 markers are in view, as the map draws them (with
    // more, only the selected cameras', and none is selected here).
    for (const BareMap::Mark& mark : map.marks) {
        const QPointF at = plan.map(mark.at);
        if (inView > 400 || !area.contains(at))
            continue;
        painter.setPen(mark.outline);
        if (mark.fixed) {
            painter.setBrush(mark.cone);
            painter.drawPie(QRectF(at - QPointF(cone, cone), QSizeF(2 * cone, 2 * cone)), mark.startAngle,
                            mark.spanAngle);
        } else {
            painter.drawLine(at, plan.map(mark.aim));
        }
    }
    const double radius = Vistrel::TrackMapView::MarkerRadius;
    const QRectF visible(QPointF(-radius - 2, -radius - 2), size + QSizeF(2 * radius + 4, 2 * radius + 4));
    const QPen ring(QColor(30, 30, 30), 1);
    // With more than 400 in view, as the map does, a marker whose pixel the next one's
    // falls in too is left under it.
    auto pixel = [](const QPointF& at) {
        return QPoint(int(std::floor(std::round(at.x() * 4) / 4)),
                      int(std::floor(std::round(at.y() * 4) / 4)));
    };
    for (size_t k = 0; k < map.marks.size(); ++k) {
        const BareMap::Mark& mark = map.marks[k];
        const QPointF at = plan.map(mark.at);
        if (!visible.contains(at)
            || (inView > 400 && k + 1 < map.marks.size()
                && pixel(at) == pixel(plan.map(map.marks[k + 1].at))))
            continue;
        painter.setPen(ring);
        painter.setBrush(mark.fill);
        painter.drawEllipse(at, radius, radius);
        if (inView <= 400) {
            painter.setPen(Qt::black);
            painter.drawText(QRectF(at.x() - 12, at.y() - 8, 24, 16), Qt::AlignCenter, mark.label);
        }
    }

    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    const QPointF north(size.width() - 16, 14);
    painter.drawPolygon(QPolygonF() << north << north + QPointF(-5, 10) << north + QPointF(5, 10));
    painter.drawText(QRectF(north.x() - 10, north.y() + 10, 20, 16), Qt::AlignCenter, QStringLiteral("N"));
    const double y = size.height() - 12;
    const double length = 100 * scale;
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(QPointF(12, y), QPointF(12 + length, y));
    painter.drawLine(QPointF(12, y - 5), QPointF(12, y));
    painter.drawLine(QPointF(12 + length, y - 5), QPointF(12 + length, y));
    painter.drawText(QPointF(16 + length, y), QStringLiteral("100 m"));
    painter.restore();
}

// The bare drawing as a widget's paint.
class BareMapWidget : public QWidget
{
public:
    explicit BareMapWidget(const BareMap& map)
        : m_map(map)
    {
    }
    double zoom = 1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        PaintBareMap(painter, m_map, size(), zoom);
    }

private:
    const BareMap& m_map;
};

int Map(int argc, char** argv, int reps, const std::vector<unsigned>& counts)
{
    QApplication application(argc, argv);
    Kelto::Bench::ScratchFolder data("map");
    BenchPrompts prompts;
    InstallPrompts(&prompts);

    CVistrelApp theApp;
    if (!theApp.InitInstance({}))
        return 1;
    CMainFrame& frame = *theApp.GetMainFrame();
    WaitUntilShown(frame);
    CCamTreeView& tree = *frame.GetTreeView();
    CVistrelDoc& doc = *theApp.GetDocument();
    QDockWidget& dock = *frame.GetTrackMapCommands()->Dock();
    const Vistrel::TrackMapView& docked = *frame.GetTrackMapCommands()->GetView();

    std::vector<Figure> figures;
    auto record = [&](const std::string& name, unsigned n, const std::vector<Timing>& timings) {
        std::vector<double> wall, cpu;
        for (const Timing& timing : timings) {
            wall.push_back(timing.wall);
            cpu.push_back(timing.cpu);
        }
        figures.push_back({name, n, Median(wall), Median(cpu)});
        std::printf("  %-22s n=%-6u median %9.3f ms (cpu %9.3f ms)\n", name.c_str(), n, Median(wall) * 1e3,
                    Median(cpu) * 1e3);
        std::fflush(stdout);
    };

    for (unsigned n : counts) {
        const std::string name = "track" + std::to_string(n);
        const std::string folder = data.Path() + name + "/";
        std::filesystem::create_directory(folder);
        Kelto::Bench::WriteFile(folder + name + ".trk", Kelto::Bench::MakeTrackFile(MapSections, MapTraces));
        const std::string path = folder + "cams.cam";
        Kelto::Bench::WriteFile(path, Kelto::Bench::MakeCamFile(n, MapLap));
        const QString qpath = QString::fromStdString(path);
        auto open = [&] {
            if (frame.OpenDocumentFile(qpath) != CMainFrame::OpenResult::Opened)
                std::fprintf(stderr, "open failed\n");
        };
        auto showMap = [&](bool shown) {
            dock.setVisible(shown);
            Settle();
        };

        // Open with the map hidden and shown, alternated; New in between (untimed).
        std::vector<Timing> hiddenOpens, shownOpens, completeOpens;
        for (int round = -1; round < reps; ++round) {
            const Timing hidden = TimeOnce(
                [&] {
                    showMap(false);
                    frame.OnFileNew();
                },
                open, TimedEditorOpen);
            const Timing shown = TimeOnce(
                [&] {
                    showMap(true);
                    frame.OnFileNew();
                },
                open, TimedMapOpen);
            // Until the map's cameras are drawn too (the worker's drawing and its paint).
            const Timing rest = Timed(WaitForWorkers);
            const Timing complete{shown.wall + rest.wall, shown.cpu + rest.cpu};
            if (!docked.GetTrack())
                std::fprintf(stderr, "the map has no track\n");
            if (round < 0)
                continue;
            hiddenOpens.push_back(hidden);
            shownOpens.push_back(shown);
            completeOpens.push_back(complete);
        }
        record("Map/OpenHidden", n, hiddenOpens);
        record("Map/OpenShown", n, shownOpens);
        record("Map/OpenComplete", n, completeOpens);

        // Insert After, Delete and a longitude moved by half a metre and back, through
        // the tree's context menu and the document, with the map shown and hidden, and
        // the bare tree's one-item change beside them. They are timed in passes, each
        // side's rounds in turn (each run of rounds after one that is not counted), so
        // that the load of a shared machine, which changes over the seconds of a run,
        // meets both sides of a ratio alike.
        const int middle = int(n / 4);
        constexpr int Passes = 3;
        std::map<std::string, std::vector<Timing>> edits;
        for (int pass = 0; pass < Passes; ++pass) {
            for (const bool shown : {true, false}) {
                showMap(shown);
                frame.OnFileNew();
                open();
                // The first paint hands the cameras to the worker: it is waited for, so
                // that the edits start once the cameras are drawn and painted.
                Settle();
                WaitForWorkers();
                auto timed = shown ? TimedMapEdit : TimedEditorEdit;
                const std::string side = shown ? "Map/Shown/" : "Map/Hidden/";
                Kelto::Vize::CountedPtr<Kelto::Vize::Camera> camera, state;
                auto prepareMove = [&](double by) {
                    camera = doc.GetCamFile()->GetCamera(uint32_t(middle));
                    state = camera->Clone();
                    const double longitude = double(camera->GetLongitude()) + by;
                    state->SetTrackPosition(longitude, camera->GetLatitude(), camera->GetAltitude(),
                                            Vistrel::SwitchLongitudeOf(*camera) - longitude);
                };
                auto move = [&] { doc.ChangeCamera(camera, *state, QStringLiteral("Move Camera")); };
                for (int round = -1; round < reps; ++round) {
                    const Timing inserted = TimeOnce(
                        [&] { Aim(tree, prompts, middle, CCamTreeView::InsertAfterCommand); },
                        [&] { tree.OnRightClick(prompts.at); }, timed);
                    const Timing deleted = TimeOnce(
                        [&] { Aim(tree, prompts, middle + 1, CCamTreeView::DeleteCommand); },
                        [&] { tree.OnRightClick(prompts.at); }, timed);
                    const Timing there = TimeOnce([&] { prepareMove(0.5); }, move, timed);
                    const Timing back = TimeOnce([&] { prepareMove(-0.5); }, move, timed);
                    if (round < 0)
                        continue;
                    edits[side + "InsertAfter"].push_back(inserted);
                    edits[side + "Delete"].push_back(deleted);
                    edits[side + "Move"].push_back(there);
                    edits[side + "Move"].push_back(back);
                }
            }
            if (doc.GetCamFile()->GetCameraCount() != n)
                std::fprintf(stderr, "the edit rounds did not keep the count\n");

            PlainTree plain;
            plain.widget.resize(tree.size());
            plain.widget.show();
            WaitUntilShown(plain.widget);
            plain.RebuildBatched(n);
            Settle();
            for (int round = -1; round < reps; ++round) {
                const Timing one = TimeOnce(
                    nullptr, [&] { plain.InsertOne(middle); }, TimedBareEdit);
                const Timing oneDeleted = TimeOnce(
                    nullptr, [&] { plain.DeleteOne(middle); }, TimedBareEdit);
                if (round < 0)
                    continue;
                edits["Qt/InsertOneItem"].push_back(one);
                edits["Qt/DeleteOneItem"].push_back(oneDeleted);
            }
        }
        for (const char* side : {"Map/Shown/", "Map/Hidden/"}) {
            for (const char* edit : {"InsertAfter", "Delete", "Move"})
                record(std::string(side) + edit, n, edits[std::string(side) + edit]);
        }
        record("Qt/InsertOneItem", n, edits["Qt/InsertOneItem"]);
        record("Qt/DeleteOneItem", n, edits["Qt/DeleteOneItem"]);

        // The map's whole drawing in a view of its own, beside the bare drawing: into an
        // image (Render, as Export PNG draws), and as the paint after a zoom step (the
        // view drawn anew), alternately in and out about the middle.
        {
            const Kelto::Vize::CountedPtr<const Kelto::Vize::TrackGeometry> track =
                Kelto::Vize::ReadTrackGeometry(path);
            Vistrel::TrackMapView view;
            view.resize(MapSize);
            view.SetTrack(track);
            view.SetCamFile(doc.GetCamFile());
            view.show();
            WaitUntilShown(view);
            WaitForWorkers();
            const BareMap bare = MakeBareMap(*track, *doc.GetCamFile());
            BareMapWidget bareWidget(bare);
            bareWidget.resize(MapSize);
            bareWidget.show();
            WaitUntilShown(bareWidget);
            const QPointF centre(MapSize.width() / 2.0, MapSize.height() / 2.0);
            std::vector<Timing> renders, bareRenders, zooms, bareZooms;
            for (int round = -1; round < reps; ++round) {
                const Timing render = TimeOnce(
                    nullptr, [&] { (void)view.Render(); }, TimedMapPaint);
                const Timing bareRender = TimeOnce(
                    nullptr,
                    [&] {
                        QImage image(MapSize, QImage::Format_ARGB32_Premultiplied);
                        QPainter painter(&image);
                        painter.setFont(view.font());
                        PaintBareMap(painter, bare, MapSize, 1);
                    },
                    TimedBarePaint);
                for (const double factor : {1.25, 0.8}) {
                    const Timing zoom = TimeOnce(
                        nullptr,
                        [&] {
                            view.ZoomAt(centre, factor);
                            Settle();
                            WaitForWorkers(); // the cameras' picture drawn and painted
                        },
                        TimedMapPaint);
                    const Timing bareZoom = TimeOnce(
                        nullptr,
                        [&] {
                            bareWidget.zoom *= factor;
                            bareWidget.update();
                        },
                        TimedBarePaint);
                    if (round >= 0) {
                        zooms.push_back(zoom);
                        bareZooms.push_back(bareZoom);
                    }
                }
                if (round < 0)
                    continue;
                renders.push_back(render);
                bareRenders.push_back(bareRender);
            }
            record("Map/Render", n, renders);
            record("Qt/BareMapImage", n, bareRenders);
            record("Map/ZoomPaint", n, zooms);
            record("Qt/BareMapPaint", n, bareZooms);
        }
        frame.OnFileNew();
        showMap(false);
        Settle();
    }

    auto find = [&](const std::string& name, unsigned n) -> const Figure* {
        for (const Figure& figure : figures)
            if (figure.name == name && figure.n == n)
                return &figure;
        return nullptr;
    };
    bool met = true;
    auto compare = [&](const char* what, unsigned n, const char* subject, const char* baseline,
                       double target) {
        const Figure* s = find(subject, n);
        const Figure* b = find(baseline, n);
        const double ratio = s->cpu / b->cpu;
        std::printf("  %-36s n=%-6u %-20s %8.3f ms (cpu %8.3f ms)  vs %-20s %8.3f ms (cpu %8.3f ms)  "
                    "ratio wall %6.2f cpu %6.2f",
                    what, n, subject, s->wall * 1e3, s->cpu * 1e3, baseline, b->wall * 1e3, b->cpu * 1e3,
                    s->wall / b->wall, ratio);
        if (target > 0 && n == counts.back()) {
            met = met && ratio <= target;
            std::printf("  target <= %.1f: %s", target, ratio <= target ? "met" : "MISSED");
        }
        std::printf("\n");
    };
    std::printf("\nThe track map (medians; ratio = subject / baseline; targets at the largest count, by "
                "processor time)\n");
    for (unsigned n : counts)
        compare("Open, map shown vs hidden", n, "Map/OpenShown", "Map/OpenHidden", 1.3);
    for (unsigned n : counts)
        compare("Open, map's cameras drawn vs hidden", n, "Map/OpenComplete", "Map/OpenHidden", 0);
    for (unsigned n : counts) {
        compare("Insert After with the map", n, "Map/Shown/InsertAfter", "Qt/InsertOneItem", 2.0);
        compare("Delete with the map", n, "Map/Shown/Delete", "Qt/DeleteOneItem", 2.0);
        compare("longitude changed with the map", n, "Map/Shown/Move", "Qt/InsertOneItem", 2.0);
        compare("Insert After, map shown vs hidden", n, "Map/Shown/InsertAfter", "Map/Hidden/InsertAfter", 0);
        compare("Delete, map shown vs hidden", n, "Map/Shown/Delete", "Map/Hidden/Delete", 0);
        compare("longitude changed, shown vs hidden", n, "Map/Shown/Move", "Map/Hidden/Move", 0);
    }
    for (unsigned n : counts) {
        compare("whole drawing into an image", n, "Map/Render", "Qt/BareMapImage", 2.0);
        compare("paint after a zoom step", n, "Map/ZoomPaint", "Qt/BareMapPaint", 2.0);
    }
    std::printf(met ? "\nEvery track map target of this program is met.\n"
                    : "\nA track map target is MISSED.\n");

    theApp.ExitInstance();
    InstallPrompts(nullptr);
    return 0;
}

QtMessageHandler g_standardHandler = nullptr;

// The offscreen platform says this about every window it shows; nothing else is hidden.
void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    g_standardHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    const int64_t mainStart = WallNow();
    const char* spawn = std::getenv("VISTREL_BENCH_SPAWN_NS");
    const int64_t wallStart = spawn ? std::strtoll(spawn, nullptr, 10) : mainStart;

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A profile and a current folder of the program's own.
    Kelto::Bench::ScratchFolder profile("profile");
    Kelto::Bench::ScratchFolder work("work");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(profile.Path()));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(profile.Path())); // mkdtemp made it 0700
    g_standardHandler = qInstallMessageHandler(FilterMessages);
    std::filesystem::current_path(work.Path());

    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "start")
        return Start(argc, argv, wallStart);
    if (mode == "edit" || mode == "map") {
        int reps = 15;
        std::vector<unsigned> counts;
        for (int i = 2; i < argc; ++i) {
            const std::string argument = argv[i];
            if (argument == "--reps" && i + 1 < argc)
                reps = std::atoi(argv[++i]);
            else
                counts.push_back(unsigned(std::strtoul(argv[i], nullptr, 10)));
        }
        if (counts.empty())
            counts = {100, 1000, 10000};
        int qtArgc = 1;
        return mode == "edit" ? Edit(qtArgc, argv, reps, counts) : Map(qtArgc, argv, reps, counts);
    }
    if (mode == "playlap")
        return Kelto::Bench::RunPlayLap(argc, argv);
    std::fprintf(stderr, "usage: vistrel_bench start [FILE] | edit [--reps N] [CAMERAS...] | map [--reps N] "
                         "[CAMERAS...] | playlap [BENCHMARK FLAGS]\n");
    return 2;
}
