#pragma once

// Making the disk fail on purpose, for the tests of everything that replaces a file.
//
// Tests run as root, so permissions never make a write fail. Two ways that do:
// - FailNthCall: the platform layer asks a hook before each file-changing call
//   (create, write, sync, rename, truncate); the N-th call fails with an error number.
//   FailEachCallInTurn runs a command for N = 1, 2, 3, ... until the N-th call no
//   longer comes: the command meets every failure it can meet, one after the other,
//   however many calls it makes (one large write or one per record alike).
// - FileSizeLimit: RLIMIT_FSIZE with SIGXFSZ ignored. A write that crosses the limit
//   comes back short, the next one fails with EFBIG: the real behaviour of a full disk.
//   POSIX only; tests that need it skip on Windows.
// Both undo themselves when they go out of scope, also when an assertion failed.

#include "Util/Platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace TestSupport {

using Kelto::Util::Platform::FaultPoint;

inline const char* FaultPointName(FaultPoint point)
{
    switch (point) {
    case FaultPoint::Create:
        return "create";
    case FaultPoint::Write:
        return "write";
    case FaultPoint::Sync:
        return "sync";
    case FaultPoint::Rename:
        return "rename";
    case FaultPoint::Truncate:
        return "truncate";
    }
    return "?";
}

// Fails the n-th file-changing call (counting from 1) with error, and only that one.
class FailNthCall
{
public:
    FailNthCall(int n, int error)
        : m_n(n)
        , m_error(error)
    {
        Kelto::Util::Platform::SetFaultHook([this](FaultPoint point) {
            m_points.push_back(point);
            if (int(m_points.size()) != m_n)
                return 0;
            m_fired = true;
            m_firedAt = point;
            return m_error;
        });
    }
    ~FailNthCall() { Kelto::Util::Platform::SetFaultHook(nullptr); }

    FailNthCall(const FailNthCall&) = delete;
    FailNthCall& operator=(const FailNthCall&) = delete;

    // Whether the n-th call came, and what it was.
    bool Fired() const { return m_fired; }
    FaultPoint FiredAt() const { return m_firedAt; }
    // Every call the hook was asked about, in order.
    const std::vector<FaultPoint>& Calls() const { return m_points; }

private:
    int m_n;
    int m_error;
    bool m_fired = false;
    FaultPoint m_firedAt = FaultPoint::Create;
    std::vector<FaultPoint> m_points;
};

// For N = 1, 2, 3, ...: runs attempt() with the N-th file-changing call failing, then
// check(n, point) with the point that failed. Stops after the first run in which the N-th
// call never came, so the last check sees no failure (std::nullopt) and every call the
// command makes has failed once, whatever their number. Returns the points that
// failed, in order. MostCalls only stops a command that never ends calling.
template <class Attempt, class Check>
std::vector<FaultPoint> FailEachCallInTurn(int error, Attempt attempt, Check check)
{
    constexpr int MostCalls = 1000000;
    std::vector<FaultPoint> failed;
    for (int n = 1; n <= MostCalls; ++n) {
        std::optional<FaultPoint> point;
        {
            FailNthCall fault(n, error);
            attempt();
            if (fault.Fired())
                point = fault.FiredAt();
        }
        check(n, point);
        if (!point)
            return failed;
        failed.push_back(*point);
    }
    std::fprintf(stderr, "a command still made file-changing calls after %d of them\n", MostCalls);
    std::abort();
}

#ifndef _WIN32
// Limits the size of every file this process writes to bytes, with SIGXFSZ ignored,
// so that writes past the limit come back short and then fail with EFBIG.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(uint64_t bytes)
    {
        m_valid = ::getrlimit(RLIMIT_FSIZE, &m_previousLimit) == 0;
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        m_valid = m_valid && ::sigaction(SIGXFSZ, &ignore, &m_previousAction) == 0;
        struct rlimit limit = m_previousLimit;
        limit.rlim_cur = rlim_t(bytes);
        m_valid = m_valid && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previousLimit);
        ::sigaction(SIGXFSZ, &m_previousAction, nullptr);
    }

    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set (the test then cannot run).
    bool IsValid() const { return m_valid; }

private:
    bool m_valid = false;
    struct rlimit m_previousLimit = {};
    struct sigaction m_previousAction = {};
};
#define VISTREL_SKIP_WITHOUT_FILE_SIZE_LIMIT() static_cast<void>(0)
#else
// Windows limits no file's size per process; the injected faults stand in for a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(uint64_t) { }
    bool IsValid() const { return false; }
};
#define VISTREL_SKIP_WITHOUT_FILE_SIZE_LIMIT()                                                               \
    GTEST_SKIP() << "Windows has no per-process file size limit (RLIMIT_FSIZE) to cut a write short"
#endif

// Error numbers to inject, in the platform's own terms: a full disk and an I/O error.
#ifdef _WIN32
constexpr int DiskFullError = 112; // ERROR_DISK_FULL
constexpr int IoError = 1117;      // ERROR_IO_DEVICE
#else
constexpr int DiskFullError = ENOSPC;
constexpr int IoError = EIO;
#endif

// Prints which calls failed in turn, for the figures in TESTING.md:
//   [ faults   ] what: 5 calls failed in turn (create 1, write 1, sync 2, rename 1), then a run without
//   failure
inline void PrintFaultRuns(const std::string& what, const std::vector<FaultPoint>& failed, int succeeded)
{
    std::map<FaultPoint, int> counts;
    for (FaultPoint point : failed)
        ++counts[point];
    std::string byPoint;
    for (const auto& [point, count] : counts)
        byPoint += std::string(byPoint.empty() ? "" : ", ") + FaultPointName(point) + " "
                 + std::to_string(count);
    std::printf("[ faults   ] %s: %zu calls failed in turn (%s), %s\n", what.c_str(), failed.size(),
                byPoint.c_str(), succeeded ? "then a run without failure" : "and no run succeeded");
    std::fflush(stdout);
}

// The names in a folder, sorted, hidden ones included: what a failed save must not
// leave behind is a temporary file ".<name>.XXXXXX" beside its target.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace TestSupport
