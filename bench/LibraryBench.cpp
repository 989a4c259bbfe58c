// In-process figures of the game-file library, each beside a plain-system baseline
// that moves the same bytes: the camera file read and written back, the archive
// opened and a member looked up by name, the track file's geometry read. Every comparison's ratio is printed
// after the runs, from the medians of interleaved repetitions.

#include "bench/BenchData.h"
#include "bench/Summary.h"

#include "Vize/GPLCamFile.h"
#include "Vize/ICR2DatFile.h"
#include "Vize/TrackGeometry.h"

#include "Util/BinaryFile.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Kelto;

namespace {

// ---- plain-system baselines: one open, one read or write of the whole size, one close

// Into a buffer that is not cleared first: what the machine allows.
std::unique_ptr<uint8_t[]> PlainRead(const std::string& path, size_t size)
{
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::read(fd, bytes.get(), size) != ssize_t(size))
        throw std::runtime_error("plain read of " + path + " failed");
    ::close(fd);
    return bytes;
}

void PlainWrite(const std::string& path, const uint8_t* bytes, size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes, size) != ssize_t(size))
        throw std::runtime_error("plain write of " + path + " failed");
    ::close(fd);
}

// Both sides write a new file: the old copy is removed first, inside the timing.
// (ext4 flushes a file that was cut to zero and written again when it is closed,
// which would time the disk rather than the code.)
void RemoveCopy(const std::string& path)
{
    ::unlink(path.c_str());
}

const std::vector<unsigned> CameraCounts = {100, 1000, 10000};
const std::vector<unsigned> MemberCounts = {100, 1000, 10000, 32767};

void RegisterCamFile(const std::string& folder, unsigned cameras)
{
    const std::string path = folder + "cams" + std::to_string(cameras) + ".cam";
    // Each side writes its own copy, so that neither removes the file the other wrote.
    const std::string copy = folder + "copy" + std::to_string(cameras) + ".cam";
    const std::string plainCopy = folder + "plaincopy" + std::to_string(cameras) + ".cam";
    const std::vector<uint8_t> bytes = Bench::MakeCamFile(cameras);
    Bench::WriteFile(path, bytes);
    const size_t size = bytes.size();
    const std::string n = "/" + std::to_string(cameras);

    benchmark::RegisterBenchmark(("CamFile/Read" + n).c_str(), [=](benchmark::State& state) {
        for (auto _ : state) {
            Vize::GPLCamFile file(Util::BinaryFile::OpenRead(path));
            benchmark::DoNotOptimize(file.GetCameraCount());
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * cameras);
    });
    benchmark::RegisterBenchmark(("CamFile/ReadWrite" + n).c_str(), [=](benchmark::State& state) {
        for (auto _ : state) {
            Vize::GPLCamFile file(Util::BinaryFile::OpenRead(path));
            RemoveCopy(copy);
            file.Write(Util::BinaryFile::CreateAlways(copy));
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * cameras);
    });
    benchmark::RegisterBenchmark(("Plain/CamFileRead" + n).c_str(), [=](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(PlainRead(path, size).get());
        state.SetItemsProcessed(int64_t(state.iterations()) * cameras);
    });
    benchmark::RegisterBenchmark(("Plain/CamFileReadWrite" + n).c_str(), [=](benchmark::State& state) {
        for (auto _ : state) {
            const auto bytes = PlainRead(path, size);
            RemoveCopy(plainCopy);
            PlainWrite(plainCopy, bytes.get(), size);
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * cameras);
    });

    Bench::Comparison("camera file read", "CamFile/Read" + n, "Plain/CamFileRead" + n, cameras, "camera",
                      cameras == 10000 ? 10.0 : 0.0);
    Bench::Comparison("camera file read and written back", "CamFile/ReadWrite" + n, "Plain/CamFileRead" + n,
                      cameras, "camera");
    Bench::Comparison("camera file read and written back", "CamFile/ReadWrite" + n,
                      "Plain/CamFileReadWrite" + n, cameras, "camera", cameras == 10000 ? 3.0 : 0.0);
}

void RegisterArchive(const std::string& folder, unsigned members)
{
    const std::string path = folder + "arch" + std::to_string(members) + ".dat";
    Bench::WriteFile(path, Bench::MakeArchive(members, 16));
    const size_t directory = 2 + 27 * size_t(members);
    const std::string last = Bench::MemberName(members - 1);
    const std::string n = "/" + std::to_string(members);

    benchmark::RegisterBenchmark(("Archive/Open" + n).c_str(), [=](benchmark::State& state) {
        for (auto _ : state) {
            Vize::ICR2DatFile archive(path, false);
            benchmark::DoNotOptimize(archive.GetSubFileCount());
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * members);
    });
    benchmark::RegisterBenchmark(("Plain/ArchiveDirectoryRead" + n).c_str(), [=](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(PlainRead(path, directory).get());
        state.SetItemsProcessed(int64_t(state.iterations()) * members);
    });
    // The name looked up is the last member's, written in other letter case: the
    // lookup walks the whole directory.
    benchmark::RegisterBenchmark(("Archive/LookUpLast" + n).c_str(), [=](benchmark::State& state) {
        Vize::ICR2DatFile archive(path, false);
        std::string wanted = last;
        for (char& c : wanted)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        for (auto _ : state)
            benchmark::DoNotOptimize(archive.OpenSubFile(wanted).get());
        state.SetItemsProcessed(int64_t(state.iterations()) * members);
    });
    // The same after the entries were made (a listing asked for one): the lookup then
    // compares the entries' names with CompareNoCase.
    benchmark::RegisterBenchmark(("Archive/LookUpLastListed" + n).c_str(), [=](benchmark::State& state) {
        Vize::ICR2DatFile archive(path, false);
        benchmark::DoNotOptimize(archive.GetEntry(0).name.size());
        std::string wanted = last;
        for (char& c : wanted)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        for (auto _ : state)
            benchmark::DoNotOptimize(archive.OpenSubFile(wanted).get());
        state.SetItemsProcessed(int64_t(state.iterations()) * members);
    });
    benchmark::RegisterBenchmark(("Archive/OpenAndLookUp" + n).c_str(), [=](benchmark::State& state) {
        for (auto _ : state) {
            Vize::ICR2DatFile archive(path, false);
            benchmark::DoNotOptimize(archive.OpenSubFile(last).get());
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * members);
    });

    Bench::Comparison("archive opened (directory read)", "Archive/Open" + n, "Plain/ArchiveDirectoryRead" + n,
                      members, "member", members == 32767 ? 3.0 : 0.0);
    Bench::Comparison("archive opened, last member looked up", "Archive/OpenAndLookUp" + n,
                      "Plain/ArchiveDirectoryRead" + n, members, "member");
    Bench::Series("member looked up by name (last of the directory)", "Archive/LookUpLast" + n, members,
                  "member");
    Bench::Series("member looked up by name after a listing", "Archive/LookUpLastListed" + n, members,
                  "member");
}

// The track file's geometry read (header, tables, every altitude record and section,
// the lap walked) against a plain read of its bytes.
void RegisterTrackFile(const std::string& folder, unsigned sections, unsigned traces)
{
    const std::string path = folder + "track" + std::to_string(sections) + ".trk";
    const std::vector<uint8_t> bytes = Bench::MakeTrackFile(sections, traces);
    Bench::WriteFile(path, bytes);
    const size_t size = bytes.size();
    const std::string n = "/" + std::to_string(sections);

    benchmark::RegisterBenchmark(("TrackGeometry/Read" + n).c_str(), [=](benchmark::State& state) {
        for (auto _ : state) {
            Vize::TrackGeometry track(Util::BinaryFile::OpenRead(path));
            benchmark::DoNotOptimize(track.ClosureGap());
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * sections);
    });
    benchmark::RegisterBenchmark(("Plain/TrackFileRead" + n).c_str(), [=](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(PlainRead(path, size).get());
        state.SetItemsProcessed(int64_t(state.iterations()) * sections);
    });
    Bench::Comparison("track geometry read (16 traces)", "TrackGeometry/Read" + n, "Plain/TrackFileRead" + n,
                      sections, "section", 3.0);
}

} // namespace

int main(int argc, char** argv)
{
    if (!Bench::InitializeBenchmarks(std::vector<char*>(argv, argv + argc)))
        return 1;

    Bench::ScratchFolder folder("library");
    for (unsigned cameras : CameraCounts)
        RegisterCamFile(folder.Path(), cameras);
    for (unsigned members : MemberCounts)
        RegisterArchive(folder.Path(), members);
    RegisterTrackFile(folder.Path(), 2000, 16);

    Bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintSummary(std::cout);
    return 0; // a benchmark reports; it does not fail on a time
}
