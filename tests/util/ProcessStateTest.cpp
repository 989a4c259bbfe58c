// Whether a process still runs, as the locks and the recovery files judge their writers:
// a process that has ended but that its parent has not waited for yet (a zombie) has
// ended. An editor started from a shell that has gone is waited for by whatever adopted
// it, which may take its time.

#ifdef __linux__

#include "Util/LockFile.h"
#include "Util/Platform.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace Platform = Kelto::Util::Platform;
using Kelto::Util::LockFile;
using Kelto::Util::LockOwner;
using TestSupport::TempDir;

TEST(ProcessState, AnEndedProcessNotYetWaitedForHasEndedAndItsLockIsTakenOver)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    // Until it has ended, without waiting for it: it stays a zombie.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);

    EXPECT_FALSE(Platform::ProcessExists(child));
    EXPECT_TRUE(Platform::ProcessExists(Platform::ProcessId()));

    // A lock it left is stale: taken over, not reported as held.
    TempDir dir;
    const std::string document = dir / "monza.cam";
    const std::string lockPath = LockFile::PathFor(document);
    std::ofstream(lockPath) << child << "\nvistrel\n" << Platform::HostName() << "\n2026-12-31T20:00:00Z\n";
    LockFile lock(document);
    LockOwner holder;
    std::string error;
    EXPECT_EQ(lock.TryLock("vistrel", holder, error), LockFile::Status::Locked) << error;
    LockOwner owner;
    ASSERT_TRUE(LockFile::ReadOwner(lockPath, owner));
    EXPECT_EQ(owner.pid, Platform::ProcessId());
    lock.Unlock();

    ::waitpid(child, nullptr, 0);
}

#endif
