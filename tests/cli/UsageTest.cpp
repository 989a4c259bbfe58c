// The command line itself: help, version, and the exit status 2 for a command line
// that cannot be understood.

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace CliTest;
using TestSupport::TempDir;
using TestSupport::WriteFile;

namespace {

TEST(Usage, HelpAndVersionSucceedOnStandardOutput)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {{"--help"}, {"cam", "track", "dat", "Exit status"}},
        {{"-h"}, {"cam", "track", "dat"}},
        {{"cam", "--help"}, {"show", "export", "import", "check", "diff"}},
        {{"cam", "diff", "--help"},
         {"A", "B", "--exact", "--json", "--by-index", "degrees", "counted from 0"}},
        {{"cam", "show", "--help"}, {"PATH", "--json", "degrees", "counted from 1", "counted from 0"}},
        {{"cam", "export", "--help"}, {"--format", "json", "csv"}},
        {{"cam", "import", "--help"}, {"FILE", "OUT"}},
        {{"cam", "check", "--help"}, {"PATH", "exit status 1", "counted from 1", "counted from 0"}},
        {{"track", "info", "--help"}, {"FOLDER"}},
        {{"track", "map", "--help"}, {"TRACK", "--json", "FILE.svg", "metres"}},
        {{"dat", "--help"}, {"list", "extract", "pack"}},
        {{"dat", "list", "--help"}, {"ARCHIVE", "--json"}},
        {{"dat", "extract", "--help"}, {"MEMBER", "-C", "--force"}},
        {{"dat", "pack", "--help"}, {"FOLDER", "--force"}},
    };
    for (const Case& test : cases) {
        std::string command;
        for (const auto& argument : test.arguments)
            command += argument + " ";
        const Result result = RunCli(test.arguments);
        EXPECT_EQ(result.status, 0) << command;
        EXPECT_EQ(result.err, "") << command;
        for (const auto& mention : test.mentions)
            EXPECT_NE(result.out.find(mention), std::string::npos) << command << "lacks " << mention << ":\n"
                                                                   << result.out;
    }

    const Result version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("vistrel-cli ", 0), 0u) << version.out;
}

TEST(Usage, CommandLinesThatCannotBeUnderstoodExitWithTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"cam"},
        {"cam", "show"},
        {"cam", "show", "a", "b"},
        {"cam", "show", "--colour", "x.cam"},
        {"cam", "export", "x.cam"},
        {"cam", "export", "x.cam", "--format", "xml"},
        {"cam", "import", "x.json"},
        {"cam", "import", "--format", "yaml", "x", "y.cam"},
        {"cam", "diff", "a.cam"},
        {"cam", "diff", "--precise", "a.cam", "b.cam"},
        {"track", "info"},
        {"track", "map"},
        {"track", "map", "a", "b"},
        {"dat"},
        {"dat", "list"},
        {"dat", "extract", "x.dat"},
        {"dat", "extract", "x.dat", "-C"},
        {"dat", "pack"},
    };
    for (const auto& arguments : cases) {
        std::string command;
        for (const auto& argument : arguments)
            command += argument + " ";
        const Result result = RunCli(arguments);
        EXPECT_EQ(result.status, 2) << command;
        EXPECT_EQ(result.out, "") << command;
        EXPECT_NE(result.err, "") << command;
    }
}

// Every argument reaches the program whole, whatever blanks, quotes and backslashes it
// holds, and an empty one too: on Windows the command line is one text that the
// program splits again. A member name that the archive lacks comes back in the error.
TEST(Usage, ArgumentsArriveAsGiven)
{
    TempDir dir;
    WriteFile(dir / "t.dat", Archive({{"a.trk", {1}}}));
    const std::string cases[] = {
        "two words", "  ",        " lead",       "",          "quote\"inside",
        "\"",        "\"\"",      "back\\slash", "trail\\",   "trail\\\\",
        "\\\"",      "\\\\\"x y", "end\\ \\",    "tab\there", "caf\xc3\xa9",
    };
    for (const std::string& name : cases) {
        // How the error prints it: a tab escaped, a backslash too where it is no separator.
        std::string shown;
        for (const char c : name) {
            if (c == '\t')
                shown += "\\x09";
            else if (c == '\\' && Kelto::Util::PathRules::Separator != '\\')
                shown += "\\x5C";
            else
                shown += c;
        }
        SCOPED_TRACE("[" + name + "]");
        const Result result = RunCli({"dat", "extract", dir / "t.dat", name, "-C", dir / "out"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, dir / "t.dat" + " has no member named \"" + shown + "\"\n");
    }
}

// A path that begins with "/" is a path, never an option: on Windows it names a place on
// the current drive (CLI11 would take it for an option there). A relative path is
// found from the working folder.
TEST(Usage, APathBeginningWithASlashIsAPath)
{
    TempDir dir;
    RunOptions inside;
    inside.directory = dir.Str();
    const Result relative = RunCli({"dat", "list", "vistrel-test-none.dat"}, inside);
    EXPECT_EQ(relative.status, 1);
    EXPECT_EQ(relative.err,
              "Couldn't open " + (dir / "vistrel-test-none.dat") + "\n" + NoFileReason() + "\n");

    const Result rooted = RunCli({"dat", "list", "/vistrel-test-none.dat"}, inside);
    EXPECT_EQ(rooted.status, 1) << rooted.err; // 2: taken for an option
#ifdef _WIN32
    // The drive is the current one on Windows; Wine reads a leading "/" as its Unix
    // root, the drive Z:.
    const std::string tail = ":\\vistrel-test-none.dat\n" + NoFileReason() + "\n";
    EXPECT_EQ(rooted.err.rfind("Couldn't open ", 0), 0u) << rooted.err;
    EXPECT_EQ(rooted.err.substr(std::min(rooted.err.size(), size_t(15))), tail) << rooted.err;
#else
    EXPECT_EQ(rooted.err, "Couldn't open /vistrel-test-none.dat\n" + NoFileReason() + "\n");
#endif
}

} // namespace
