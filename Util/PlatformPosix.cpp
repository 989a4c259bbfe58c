// The platform layer on POSIX systems.

#include "Util/Platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Kelto::Util::Platform {

namespace {

// Wraps POSIX calls for paths, files, folders, locks and signals behind plain functions that
// report failure through their return value, with the reason in an error argument or in errno. A
// handle is a bare file descriptor. A test hook can make chosen steps fail before the system is
// asked. To replace a file, a temporary one is made beside the target, written, synced and renamed
// over it, and then the folder is synced. Meanwhile a path buffer and an atomic flag, shared with
// the signal handler, let an interrupt remove the temporary file.
FaultHook& Hook()
{
    // Built on the first call, so code that runs before main does not depend on the order in which
    // globals are constructed.
    static FaultHook hook;
    return hook;
}

// The error number the test hook injects at this point, or 0.
int Injected(FaultPoint point)
{
    const FaultHook& hook = Hook();
    return hook ? hook(point) : 0;
}

} // namespace

// The hook is swapped without a lock, so set it while no other thread is using this layer.
void SetFaultHook(FaultHook hook)
{
    Hook() = std::move(hook);
}

// Works on the text alone: links are not resolved and the path need not exist. "/tmp/a/../b/"
// becomes "/tmp/b" with lastComponent 5. Both results stay untouched on failure.
bool FullPath(const std::string& text, std::string& result, size_t& lastComponent)
{
    // The system calls stop at the first NUL, so a name holding one would silently mean a shorter
    // path.
    if (text.empty() || text.find('\0') != std::string::npos)
        return false;
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(text), error);
    if (error)
        return false;
    std::string normal = absolute.lexically_normal().string();
    // A folder written with its trailing separator stands for the folder itself.
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    // Strictly below MaxPath, so that the text and its terminator fit a buffer of MaxPath
    // characters such as g_cleanupPath.
    if (normal.empty() || normal.size() >= MaxPath)
        return false;
    result = std::move(normal);
    lastComponent = result == "/" ? NoComponent : result.rfind('/') + 1;
    return true;
}

// stat follows links: a link to a folder counts as a folder, and a dangling link fails.
bool GetAttributes(const std::string& path, bool& isDirectory)
{
    struct stat info;
    if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0)
        return false;
    isDirectory = S_ISDIR(info.st_mode);
    return true;
}

// A folder that cannot be opened gives the same empty list as an empty one. Entries come in the
// order readdir returns them, unsorted.
std::vector<DirectoryEntry> ListDirectory(const std::string& folder)
{
    std::vector<DirectoryEntry> entries;
    if (folder.find('\0') != std::string::npos)
        return entries;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return entries;
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        DirectoryEntry item;
        item.name = name;
        // The type in the entry saves a stat per name. Some file systems leave it unknown, and for
        // a link the target decides, so those two cases ask stat; a dangling link is then no
        // folder.
        if (entry->d_type == DT_DIR) {
            item.isDirectory = true;
        } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info;
            item.isDirectory = ::stat((prefix + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        entries.push_back(std::move(item));
    }
    ::closedir(dir);
    return entries;
}

// Falls back to the root when the current folder cannot be determined, for example because it was
// removed.
std::string CurrentDirectory()
{
    std::error_code error;
    fs::path current = fs::current_path(error);
    return error ? std::string("/") : current.string();
}

std::string ErrorText(int error)
{
    // This code belongs to the layer and is no errno value, so strerror must not see it.
    if (error == NotRegularFile)
        return "Not a regular file";
    return std::strerror(error);
}

// The order matters: open, check the type, lock, and only then empty. CreateAlways does not use
// O_TRUNC, which would cut a file that another opener holds locked before the lock could refuse.
Handle Open(const std::string& path, bool writable, bool exclusive, OpenMode mode, int& error)
{
    // O_NONBLOCK: opening a FIFO waits for a writer, a device may wait for its line;
    // neither is a file to read, and neither may stop the program. The open returns at
    // once and the check below refuses them.
    int flags = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    if (mode == OpenMode::CreateNew)
        flags |= O_CREAT | O_EXCL;
    else if (mode == OpenMode::CreateAlways)
        flags |= O_CREAT;
    if (mode != OpenMode::OpenExisting) {
        if (int injected = Injected(FaultPoint::Create)) {
            error = injected;
            return InvalidHandle;
        }
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        // A socket, or a device without its driver, cannot be opened at all (ENXIO and
        // the like): what stands there is still not a regular file.
        struct stat there;
        // A missing file keeps ENOENT and a folder keeps the system's own error, such as EISDIR
        // for a writable open. The first errno is already saved in error, because this stat may
        // overwrite it.
        if (error != ENOENT && ::stat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode)
            && !S_ISDIR(there.st_mode))
            error = NotRegularFile;
        return InvalidHandle;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        // errno is saved before close, which may change it; the later failure paths do the same.
        error = errno;
        ::close(fd);
        return InvalidHandle;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        // A read-only open of a folder succeeds, so it is caught here and gets the EISDIR that a
        // writable open reports.
        error = S_ISDIR(info.st_mode) ? EISDIR : NotRegularFile;
        return InvalidHandle;
    }
    // A regular file: reads and writes wait for the disk as usual.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        error = errno;
        ::close(fd);
        return InvalidHandle;
    }
    // Sharing: readers share, everyone else holds the file alone.
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        // With LOCK_NB a conflict shows up at once as EWOULDBLOCK instead of waiting. The lock is
        // advisory: it binds only programs that also use flock.
        error = errno;
        ::close(fd);
        return InvalidHandle;
    }
    // An empty file is left alone: ext4 takes cutting a file to size 0 as the start of
    // a replacement and flushes the file's new data when it is closed.
    struct stat locked;
    // The size is read again under the lock, since an earlier holder may have changed it after the
    // first fstat. If that fails, the file is cut anyway.
    if (mode == OpenMode::CreateAlways && (::fstat(fd, &locked) != 0 || locked.st_size != 0)
        && ::ftruncate(fd, 0) != 0) {
        error = errno;
        ::close(fd);
        return InvalidHandle;
    }
    return fd;
}

// Accepts InvalidHandle, so callers can close without checking. Closing the last descriptor of an
// opening also releases its flock.
void Close(Handle handle)
{
    if (handle != InvalidHandle)
        ::close(handle);
}

// Has no type check, lock or O_NONBLOCK, so it suits pipes and terminals, and opening a FIFO may
// wait for the other end. O_NOCTTY keeps a terminal from becoming the controlling one.
Handle OpenStream(const std::string& path, bool write, int& error)
{
    const int fd = ::open(path.c_str(), (write ? O_WRONLY : O_RDONLY) | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        error = errno;
    return fd;
}

// Makes one successful read: 0 means the end, -1 an error with errno set, and fewer bytes than
// asked is normal for a pipe.
int64_t ReadSome(Handle handle, void* buffer, size_t size)
{
    for (;;) {
        const ssize_t done = ::read(handle, buffer, size);
        if (done < 0 && errno == EINTR)
            continue;
        return done < 0 ? -1 : static_cast<int64_t>(done);
    }
}

// Fills the whole buffer or fails. Reaching the end early is false like an error, and the buffer
// may then be partly filled.
bool ReadAll(Handle handle, void* buffer, size_t size)
{
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t done = ::read(handle, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

// Continues after short writes. On failure, part of the data may already be in the file.
bool WriteAll(Handle handle, const void* buffer, size_t size)
{
    const auto* bytes = static_cast<const char*>(buffer);
    while (size > 0) {
        // Asked before every write call, so a test can let some pieces through and fail a later
        // one.
        if (int injected = Injected(FaultPoint::Write)) {
            errno = injected;
            return false;
        }
        const ssize_t done = ::write(handle, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

// Reads from an explicit offset, which leaves the position of from alone, and writes at the
// current position of to, which moves on.
CopyResult CopyRange(Handle from, uint64_t fromOffset, Handle to, uint64_t size)
{
    constexpr size_t BufferSize = size_t(1) << 20;
    // 1 GiB per call fits ssize_t even at 32 bits. A copy of 2.5 GiB takes at least three calls,
    // and the hook is asked before each.
    constexpr uint64_t MostAtOnce = uint64_t(1) << 30;
    auto offset = static_cast<off_t>(fromOffset);
    bool inKernel = true;
    std::unique_ptr<char[]> buffer;
    while (size > 0) {
        if (int injected = Injected(FaultPoint::Write)) {
            errno = injected;
            return CopyResult::WriteFailed;
        }
        if (inKernel) {
            // The kernel advances offset and the position of to by what it copied, so the buffer
            // path can take over midway: after 1 GiB, pread starts at fromOffset + 1 GiB.
            const ssize_t done = ::copy_file_range(from, &offset, to, nullptr,
                                                   static_cast<size_t>(std::min(size, MostAtOnce)), 0);
            if (done > 0) {
                size -= static_cast<uint64_t>(done);
                continue;
            }
            if (done == 0)
                return CopyResult::ReadFailed; // from ends early
            if (errno == EINTR)
                continue;
            // Not offered for these two files, or one side failed: the buffer finishes
            // the copy and tells which side it is.
            inKernel = false;
        }
        // Allocated only when the kernel copy is given up, then reused for the remaining blocks.
        if (!buffer)
            buffer.reset(new char[BufferSize]);
        const ssize_t got = ::pread(from, buffer.get(),
                                    static_cast<size_t>(std::min<uint64_t>(size, BufferSize)), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return CopyResult::ReadFailed;
        // WriteAll asks the Write hook again, so a hook that counts calls sees at least two for a
        // buffered block.
        if (!WriteAll(to, buffer.get(), static_cast<size_t>(got)))
            return CopyResult::WriteFailed;
        offset += got;
        size -= static_cast<uint64_t>(got);
    }
    return CopyResult::Done;
}

bool Tell(Handle handle, uint64_t& position)
{
    const off_t result = ::lseek(handle, 0, SEEK_CUR);
    if (result < 0)
        return false;
    position = static_cast<uint64_t>(result);
    return true;
}

bool Seek(Handle handle, uint64_t position)
{
    // off_t is signed; a larger value would turn negative in the cast.
    if (position > static_cast<uint64_t>(INT64_MAX))
        return false;
    return ::lseek(handle, static_cast<off_t>(position), SEEK_SET) >= 0;
}

bool GetSize(Handle handle, uint64_t& size)
{
    struct stat info;
    if (::fstat(handle, &info) != 0)
        return false;
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

// A size beyond the end extends the file with zeros. The handle's position does not move, even if
// it now lies past the end.
bool Truncate(Handle handle, uint64_t size)
{
    if (Injected(FaultPoint::Truncate) != 0 || size > static_cast<uint64_t>(INT64_MAX))
        return false;
    return ::ftruncate(handle, static_cast<off_t>(size)) == 0;
}

// Makes the file's contents durable, but not its name in the folder; SyncDirectory does that.
bool Sync(Handle handle)
{
    if (int injected = Injected(FaultPoint::Sync)) {
        errno = injected;
        return false;
    }
    return ::fsync(handle) == 0;
}

namespace {

FileInfo FromStat(int result, const struct stat& info)
{
    FileInfo file;
    // After a failed call info is unfilled and must not be read. Any failure, not just a missing
    // file, returns the default FileInfo.
    if (result != 0)
        return file;
    file.exists = true;
    file.isRegular = S_ISREG(info.st_mode);
    file.isDirectory = S_ISDIR(info.st_mode);
    file.isLink = S_ISLNK(info.st_mode);
    // Keeps the permission, set-ID and sticky bits and drops the file type: 0100644 becomes 0644.
    file.mode = info.st_mode & 07777;
    file.owner = info.st_uid;
    file.group = info.st_gid;
    file.size = static_cast<uint64_t>(info.st_size);
    return file;
}

} // namespace

// lstat describes a link itself, so isLink can be true here; InspectTarget follows the link and
// never sees one.
FileInfo Inspect(const std::string& path)
{
    struct stat info;
    const int result = ::lstat(path.c_str(), &info);
    return FromStat(result, info);
}

FileInfo InspectTarget(const std::string& path)
{
    struct stat info;
    const int result = ::stat(path.c_str(), &info);
    return FromStat(result, info);
}

// Follows the chain one link at a time. It returns false when path is no link, and the final
// target need not exist.
bool ResolveLink(const std::string& path, std::string& target)
{
    fs::path current(path);
    bool wasLink = false;
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error)))
            break;
        fs::path next = fs::read_symlink(current, error);
        if (error)
            return false;
        // A relative target counts from the link's own folder: "../c" read from "/a/b" gives
        // "/a/../c", then "/c".
        if (next.is_relative())
            next = current.parent_path() / next;
        current = next.lexically_normal();
        wasLink = true;
        // Ends loops such as a -> b -> a. A chain of 39 links still resolves; the fortieth fails.
        if (depth == 39)
            return false;
    }
    if (!wasLink)
        return false;
    target = current.string();
    return true;
}

namespace {

// The part of a file's name that names its temporary file ".<name>.XXXXXX": as much
// of the name as leaves room for the dot and the seven characters around it, so that
// a file whose name has the longest length allowed can still be replaced.
std::string TemporaryStem(const std::string& name)
{
    // With NAME_MAX 255 this leaves 247 bytes: one dot, 247, another dot and six letters make 255
    // again.
    constexpr size_t room = NAME_MAX - 8;
    return name.size() > room ? name.substr(0, room) : name;
}

} // namespace

// The file is made in the target's folder because rename cannot cross file systems: "/d/a.txt"
// gives "/d/.a.txt.XXXXXX". mkostemp creates it with mode 0600, so wider access needs SetMode.
Handle CreateTemporary(const std::string& target, std::string& temporaryPath, int& error)
{
    if (int injected = Injected(FaultPoint::Create)) {
        error = injected;
        return InvalidHandle;
    }
    const fs::path path(target);
    std::string pattern =
        (path.parent_path() / ("." + TemporaryStem(path.filename().string()) + ".XXXXXX")).string();
    // Replaces the six X in pattern in place, which is why pattern holds the real path afterwards.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return InvalidHandle;
    }
    ::flock(fd, LOCK_EX | LOCK_NB);
    temporaryPath = pattern;
    return fd;
}

bool SetMode(Handle handle, unsigned mode)
{
    return ::fchmod(handle, static_cast<mode_t>(mode)) == 0;
}

// Changing the owner can clear the set-ID bits, so a caller that needs both sets the owner first
// and the mode after.
bool SetOwner(Handle handle, unsigned owner, unsigned group)
{
    return ::fchown(handle, static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0;
}

unsigned DefaultFileMode()
{
    // The mask can be read only by setting it, so it is put back at once; it belongs to the whole
    // process. Mask 022 gives 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

// Replaces an existing target in one step: others see either the old file or the new one. Both
// paths must be on the same file system, otherwise it fails with EXDEV.
bool Rename(const std::string& from, const std::string& to, int& error)
{
    if (int injected = Injected(FaultPoint::Rename)) {
        error = injected;
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = errno;
        return false;
    }
    return true;
}

bool Remove(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

// A new or renamed entry is data of the folder, which fsync on the file need not cover. Call it
// after Rename for the new name to survive a crash.
bool SyncDirectory(const std::string& folder)
{
    if (Injected(FaultPoint::Sync) != 0)
        return false;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Never waits. A shared lock already held through this handle is converted.
bool LockExclusive(Handle handle)
{
    return ::flock(handle, LOCK_EX | LOCK_NB) == 0;
}

int64_t ProcessId()
{
    return int64_t(::getpid());
}

#ifdef __linux__
namespace {

// The fields of /proc/<pid>/stat after the command's name in parentheses (which may hold
// spaces and parentheses), from field 3, the state, on: empty when there is no such
// process.
std::string ProcessStatFields(int64_t pid)
{
    char stat[1024] = {};
    FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file)
        return std::string();
    const size_t length = std::fread(stat, 1, sizeof stat - 1, file);
    std::fclose(file);
    const char* name = length ? std::strrchr(stat, ')') : nullptr;
    if (!name || name[1] != ' ')
        return std::string();
    return std::string(name + 2);
}

} // namespace
#endif

bool ProcessExists(int64_t pid)
{
    if (pid <= 0 || pid > INT_MAX)
        return false;
    // Signal 0 only asks; a process of another user answers EPERM.
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
#ifdef __linux__
    // A process that has ended but was not yet waited for (a zombie, Z; X as it goes)
    // still answers signal 0; it holds no file and writes nothing any more. Its parent
    // may be slow to wait for it: an editor started from a shell that has gone is
    // waited for by whatever adopted it.
    const std::string fields = ProcessStatFields(pid);
    if (!fields.empty() && (fields[0] == 'Z' || fields[0] == 'X'))
        return false;
#endif
    return true;
}

bool ProcessStartTime(int64_t pid, int64_t& secondsSince1970)
{
#ifdef __linux__
    if (pid <= 0 || pid > INT_MAX)
        return false;
    // The start in clock ticks after boot: the 22nd field of /proc/<pid>/stat.
    const std::string fields = ProcessStatFields(pid);
    if (fields.empty())
        return false;
    const char* field = fields.c_str(); // field 3
    for (int at = 3; at < 22 && field; ++at) {
        field = std::strchr(field, ' ');
        if (field)
            ++field;
    }
    if (!field)
        return false;
    const unsigned long long ticks = std::strtoull(field, nullptr, 10);
    // The boot's time: "btime" in /proc/stat.
    unsigned long long boot = 0;
    FILE* file = std::fopen("/proc/stat", "r");
    if (!file)
        return false;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, "btime ", 6) == 0) {
            boot = std::strtoull(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(file);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (boot == 0 || perSecond <= 0)
        return false;
    secondsSince1970 = int64_t(boot + ticks / (unsigned long long)perSecond);
    return true;
#else
    (void)pid;
    (void)secondsSince1970;
    return false;
#endif
}

std::string HostName()
{
    // The zero fill and the size less one keep the text terminated even when the name is cut.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return name;
}

bool IsTerminal(StandardStream stream)
{
    return ::isatty(stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

// The handle serves the functions ending in In: they look names up relative to the open folder, so
// renaming it meanwhile does not redirect them.
Handle OpenDirectory(const std::string& path, int& error)
{
    if (path.empty() || path.find('\0') != std::string::npos) {
        error = ENOENT;
        return InvalidHandle;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return InvalidHandle;
    }
    return fd;
}

bool CreateDirectories(const std::string& path, int& error)
{
    std::error_code code;
    fs::create_directories(fs::path(path), code);
    // The returned bool is also false when the folder already exists, so only the error code tells
    // failure.
    if (code) {
        error = code.value();
        return false;
    }
    return true;
}

FileInfo InspectIn(Handle folder, const std::string& name)
{
    struct stat info;
    const int result = ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW);
    return FromStat(result, info);
}

// Unlike CreateTemporary, it returns the bare name, opens for writing only, and gives mode 0666
// less the umask.
Handle CreateTemporaryIn(Handle folder, const std::string& stem, std::string& name, int& error)
{
    if (int injected = Injected(FaultPoint::Create)) {
        error = injected;
        return InvalidHandle;
    }
    static std::mt19937_64 generator{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = "." + TemporaryStem(stem) + ".";
        // The size less one leaves out the terminator: 63 - 1 = 62 letters and digits.
        for (int i = 0; i < 6; ++i)
            candidate += letters[generator() % (sizeof letters - 1)];
        // O_EXCL with O_CREAT never follows a link, O_NOFOLLOW says so twice.
        const int fd = ::openat(folder, candidate.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        // Only a taken name is worth another try; errors such as EACCES would come back for every
        // name.
        if (errno != EEXIST) {
            error = errno;
            return InvalidHandle;
        }
    }
    error = EEXIST;
    return InvalidHandle;
}

bool RenameIn(Handle folder, const std::string& from, const std::string& to, bool replace, int& error)
{
    if (int injected = Injected(FaultPoint::Rename)) {
        error = injected;
        return false;
    }
    if (replace) {
        if (::renameat(folder, from.c_str(), folder, to.c_str()) != 0) {
            error = errno;
            return false;
        }
        return true;
    }
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS mean the flag or the call is not supported. Anything else, EEXIST
    // included, is the real answer.
    if (errno != EINVAL && errno != ENOSYS) {
        error = errno;
        return false;
    }
    // A file system without RENAME_NOREPLACE: a hard link fails on an existing name too.
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) {
        error = errno;
        return false;
    }
    ::unlinkat(folder, from.c_str(), 0);
    // Between linkat and unlinkat the file has both names, so an interruption there cannot lose
    // it.
    return true;
}

bool RemoveIn(Handle folder, const std::string& name)
{
    return ::unlinkat(folder, name.c_str(), 0) == 0;
}

bool FreeSpace(const std::string& path, uint64_t& bytes)
{
    struct statvfs info;
    if (::statvfs(path.c_str(), &info) != 0)
        return false;
    // f_bavail counts what unprivileged users may use, in units of f_frsize. Widening first avoids
    // overflow: 2,000,000 blocks of 4096 bytes are 8,192,000,000, beyond 32 bits.
    bytes = uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
    return true;
}

namespace {

const int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The file the handler removes: filled only while g_cleanupArmed is false.
char g_cleanupPath[MaxPath];
std::atomic<bool> g_cleanupArmed{false};
// A lock inside the atomic could deadlock when the signal interrupts the thread that holds it.
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the flag");

// Ending by the raised signal lets a parent such as a shell see what killed the process, which a
// plain exit would hide.
extern "C" void OnInterrupt(int signal)
{
    // Only async-signal-safe calls: unlink, then the default action, which ends the
    // process once the handler returns and the signal is no longer blocked.
    const int saved = errno;
    if (g_cleanupArmed.load())
        ::unlink(g_cleanupPath);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    errno = saved;
}

} // namespace

// Calling it again changes nothing: the handler found in place is then OnInterrupt, not SIG_DFL.
void InstallInterruptCleanup()
{
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Blocks all three signals while the handler runs, so a SIGTERM cannot nest inside the
    // handling of a SIGINT.
    for (const int signal : InterruptSignals)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : InterruptSignals) {
        struct sigaction old = {};
        // An ignored signal stays ignored (nohup), and a handler of the program that
        // hosts the work (a test runner, a fuzzer) stays in place.
        if (::sigaction(signal, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0
            || old.sa_handler != SIG_DFL)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

// Disarms before touching the buffer and arms after the copy, so the handler never unlinks a
// half-written path. An empty or unusable path leaves the cleanup disarmed.
void SetInterruptCleanup(const std::string& path)
{
    g_cleanupArmed.store(false);
    if (path.empty() || path.size() >= sizeof g_cleanupPath || path.find('\0') != std::string::npos)
        return;
    std::memcpy(g_cleanupPath, path.c_str(), path.size() + 1);
    g_cleanupArmed.store(true);
}

// Signals that arrive while held stay pending and are delivered on release. The mask belongs to
// the calling thread, and calls do not nest: one release ends several holds.
void HoldInterrupts(bool hold)
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : InterruptSignals)
        sigaddset(&signals, signal);
    ::pthread_sigmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &signals, nullptr);
}

} // namespace Kelto::Util::Platform
