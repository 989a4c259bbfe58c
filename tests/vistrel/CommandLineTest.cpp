// The editor's command line: one path opens it, --help and --version print, anything
// else is refused with the usage instead of being taken for a file name.

#include "Vistrel/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Action = CommandLine::Action;

// Turns the action into a word, so that a failed comparison names both actions.
const char* Name(Action action)
{
    switch (action) {
    case Action::Edit:
        return "Edit";
    case Action::Help:
        return "Help";
    case Action::Version:
        return "Version";
    case Action::Usage:
        return "Usage";
    }
    // Reached only by a value outside the four actions, as each case returns.
    return "?";
}

} // namespace

TEST(CommandLine, ArgumentsDecideWhatTheProgramDoes)
{
    // No argument at all is an edit without a file. After "--" everything is a file name, even
    // "--help". Help wins over a file and over --version. With a refusal the file stays empty,
    // also where one was given, as in "--bogus monza.cam".
    const struct
    {
        QStringList arguments;
        Action action;
        QString file;
        QString error;
    } cases[] = {
        {{}, Action::Edit, "", ""},
        {{"tracks/monza/monza.cam"}, Action::Edit, "tracks/monza/monza.cam", ""},
        {{"monza.dat"}, Action::Edit, "monza.dat", ""},
        {{"--", "-monza.cam"}, Action::Edit, "-monza.cam", ""},
        {{"--", "--help"}, Action::Edit, "--help", ""},
        {{"--help"}, Action::Help, "", ""},
        {{"-h"}, Action::Help, "", ""},
        {{"monza.cam", "--help"}, Action::Help, "", ""},
        {{"--version"}, Action::Version, "", ""},
        {{"-v"}, Action::Version, "", ""},
        {{"--help", "--version"}, Action::Help, "", ""},
        {{"--bogus"}, Action::Usage, "", "Unknown option 'bogus'."},
        {{"--bogus", "monza.cam"}, Action::Usage, "", "Unknown option 'bogus'."},
        {{"-x"}, Action::Usage, "", "Unknown option 'x'."},
        {{"--version=2"}, Action::Usage, "", "Unexpected value after '--version'."},
        {{"a.cam", "b.cam"}, Action::Usage, "", "Only one camera file can be opened at a time."},
    };
    for (const auto& c : cases) {
        // The arguments joined by spaces identify the failing case in the output; for the first
        // case this text is empty.
        const QString shown = c.arguments.join(' ');
        const CommandLine line = ParseCommandLine(c.arguments);
        // STREQ compares the characters; EXPECT_EQ would compare the two pointers.
        EXPECT_STREQ(Name(line.action), Name(c.action)) << shown.toStdString();
        EXPECT_EQ(line.file, c.file) << shown.toStdString();
        EXPECT_EQ(line.error, c.error) << shown.toStdString();
    }
}

TEST(CommandLine, HelpNamesEveryOptionTheExitStatusAndExamples)
{
    // Only the usage line is checked word for word, at the very start; the rest of the text may be
    // reworded as long as these pieces remain.
    const QString help = HelpText();
    EXPECT_TRUE(help.startsWith("Usage: vistrel [options] [camera-file]\n")) << help.toStdString();
    for (const char* mention : {"-h, --help", "-v, --version", "Exit status:", "Examples:", "vistrel -- "})
        EXPECT_TRUE(help.contains(mention)) << mention;
    // The line break is part of the text.
    EXPECT_EQ(VersionText(), "vistrel 1.0\n");
}
