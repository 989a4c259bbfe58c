// The library's writers with the disk failing at each step.
//
// Saving a camera file goes through SafeFile (the editor's Save and the command-line
// tool's import both do): whatever call fails, the camera file that was there stays
// byte for byte and still reads, and nothing is left beside it. Building an archive
// (a new file, nothing to keep) ends in the library's error naming the archive and
// never touches the track's own files.

#include "Vize/Camera.h"
#include "Vize/GPLCamFile.h"
#include "Vize/ICR2DatFile.h"

#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "Util/SafeFile.h"

#include "support/FaultInjection.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>

using namespace Kelto;
using namespace TestSupport;
namespace fs = std::filesystem;

namespace {

Bytes Pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

// A camera file with tv1 TV1 and tv2 TV2 cameras, each with its own longitude.
Util::CountedPtr<Vize::GPLCamFile> MakeCamFile(uint32_t tv1, uint32_t tv2)
{
    auto file = std::make_shared<Vize::GPLCamFile>();
    for (uint32_t i = 0; i < tv1 + tv2; ++i) {
        file->InsertCamera(i < tv1 ? Vize::Camera::TV1 : Vize::Camera::TV2, file->GetCameraCount() - 1);
        file->GetCamera(file->GetCameraCount() - 2)->SetTrackPosition(100.0 * i, 5, 8, -300);
    }
    return file;
}

// Saves the way the editor and the tool do: the whole file through SafeFile, then
// the commit. The error's text, or nothing when the save succeeded.
std::optional<std::string> SaveCamFile(const Vize::CamFile& file, const std::string& path)
{
    try {
        auto stream = std::make_shared<Util::SafeFile>(path);
        file.Write(stream);
        stream->Commit();
    } catch (const Util::Exception& error) {
        return error.GetText();
    }
    return std::nullopt;
}

uint32_t CamerasOnDisk(const std::string& path)
{
    return Vize::GPLCamFile(Util::BinaryFile::OpenRead(path)).GetCameraCount();
}

} // namespace

// N = 1, 2, 3, ...: the N-th file-changing call of a camera file save fails, until the
// save makes fewer than N calls (the camera file writes itself in one write; the test
// does not count on that). The old file stays and reads as before after every failure.
TEST(CamFileSaveFault, EveryCallFailsInTurnAndTheOldFileStays)
{
    TempDir dir;
    const std::string path = dir / "oval.cam";
    const auto oldFile = MakeCamFile(2, 1);
    ASSERT_FALSE(SaveCamFile(*oldFile, path));
    const Bytes old = ReadFile(path);
    const auto newFile = MakeCamFile(40, 30);

    std::set<FaultPoint> failedAt;
    bool saved = false;
    std::optional<std::string> error;
    const std::vector<FaultPoint> failures = FailEachCallInTurn(
        IoError, [&] { error = SaveCamFile(*newFile, path); },
        [&](int n, std::optional<FaultPoint> point) {
            SCOPED_TRACE("failing call " + std::to_string(n));
            if (!error) {
                saved = true;
                return;
            }
            ASSERT_TRUE(point.has_value()) << *error;
            failedAt.insert(*point);
            EXPECT_EQ(ReadFile(path), old);
            EXPECT_EQ(CamerasOnDisk(path), 4u);
            EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"oval.cam"});
            EXPECT_EQ(*error,
                      *point == FaultPoint::Create
                          ? "Couldn't open " + path + "\n" + Kelto::Util::Platform::ErrorText(IoError) + "\n"
                          : "Couldn't write to " + path + "\n");
        });
    PrintFaultRuns("camera file save", failures, saved);
    ASSERT_TRUE(saved);
    EXPECT_EQ(CamerasOnDisk(path), 71u);
    EXPECT_TRUE(failedAt.count(FaultPoint::Create) && failedAt.count(FaultPoint::Write)
                && failedAt.count(FaultPoint::Sync) && failedAt.count(FaultPoint::Rename));
}

// A disk that fills up inside the camera records.
TEST(CamFileSaveFault, AFullDiskKeepsTheOldFile)
{
    VISTREL_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    TempDir dir;
    const std::string path = dir / "oval.cam";
    ASSERT_FALSE(SaveCamFile(*MakeCamFile(1, 1), path));
    const Bytes old = ReadFile(path);

    std::optional<std::string> error;
    bool limited = false;
    {
        FileSizeLimit limit(1000); // the new file needs 72 + 56 * 70 bytes
        limited = limit.IsValid();
        if (limited)
            error = SaveCamFile(*MakeCamFile(40, 30), path);
    }
    ASSERT_TRUE(limited);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Couldn't write to " + path + "\n");
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"oval.cam"});
}

// Building a track's archive: the create fails, a write fails at each step. The error
// names the archive, the track's files are untouched, and no other file appears.
TEST(ArchiveBuildFault, EveryCallFailsInTurn)
{
    TempDir dir;
    const std::map<std::string, Bytes> sources = {
        {"oval.trk", Pattern(3000, 1)}, {"oval.3do", Pattern(70000, 2)}, {"oval.cam", Pattern(72, 3)}};
    for (const auto& [name, bytes] : sources)
        WriteFile(dir / name, bytes);
    const std::string archivePath = dir / "oval.dat";

    std::set<FaultPoint> failedAt;
    bool built = false;
    std::optional<std::string> error;
    const std::vector<FaultPoint> failures = FailEachCallInTurn(
        DiskFullError,
        [&] {
            fs::remove(archivePath);
            error.reset();
            try {
                Vize::ICR2DatFile archive(Vize::NewArchive, archivePath);
                archive.CollectSubFiles(false);
                archive.WriteArchive();
            } catch (const Util::Exception& e) {
                error = e.GetText();
            }
        },
        [&](int n, std::optional<FaultPoint> point) {
            SCOPED_TRACE("failing call " + std::to_string(n));
            for (const auto& [name, bytes] : sources)
                EXPECT_EQ(ReadFile(dir / name), bytes) << name;
            std::vector<std::string> expected = {"oval.3do", "oval.cam", "oval.dat", "oval.trk"};
            if (!error) {
                built = true;
                EXPECT_FALSE(point.has_value());
                EXPECT_EQ(FolderEntries(dir.Path()), expected);
                Vize::ICR2DatFile archive(archivePath, false);
                EXPECT_EQ(archive.GetSubFileCount(), 3);
                return;
            }
            ASSERT_TRUE(point.has_value()) << *error;
            failedAt.insert(*point);
            if (*point == FaultPoint::Create) {
                expected.erase(expected.begin() + 2);
                EXPECT_EQ(*error, "Couldn't open " + archivePath + "\n"
                                      + Kelto::Util::Platform::ErrorText(DiskFullError) + "\n");
            } else {
                EXPECT_EQ(*error, "Couldn't write to " + archivePath + "\n");
            }
            EXPECT_EQ(FolderEntries(dir.Path()), expected);
        });
    PrintFaultRuns("archive build", failures, built);
    EXPECT_TRUE(built);
    EXPECT_EQ(failedAt, (std::set<FaultPoint>{FaultPoint::Create, FaultPoint::Write}));
}
