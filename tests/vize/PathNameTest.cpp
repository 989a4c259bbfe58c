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

const PathCase kPathCases[] = {
    {"/games/tracks/oval/oval.cam", "/games/tracks/oval/oval.cam", "oval.cam", "oval", "cam",
     "/games/tracks/oval/", "/games/tracks/oval/oval.cam/", false},
    {"/games/tracks/oval/", "/games/tracks/oval", "oval", "oval", "", "/games/tracks/",
     "/games/tracks/oval/", false},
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

TEST(PathName, TrailingSeparatorDoesNotChangeTheValue)
{
    EXPECT_EQ(PathName("/x/y/"), PathName("/x/y"));
    EXPECT_NE(PathName("/x/y"), PathName("/x/z"));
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
    const PathName p("sub/../track.cam");
    const PathName here(".");
    std::filesystem::current_path(old);
    EXPECT_EQ(p.FullName(), dir / "track.cam");
    EXPECT_EQ(p.Directory(), dir.Str() + "/");
    EXPECT_EQ(here.FullName(), dir.Str());
}

TEST(PathName, TooLongPathRaisesTheLengthAssertion)
{
    const std::string longest = "/" + std::string(Platform::MaxPath - 2, 'a');   // MaxPath - 1 long
    EXPECT_EQ(PathName(longest).FullName().size(), Platform::MaxPath - 1);
    try {
        PathName p(longest + "b");
        FAIL() << "no assertion";
    } catch (const XAssertion& e) {
        EXPECT_STREQ(e.GetExpression(), "result < sizeof(buf)");
        EXPECT_STREQ(e.GetFile(), "Vize/PathName.cpp");
    }
    // Folded away before the length counts.
    EXPECT_NO_THROW(PathName(longest + "/../b"));
}

TEST(PathName, TextThatFormsNoPathRaisesTheResultAssertion)
{
    try {
        PathName p(std::string("/a\0b", 4));
        FAIL() << "no assertion";
    } catch (const XAssertion& e) {
        EXPECT_STREQ(e.GetExpression(), "result != 0");
    }
}
