#include "Vistrel/AppIcon.h"
#include "Vistrel/CVistrelApp.h"
#include "Vistrel/CommandLine.h"

#include <QApplication>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>

// A window program has no console of its own: the answer to --help, --version or a
// wrong command line goes to the console of the command prompt that started it, unless
// its output was redirected.
static void UseParentConsole()
{
    const bool redirected = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_UNKNOWN;
    if (!redirected && AttachConsole(ATTACH_PARENT_PROCESS)) {
        (void)std::freopen("CONOUT$", "w", stdout);
        (void)std::freopen("CONOUT$", "w", stderr);
    }
}
#endif

int main(int argc, char* argv[])
{
    // --help and --version are answered before Qt looks for a display. Anything else,
    // including a command line that only Qt understands (-platform offscreen), is read
    // again by the application once Qt has taken out its own options.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments += QString::fromLocal8Bit(argv[i]);
    const CommandLine early = ParseCommandLine(arguments);
#ifdef _WIN32
    if (early.action != CommandLine::Action::Edit)
        UseParentConsole();
#endif
    if (early.action == CommandLine::Action::Help || early.action == CommandLine::Action::Version)
        return PrintCommandLineAnswer(early);

    QApplication application(argc, argv);
    QApplication::setWindowIcon(AppIcon());
    // Ties the windows to io.github.kelto.Vistrel.desktop (its icon and name on Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kelto.Vistrel"));
    CVistrelApp theApp;
    return theApp.Run(QApplication::arguments().mid(1));
}
