#pragma once

// The one layer between the library and the operating system's file calls. Everything
// above it follows the library's own rules; only PlatformPosix.cpp and PlatformWin32.cpp
// include system headers. Narrow strings are UTF-8 on Windows; the layer converts them.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Kelto::Util::Platform {

// The longest full path the library forms (PATH_MAX; MAX_PATH on Windows).
#ifdef _WIN32
constexpr size_t MaxPath = 260;
#else
constexpr size_t MaxPath = 4096;
#endif

constexpr size_t NoComponent = static_cast<size_t>(-1);

// Makes text absolute against the current folder and folds ".", ".." and repeated
// separators, without looking at the disk and without resolving symbolic links.
// lastComponent receives where the last component begins, or NoComponent for the
// root. Returns false when no path can be formed or it is MaxPath long or longer.
bool FullPath(const std::string& text, std::string& result, size_t& lastComponent);

// False when the path does not exist (or cannot be queried).
bool GetAttributes(const std::string& path, bool& isDirectory);

struct DirectoryEntry
{
    std::string name;
    bool isDirectory = false;
};

// The entries of a folder in the order the system reports them, without "." and
// "..". A folder that cannot be read lists as empty.
std::vector<DirectoryEntry> ListDirectory(const std::string& folder);

// The current folder, absolute.
std::string CurrentDirectory();

// The error that Open gives for what is not a regular file nor a folder (a FIFO, a
// device, a socket); no error number of the system has this value.
constexpr int NotRegularFile = -1;

// The system's text for an error number, or "Not a regular file" for NotRegularFile.
std::string ErrorText(int error);

#ifdef _WIN32
// UTF-8, the library's narrow strings, to the system's UTF-16 and back, as the layer
// converts names. Widen is false for text that is not UTF-8 or holds a zero; Narrow
// writes the replacement character for what is not UTF-16.
bool Widen(const std::string& text, std::wstring& wide);
std::string Narrow(const wchar_t* text, size_t size);
std::string Narrow(const std::wstring& text);
#endif

// Error numbers that code above the layer names: errno values on POSIX, the system's
// error codes (GetLastError) on Windows, whose texts ErrorText gives.
#ifdef _WIN32
constexpr int ErrorNotFound = 2;       // ERROR_FILE_NOT_FOUND
constexpr int ErrorExists = 80;        // ERROR_FILE_EXISTS
constexpr int ErrorIsDirectory = 5;    // ERROR_ACCESS_DENIED, what opening a folder gives
constexpr int ErrorLinkLoop = 1921;    // ERROR_CANT_RESOLVE_FILENAME
constexpr int ErrorNotDirectory = 267; // ERROR_DIRECTORY
#else
constexpr int ErrorNotFound = ENOENT;
constexpr int ErrorExists = EEXIST;
constexpr int ErrorIsDirectory = EISDIR;
constexpr int ErrorLinkLoop = ELOOP;
constexpr int ErrorNotDirectory = ENOTDIR;
#endif

// A file descriptor on POSIX, a HANDLE on Windows.
#ifdef _WIN32
using Handle = intptr_t;
#else
using Handle = int;
#endif
constexpr Handle InvalidHandle = -1;

enum class OpenMode { OpenExisting, CreateNew, CreateAlways };

// Opens a file. writable asks for read and write access; exclusive keeps every other
// opener out, otherwise others may read. Returns InvalidHandle and sets error. Only a
// regular file is opened: a folder fails with ErrorIsDirectory, anything else (a FIFO, a device,
// a socket) with NotRegularFile, and the open never waits for such a file.
Handle Open(const std::string& path, bool writable, bool exclusive, OpenMode mode, int& error);
void Close(Handle handle);
// Opens what is neither a regular file nor a folder (a pipe, a terminal, a device such
// as /dev/stdout or NUL) to read from it or to write to it as it stands: nothing is
// created, truncated or replaced. Returns InvalidHandle and sets error.
Handle OpenStream(const std::string& path, bool write, int& error);
// Reads what a stream has, up to size bytes: the count read, 0 at its end, -1 when
// the read failed.
int64_t ReadSome(Handle handle, void* buffer, size_t size);

// Whole-size transfers: false unless every byte moved.
bool ReadAll(Handle handle, void* buffer, size_t size);
bool WriteAll(Handle handle, const void* buffer, size_t size);
// Copies size bytes of from, starting at fromOffset (from's own position is neither
// used nor moved), to the current position of to, which advances: inside the kernel
// where the system can (copy_file_range), else through a buffer.
enum class CopyResult { Done, ReadFailed, WriteFailed };
// ReadFailed: from ended before size bytes or could not be read; WriteFailed: to
// refused the bytes. Either way the bytes before the failure may have been copied.
CopyResult CopyRange(Handle from, uint64_t fromOffset, Handle to, uint64_t size);
bool Tell(Handle handle, uint64_t& position);
bool Seek(Handle handle, uint64_t position);
bool GetSize(Handle handle, uint64_t& size);
bool Truncate(Handle handle, uint64_t size);
bool Sync(Handle handle);

// What a safe replacement of a file needs.
struct FileInfo
{
    bool exists = false;
    bool isRegular = false;
    bool isDirectory = false;
    bool isLink = false;
    unsigned mode = 0;
    unsigned owner = 0;
    unsigned group = 0;
    uint64_t size = 0;
};
FileInfo Inspect(const std::string& path);       // does not follow a final link
FileInfo InspectTarget(const std::string& path); // follows links
// The path a symbolic link finally names, absolute (the link's folder resolves a
// relative target). False when path is not a link or the chain cannot be followed.
bool ResolveLink(const std::string& path, std::string& target);
// Creates a new file beside target ("<folder>/.<name>.XXXXXX"), read and write,
// exclusive. Returns InvalidHandle and sets error.
Handle CreateTemporary(const std::string& target, std::string& temporaryPath, int& error);
bool SetMode(Handle handle, unsigned mode);
bool SetOwner(Handle handle, unsigned owner, unsigned group);
unsigned DefaultFileMode(); // 0666 less the process's umask
// Replaces to with from when to exists (MoveFileExW with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH on Windows).
bool Rename(const std::string& from, const std::string& to, int& error);
// Whether a file this process holds open can be replaced by a rename. Windows refuses
// while any handle to it is open, so a save lets its own hold go just before.
#ifdef _WIN32
constexpr bool CanReplaceOpenFile = false;
#else
constexpr bool CanReplaceOpenFile = true;
#endif
bool Remove(const std::string& path);
bool SyncDirectory(const std::string& folder);
bool LockExclusive(Handle handle);

// Fault injection for tests. The hook is asked before each file-changing call and
// returns an error number to fail it with, or 0 to let it run.
enum class FaultPoint { Create, Write, Sync, Rename, Truncate };
using FaultHook = std::function<int(FaultPoint)>;
void SetFaultHook(FaultHook hook);

// Processes, for the lock files that say who holds a file. The identifier of this
// process; whether a process of that identifier runs on this machine (a process of
// another user counts); the machine's name.
int64_t ProcessId();
bool ProcessExists(int64_t pid);
std::string HostName();
// When the running process of that identifier started, in seconds since 1970 (UTC);
// false when that cannot be told (no such process, or a system that does not say).
// A lock older than its holder's process was taken by an earlier process that had the
// same identifier (Windows gives the identifiers of ended processes to new ones soon).
bool ProcessStartTime(int64_t pid, int64_t& secondsSince1970);

// Standard streams, for tools that talk to a user.
enum class StandardStream { Output, Error };
// True when the stream is a terminal (not a file or a pipe).
bool IsTerminal(StandardStream stream);

// Creating files inside one folder without ever following a symbolic link that
// stands in it. The folder is held open by a handle; names are single components.
//
// Opens the folder for creating files in it (the path itself may be a link).
Handle OpenDirectory(const std::string& path, int& error);
// Creates the folder and every missing parent; true when it exists afterwards.
bool CreateDirectories(const std::string& path, int& error);
// What stands under name in the folder, without following a link.
FileInfo InspectIn(Handle folder, const std::string& name);
// Creates a new, empty file ".<stem>.XXXXXX" in the folder, for writing, exclusive,
// never through a link; name receives its name. Returns InvalidHandle and sets error.
Handle CreateTemporaryIn(Handle folder, const std::string& stem, std::string& name, int& error);
// Gives the entry from the name to inside the folder. Without replace an existing
// entry to is kept and the call fails with ErrorExists; with it, an entry to that is a
// file or a link is replaced (the link itself, never the file it names).
bool RenameIn(Handle folder, const std::string& from, const std::string& to, bool replace, int& error);
bool RemoveIn(Handle folder, const std::string& name);

// The free space of the file system that holds path, in bytes, for an unprivileged
// writer. False when it cannot be told.
bool FreeSpace(const std::string& path, uint64_t& bytes);

// Work cut short by a signal. Once installed, SIGINT, SIGTERM and SIGHUP (each only
// while it has its default action: one that is ignored, as under nohup, or handled by
// the program stays so) remove the one file named for removal and then end the
// process as the signal itself would, with the usual status.
void InstallInterruptCleanup();
// Names the file to remove, or none with an empty path. The path is copied into a
// buffer made beforehand, so that the signal handler only has to unlink it; a path
// MaxPath long or longer names none.
void SetInterruptCleanup(const std::string& path);
// Holds the three signals back in the calling thread, or lets them through again;
// one that arrived meanwhile is delivered then.
void HoldInterrupts(bool hold);

} // namespace Kelto::Util::Platform
