// SafeFile, the writer behind every save that replaces a user's file, with the disk
// failing at each step: the temporary file cannot be created, a write fails or comes
// back short half way, the flush fails, the rename fails. After each failure the file
// that was there is byte for byte what it was, nothing is left beside it, and the
// error names the file.

#include "Util/Exception.h"
#include "Util/SafeFile.h"

#include "support/FaultInjection.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

using namespace Kelto::Util;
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

// A save in one of two ways, then the commit: with pieces 0 the whole payload in one
// write (as the camera file writes itself); otherwise a header, the body in that many
// pieces, then back to patch the header (as a writer that goes record by record).
void Save(const std::string& path, const Bytes& payload, size_t pieces = 3)
{
    SafeFile file(path);
    if (pieces == 0) {
        file.Write(uint32_t(payload.size()), payload.data());
        file.Commit();
        return;
    }
    const size_t header = 12;
    file.Write(uint32_t(header), payload.data());
    const size_t body = payload.size() - header;
    for (size_t i = 0; i < pieces; ++i) {
        const size_t from = header + body * i / pieces;
        const size_t to = header + body * (i + 1) / pieces;
        file.Write(uint32_t(to - from), payload.data() + from);
    }
    const uint64_t end = file.Tell();
    file.Seek(0);
    file.Write(4, payload.data());
    file.Seek(end);
    file.Commit();
}

struct Outcome
{
    bool failed = false;
    std::string text; // GetText() of the exception
    bool isOpenError = false;
};

Outcome TrySave(const std::string& path, const Bytes& payload, size_t pieces = 3)
{
    Outcome outcome;
    try {
        Save(path, payload, pieces);
    } catch (const Exception& error) {
        outcome.failed = true;
        outcome.text = error.GetText();
        outcome.isOpenError = dynamic_cast<const XFileOpen*>(&error) != nullptr;
    }
    return outcome;
}

// How the target stands before a save.
enum class Target { Missing, File, LinkToFileElsewhere };

struct Case
{
    const char* name;
    Target target;
};

const Case Cases[] = {
    {"a new file", Target::Missing},
    {"an existing file", Target::File},
    {"a link to a file in another folder", Target::LinkToFileElsewhere},
};

} // namespace

// N = 1, 2, 3, ...: the N-th file-changing call of the save fails, until the save
// makes fewer than N calls, whether it writes everything at once or in pieces. Every
// failing run leaves the target as it was and no temporary file in either folder;
// the runs that meet no failure replace the target.
TEST(SafeFileFault, EveryCallOfASaveFailsInTurn)
{
    const Bytes old = Pattern(100, 1);
    const Bytes payload = Pattern(50000, 9);
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TempDir elsewhere;
        const std::string path = dir / "track.cam";
        std::string real = path; // the file whose bytes the save replaces
        if (c.target == Target::File)
            WriteFile(path, old);
        if (c.target == Target::LinkToFileElsewhere) {
#ifdef _WIN32
            std::printf("[ skipped  ] %s: symbolic links are POSIX-only here\n", c.name);
            continue;
#endif
            real = elsewhere / "real.cam";
            WriteFile(real, old);
            fs::create_symlink(real, path);
        }
        const auto folderBefore = FolderEntries(dir.Path());
        const auto elsewhereBefore = FolderEntries(elsewhere.Path());

        for (const size_t pieces : {size_t(0), size_t(5)}) {
            SCOPED_TRACE(pieces ? "in pieces" : "in one write");
            if (c.target != Target::Missing)
                WriteFile(real, old);
            if (c.target == Target::Missing)
                fs::remove(path);
            std::set<FaultPoint> failedAt;
            bool saved = false;
            Outcome outcome;
            const std::vector<FaultPoint> failures = FailEachCallInTurn(
                DiskFullError, [&] { outcome = TrySave(path, payload, pieces); },
                [&](int n, std::optional<FaultPoint> point) {
                    SCOPED_TRACE("failing call " + std::to_string(n));
                    if (!outcome.failed) {
                        // Only the last call may fail without failing the save: the
                        // flush of the folder after the file is already in place.
                        saved = true;
                        EXPECT_TRUE(!point || *point == FaultPoint::Sync);
                        EXPECT_EQ(ReadFile(real), payload);
                        return;
                    }
                    ASSERT_TRUE(point.has_value()) << "the save failed without a fault: " << outcome.text;
                    EXPECT_FALSE(saved) << "a save failed after one had succeeded";
                    failedAt.insert(*point);
                    SCOPED_TRACE(std::string("at ") + FaultPointName(*point));
                    // The user's file is untouched, nothing is left behind.
                    if (c.target == Target::Missing) {
                        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
                    } else {
                        EXPECT_EQ(ReadFile(real), old);
                    }
                    if (c.target == Target::LinkToFileElsewhere) {
                        EXPECT_TRUE(fs::is_symlink(path));
                    }
                    EXPECT_EQ(FolderEntries(dir.Path()), folderBefore);
                    EXPECT_EQ(FolderEntries(elsewhere.Path()), elsewhereBefore);
                    // The error names the file as the user gave it; a failed create says why.
                    if (*point == FaultPoint::Create) {
                        EXPECT_TRUE(outcome.isOpenError);
                        EXPECT_EQ(outcome.text, "Couldn't open " + path + "\n"
                                                    + Kelto::Util::Platform::ErrorText(DiskFullError) + "\n");
                    } else {
                        EXPECT_EQ(outcome.text, "Couldn't write to " + path + "\n");
                    }
                });
            PrintFaultRuns(std::string("SafeFile, ") + c.name + (pieces ? ", in pieces" : ", in one write"),
                           failures, saved);
            EXPECT_TRUE(saved);
            EXPECT_EQ(failedAt, (std::set<FaultPoint>{FaultPoint::Create, FaultPoint::Write, FaultPoint::Sync,
                                                      FaultPoint::Rename}));
            if (c.target == Target::LinkToFileElsewhere) {
                EXPECT_TRUE(fs::is_symlink(path));
            }
        }
    }
}

// A full disk for real: RLIMIT_FSIZE cuts a write short, the next one fails with
// EFBIG. Whether the limit falls inside one large write, between small ones, or
// before the first byte, the old file stays and no temporary file is left.
TEST(SafeFileFault, AFileSizeLimitCutsTheSaveShort)
{
    VISTREL_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    struct Row
    {
        uint64_t limit;
        size_t size;
        size_t pieces;
    };
    const Row rows[] = {
        {4096, 65536, 0},  // the one write of everything comes back short
        {4096, 65536, 1},  // short inside the body's one write
        {4500, 10012, 10}, // the fifth of ten writes comes back half done
        {0, 5000, 2},      // not a single byte
    };
    const Bytes old = Pattern(100, 3);
    for (const Row& row : rows) {
        SCOPED_TRACE("limit " + std::to_string(row.limit));
        TempDir dir;
        const std::string path = dir / "track.cam";
        WriteFile(path, old);
        const Bytes payload = Pattern(row.size, 5);

        Outcome outcome;
        bool limited = false;
        {
            FileSizeLimit limit(row.limit);
            limited = limit.IsValid();
            if (limited)
                outcome = TrySave(path, payload, row.pieces);
        }
        ASSERT_TRUE(limited) << "RLIMIT_FSIZE could not be set";
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.text, "Couldn't write to " + path + "\n");
        EXPECT_EQ(ReadFile(path), old);
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"track.cam"});

        // The limit is gone again: the same save now succeeds.
        EXPECT_FALSE(TrySave(path, payload, row.pieces).failed);
        EXPECT_EQ(ReadFile(path), payload);
    }
}

// A caller that catches a failed write and commits anyway must not put the partial
// file in place of the user's file.
TEST(SafeFileFault, NoCommitAfterAFailedWrite)
{
    TempDir dir;
    const std::string path = dir / "track.cam";
    const Bytes old = Pattern(100, 7);
    WriteFile(path, old);

    SafeFile file(path);
    file.Write(10, Pattern(10, 1).data());
    {
        FailNthCall fault(1, IoError);
        EXPECT_THROW(file.Write(10, Pattern(10, 2).data()), XFileWrite);
    }
    EXPECT_THROW(file.Commit(), XFileWrite);
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"track.cam"});
}

// A file whose name has the longest length the system allows (255 bytes) is replaced
// like any other, though its temporary file's name must be shorter than ".<name>.XXXXXX".
TEST(SafeFileFault, ATargetWithTheLongestNameIsReplaced)
{
    TempDir dir;
#ifdef _WIN32
    // Windows limits the whole path (MAX_PATH): the longest path the library forms.
    const std::string name = std::string(Platform::MaxPath - 1 - dir.Str().size() - 1 - 4, 'n') + ".cam";
#else
    const std::string name = std::string(251, 'n') + ".cam";
#endif
    const std::string path = dir / name;
    WriteFile(path, Pattern(100, 1));
    const Bytes payload = Pattern(300, 2);
    const Outcome outcome = TrySave(path, payload);
    EXPECT_FALSE(outcome.failed) << outcome.text;
    EXPECT_EQ(ReadFile(path), payload);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{name});
}
