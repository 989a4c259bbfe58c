// The platform layer's removal of a file being written when a signal ends the process.
// POSIX signals and fork; on Windows a console control handler does the same work.

#ifndef _WIN32

#include "Util/Platform.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace Platform = Kelto::Util::Platform;
using TestSupport::TempDir;

namespace {

// Runs work in a child process and gives how it ended: the exit status, or 128 plus
// the number of the signal that ended it.
template <class Work>
int InChild(Work work)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(InterruptCleanup, TheSignalRemovesTheNamedFileAndEndsTheProcessAsItWould)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        TempDir dir;
        TestSupport::WriteFile(dir / ".hidden", {1});
        TestSupport::WriteFile(dir / "kept", {2});
        const int status = InChild([&] {
            Platform::InstallInterruptCleanup();
            Platform::SetInterruptCleanup(dir / ".hidden");
            ::raise(signal);
        });
        EXPECT_EQ(status, 128 + signal);
        EXPECT_FALSE(fs::exists(dir / ".hidden"));
        EXPECT_TRUE(fs::exists(dir / "kept"));
    }
}

TEST(InterruptCleanup, NothingIsRemovedOnceTheNameIsCleared)
{
    TempDir dir;
    TestSupport::WriteFile(dir / "placed", {1});
    const int status = InChild([&] {
        Platform::InstallInterruptCleanup();
        Platform::SetInterruptCleanup(dir / "placed");
        Platform::SetInterruptCleanup(std::string());
        ::raise(SIGTERM);
    });
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_TRUE(fs::exists(dir / "placed"));
}

// A signal held back arrives when it is let through, and then finds the file that
// was named meanwhile.
TEST(InterruptCleanup, AHeldSignalArrivesAfterTheFileWasNamed)
{
    TempDir dir;
    const int status = InChild([&] {
        Platform::InstallInterruptCleanup();
        Platform::HoldInterrupts(true);
        ::raise(SIGINT);
        TestSupport::WriteFile(dir / ".made", {1}); // still alive while held
        Platform::SetInterruptCleanup(dir / ".made");
        Platform::HoldInterrupts(false);
        ::_exit(3);
    });
    EXPECT_EQ(status, 128 + SIGINT);
    EXPECT_FALSE(fs::exists(dir / ".made"));
}

// Under nohup the hang-up signal stays ignored.
TEST(InterruptCleanup, AnIgnoredSignalStaysIgnored)
{
    TempDir dir;
    TestSupport::WriteFile(dir / ".hidden", {1});
    const int status = InChild([&] {
        std::signal(SIGHUP, SIG_IGN);
        Platform::InstallInterruptCleanup();
        Platform::SetInterruptCleanup(dir / ".hidden");
        ::raise(SIGHUP);
        ::_exit(7);
    });
    EXPECT_EQ(status, 7);
    EXPECT_TRUE(fs::exists(dir / ".hidden"));
}

} // namespace

#else // _WIN32

#include <gtest/gtest.h>

namespace {

// The cases above send POSIX signals to a forked child. The console control handler
// that stands in for them on Windows would need a console event sent to a child's
// process group; no case here does that yet.
constexpr const char* PosixOnly =
    "signals and fork are POSIX-only; Windows' console control handler is not exercised here";

TEST(InterruptCleanup, TheSignalRemovesTheNamedFileAndEndsTheProcessAsItWould)
{
    GTEST_SKIP() << PosixOnly;
}

TEST(InterruptCleanup, NothingIsRemovedOnceTheNameIsCleared)
{
    GTEST_SKIP() << PosixOnly;
}

TEST(InterruptCleanup, AHeldSignalArrivesAfterTheFileWasNamed)
{
    GTEST_SKIP() << PosixOnly;
}

TEST(InterruptCleanup, AnIgnoredSignalStaysIgnored)
{
    GTEST_SKIP() << PosixOnly;
}

} // namespace

#endif // _WIN32
