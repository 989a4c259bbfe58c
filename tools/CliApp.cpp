/*
 * Runs the program in two stages. Parsing the command line lets the chosen subcommand's callback
 * store its work in one shared Action; that action is then called, its output finished, and its
 * status returned. Usage errors end with their own status, while exceptions thrown by the work are
 * turned into a message on standard error and the failure status.
 */
#include "tools/CliApp.h"

#include "tools/Failure.h"
#include "tools/TextOutput.h"

#include "Util/Exception.h"
#include "Util/Platform.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <locale>
#include <new>

namespace Kelto::Cli {

namespace {

const char* const Description =
    "vistrel-cli: scripts what the Vistrel editor does by hand. It shows, checks, exports and\n"
    "imports the television cameras of a GPL track, tells how a track folder is recognised,\n"
    "maps a track from its track file, and lists, extracts and packs ICR2 track archives (.dat).";

const char* const Footer =
    "Exit status: 0 on success, 1 when the work failed (the reason is written to standard\n"
    "error) or a check found something, 2 when the command line could not be understood.\n"
    "Each command has its own --help.";

// Flushes standard output first so that results already written come before the error on a shared
// terminal. Returns ExitFailure so a handler can pass it straight on.
int Report(const std::string& text)
{
    std::cout.flush();
    std::cerr << text;
    if (text.empty() || text.back() != '\n')
        std::cerr << '\n';
    std::cerr.flush();
    return ExitFailure;
}

} // namespace

int Run(int argc, char** argv)
{
    // Keeps numbers free of locale-dependent separators: 1234567 is never written as 1,234,567.
    std::cout.imbue(std::locale::classic());
    std::cerr.imbue(std::locale::classic());

    CLI::App app(Description, "vistrel-cli");
    app.set_version_flag("--version", std::string("vistrel-cli ") + VISTREL_VERSION,
                         "Print the version and exit");
    app.set_help_flag("-h,--help", "Print this help and exit");
    app.require_subcommand(1);
    app.footer(Footer);
    // Options begin with "-" on every platform. CLI11 would also take "/name" as an
    // option on Windows, where "/tracks/oval.dat" is a path on the current drive; the
    // commands, made below, inherit the setting.
    app.allow_windows_style_options(false);

    Action action;
    AddCamCommands(app, action);
    AddTrackCommands(app, action);
    AddDatCommands(app, action);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 also throws for --help and --version; exit prints their text and returns 0. Its
        // other codes, such as 106 for a missing required argument, all become ExitUsage.
        const int status = app.exit(error);
        return status == 0 ? ExitSuccess : ExitUsage;
    }
    if (!action) {
        Report("No command given; see vistrel-cli --help.");
        return ExitUsage;
    }

    // A signal that ends the work removes the hidden file being written.
    Util::Platform::InstallInterruptCleanup();
    // Handlers are tried in order, so std::exception stays last; placed earlier, it would also
    // catch bad_alloc.
    try {
        const int status = action();
        // Called inside the try, so an exception thrown while finishing the output is reported
        // like any other.
        FinishOutput();
        return status;
    } catch (const Util::Exception& error) {
        return Report(PrintableError(error));
    } catch (const Failure& failure) {
        return Report(failure.what());
    } catch (const std::bad_alloc&) {
        return Report("Out of memory");
    } catch (const std::exception& error) {
        return Report(PrintableLines(error.what()));
    }
}

} // namespace Kelto::Cli
