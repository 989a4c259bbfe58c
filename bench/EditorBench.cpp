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
#include "Vistrel/UserPrompts.h"

#include "Vize/GPLCamFile.h"

#include "Util/BinaryFile.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
    if (mode == "edit") {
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
        return Edit(qtArgc, argv, reps, counts);
    }
    if (mode == "playlap")
        return Kelto::Bench::RunPlayLap(argc, argv);
    std::fprintf(stderr,
                 "usage: vistrel_bench start [FILE] | edit [--reps N] [CAMERAS...] | playlap [BENCHMARK "
                 "FLAGS]\n");
    return 2;
}
