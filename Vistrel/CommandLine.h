#pragma once

// The editor's command line: no argument starts on a new document, one path opens that
// camera file; --help and --version print and end without a window. The arguments are
// read twice: once before the QApplication exists (so that --help and --version need no
// display), and once more after Qt has taken out its own options (-platform, -style).

#include <QString>
#include <QStringList>

struct CommandLine
{
    enum class Action {
        Edit,    // start the editor, on File or on a new document when File is empty
        Help,    // print HelpText() and end with status 0
        Version, // print VersionText() and end with status 0
        Usage,   // print Error and the usage line, end with status 1
    };

    Action action = Action::Edit;
    QString file;
    QString error;
};

// Reads the arguments that follow the program's name.
CommandLine ParseCommandLine(const QStringList& arguments);

// The texts printed for --help ("Usage: vistrel ...", the options, the exit status and
// examples; the manual page vistrel(1) is made from it) and for --version ("vistrel 1.0").
QString HelpText();
QString VersionText();
QString UsageLine();

// Carries out Help, Version and Usage: prints to standard output or standard error and
// returns the exit status. Edit is not carried out here.
int PrintCommandLineAnswer(const CommandLine& line);
