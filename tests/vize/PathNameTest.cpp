/*
 * Checks how PathName turns text into a full path and splits it into folder, file name, base name
 * and extension. A table of worked examples, one per platform, drives the main test; the others
 * cover empty text, comparison, relative text, the length limit and text that forms no path.
 * Relative text is resolved while the object is constructed, so tests that switch the current
 * folder put it back right after construction and before their checks.
 */
#include "Vize/PathName.h"

#include "Util/Exception.h"
#include "Util/Platform.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace Kelto::Util;
using namespace Kelto::Vize;
using namespace TestSupport;

namespace {

// The expected pieces depend on each other. For a path that is no root, directory + fileName gives
// fullName, and asDirectory is fullName plus one separator. A root is its own fileName, baseName
// and asDirectory, with extension and directory empty. A new row must keep to this.
struct PathCase
{
    const char* text;
    const char* fullName;
    const char* fileName;
    const char* baseName;
    const char* extension;
    const char* directory;
    const char* asDirectory;
    bool isRoot;
};

#ifdef _WIN32
// Drive roots are three characters and keep their backslash; "/" is taken as "\\";
// \\server\share\ is a root like a drive.
const PathCase kPathCases[] = {
    {"D:\\Games\\tracks\\oval\\oval.cam", "D:\\Games\\tracks\\oval\\oval.cam", "oval.cam", "oval", "cam",
     "D:\\Games\\tracks\\oval\\", "D:\\Games\\tracks\\oval\\oval.cam\\", false},
    {"D:\\Games\\tracks\\oval\\", "D:\\Games\\tracks\\oval", "oval", "oval", "", "D:\\Games\\tracks\\",
     "D:\\Games\\tracks\\oval\\", false},
    {"D:\\a\\archive.tar.gz", "D:\\a\\archive.tar.gz", "archive.tar.gz", "archive.tar", "gz", "D:\\a\\",
     "D:\\a\\archive.tar.gz\\", false},
    {"D:\\", "D:\\", "D:\\", "D:\\", "", "", "D:\\", true},
    {"D:\\b.cam", "D:\\b.cam", "b.cam", "b", "cam", "D:\\", "D:\\b.cam\\", false},
    // The extension is looked for in the last component only.
    {"D:\\a.b\\data", "D:\\a.b\\data", "data", "data", "", "D:\\a.b\\", "D:\\a.b\\data\\", false},
    {"D:\\a\\.cam", "D:\\a\\.cam", ".cam", "", "cam", "D:\\a\\", "D:\\a\\.cam\\", false},
    // Folding of ".", ".." and forward slashes.
    {"D:/a/./b/../c.cam", "D:\\a\\c.cam", "c.cam", "c", "cam", "D:\\a\\", "D:\\a\\c.cam\\", false},
    {"D:\\a\\..", "D:\\", "D:\\", "D:\\", "", "", "D:\\", true},
    {"D:/", "D:\\", "D:\\", "D:\\", "", "", "D:\\", true},
    // Network paths.
    {"\\\\server\\share\\", "\\\\server\\share\\", "\\\\server\\share\\", "\\\\server\\share\\", "", "",
     "\\\\server\\share\\", true},
    {"\\\\server\\share\\t\\oval.cam", "\\\\server\\share\\t\\oval.cam", "oval.cam", "oval", "cam",
     "\\\\server\\share\\t\\", "\\\\server\\share\\t\\oval.cam\\", false},
};
#else
// Only "/" keeps its trailing separator in the full name. The last dot splits the file name:
// "archive.tar.gz" gives "archive.tar" and "gz", ".cam" gives an empty base name, and "name."
// gives an empty extension but keeps its dot in the full name.
const PathCase kPathCases[] = {
    {"/games/tracks/oval/oval.cam", "/games/tracks/oval/oval.cam", "oval.cam", "oval", "cam",
     "/games/tracks/oval/", "/games/tracks/oval/oval.cam/", false},
    {"/games/tracks/oval/", "/games/tracks/oval", "oval", "oval", "", "/games/tracks/", "/games/tracks/oval/",
     false},
    {"/a/archive.tar.gz", "/a/archive.tar.gz", "archive.tar.gz", "archive.tar", "gz", "/a/",
     "/a/archive.tar.gz/", false},
    {"/", "/", "/", "/", "", "", "/", true},
    {"/b.cam", "/b.cam", "b.cam", "b", "cam", "/", "/b.cam/", false},
    // The extension is looked for in the last component only.
    {"/a.b/data", "/a.b/data", "data", "data", "", "/a.b/", "/a.b/data/", false},
    {"/a/.cam", "/a/.cam", ".cam", "", "cam", "/a/", "/a/.cam/", false},
    {"/a/name.", "/a/name.", "name.", "name", "", "/a/", "/a/name./", false},
    // Folding of ".", ".." and repeated separators.
    {"/a/./b/../c.cam", "/a/c.cam", "c.cam", "c", "cam", "/a/", "/a/c.cam/", false},
    {"//a//b", "/a/b", "b", "b", "", "/a/", "/a/b/", false},
    {"/a/..", "/", "/", "/", "", "", "/", true},
};
#endif

} // namespace

TEST(PathName, WorkedExamples)
{
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(c.text);
        const PathName p(c.text);
        EXPECT_EQ(p.FullName(), c.fullName);
        EXPECT_EQ(p.FileName(), c.fileName);
        EXPECT_EQ(p.BaseName(), c.baseName);
        EXPECT_EQ(p.Extension(), c.extension);
        EXPECT_EQ(p.Directory(), c.directory);
        EXPECT_EQ(p.AsDirectory(), c.asDirectory);
        EXPECT_EQ(p.IsRoot(), c.isRoot);
    }
}

TEST(PathName, EmptyTextGivesEmptyPieces)
{
    // Empty text stays empty, however it is made; unlike ".", it does not resolve to the current
    // folder.
    for (const PathName& p : {PathName(), PathName(std::string())}) {
        EXPECT_EQ(p.FullName(), "");
        EXPECT_EQ(p.AsDirectory(), "");
        EXPECT_EQ(p.BaseName(), "");
        EXPECT_EQ(p.Extension(), "");
        EXPECT_EQ(p.Directory(), "");
        EXPECT_EQ(p.FileName(), "");
        EXPECT_FALSE(p.IsRoot());
    }
}

#ifdef _WIN32
TEST(PathName, WindowsThreeCharacterTextKeepsItsBackslashAndHasNoLastComponent)
{
    // Only the length decides: "ab\\" keeps its backslash, so it resolves to a folder
    // path ending in a backslash, which has no last component.
    TempDir dir;
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const PathName p("ab\\");
    std::filesystem::current_path(old);
    EXPECT_EQ(p.FullName(), dir.Str() + "\\ab\\");
    EXPECT_TRUE(p.IsRoot());
    EXPECT_EQ(p.Directory(), "");
    // At seven characters the first text is not covered by the three-character rule, so its last
    // backslash is dropped.
    EXPECT_EQ(PathName("D:\\x\\y\\"), PathName("D:/x/y"));
}
#endif

TEST(PathName, TrailingSeparatorDoesNotChangeTheValue)
{
    EXPECT_EQ(PathName("/x/y/"), PathName("/x/y"));
    EXPECT_NE(PathName("/x/y"), PathName("/x/z"));
    // The base name is checked after the assignment too, so the pieces must follow the new value
    // and not only the comparison.
    const PathName copy = PathName("/x/y.cam");
    PathName assigned;
    assigned = copy;
    EXPECT_EQ(assigned, copy);
    EXPECT_EQ(assigned.BaseName(), "y");
}

TEST(PathName, RelativeTextResolvesAgainstTheCurrentFolder)
{
    TempDir dir;
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    // "sub" is not created here: ".." is folded in the text alone, without needing the folder on
    // disk.
    const PathName p("sub/../track.cam");
    const PathName here(".");
    std::filesystem::current_path(old);
    EXPECT_EQ(p.FullName(), dir / "track.cam");
    EXPECT_EQ(p.Directory(), dir.Str() + Sep);
    EXPECT_EQ(here.FullName(), dir.Str());
}

TEST(PathName, TooLongPathRaisesTheLengthAssertion)
{
#ifdef _WIN32
    const std::string root = "D:\\";
#else
    const std::string root = "/";
#endif
    // The root's length is taken off the count of letters, so the total is MaxPath - 1 on either
    // platform: "/" plus MaxPath - 2 letters, or "D:\\" plus MaxPath - 4. This is the longest full
    // path accepted; one more letter fails result < sizeof(buf).
    const std::string longest = root
                              + std::string(Platform::MaxPath - 1 - root.size(), 'a'); // MaxPath - 1 long
    EXPECT_EQ(PathName(longest).FullName().size(), Platform::MaxPath - 1);
    try {
        PathName p(longest + "b");
        FAIL() << "no assertion";
    } catch (const XAssertion& e) {
        // The assertion's text and file are compared literally, so rewording or moving it means
        // changing this test as well.
        EXPECT_STREQ(e.GetExpression(), "result < sizeof(buf)");
        EXPECT_STREQ(e.GetFile(), "Vize/PathName.cpp");
    }
    // Folded away before the length counts.
    EXPECT_NO_THROW(PathName(longest + Sep + "../b"));
}

TEST(PathName, TextThatFormsNoPathRaisesTheResultAssertion)
{
    try {
        // The explicit length 4 keeps the null character and the "b" after it in the string.
        // Without it the text would end at the null and be the valid path "/a".
        PathName p(std::string("/a\0b", 4));
        FAIL() << "no assertion";
    } catch (const XAssertion& e) {
        EXPECT_STREQ(e.GetExpression(), "result != 0");
    }
}
