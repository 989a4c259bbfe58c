// The baseline of the editor's start-up and memory: a bare Qt main window, built the
// same way as the editor (same flags, same Qt). It shows an empty QMainWindow, runs the
// event loop until the window is exposed and has painted, prints "shown wall_ns=...
// cpu_ns=..." as vistrel_bench start does, and ends.
//
//   bare_window          the empty window
//   bare_window --text   the least window with text: a menu bar with one menu and a
//                        label, which start the font system and load the style's icons

#include "bench/Clock.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const int64_t mainStart = Kelto::Bench::WallNow();
    const char* spawn = std::getenv("VISTREL_BENCH_SPAWN_NS");
    const int64_t wallStart = spawn ? std::strtoll(spawn, nullptr, 10) : mainStart;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    QMainWindow window;
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Open..."));
        window.setCentralWidget(new QLabel(QStringLiteral("No camera file")));
    }
    window.show();
    while (!(window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    std::printf("shown wall_ns=%lld cpu_ns=%lld\n", (long long)(Kelto::Bench::WallNow() - wallStart),
                (long long)Kelto::Bench::CpuNow());
    return 0;
}
