// The command-line tool's commands that write over the user's files, run in-process
// with the disk failing at each step: for N = 1, 2, 3, ... the N-th file-changing call
// fails (create, write, sync, rename), until the command makes fewer than N calls,
// however many that is; then once more
// with a full disk (RLIMIT_FSIZE, SIGXFSZ ignored).
//
// After every failure: exit status 1, the reason on standard error, every file that
// was there either byte for byte as it was or (for extract, file by file) completely
// replaced, and no temporary file left in any folder the command wrote to.

#include "tools/CliApp.h"

#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "Util/SafeFile.h"
#include "Vize/CameraText.h"
#include "Vize/GPLCamFile.h"
#include "Vize/ICR2DatFile.h"

#include "support/FaultInjection.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

using namespace Kelto;
using namespace TestSupport;
namespace fs = std::filesystem;

namespace {

// A run of the tool: its exit status and what it wrote to standard error.
struct ToolRun
{
    int status = -1;
    std::string error;
};

ToolRun RunTool(std::vector<std::string> arguments)
{
    std::ostringstream out;
    std::ostringstream err;
    std::streambuf* const oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* const oldErr = std::cerr.rdbuf(err.rdbuf());
    arguments.insert(arguments.begin(), "vistrel-cli");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ToolRun run;
    run.status = Cli::Run(int(arguments.size()), argv.data());
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    run.error = err.str();
    return run;
}

Bytes Pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

Bytes CamFileBytes(uint32_t tv1)
{
    Vize::GPLCamFile file;
    for (uint32_t i = 0; i < tv1; ++i) {
        file.InsertCamera(Vize::Camera::TV1, file.GetCameraCount() - 1);
        file.GetCamera(i)->SetTrackPosition(100.0 * i, 5, 8, -300);
    }
    TempDir dir;
    {
        auto stream = std::make_shared<Util::SafeFile>(dir / "x.cam");
        file.Write(stream);
        stream->Commit();
    }
    return ReadFile(dir / "x.cam");
}

// An ICR2 archive of the members, in the layout's bytes.
Bytes Archive(const std::vector<std::pair<std::string, Bytes>>& members)
{
    Bytes out;
    PutU16(out, uint16_t(members.size()));
    uint32_t offset = uint32_t(2 + 27 * members.size());
    for (const auto& [name, bytes] : members) {
        PutU8(out, 5);
        PutU8(out, 0);
        PutU32(out, uint32_t(bytes.size()));
        PutU32(out, uint32_t(bytes.size()));
        Bytes field(13, 0);
        std::copy(name.begin(), name.end(), field.begin());
        PutBytes(out, field);
        PutU32(out, offset);
        offset += uint32_t(bytes.size());
    }
    for (const auto& member : members)
        PutBytes(out, member.second);
    return out;
}

// One command and the files it may change: each with its bytes before and the bytes
// the command is to give it (none: checkDone says what a finished run gives).
struct Command
{
    const char* name;
    std::vector<std::string> arguments;
    std::map<std::string, std::pair<Bytes, Bytes>> files; // path -> (old, new)
    std::vector<std::string> folders;                     // where no temporary may stay
    bool replacesOneFile = true;                          // else file by file
    std::function<void()> checkDone;
};

// The commands, on fixtures made in dir.
std::vector<Command> Commands(const TempDir& dir)
{
    std::vector<Command> commands;

    // cam import over an existing camera file.
    {
        const fs::path folder = dir.Path() / "import";
        fs::create_directories(folder);
        const Bytes newCams = CamFileBytes(30);
        const Bytes oldCams = CamFileBytes(2);
        WriteFile((folder / "new.cam").string(), newCams);
        const Vize::GPLCamFile parsed(Util::BinaryFile::OpenRead((folder / "new.cam").string()));
        WriteText((folder / "cameras.json").string(), Vize::CamFileToJson(parsed));
        fs::remove(folder / "new.cam");
        WriteFile((folder / "oval.cam").string(), oldCams);
        commands.push_back(
            {"cam import",
             {"cam", "import", (folder / "cameras.json").string(), (folder / "oval.cam").string()},
             {{(folder / "oval.cam").string(), {oldCams, newCams}}},
             {folder.string()},
             true,
             {}});
    }
    // cam export over an existing text file.
    {
        const fs::path folder = dir.Path() / "export";
        fs::create_directories(folder);
        const Bytes cams = CamFileBytes(60); // several kilobytes of text
        WriteFile((folder / "export.cam").string(), cams);
        const Vize::GPLCamFile parsed(Util::BinaryFile::OpenRead((folder / "export.cam").string()));
        const std::string csv = Vize::CamFileToCsv(parsed);
        const Bytes oldText = {'o', 'l', 'd'};
        WriteFile((folder / "cameras.csv").string(), oldText);
        commands.push_back({"cam export",
                            {"cam", "export", (folder / "export.cam").string(), "--format", "csv", "-o",
                             (folder / "cameras.csv").string()},
                            {{(folder / "cameras.csv").string(), {oldText, Bytes(csv.begin(), csv.end())}}},
                            {folder.string()},
                            true,
                            {}});
    }
    // dat pack --force over the folder's old archive.
    {
        const fs::path folder = dir.Path() / "oval";
        fs::create_directories(folder);
        const std::vector<std::pair<std::string, Bytes>> sources = {
            {"oval.trk", Pattern(5000, 1)}, {"oval.3do", Pattern(70000, 2)}, {"oval.cam", CamFileBytes(3)}};
        for (const auto& [name, bytes] : sources)
            WriteFile((folder / name).string(), bytes);
        const Bytes oldArchive = Archive({{"old.trk", Pattern(100, 9)}});
        const std::string archivePath = (folder / "oval.dat").string();
        WriteFile(archivePath, oldArchive);
        // The new archive holds the sources, in the folder's listing order.
        auto checkDone = [archivePath, sources] {
            Vize::ICR2DatFile archive(archivePath, false);
            ASSERT_EQ(archive.GetSubFileCount(), int(sources.size()));
            for (int i = 0; i < archive.GetSubFileCount(); ++i) {
                const std::string name = archive.GetEntry(i).name;
                Bytes bytes(archive.GetSubFileSize(i));
                archive.OpenSubFile(i)->Read(uint32_t(bytes.size()), bytes.data());
                bool found = false;
                for (const auto& source : sources)
                    found = found || (source.first == name && source.second == bytes);
                EXPECT_TRUE(found) << name;
            }
        };
        commands.push_back({"dat pack --force",
                            {"dat", "pack", "--force", folder.string()},
                            {{archivePath, {oldArchive, {}}}},
                            {folder.string()},
                            true,
                            checkDone});
    }
    // dat extract --force over existing files, one file per member.
    {
        const fs::path folder = dir.Path() / "extract";
        const fs::path out = folder / "out";
        fs::create_directories(out);
        const std::vector<std::pair<std::string, Bytes>> members = {
            {"a.trk", Pattern(3000, 3)}, {"b.3do", Pattern(40000, 4)}, {"c.cam", CamFileBytes(1)}};
        WriteFile((folder / "track.dat").string(), Archive(members));
        Command command{"dat extract --force",
                        {"dat", "extract", "--force", (folder / "track.dat").string(), "-C", out.string()},
                        {},
                        {out.string()},
                        false,
                        {}};
        uint8_t seed = 50;
        for (const auto& [name, bytes] : members) {
            const Bytes old = Pattern(10, seed++);
            WriteFile((out / name).string(), old);
            command.files[(out / name).string()] = {old, bytes};
        }
        commands.push_back(command);
    }
    return commands;
}

// No hidden temporary file in the folder.
void ExpectNoTemporary(const std::string& folder)
{
    for (const std::string& name : FolderEntries(folder))
        EXPECT_NE(name.front(), '.') << folder << "/" << name;
}

// What a failed run must have left.
void ExpectNothingLost(const Command& command, const ToolRun& run)
{
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error.rfind("Couldn't ", 0), 0u) << run.error;
    for (const auto& [path, contents] : command.files) {
        const Bytes now = ReadFile(path);
        if (command.replacesOneFile) {
            EXPECT_EQ(now, contents.first) << path;
        } else {
            EXPECT_TRUE(now == contents.first || now == contents.second) << path << " is half written";
        }
    }
    for (const std::string& folder : command.folders)
        ExpectNoTemporary(folder);
}

void Restore(const Command& command)
{
    for (const auto& [path, contents] : command.files)
        WriteFile(path, contents.first);
}

} // namespace

TEST(CliFault, EveryFailingCallLeavesTheUsersFiles)
{
    TempDir dir;
    for (const Command& command : Commands(dir)) {
        SCOPED_TRACE(command.name);
        std::set<FaultPoint> failedAt;
        bool done = false;
        ToolRun run;
        const std::vector<FaultPoint> failures = FailEachCallInTurn(
            DiskFullError,
            [&] {
                Restore(command);
                run = RunTool(command.arguments);
            },
            [&](int n, std::optional<FaultPoint> point) {
                SCOPED_TRACE("failing call " + std::to_string(n));
                if (run.status == 0) {
                    done = true;
                    for (const auto& [path, contents] : command.files) {
                        if (!contents.second.empty()) {
                            EXPECT_EQ(ReadFile(path), contents.second) << path;
                        }
                    }
                    if (command.checkDone)
                        command.checkDone();
                    for (const std::string& folder : command.folders)
                        ExpectNoTemporary(folder);
                    return;
                }
                ASSERT_TRUE(point.has_value()) << run.error;
                failedAt.insert(*point);
                SCOPED_TRACE(std::string("at ") + FaultPointName(*point));
                ExpectNothingLost(command, run);
            });
        PrintFaultRuns(std::string("vistrel-cli ") + command.name, failures, done);
        EXPECT_TRUE(done);
        EXPECT_TRUE(failedAt.count(FaultPoint::Create) && failedAt.count(FaultPoint::Write)
                    && failedAt.count(FaultPoint::Rename));
    }
}

TEST(CliFault, AFullDiskLeavesTheUsersFiles)
{
    VISTREL_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    TempDir dir;
    for (const Command& command : Commands(dir)) {
        SCOPED_TRACE(command.name);
        for (uint64_t limit : {0, 1000}) {
            SCOPED_TRACE("limit " + std::to_string(limit));
            Restore(command);
            ToolRun run;
            bool limited = false;
            {
                FileSizeLimit sizeLimit(limit);
                limited = sizeLimit.IsValid();
                if (limited)
                    run = RunTool(command.arguments);
            }
            ASSERT_TRUE(limited);
            ExpectNothingLost(command, run);
        }
    }
}
