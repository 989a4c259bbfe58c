#include "Vize/CamFacets.h"

#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "Util/Helpers.h"
#include "Vize/GPLCamFile.h"
#include "Vize/ICR2DatFile.h"

#include "TrackFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Kelto::Util;
using namespace Kelto::Vize;
using namespace TestSupport;
using namespace TrackFixtures;

namespace {

// A track folder "oval" inside a temporary folder.
struct Track
{
    Track() { std::filesystem::create_directory(dir.Path() / "oval"); }
    std::string Folder() const { return dir / "oval/"; }
    std::string File(const std::string& name) const { return Folder() + name; }
    VizeDirectory Directory() const { return VizeDirectory(Folder()); }

    // The archive oval.dat with the given members, open read-only.
    CountedPtr<DatFile> Archive(const std::vector<std::pair<std::string, Bytes>>& members) const
    {
        WriteFile(File("oval.dat"), Dat(members));
        return std::make_shared<ICR2DatFile>(File("oval.dat"), false);
    }

    TempDir dir;
};

void ExpectNotFound(GPLMakeCam& facet, const std::string& name, const std::string& extension,
                    bool archiveOnly, const std::string& path)
{
    SCOPED_TRACE(name + " / " + extension);
    try {
        facet.Open(name, extension, archiveOnly);
        FAIL() << "opened";
    } catch (const XFileOpen& e) {
        EXPECT_EQ(e.GetName(), path);
        EXPECT_EQ(e.GetReason(), "File not found");
    }
}

} // namespace

TEST(GPLMakeCam, OpensTheLooseFileAndCachesItPerName)
{
    Track track;
    WriteFile(track.File("oval.cam"), CamBytes(2));
    GPLMakeCam facet(track.Directory(), nullptr, "cam");
    auto file = facet.Open("oval", "", false);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetCameraCount(), 3u);

    // Later opens of the same name, in any letter case or spelling, share it without
    // reading the disk again.
    std::filesystem::remove(track.File("oval.cam"));
    EXPECT_EQ(facet.Open("OVAL", "", false), file);
    EXPECT_EQ(facet.Open("Oval.Cam", "", false), file);
    EXPECT_EQ(facet.Open("oval", "CAM", false), file);
    EXPECT_EQ(facet.Open("", "", false), file); // the track's own name

    const auto source = facet.Locate(file);
    EXPECT_TRUE(source.found);
    EXPECT_FALSE(source.fromArchive);
    EXPECT_EQ(source.path, track.File("oval.cam"));
}

TEST(GPLMakeCam, FindsTheLooseFileWhateverItsLetterCase)
{
    Track track;
    WriteFile(track.File("OVAL.CAM"), CamBytes(1));
    GPLMakeCam facet(track.Directory(), nullptr, "cam");
    auto file = facet.Open("oval", "", false);
    EXPECT_EQ(file->GetCameraCount(), 2u);
    EXPECT_EQ(facet.Locate(file).path, track.File(Spelled("oval.cam", "OVAL.CAM")));
}

TEST(GPLMakeCam, ChoosesTheExtensionAndSplitsAtTheLastDot)
{
    Track track;
    WriteFile(track.File("oval.bak"), CamBytes(1));
    WriteFile(track.File("my.track"), CamBytes(2));
    WriteFile(track.File("oval.cam"), CamBytes(3));
    struct Case
    {
        const char* name;
        const char* extension;
        uint32_t cameras;
    };
    const Case cases[] = {
        {"oval.cam", "", 4}, {"oval.cam", "bak", 2},
        {"oval", "bak", 2},  {"my.track", "", 3}, // my.track.cam is not looked for
        {"", "", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.extension);
        GPLMakeCam facet(track.Directory(), nullptr, "cam");
        EXPECT_EQ(facet.Open(c.name, c.extension, false)->GetCameraCount(), c.cameras);
    }
}

TEST(GPLMakeCam, FileNotFoundNamesTheFolderBaseAndExtensionAsGiven)
{
    Track track;
    WriteFile(track.File("my.track.cam"), CamBytes());
    GPLMakeCam facet(track.Directory(), nullptr, "cam");
    ExpectNotFound(facet, "Monza", "", false, track.File("Monza.cam"));
    ExpectNotFound(facet, "Monza", "BAK", false, track.File("Monza.BAK"));
    ExpectNotFound(facet, "my.track", "", false, track.File("my.track"));
    ExpectNotFound(facet, "", "", false, track.File("oval.cam"));
    GPLMakeCam noDefault(track.Directory(), nullptr, "");
    ExpectNotFound(noDefault, "plain", "", false, track.File("plain"));
}

TEST(GPLMakeCam, LooseFileWinsOverTheArchiveMemberUntilCached)
{
    Track track;
    auto archive = track.Archive({{"OVAL.CAM", CamBytes(5)}, {"other.cam", CamBytes(6)}});
    WriteFile(track.File("oval.cam"), CamBytes(1));
    GPLMakeCam facet(track.Directory(), archive, "cam");

    auto loose = facet.Open("oval", "", false);
    EXPECT_EQ(loose->GetCameraCount(), 2u);
    auto member = facet.Open("oval", "", true); // archive only: the loose entry is ignored
    EXPECT_EQ(member->GetCameraCount(), 6u);
    EXPECT_NE(member, loose);
    EXPECT_EQ(facet.Open("oval", "", false), loose);

    const auto source = facet.Locate(member);
    EXPECT_TRUE(source.found);
    EXPECT_TRUE(source.fromArchive);
    EXPECT_EQ(source.path, track.File("oval.dat"));

    // Without a loose file the member is read; once cached it stays the answer even
    // when a loose file appears.
    auto other = facet.Open("other", "", false);
    EXPECT_EQ(other->GetCameraCount(), 7u);
    WriteFile(track.File("other.cam"), CamBytes(1));
    EXPECT_EQ(facet.Open("other", "", false), other);
}

TEST(GPLMakeCam, ArchiveOnlyDoesNotSearchTheFolder)
{
    Track track;
    auto archive = track.Archive({{"track.trk", Trk()}});
    WriteFile(track.File("oval.cam"), CamBytes());
    GPLMakeCam facet(track.Directory(), archive, "cam");
    ExpectNotFound(facet, "oval", "", true, track.File("oval.cam"));
    GPLMakeCam withoutArchive(track.Directory(), nullptr, "cam");
    ExpectNotFound(withoutArchive, "oval", "", true, track.File("oval.cam"));
}

TEST(GPLMakeCam, UnreadableLooseFileFallsBackToTheArchive)
{
    // FIFOs, a lock's POSIX reason and a dangling symbolic link: POSIX-only.
    VISTREL_SKIP_WITHOUT_SYMLINKS();
    // A loose file that exists but cannot be opened gives way to the archive's
    // member; without one, its own open error is raised. Each loose file here really
    // is there for FileExists, so the open itself fails.
    struct Case
    {
        const char* what;
        std::function<std::shared_ptr<void>(const std::string& path)> make;
        std::string reason;
    };
    const Case cases[] = {
        // Another opener holds it exclusively (BinaryFile locks the file it opens).
        {"held exclusively",
         [](const std::string& path) -> std::shared_ptr<void> {
             WriteFile(path, CamBytes(1));
             return BinaryFile::OpenReadWrite(path);
         },
         std::strerror(EWOULDBLOCK)},
        // A FIFO: not a regular file; opening it must neither wait nor succeed.
        {"FIFO",
         [](const std::string& path) -> std::shared_ptr<void> {
             MakeFifo(path);
             return nullptr;
         },
         "Not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Watchdog watchdog(20);
        Track track;
        auto archive = track.Archive({{"oval.cam", CamBytes(4)}});
        GPLMakeCam facet(track.Directory(), archive, "cam");
        const auto holdOval = c.make(track.File("oval.cam"));
        const auto holdOther = c.make(track.File("other.cam"));
        ASSERT_TRUE(FileExists(track.File("oval.cam")));
        EXPECT_EQ(facet.Open("oval", "", false)->GetCameraCount(), 5u);
        try {
            facet.Open("other", "", false);
            ADD_FAILURE() << "opened";
        } catch (const XFileOpen& e) {
            EXPECT_EQ(e.GetName(), track.File("other.cam"));
            EXPECT_EQ(e.GetReason(), c.reason);
        }
    }
    // A dangling link is no file at all: not found.
    Track track;
    GPLMakeCam facet(track.Directory(), nullptr, "cam");
    std::filesystem::create_symlink(track.File("nowhere"), track.File("dangling.cam"));
    ExpectNotFound(facet, "dangling", "", false, track.File("dangling.cam"));
}

TEST(GPLMakeCam, DamagedFileRaisesItsErrorAndIsNotCached)
{
    Track track;
    Bytes bad = CamBytes();
    bad[0] = 'X';
    WriteFile(track.File("oval.cam"), bad);
    GPLMakeCam facet(track.Directory(), nullptr, "cam");
    try {
        facet.Open("oval", "", false);
        FAIL() << "opened";
    } catch (const XFileFormat& e) {
        EXPECT_EQ(e.GetName(), track.File("oval.cam"));
        EXPECT_EQ(e.GetMessage(), "GPL cam file id not TCAM");
    }
    WriteFile(track.File("oval.cam"), CamBytes(1));
    EXPECT_EQ(facet.Open("oval", "", false)->GetCameraCount(), 2u);
}

TEST(GPLMakeCam, StoreCachesUnderTheWholeNameAndPurgeDropsUnheldFiles)
{
    Track track;
    WriteFile(track.File("oval.cam"), CamBytes());
    GPLMakeCam facet(track.Directory(), nullptr, "cam");

    CountedPtr<CamFile> stored = std::make_shared<GPLCamFile>();
    facet.Store(stored, "oval.cam", ""); // not split: oval.cam.cam
    EXPECT_EQ(facet.Open("OVAL.CAM.CAM", "", false), stored);
    EXPECT_TRUE(facet.Locate(stored).found);
    EXPECT_THROW(facet.Store(nullptr, "x", ""), XAssertion);

    CountedPtr<CamFile> held = facet.Open("oval", "", false);
    std::weak_ptr<CamFile> dropped = facet.Open("oval", "", false);
    held.reset();
    std::weak_ptr<CamFile> storedWatch = stored;
    CountedPtr<CamFile> keep = std::make_shared<GPLCamFile>();
    facet.Store(keep, "", ""); // the track's own name: oval.cam replaces the read file
    EXPECT_TRUE(dropped.expired());
    EXPECT_EQ(facet.Open("oval", "", false), keep);

    stored.reset();
    facet.Purge();
    EXPECT_TRUE(storedWatch.expired());
    EXPECT_TRUE(facet.Locate(keep).found);
    EXPECT_EQ(facet.Open("oval", "", false), keep); // still held, still cached

    std::weak_ptr<CamFile> keepWatch = keep;
    keep.reset();
    facet.Purge();
    EXPECT_TRUE(keepWatch.expired());
    auto fresh = facet.Open("oval", "", false); // read from disk again
    EXPECT_EQ(fresh->GetCameraCount(), 1u);
}

TEST(GPLMakeCam, LocateOfAFileItDoesNotHold)
{
    Track track;
    GPLMakeCam facet(track.Directory(), nullptr, "cam");
    EXPECT_FALSE(facet.Locate(std::make_shared<GPLCamFile>()).found);
    EXPECT_FALSE(facet.Locate(nullptr).found);
}

TEST(GPLCreateCam, MakesDistinctNewFilesWithOnePitlaneCamera)
{
    FileFactory factory;
    GPLCreateCam facet(&factory);
    auto a = facet.Create();
    auto b = facet.Create();
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    for (const auto& file : {a, b}) {
        ASSERT_EQ(file->GetCameraCount(), 1u);
        EXPECT_EQ(file->GetCamera(0)->GetType(), Camera::Pitlane);
    }
    EXPECT_EQ(facet.Factory(), &factory);
}

#if defined(__SANITIZE_ADDRESS__)
#define VISTREL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VISTREL_TEST_SANITIZED 1
#endif
#endif

TEST(GPLMakeCam, AForgedMemberSizeEndsInTheReadErrorNotAnAllocation)
{
    // A 70 KB archive whose camera member claims 1.2 GB and whose camera file counts
    // 21 million TV1 cameras. Reading it must end in the read error naming the
    // member, having reserved room only for the cameras the 70 KB can hold. The read
    // runs in a child process whose address space leaves 64 MB of room, so that a
    // reservation made from the claimed size (some 340 MB) fails the test.
#ifdef VISTREL_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#elif defined(_WIN32)
    GTEST_SKIP() << "the limited child process is made with fork and RLIMIT_AS, POSIX-only";
#else
    Track track;
    const uint32_t claimed = 1200000000;
    Bytes cam = {0x4D, 0x41, 0x43, 0x54};
    PutU32(cam, 0);
    PutU32(cam, claimed - 12);
    PutU32(cam, (claimed - 16) / 56); // TV1 count
    cam.resize(70 * 1024, 0);
    Bytes dat = Dat({{"oval.cam", cam}});
    for (size_t field : {4u, 8u}) { // both size words of the one record
        for (int i = 0; i < 4; ++i)
            dat[field + size_t(i)] = uint8_t(claimed >> (8 * i));
    }
    WriteFile(track.File("oval.dat"), dat);
    auto archive = std::make_shared<ICR2DatFile>(track.File("oval.dat"), false);
    ASSERT_EQ(archive->GetSubFileSize(0), claimed);

    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    ASSERT_GT(pages, 0);
    const rlim_t budget = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);

    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit = {budget, budget};
        ::setrlimit(RLIMIT_AS, &limit);
        int code = 1;
        try {
            GPLMakeCam facet(track.Directory(), archive, "cam");
            facet.Open("oval", "", true);
        } catch (const XFileRead& e) {
            code = e.GetName() == "oval.cam" ? 0 : 2;
        } catch (const std::bad_alloc&) {
            code = 3;
        } catch (...) {
            code = 4;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: read, 2: another read error, 3: out of memory, 4: another error";
#endif
}
