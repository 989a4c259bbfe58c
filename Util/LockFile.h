#pragma once

#include <cstdint>
#include <string>

namespace Kelto::Util {

// Who holds a lock file.
struct LockOwner
{
    int64_t pid = 0;     // the holder's process
    std::string program; // its name ("vistrel", "vistrel-cli")
    std::string host;    // the machine it runs on
    std::string since;   // when it took the lock, UTC, "2024-05-01T14:03:00Z"
};

// The lock that says a program is writing a file, shared by the editor and the tool:
// "<folder>/.<name>.lock" beside the file. It holds the text lines
//
//     <pid>
//     <program>
//     <host>
//     <since>
//
// (the first three as Qt's QLockFile writes them). The lock is made by creating the
// file exclusively, so that of two programs only one gets it. A lock of a process that
// is gone (on this machine) is stale and taken over, also when a later process got its
// identifier (see IsStale); a lock of another machine is
// never judged stale. The lock is removed by Unlock() and by the destructor.
class LockFile
{
public:
    enum class Status {
        Locked, // this object holds the lock now
        Held,   // another process holds it (holder says who)
        Failed, // no lock can be made there (a read-only folder, ...): error says why
    };

    explicit LockFile(const std::string& documentPath);
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // The lock file that stands for documentPath.
    static std::string PathFor(const std::string& documentPath);

    const std::string& Path() const { return m_path; }
    bool IsLocked() const { return m_locked; }

    // Takes the lock for program, taking over a stale one.
    Status TryLock(const std::string& program, LockOwner& holder, std::string& error);
    void Unlock();

    // Reads a lock file; false when there is none or it holds no lock.
    static bool ReadOwner(const std::string& lockPath, LockOwner& owner);
    // Whether the owner's process is gone: on this machine, and not running, or the
    // process of that identifier started after the lock was taken (more than two minutes
    // after, for clocks set a little back), so that it is another one.
    static bool IsStale(const LockOwner& owner);
    // "vistrel (process 1234 on host, since 2024-05-01T14:03:00Z)".
    static std::string Describe(const LockOwner& owner);

private:
    std::string m_path;
    bool m_locked = false;
};

} // namespace Kelto::Util
