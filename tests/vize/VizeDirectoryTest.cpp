#include "Vize/VizeDirectory.h"
#include "Vize/DirectoryListing.h"
#include "Vize/FindFile.h"

#include "Util/Exception.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

using namespace Kelto::Util;
using namespace Kelto::Vize;
using namespace TestSupport;

namespace {

// tracks/oval/oval.cam and tracks/readme.txt inside a temporary folder.
struct TrackTree
{
    TrackTree()
    {
        std::filesystem::create_directories(dir.Path() / "tracks" / "oval");
        WriteText(dir / "tracks/oval/oval.cam", "x");
        WriteText(dir / "tracks/readme.txt", "x");
    }
    std::string Root() const { return dir.Str() + Sep; }
    TempDir dir;
};

} // namespace

TEST(VizeDirectory, WhichFolderAPathStandsFor)
{
    TrackTree tree;
    const std::string r = tree.Root();
    struct Case
    {
        std::string text;
        std::string name;
        std::string path;
        std::string parent;
    };
    const Case cases[] = {
        // An existing folder, with and without its trailing separator, or a file in it.
        {r + "tracks/oval", "oval", r + "tracks/oval/", r + "tracks/"},
        {r + "tracks/oval/", "oval", r + "tracks/oval/", r + "tracks/"},
        {r + "tracks/oval/oval.cam", "oval", r + "tracks/oval/", r + "tracks/"},
        {r + "tracks/oval/./../oval", "oval", r + "tracks/oval/", r + "tracks/"},
        // A missing entry without a dot is a folder to be; with a dot, a new file.
        {r + "tracks/newtrack", "newtrack", r + "tracks/newtrack/", r + "tracks/"},
        {r + "tracks/new.cam", "tracks", r + "tracks/", r},
        // A missing entry inside a missing folder whose parent exists.
        {r + "tracks/newtrack/newtrack.cam", "newtrack", r + "tracks/newtrack/", r + "tracks/"},
        {r + "tracks/newtrack/sub", "newtrack", r + "tracks/newtrack/", r + "tracks/"},
        // A missing entry below a file: the folder holding the file.
        {r + "tracks/readme.txt/more", "tracks", r + "tracks/", r},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const VizeDirectory folder(c.text);
        EXPECT_FALSE(folder.IsRoot());
        EXPECT_EQ(folder.Name(), c.name);
        EXPECT_EQ(folder.Path(), Native(c.path));
        EXPECT_EQ(folder.Parent(), Native(c.parent));
    }
}

#ifdef _WIN32
TEST(VizeDirectory, WindowsDriveRootsAndFilesDirectlyInThem)
{
    // D:\ is a root: three characters, kept with its backslash; a file directly in a
    // drive root stands for the root.
    for (const char* text : {"C:\\", "C:/", "C:\\no-such-vistrel-file.cam", "C:\\windows\\.."}) {
        SCOPED_TRACE(text);
        const VizeDirectory root(text);
        EXPECT_TRUE(root.IsRoot());
        EXPECT_EQ(root.Name(), "C:\\");
        EXPECT_EQ(root.Path(), "C:\\");
        EXPECT_EQ(root.Parent(), "");
    }
    const VizeDirectory top("c:/windows/");
    EXPECT_FALSE(top.IsRoot());
    EXPECT_EQ(top.Name(), "windows");
    EXPECT_EQ(top.Path(), "c:\\windows\\");
    EXPECT_EQ(top.Parent(), "c:\\");
}
#else
TEST(VizeDirectory, PosixRootAndFilesDirectlyInTheRoot)
{
    // A file directly in "/" that every system has is hard to come by; a missing name
    // with a dot in "/" stands for "/" as well, by the same rule.
    for (const char* text : {"/", "//", "/no-such-vistrel-file.cam", "/tmp/.."}) {
        SCOPED_TRACE(text);
        const VizeDirectory root(text);
        EXPECT_TRUE(root.IsRoot());
        EXPECT_EQ(root.Name(), "/");
        EXPECT_EQ(root.Path(), "/");
        EXPECT_EQ(root.Parent(), "");
    }
    const VizeDirectory top("/tmp");
    EXPECT_FALSE(top.IsRoot());
    EXPECT_EQ(top.Name(), "tmp");
    EXPECT_EQ(top.Path(), "/tmp/");
    EXPECT_EQ(top.Parent(), "/");
}
#endif

TEST(VizeDirectory, TwoMissingLevelsRaiseTheAttributesAssertion)
{
    TrackTree tree;
    try {
        VizeDirectory folder(tree.Root() + "none/deeper/file.cam");
        FAIL() << "no assertion";
    } catch (const XAssertion& e) {
        EXPECT_STREQ(e.GetExpression(), "attributes != 0xFFFFFFFF");
        EXPECT_STREQ(e.GetFile(), "Vize/VizeDirectory.cpp");
    }
}

TEST(VizeDirectory, MissingFolderBelowAFileIsNoFolder)
{
    // The missing parent's own parent is a file: there is no folder to stand for.
    TrackTree tree;
    try {
        VizeDirectory folder(tree.Root() + "tracks/readme.txt/new/file.cam");
        FAIL() << "no assertion";
    } catch (const XAssertion& e) {
        EXPECT_STREQ(e.GetExpression(),
                     "attributes != 0xFFFFFFFF && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0");
    }
}

TEST(VizeDirectory, TextThatFormsNoPathRaisesTheResolveAssertion)
{
    for (const std::string& text : {std::string(), std::string("/" + std::string(5000, 'a'))}) {
        try {
            VizeDirectory folder(text);
            FAIL() << "no assertion";
        } catch (const XAssertion& e) {
            EXPECT_STREQ(e.GetExpression(), "result != 0 && result < sizeof(buf)");
        }
    }
}

TEST(VizeDirectory, DefaultIsTheCurrentFolder)
{
    TrackTree tree;
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(tree.dir.Path() / "tracks" / "oval");
    const VizeDirectory current;
    const VizeDirectory relative("../oval/oval.cam");
    std::filesystem::current_path(old);
    EXPECT_EQ(current.Path(), Native(tree.Root() + "tracks/oval/"));
    EXPECT_EQ(current.Name(), "oval");
    EXPECT_EQ(relative, current);
}

TEST(DirectoryListing, ListsFilesAndFoldersWithoutDotEntries)
{
    TempDir dir;
    WriteText(dir / "a.trk", "1");
    WriteText(dir / ".hidden", "2");
    std::filesystem::create_directory(dir.Path() / "sub");
    DirectoryListing listing(PathName(dir.Str()));
    ASSERT_EQ(listing.Count(), 3u);
    std::set<std::string> names;
    unsigned folders = 0;
    for (unsigned i = 0; i < listing.Count(); ++i) {
        names.insert(listing.EntryPath(i).FileName());
        EXPECT_EQ(listing.EntryPath(i).Directory(), dir.Str() + Sep);
        if (listing.IsDirectory(i)) {
            ++folders;
            EXPECT_EQ(listing.EntryPath(i).FileName(), "sub");
        }
    }
    EXPECT_EQ(folders, 1u);
    EXPECT_EQ(names, (std::set<std::string>{"a.trk", ".hidden", "sub"}));

    // A snapshot: new entries appear only after Refresh.
    WriteText(dir / "b.cam", "3");
    EXPECT_EQ(listing.Count(), 3u);
    listing.Refresh();
    EXPECT_EQ(listing.Count(), 4u);
    EXPECT_THROW(listing.EntryPath(4), XAssertion);
    EXPECT_THROW(listing.IsDirectory(4), XAssertion);
}

TEST(DirectoryListing, MissingFolderListsAsEmpty)
{
    TempDir dir;
    DirectoryListing listing(PathName(dir / "missing"));
    EXPECT_EQ(listing.Count(), 0u);
}

#ifdef _WIN32
TEST(FindFile, WindowsTheSystemFindsAnyCase)
{
    TempDir dir;
    const std::string folder = dir.Str() + Sep;
    WriteText(dir / "OVAL.CAM", "upper");
    EXPECT_EQ(FindFile(folder, "oval.cam"), folder + "oval.cam");
    EXPECT_EQ(FindFile(folder, "oval.ca"), "");
    std::filesystem::create_directory(dir.Path() / "Oval.Dat");
    EXPECT_EQ(FindFile(folder, "oval.dat"), "");
}
#else
TEST(FindFile, PosixExactMatchFirstThenIgnoringCase)
{
    TempDir dir;
    const std::string folder = dir.Str() + Sep;
    WriteText(dir / "OVAL.CAM", "upper");
    EXPECT_EQ(FindFile(folder, "oval.cam"), folder + "OVAL.CAM");
    EXPECT_EQ(FindFile(folder, "OVAL.CAM"), folder + "OVAL.CAM");
    WriteText(dir / "oval.cam", "lower");
    EXPECT_EQ(FindFile(folder, "oval.cam"), folder + "oval.cam");
    EXPECT_EQ(FindFile(folder, "Oval.Cam").size(), folder.size() + 8);
    // Folders, other names and other letters than A to Z do not match.
    std::filesystem::create_directory(dir.Path() / "Oval.Dat");
    EXPECT_EQ(FindFile(folder, "oval.dat"), "");
    EXPECT_EQ(FindFile(folder, "oval.ca"), "");
    WriteText(dir / "\xc3\x89T\xc3\x89.cam", "e");
    EXPECT_EQ(FindFile(folder, "\xc3\xa9t\xc3\xa9.cam"), "");
    EXPECT_EQ(FindFile(dir / "missing/", "oval.cam"), "");
    // A name with a folder part is taken only as it stands.
    std::filesystem::create_directory(dir.Path() / "sub");
    WriteText(dir / "sub/Inner.cam", "i");
    EXPECT_EQ(FindFile(folder, "sub/Inner.cam"), folder + "sub/Inner.cam");
    EXPECT_EQ(FindFile(folder, "sub/inner.cam"), "");
}
#endif
