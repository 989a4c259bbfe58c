/*
 * Exercises the file layer against real files: BinaryFile's openers, sharing, seeking and
 * truncation, the small helpers, and SafeFile, which leaves its target alone until Commit. Tests
 * that touch the disk declare their TempDir before the file objects, so handles close before the
 * folder is removed. Refusals are expected as XFileOpen and short reads as XFileRead, with the
 * name and reason checked where callers would show them. Blocks inside a test end a handle's life
 * on purpose, because an open handle changes what the next opener may do.
 */
#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "Util/Helpers.h"
#include "Util/Platform.h"
#include "Util/SafeFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace Kelto::Util;
using namespace TestSupport;

TEST(BinaryFile, OpenReadOfMissingFileNamesFullPathAndReason)
{
    TempDir dir;
    try {
        BinaryFile::OpenRead(dir / "missing.cam");
        FAIL();
    } catch (const XFileOpen& e) {
        EXPECT_EQ(e.GetName(), dir / "missing.cam");
        // Compared with the platform layer's own text, so the check holds on every system; the
        // next line rules out both being empty.
        EXPECT_EQ(e.GetReason(), Platform::ErrorText(Platform::ErrorNotFound));
        EXPECT_FALSE(e.GetReason().empty());
    }
}

TEST(BinaryFile, NameIsFullPathOfRelativeText)
{
    TempDir dir;
    WriteFile(dir / "a.bin", {1, 2, 3});
    // The working directory belongs to the whole process, so it is put back before the folder is
    // removed and before other tests run.
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    // No folder "sub" exists, so the ".." has to be resolved in the text of the path; a POSIX
    // system walking it as given would report a missing file.
    auto file = BinaryFile::OpenRead("./sub/../a.bin");
    std::filesystem::current_path(old);
    // Asked after the working directory has changed back: a name completed only now would point
    // into the wrong folder.
    EXPECT_EQ(file->GetName(), dir / "a.bin");
}

TEST(BinaryFile, CreateNewFailsOnExistingAndCreateAlwaysEmpties)
{
    TempDir dir;
    WriteFile(dir / "x", Bytes(100, 7));
    EXPECT_THROW(BinaryFile::CreateNew(dir / "x"), XFileOpen);
    {
        auto file = BinaryFile::CreateAlways(dir / "x");
        EXPECT_EQ(file->GetSize(), 0u);
        EXPECT_TRUE(file->IsEOF());
    }
    // The block above has closed the writer, so this reads what was left on disk.
    EXPECT_TRUE(ReadFile(dir / "x").empty());
}

TEST(BinaryFile, ReadsWritesSeeksAndTruncates)
{
    TempDir dir;
    auto file = BinaryFile::CreateNew(dir / "f");
    const char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    file->Write(8, data);
    EXPECT_EQ(file->Tell(), 8u);
    EXPECT_TRUE(file->IsEOF());
    file->Seek(0);
    char back[12] = {};
    // Only 8 bytes exist, so asking for 12 must throw rather than return a partial read.
    EXPECT_THROW(file->Read(12, back), XFileRead);
    // An explicit seek, so nothing depends on where the failed read left the position. Offset 4
    // holds the value 5, and four bytes from there end exactly at the size, 8.
    file->Seek(4);
    file->Read(4, back);
    EXPECT_EQ(back[0], 5);
    EXPECT_TRUE(file->IsEOF());
    file->Seek(100);                              // beyond the end is allowed...
    EXPECT_THROW(file->Read(1, back), XFileRead); // ...reading there is not
    file->Seek(3);
    // Truncate cuts at the current position: after Seek(3) the size goes from 8 to 3.
    file->Truncate();
    EXPECT_EQ(file->GetSize(), 3u);
}

TEST(BinaryFile, SharingFollowsTheOpeners)
{
    TempDir dir;
    WriteFile(dir / "f", {1});
    auto reader = BinaryFile::OpenRead(dir / "f");
    EXPECT_NO_THROW(BinaryFile::OpenRead(dir / "f")); // readers share
    try {
        BinaryFile::OpenReadWrite(dir / "f");
        FAIL() << "a writer got in beside a reader";
    } catch (const XFileOpen& e) {
        EXPECT_EQ(e.GetName(), dir / "f");
        EXPECT_FALSE(e.GetReason().empty());
    }
    // The reader must be released first, since sharing is enforced even between handles of this
    // one process.
    reader.reset();
    auto writer = BinaryFile::OpenReadWrite(dir / "f");
    EXPECT_THROW(BinaryFile::OpenRead(dir / "f"), XFileOpen);
}

TEST(BinaryFile, NamesOutsideASCIIWork)
{
    // UTF-8 throughout; on Windows the layer opens them through the wide calls.
    TempDir dir;
    // Joined as plain strings, not with TempDir's operator/, which goes through
    // std::filesystem::path and on Windows would read the narrow bytes in the active code page
    // instead of as UTF-8.
    const std::string path = dir.Str() + Sep + "\xC3\xA9tape-\xE6\x97\xA5\xE6\x9C\xAC.cam";
    {
        auto file = BinaryFile::CreateNew(path);
        file->Write(3, "abc");
    }
    EXPECT_TRUE(FileExists(path));
    auto file = BinaryFile::OpenRead(path);
    EXPECT_EQ(file->GetName(), path);
    EXPECT_EQ(file->GetSize(), 3u);
}

#ifdef _WIN32
TEST(BinaryFile, WindowsDevicesAreNoFiles)
{
    // NUL and CON open devices, not files on disk: refused before a byte moves.
    for (const char* name : {"NUL", "nul.cam", "CON"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(BinaryFile::OpenRead(name), XFileOpen);
        EXPECT_THROW(BinaryFile::CreateAlways(name), XFileOpen);
    }
}
#endif

TEST(BinaryFile, FolderCannotBeOpenedAsFile)
{
    TempDir dir;
    EXPECT_THROW(BinaryFile::OpenRead(dir.Str()), XFileOpen);
}

#ifdef _WIN32
TEST(BinaryFile, SpecialFilesAreRefusedAtOnce)
{
    GTEST_SKIP()
        << "FIFOs, sockets and /dev/null are POSIX-only; WindowsDevicesAreNoFiles checks NUL and CON";
}
#else
TEST(BinaryFile, SpecialFilesAreRefusedAtOnce)
{
    // What is not a regular file is refused by every opener with the open error, at
    // once: a FIFO that nobody writes to would otherwise keep a reader waiting for ever.
    TempDir dir;
    MakeFifo(dir / "pipe.cam");
    // The link leads to the FIFO, so the openers must judge what a link points to, not the link
    // itself.
    std::filesystem::create_symlink("pipe.cam", dir / "link.cam");
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir / "socket.dat";
    // sun_path is a small fixed array; strictly less leaves room for the terminating zero that
    // strcpy writes.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    // Binding is what creates the socket's entry in the folder; nobody needs to listen on it.
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    std::vector<std::string> paths = {dir / "pipe.cam", dir / "link.cam", socketPath};
    if (std::filesystem::exists("/dev/null"))
        paths.push_back("/dev/null");
    struct Opener
    {
        const char* name;
        CountedPtr<BinaryFile> (*open)(const std::string&);
    };
    const Opener openers[] = {{"OpenRead", &BinaryFile::OpenRead},
                              {"OpenReadWrite", &BinaryFile::OpenReadWrite},
                              {"CreateAlways", &BinaryFile::CreateAlways}};
    // One limit of 20 seconds covers all the openings together, at most 4 paths times 3 openers,
    // and the checks after them.
    const Watchdog watchdog(20);
    for (const std::string& path : paths) {
        for (const Opener& opener : openers) {
            SCOPED_TRACE(path + " " + opener.name);
            try {
                opener.open(path);
                ADD_FAILURE() << "opened";
            } catch (const XFileOpen& e) {
                EXPECT_EQ(e.GetName(), path);
                EXPECT_EQ(e.GetReason(), "Not a regular file");
            }
        }
    }
    ::close(socket);
    // CreateAlways was tried on the FIFO too, and must not have replaced it with a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe.cam"));

    // A folder keeps the system's own reason; a regular file still opens.
    try {
        BinaryFile::OpenRead(dir.Str());
        ADD_FAILURE() << "opened a folder";
    } catch (const XFileOpen& e) {
        EXPECT_EQ(e.GetReason(), std::strerror(EISDIR));
    }
    WriteFile(dir / "plain.cam", {1, 2});
    EXPECT_EQ(BinaryFile::OpenRead(dir / "plain.cam")->GetSize(), 2u);
}
#endif

TEST(BinaryFile, OverlongPathFailsWithEmptyReason)
{
    const std::string path = "/" + std::string(5000, 'a');
    try {
        BinaryFile::OpenRead(path);
        FAIL();
    } catch (const XFileOpen& e) {
        EXPECT_EQ(e.GetName(), path);
        EXPECT_EQ(e.GetReason(), "");
    }
}

TEST(Helpers, TagsCaseAndAngles)
{
    // The first character lands in the highest byte: 'T' is 0x54, 'M' is 0x4D.
    EXPECT_EQ(MakeTag('T', 'C', 'A', 'M'), 0x5443414Du);
    EXPECT_EQ(CompareNoCase("3DO", "3do"), 0);
    // A prefix sorts first, and the result is exactly -1, not just some negative number.
    EXPECT_EQ(CompareNoCase("cam", "cams"), -1);
    EXPECT_EQ(CompareNoCase("b", "a"), 1);
    EXPECT_EQ(ToLower("OVAL.Cam"), "oval.cam");
    // Exact comparison of doubles: reordering the arithmetic in the conversions could change the
    // last bit and fail here.
    EXPECT_EQ(RadToDeg(Pi), 180.0);
    EXPECT_EQ(DegToRad(180), Pi);
    EXPECT_EQ(Pi, std::acos(-1.0));
}

TEST(Helpers, FileExistsIsFalseForFolderAndMissing)
{
    TempDir dir;
    WriteFile(dir / "f", {});
    EXPECT_TRUE(FileExists(dir / "f"));
    EXPECT_FALSE(FileExists(dir.Str()));
    EXPECT_FALSE(FileExists(dir / "none"));
}

TEST(SafeFile, ReplacesOnlyOnCommit)
{
    TempDir dir;
    WriteFile(dir / "t.cam", {9, 9, 9});
#ifndef _WIN32
    // 0640 differs from both mkstemp's 0600 and the common default 0644, so the check after the
    // commit shows that the mode was carried over.
    std::filesystem::permissions(dir / "t.cam", std::filesystem::perms(0640));
#endif
    {
        SafeFile file(dir / "t.cam");
        file.Write(2, "ab");
#ifndef _WIN32
        // (On Windows nobody else may even read the file while a save holds it.)
        EXPECT_EQ(ReadFile(dir / "t.cam"), Bytes({9, 9, 9}));
#endif
    } // dropped without commit
    EXPECT_EQ(ReadFile(dir / "t.cam"), Bytes({9, 9, 9}));
    {
        SafeFile file(dir / "t.cam");
        file.Write(2, "ab");
        file.Commit();
    }
    EXPECT_EQ(ReadFile(dir / "t.cam"), Bytes({'a', 'b'}));
#ifndef _WIN32
    EXPECT_EQ(std::filesystem::status(dir / "t.cam").permissions(), std::filesystem::perms(0640));
#endif
    // One entry means that neither the dropped save nor the committed one left a temporary file
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(SafeFile, ATargetHeldOpenByAnotherOpenerIsNotReplaced)
{
    // The game or a second editor reading the file: the save fails and the old bytes stay.
    TempDir dir;
    WriteFile(dir / "t.cam", {1, 2, 3});
    {
        auto reader = BinaryFile::OpenRead(dir / "t.cam");
        // The whole save is inside the try, so the refusal may come from the constructor or from
        // Commit.
        try {
            SafeFile file(dir / "t.cam");
            file.Write(2, "ab");
            file.Commit();
            FAIL() << "replaced while held open";
        } catch (const XFileOpen& e) {
            EXPECT_EQ(e.GetName(), dir / "t.cam");
            EXPECT_FALSE(e.GetReason().empty());
        }
    }
    EXPECT_EQ(ReadFile(dir / "t.cam"), Bytes({1, 2, 3}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    // While a save is under way nobody else opens the file.
    SafeFile file(dir / "t.cam");
    EXPECT_THROW(BinaryFile::OpenRead(dir / "t.cam"), XFileOpen);
    file.Write(1, "z");
    file.Commit();
    // Read while the SafeFile still exists, so Commit itself must finish the replacement, not the
    // destructor.
    EXPECT_EQ(ReadFile(dir / "t.cam"), Bytes({'z'}));
}

TEST(SafeFile, LinkStaysALinkAndFolderIsRefused)
{
    VISTREL_SKIP_WITHOUT_SYMLINKS();
    TempDir dir;
    WriteFile(dir / "real.cam", {1});
    std::filesystem::create_symlink("real.cam", dir / "link.cam");
    {
        SafeFile file(dir / "link.cam");
        file.Write(1, "z");
        file.Commit();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.cam"));
    EXPECT_EQ(ReadFile(dir / "real.cam"), Bytes({'z'}));

    std::filesystem::create_directory(dir / "folder.cam");
    // Nothing is written or committed here: the constructor alone must refuse a folder, and a
    // target whose parent folder is missing.
    EXPECT_THROW(SafeFile(dir / "folder.cam"), XFileOpen);
    EXPECT_THROW(SafeFile(dir / "nofolder/x.cam"), XFileOpen);
}
