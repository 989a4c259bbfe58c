/*
 * Turns the arguments into a CommandLine value and carries out the actions that need no editor.
 * ParseCommandLine only decides: it prints nothing and reports a bad command line through action
 * and error. PrintCommandLineAnswer then does the output for that value and gives the exit status.
 * The two share no state beyond the value handed from one to the other.
 */
#include "Vistrel/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <cstdio>

namespace {

// The same option objects serve addOption() and isSet(), so the names registered and the names
// tested cannot drift apart.
const QCommandLineOption HelpOption({QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Print this help and exit"));
const QCommandLineOption VersionOption({QStringLiteral("v"), QStringLiteral("version")},
                                       QStringLiteral("Print the version and exit"));

void Print(std::FILE* stream, const QString& text)
{
    // Converted to the locale's encoding, which is what a terminal expects; the byte count comes
    // from the converted text, not from the QString's length.
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

CommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Letters after a single dash are separate options: -hv is -h and -v, while -help fails on the
    // unknown e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.addOption(HelpOption);
    parser.addOption(VersionOption);
    // This only describes the argument to the parser and sets no limit on how many are given,
    // hence the count below.
    parser.addPositionalArgument(QStringLiteral("camera-file"), QString(), QStringLiteral("[camera-file]"));

    CommandLine line;
    // The parser skips the first element, which is the program's name.
    if (!parser.parse(QStringList(QStringLiteral("vistrel")) + arguments)) {
        // Tested before the options, so an unknown option beside --help still ends in Usage.
        line.action = CommandLine::Action::Usage;
        line.error = parser.errorText();
        return line;
    }
    // Help comes first: -v -h prints the help, and neither option minds how many files are named.
    if (parser.isSet(HelpOption)) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (parser.isSet(VersionOption)) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        line.action = CommandLine::Action::Usage;
        line.error = QStringLiteral("Only one camera file can be opened at a time.");
        return line;
    }
    // The action is still the default Edit here; without a path, file stays empty.
    if (!files.isEmpty())
        line.file = files.constFirst();
    return line;
}

QString UsageLine()
{
    return QStringLiteral("Usage: vistrel [options] [camera-file]\n");
}

QString VersionText()
{
    // VISTREL_VERSION has to be a string literal, because the compiler joins it with its
    // neighbours.
    return QStringLiteral("vistrel " VISTREL_VERSION "\n");
}

// Written by hand, not drawn from the parser: an option added in ParseCommandLine appears here
// only when it is added to this text too.
QString HelpText()
{
    // The layout follows GNU --help texts, which help2man turns into the manual page:
    // the usage line, a paragraph, "Options:", then paragraphs of their own.
    return UsageLine()
         + QStringLiteral(
               "Edit the television cameras of a GPL track.\n"
               "\n"
               "Without a camera file Vistrel starts on a new document. With one path it opens the\n"
               "camera file of that path's base name in that path's folder, loose in the folder or\n"
               "inside the track archive named after the folder: tracks/monza/monza.trk,\n"
               "tracks/monza/monza.dat and tracks/monza/monza.cam all open monza.cam. If that\n"
               "fails, Vistrel shows why and ends.\n"
               "\n"
               "Options:\n"
               "  -h, --help     Print this help and exit\n"
               "  -v, --version  Print the version and exit\n"
               "  --             End of the options: a camera file whose name begins with -\n"
               "                 follows\n"
               "\n"
               "Qt's own options, such as -platform and -style, are understood as well.\n"
               "\n"
               "Exit status:\n"
               "  0  the editor was closed, or the help or the version was printed\n"
               "  1  the camera file could not be opened, or the command line was not\n"
               "     understood\n"
               "\n"
               "Examples:\n"
               "  vistrel                           Start on a new document\n"
               "  vistrel tracks/monza/monza.cam    Edit the track's camera file\n"
               "  vistrel tracks/monza/monza.dat    Edit the camera file inside the track archive\n"
               "  vistrel -- -monza.cam             Open a file whose name begins with -\n");
}

int PrintCommandLineAnswer(const CommandLine& line)
{
    switch (line.action) {
    case CommandLine::Action::Help:
        Print(stdout, HelpText());
        return 0;
    case CommandLine::Action::Version:
        Print(stdout, VersionText());
        return 0;
    case CommandLine::Action::Usage:
        // The error carries no line end of its own, so one is added; UsageLine() brings its own.
        Print(stderr, QStringLiteral("vistrel: ") + line.error + QLatin1Char('\n') + UsageLine()
                          + QStringLiteral("Try 'vistrel --help' for more information.\n"));
        return 1;
    // Nothing is printed, and the 0 returned equals that of Help, so a caller has to look at the
    // action to know whether to start the editor.
    case CommandLine::Action::Edit:
        break;
    }
    return 0;
}
