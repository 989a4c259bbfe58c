// The archive builder's choice of files, file by file: special files, names that
// extraction would refuse, names repeated in other letters, and links.

#include "Vize/ICR2DatFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using Kelto::Vize::ICR2DatFile;
using TestSupport::TempDir;

namespace {

#ifdef _WIN32
TEST(SubFileChoice, FilesThatCouldNotBeReadOrExtractedStayOutWithTheirReasons)
{
    GTEST_SKIP() << "FIFOs, symbolic links and names with a backslash or a colon are POSIX-only";
}
#else
// Sets up one file for each reason, runs ChooseSubFiles over the folder and compares the answer
// with a table from name to reason.
TEST(SubFileChoice, FilesThatCouldNotBeReadOrExtractedStayOutWithTheirReasons)
{
    TempDir dir;
    const fs::path folder = dir.Path() / "oval";
    fs::create_directory(folder);
    const auto file = [&](const std::string& name) { TestSupport::WriteFile((folder / name).string(), {1}); };
    file("oval.trk");
    file("a\\b.trk");
    file("c:d.cam");
    file("e\x1b.3do");
    file("readme.txt");
    ASSERT_EQ(::mkfifo((folder / "pipe.trk").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((folder / "pipe.txt").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", folder / "null.win");
    TestSupport::WriteFile(dir / "outside.trk", {2});
    fs::create_symlink("../outside.trk", folder / "away.trk");

    // The archive lies in the very folder it chooses from, so oval.dat turns up among the choices
    // and needs its own entry in the table.
    ICR2DatFile archive(Kelto::Vize::NewArchive, (folder / "oval.dat").string());
    std::map<std::string, Kelto::Vize::SubFileChoice> choices;
    for (auto& choice : archive.ChooseSubFiles())
        choices[choice.name] = choice;

    // An empty reason means the file is taken. pipe.txt breaks two rules and must report its type,
    // not its extension. Links are judged by what they lead to: away.trk ends at a regular file,
    // null.win at a device.
    const std::map<std::string, std::string> reasons = {
        {"oval.trk", ""},
        {"away.trk", ""},
        {"a\\b.trk", "The name holds a backslash"},
        {"c:d.cam", "The name holds a colon"},
        {"e\x1b.3do", "The name holds a control character"},
        {"readme.txt", "Unsuitable extension"},
        {"pipe.trk", "Not a regular file"},
        {"pipe.txt", "Not a regular file"},
        {"null.win", "Not a regular file"},
        {"oval.dat", "Unsuitable extension"},
    };
    ASSERT_EQ(choices.size(), reasons.size());
    for (const auto& [name, reason] : reasons) {
        SCOPED_TRACE(name);
        // Must stop here when the name is missing: choices[name] would insert an empty choice,
        // whose empty reason looks like a file that was taken.
        ASSERT_EQ(choices.count(name), 1u);
        EXPECT_EQ(choices[name].reason, reason);
    }
    // The link holds the relative "../outside.trk"; the choice gives it resolved against the
    // folder.
    EXPECT_EQ(choices["away.trk"].linkTarget, dir / "outside.trk");
    EXPECT_EQ(choices["null.win"].linkTarget, "/dev/null");
    EXPECT_EQ(choices["oval.trk"].linkTarget, "");
    EXPECT_EQ(archive.GetSubFileCount(), 2);

    // The report of CollectSubFiles makes the same choice.
    std::ostringstream report;
    archive.CollectSubFiles(report);
    EXPECT_NE(report.str().find("\npipe.trk\tNot a regular file\n"), std::string::npos) << report.str();
    // A second choice replaces the first: the count stays 2 instead of growing to 4.
    EXPECT_EQ(archive.GetSubFileCount(), 2);
}
#endif

TEST(SubFileChoice, ANameRepeatedInOtherLettersStaysOut)
{
    if (Kelto::Util::PathRules::NamesIgnoreCase)
        GTEST_SKIP() << "names that differ only in letter case are one file here";
    TempDir dir;
    const fs::path folder = dir.Path() / "oval";
    fs::create_directory(folder);
    TestSupport::WriteFile((folder / "oval.cam").string(), {1});
    TestSupport::WriteFile((folder / "OVAL.CAM").string(), {2});
    TestSupport::WriteFile((folder / "Oval.Cam").string(), {3});

    ICR2DatFile archive(Kelto::Vize::NewArchive, (folder / "oval.dat").string());
    std::string first;
    int repeated = 0;
    // The folder's listing order is not fixed, so whichever spelling comes first may win. The loop
    // does need the winner ahead of its repeats, since their reasons quote it.
    for (const auto& choice : archive.ChooseSubFiles()) {
        // The archive's own file is refused too, for its extension, and would be checked as a
        // repeat.
        if (choice.name == "oval.dat")
            continue;
        if (choice.reason.empty()) {
            EXPECT_EQ(first, "");
            first = choice.name;
        } else {
            EXPECT_EQ(choice.reason, "The name repeats " + first + " in another letter case");
            ++repeated;
        }
    }
    EXPECT_EQ(repeated, 2);
    EXPECT_EQ(archive.GetSubFileCount(), 1);
}

} // namespace
