// The platform layer on Windows. Narrow strings are UTF-8; every call goes through the
// wide functions, so any file name works, not only those of the code page.

#include "Util/Platform.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <utility>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace Kelto::Util::Platform {

bool Widen(const std::string& text, std::wstring& wide)
{
    wide.clear();
    if (text.find('\0') != std::string::npos)
        return false;
    if (text.empty())
        return true;
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return false;
    wide.resize(static_cast<size_t>(length));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                               wide.data(), length)
        == length;
}

std::string Narrow(const wchar_t* text, size_t size)
{
    if (size == 0)
        return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0, nullptr,
                                           nullptr);
    if (length <= 0)
        return std::string();
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(size), narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::string Narrow(const std::wstring& text)
{
    return Narrow(text.data(), text.size());
}

namespace {

FaultHook& Hook()
{
    static FaultHook hook;
    return hook;
}

// The error code the test hook injects at this point, or 0.
int Injected(FaultPoint point)
{
    const FaultHook& hook = Hook();
    return hook ? hook(point) : 0;
}

HANDLE ToWin(Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

Handle FromWin(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? InvalidHandle : reinterpret_cast<Handle>(handle);
}

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// \\server\share, with or without its trailing separator: the root of a network path.
// Returns the length of "\\server\share", or 0 when text is not such a root.
size_t UncRootLength(const std::wstring& text)
{
    if (text.size() < 5 || !IsSeparator(text[0]) || !IsSeparator(text[1]) || text[2] == L'?'
        || text[2] == L'.')
        return 0;
    const size_t serverEnd = text.find_first_of(L"\\/", 2);
    if (serverEnd == std::wstring::npos || serverEnd == 2 || serverEnd + 1 >= text.size())
        return 0;
    const size_t shareEnd = text.find_first_of(L"\\/", serverEnd + 1);
    if (shareEnd == std::wstring::npos)
        return text.size();
    return shareEnd + 1 == text.size() ? shareEnd : 0;
}

FileInfo FromAttributes(const WIN32_FILE_ATTRIBUTE_DATA& data)
{
    FileInfo file;
    file.exists = true;
    file.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    file.isRegular = !file.isDirectory && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    file.mode = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    file.size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return file;
}

// Whether path names a device (NUL, CON, COM1, "nul.txt" where the system still takes
// it for NUL) or a pipe rather than a file on a disk: GetFileAttributesExW fails on
// some of them and reports an ordinary file for others, so the system is asked what it
// opens. The open asks for no access, which no other opener's sharing refuses; a path
// in the device namespace (\\.\pipe\name, \\.\COM1) is a device without an open,
// which for a pipe would take one of its instances.
bool IsDevice(const std::wstring& path)
{
    if (path.size() > 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] == L'.'
        && IsSeparator(path[3]))
        return true;
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

FileInfo InspectWide(const std::wstring& path)
{
    if (path.empty())
        return FileInfo();
    WIN32_FILE_ATTRIBUTE_DATA data;
    const bool found = GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
    if (found && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return FromAttributes(data);
    if (IsDevice(path)) {
        FileInfo device;
        device.exists = true; // neither a regular file nor a folder
        return device;
    }
    return found ? FromAttributes(data) : FileInfo();
}

// Folders held open by OpenDirectory, with the paths that names inside them extend.
std::mutex& FoldersMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<Handle, std::wstring>& Folders()
{
    static std::map<Handle, std::wstring> folders;
    return folders;
}

// The wide path of name inside the folder, or empty when the handle is no open folder
// or the name cannot be converted.
std::wstring PathIn(Handle folder, const std::string& name)
{
    std::wstring wideName;
    if (name.empty() || !Widen(name, wideName))
        return std::wstring();
    std::lock_guard<std::mutex> lock(FoldersMutex());
    const auto found = Folders().find(folder);
    if (found == Folders().end())
        return std::wstring();
    std::wstring path = found->second;
    if (!path.empty() && !IsSeparator(path.back()))
        path += L'\\';
    return path + wideName;
}

// A file that is not on disk (a console, a device such as NUL or COM1, a pipe) is no
// file the library reads or writes.
bool IsDiskFile(HANDLE handle)
{
    return GetFileType(handle) == FILE_TYPE_DISK;
}

// The part of a file's name that names its temporary file ".<name>.XXXXXX" in folder:
// short enough that the temporary file's whole path, with the dot and the seven
// characters around the name, stays below MAX_PATH; cut between characters.
std::wstring TemporaryStem(const std::wstring& folder, const std::wstring& name)
{
    const size_t used = folder.size() + 8;
    const size_t room = used < MAX_PATH - 1 ? MAX_PATH - 1 - used : 0;
    if (name.size() <= room)
        return name;
    size_t length = room;
    if (length > 0 && IS_HIGH_SURROGATE(name[length - 1]))
        --length;
    return name.substr(0, length);
}

std::wstring RandomLetters()
{
    static std::mt19937_64 generator{std::random_device{}()};
    static const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::wstring text;
    for (int i = 0; i < 6; ++i)
        text += letters[generator() % (sizeof letters / sizeof letters[0] - 1)];
    return text;
}

// Creates a new file for reading and writing that nobody else may open.
HANDLE CreateExclusive(const std::wstring& path)
{
    // FILE_SHARE_DELETE lets nobody read or write it, but lets the interrupt cleanup
    // remove it while it is open, as unlink does on POSIX.
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Tries fresh names ".<stem>.XXXXXX" in folder (ending in a separator) until one is new.
Handle CreateUniqueIn(const std::wstring& folder, const std::wstring& stem, std::wstring& name, int& error)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring candidate = L"." + TemporaryStem(folder, stem) + L"." + RandomLetters();
        const HANDLE handle = CreateExclusive(folder + candidate);
        if (handle != INVALID_HANDLE_VALUE) {
            name = candidate;
            return FromWin(handle);
        }
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            error = static_cast<int>(code);
            return InvalidHandle;
        }
    }
    error = ErrorExists;
    return InvalidHandle;
}

bool Move(const std::wstring& from, const std::wstring& to, bool replace, int& error)
{
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (replace)
        flags |= MOVEFILE_REPLACE_EXISTING;
    if (MoveFileExW(from.c_str(), to.c_str(), flags))
        return true;
    const DWORD code = GetLastError();
    error = code == ERROR_ALREADY_EXISTS ? ErrorExists : static_cast<int>(code);
    return false;
}

} // namespace

void SetFaultHook(FaultHook hook)
{
    Hook() = std::move(hook);
}

bool FullPath(const std::string& text, std::string& result, size_t& lastComponent)
{
    std::wstring wide;
    if (text.empty() || !Widen(text, wide))
        return false;
    wchar_t buffer[MAX_PATH];
    wchar_t* filePart = nullptr;
    const DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH, buffer, &filePart);
    if (length == 0 || length >= MAX_PATH)
        return false;
    std::wstring full(buffer, length);
    size_t wideLast = filePart ? static_cast<size_t>(filePart - buffer) : NoComponent;
    // \\server\share is the root of a network path, written like a drive root with its
    // trailing separator.
    if (const size_t root = UncRootLength(full)) {
        full.resize(root);
        full += L'\\';
        wideLast = NoComponent;
    }
    std::string narrow = Narrow(full);
    if (narrow.empty() || narrow.size() >= MaxPath)
        return false;
    lastComponent = wideLast == NoComponent ? NoComponent : Narrow(full.data(), wideLast).size();
    result = std::move(narrow);
    return true;
}

bool GetAttributes(const std::string& path, bool& isDirectory)
{
    std::wstring wide;
    if (path.empty() || !Widen(path, wide))
        return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return true;
}

std::vector<DirectoryEntry> ListDirectory(const std::string& folder)
{
    std::vector<DirectoryEntry> entries;
    std::wstring pattern;
    if (folder.empty() || !Widen(folder, pattern))
        return entries;
    if (!IsSeparator(pattern.back()))
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return entries;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        DirectoryEntry item;
        item.name = Narrow(name);
        item.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries.push_back(std::move(item));
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return entries;
}

std::string CurrentDirectory()
{
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    if (length == 0)
        return std::string("C:\\");
    std::wstring buffer(length, L'\0');
    const DWORD written = GetCurrentDirectoryW(length, buffer.data());
    buffer.resize(std::min<DWORD>(written, length));
    return Narrow(buffer);
}

std::string ErrorText(int error)
{
    if (error == NotRegularFile)
        return "Not a regular file";
    // English where the system has it, otherwise the user's language.
    const DWORD languages[] = {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                               MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)};
    for (const DWORD language : languages) {
        wchar_t buffer[256];
        const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                            nullptr, static_cast<DWORD>(error), language, buffer, 256,
                                            nullptr);
        if (length == 0)
            continue;
        std::wstring text(buffer, length);
        while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
            text.pop_back();
        return Narrow(text);
    }
    return std::string();
}

Handle Open(const std::string& path, bool writable, bool exclusive, OpenMode mode, int& error)
{
    DWORD disposition = OPEN_EXISTING;
    if (mode == OpenMode::CreateNew)
        disposition = CREATE_NEW;
    else if (mode == OpenMode::CreateAlways)
        disposition = CREATE_ALWAYS;
    if (mode != OpenMode::OpenExisting) {
        if (int injected = Injected(FaultPoint::Create)) {
            error = injected;
            return InvalidHandle;
        }
    }
    std::wstring wide;
    if (!Widen(path, wide) || wide.empty()) {
        error = ERROR_INVALID_NAME;
        return InvalidHandle;
    }
    // Sharing by the share modes themselves: readers share reading, every other
    // opening shares nothing.
    const DWORD access = writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    // FILE_SHARE_DELETE as on POSIX, where an open file can be unlinked: the interrupt
    // cleanup removes a hidden file that is still open.
    const DWORD sharing = (exclusive ? 0 : FILE_SHARE_READ) | FILE_SHARE_DELETE;
    const HANDLE handle = CreateFileW(wide.c_str(), access, sharing, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        return InvalidHandle;
    }
    if (!IsDiskFile(handle)) {
        CloseHandle(handle);
        error = NotRegularFile;
        return InvalidHandle;
    }
    return FromWin(handle);
}

void Close(Handle handle)
{
    if (handle == InvalidHandle)
        return;
    {
        std::lock_guard<std::mutex> lock(FoldersMutex());
        Folders().erase(handle);
    }
    CloseHandle(ToWin(handle));
}

Handle OpenStream(const std::string& path, bool write, int& error)
{
    std::wstring wide;
    if (!Widen(path, wide) || wide.empty()) {
        error = ERROR_INVALID_NAME;
        return InvalidHandle;
    }
    const HANDLE handle = CreateFileW(wide.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        error = static_cast<int>(GetLastError());
    return FromWin(handle);
}

int64_t ReadSome(Handle handle, void* buffer, size_t size)
{
    DWORD done = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (ReadFile(ToWin(handle), buffer, chunk, &done, nullptr))
        return static_cast<int64_t>(done);
    // A pipe whose writer has gone has ended.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

bool ReadAll(Handle handle, void* buffer, size_t size)
{
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
        DWORD done = 0;
        if (!ReadFile(ToWin(handle), bytes, chunk, &done, nullptr) || done == 0)
            return false;
        bytes += done;
        size -= done;
    }
    return true;
}

bool WriteAll(Handle handle, const void* buffer, size_t size)
{
    const auto* bytes = static_cast<const char*>(buffer);
    while (size > 0) {
        if (int injected = Injected(FaultPoint::Write)) {
            SetLastError(static_cast<DWORD>(injected));
            return false;
        }
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
        DWORD done = 0;
        if (!WriteFile(ToWin(handle), bytes, chunk, &done, nullptr) || done == 0)
            return false;
        bytes += done;
        size -= done;
    }
    return true;
}

CopyResult CopyRange(Handle from, uint64_t fromOffset, Handle to, uint64_t size)
{
    constexpr size_t BufferSize = size_t(1) << 20;
    // Reading at an offset moves the file's position; it is put back afterwards.
    uint64_t kept = 0;
    if (!Tell(from, kept))
        return CopyResult::ReadFailed;
    std::unique_ptr<char[]> buffer(new char[BufferSize]);
    uint64_t offset = fromOffset;
    CopyResult result = CopyResult::Done;
    while (size > 0) {
        if (int injected = Injected(FaultPoint::Write)) {
            SetLastError(static_cast<DWORD>(injected));
            result = CopyResult::WriteFailed;
            break;
        }
        const DWORD chunk = static_cast<DWORD>(std::min<uint64_t>(size, BufferSize));
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(ToWin(from), buffer.get(), chunk, &got, &at) || got == 0) {
            result = CopyResult::ReadFailed;
            break;
        }
        if (!WriteAll(to, buffer.get(), got)) {
            result = CopyResult::WriteFailed;
            break;
        }
        offset += got;
        size -= got;
    }
    Seek(from, kept);
    return result;
}

bool Tell(Handle handle, uint64_t& position)
{
    LARGE_INTEGER zero = {};
    LARGE_INTEGER current = {};
    if (!SetFilePointerEx(ToWin(handle), zero, &current, FILE_CURRENT))
        return false;
    position = static_cast<uint64_t>(current.QuadPart);
    return true;
}

bool Seek(Handle handle, uint64_t position)
{
    if (position > static_cast<uint64_t>(INT64_MAX))
        return false;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    return SetFilePointerEx(ToWin(handle), to, nullptr, FILE_BEGIN) != 0;
}

bool GetSize(Handle handle, uint64_t& size)
{
    LARGE_INTEGER result;
    if (!GetFileSizeEx(ToWin(handle), &result))
        return false;
    size = static_cast<uint64_t>(result.QuadPart);
    return true;
}

bool Truncate(Handle handle, uint64_t size)
{
    if (Injected(FaultPoint::Truncate) != 0 || size > static_cast<uint64_t>(INT64_MAX))
        return false;
    // SetEndOfFile cuts at the position; the caller's position is kept.
    uint64_t kept = 0;
    if (!Tell(handle, kept) || !Seek(handle, size))
        return false;
    const bool cut = SetEndOfFile(ToWin(handle)) != 0;
    Seek(handle, kept);
    return cut;
}

bool Sync(Handle handle)
{
    if (int injected = Injected(FaultPoint::Sync)) {
        SetLastError(static_cast<DWORD>(injected));
        return false;
    }
    return FlushFileBuffers(ToWin(handle)) != 0;
}

FileInfo Inspect(const std::string& path)
{
    std::wstring wide;
    if (!Widen(path, wide))
        return FileInfo();
    return InspectWide(wide);
}

FileInfo InspectTarget(const std::string& path)
{
    return Inspect(path);
}

bool ResolveLink(const std::string& /*path*/, std::string& /*target*/)
{
    // The system follows links and junctions by itself; Inspect never reports one.
    return false;
}

Handle CreateTemporary(const std::string& target, std::string& temporaryPath, int& error)
{
    if (int injected = Injected(FaultPoint::Create)) {
        error = injected;
        return InvalidHandle;
    }
    std::wstring wide;
    if (!Widen(target, wide) || wide.empty()) {
        error = ERROR_INVALID_NAME;
        return InvalidHandle;
    }
    const size_t separator = wide.find_last_of(L"\\/");
    const std::wstring folder = separator == std::wstring::npos ? std::wstring()
                                                                : wide.substr(0, separator + 1);
    const std::wstring name = separator == std::wstring::npos ? wide : wide.substr(separator + 1);
    std::wstring created;
    const Handle handle = CreateUniqueIn(folder, name, created, error);
    if (handle != InvalidHandle)
        temporaryPath = Narrow(folder + created);
    return handle;
}

bool SetMode(Handle /*handle*/, unsigned /*mode*/)
{
    // The file takes its folder's security; a replaced file's read-only attribute
    // refuses the replacement instead of being copied.
    return true;
}

bool SetOwner(Handle /*handle*/, unsigned /*owner*/, unsigned /*group*/)
{
    return true;
}

unsigned DefaultFileMode()
{
    return 0666u;
}

bool Rename(const std::string& from, const std::string& to, int& error)
{
    if (int injected = Injected(FaultPoint::Rename)) {
        error = injected;
        return false;
    }
    std::wstring wideFrom, wideTo;
    if (!Widen(from, wideFrom) || !Widen(to, wideTo)) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    // One step that either leaves the old file or puts the new one in place; a file
    // another program holds open refuses it.
    return Move(wideFrom, wideTo, true, error);
}

bool Remove(const std::string& path)
{
    std::wstring wide;
    return Widen(path, wide) && DeleteFileW(wide.c_str()) != 0;
}

bool SyncDirectory(const std::string& /*folder*/)
{
    // MOVEFILE_WRITE_THROUGH made the new name durable before the move returned.
    return Injected(FaultPoint::Sync) == 0;
}

bool LockExclusive(Handle /*handle*/)
{
    // Files the layer creates are opened sharing nothing already.
    return true;
}

int64_t ProcessId()
{
    return int64_t(GetCurrentProcessId());
}

bool ProcessExists(int64_t pid)
{
    if (pid <= 0 || pid > int64_t(MAXDWORD))
        return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (process == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED; // it runs, as another user
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) != 0 && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

bool ProcessStartTime(int64_t pid, int64_t& secondsSince1970)
{
    if (pid <= 0 || pid > int64_t(MAXDWORD))
        return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (process == nullptr)
        return false;
    FILETIME created{}, exited{}, kernel{}, user{};
    const bool known = GetProcessTimes(process, &created, &exited, &kernel, &user) != 0;
    CloseHandle(process);
    if (!known)
        return false;
    // 100-nanosecond steps since 1601.
    const uint64_t steps = (uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    secondsSince1970 = int64_t(steps / 10000000u) - 11644473600;
    return true;
}

std::string HostName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size))
        return std::string();
    return Narrow(name, size);
}

bool IsTerminal(StandardStream stream)
{
    const HANDLE handle = GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE
                                                                        : STD_ERROR_HANDLE);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR
        && GetConsoleMode(handle, &mode) != 0;
}

Handle OpenDirectory(const std::string& path, int& error)
{
    std::wstring wide;
    if (path.empty() || !Widen(path, wide)) {
        error = ErrorNotFound;
        return InvalidHandle;
    }
    // Held open, the folder can be neither removed nor renamed while files are made in it.
    const HANDLE handle = CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        return InvalidHandle;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(handle);
        error = ERROR_DIRECTORY;
        return InvalidHandle;
    }
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        CloseHandle(handle);
        error = ERROR_FILENAME_EXCED_RANGE;
        return InvalidHandle;
    }
    const Handle folder = FromWin(handle);
    std::lock_guard<std::mutex> lock(FoldersMutex());
    Folders()[folder] = std::wstring(full, length);
    return folder;
}

bool CreateDirectories(const std::string& path, int& error)
{
    std::wstring wide;
    if (path.empty() || !Widen(path, wide)) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    std::error_code code;
    std::filesystem::create_directories(std::filesystem::path(wide), code);
    if (code) {
        error = code.value();
        return false;
    }
    return true;
}

FileInfo InspectIn(Handle folder, const std::string& name)
{
    return InspectWide(PathIn(folder, name));
}

Handle CreateTemporaryIn(Handle folder, const std::string& stem, std::string& name, int& error)
{
    if (int injected = Injected(FaultPoint::Create)) {
        error = injected;
        return InvalidHandle;
    }
    const std::wstring base = PathIn(folder, "x");
    std::wstring wideStem;
    if (base.empty() || !Widen(stem, wideStem)) {
        error = ERROR_INVALID_NAME;
        return InvalidHandle;
    }
    std::wstring created;
    const Handle handle = CreateUniqueIn(base.substr(0, base.size() - 1), wideStem, created, error);
    if (handle != InvalidHandle)
        name = Narrow(created);
    return handle;
}

bool RenameIn(Handle folder, const std::string& from, const std::string& to, bool replace, int& error)
{
    if (int injected = Injected(FaultPoint::Rename)) {
        error = injected;
        return false;
    }
    const std::wstring wideFrom = PathIn(folder, from);
    const std::wstring wideTo = PathIn(folder, to);
    if (wideFrom.empty() || wideTo.empty()) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    return Move(wideFrom, wideTo, replace, error);
}

bool RemoveIn(Handle folder, const std::string& name)
{
    const std::wstring path = PathIn(folder, name);
    return !path.empty() && DeleteFileW(path.c_str()) != 0;
}

bool FreeSpace(const std::string& path, uint64_t& bytes)
{
    std::wstring wide;
    if (!Widen(path, wide) || wide.empty())
        return false;
    // GetDiskFreeSpaceExW wants a folder; the space is that of the volume holding it.
    ULARGE_INTEGER available = {};
    if (!GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr))
        return false;
    bytes = static_cast<uint64_t>(available.QuadPart);
    return true;
}

namespace {

// The file the console control handler removes. The handler runs on a thread of its
// own, so it waits while the work holds interrupts back (HoldInterrupts) and reads the
// path under the same lock.
std::recursive_mutex& InterruptMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::wstring& CleanupPath()
{
    static std::wstring path;
    return path;
}

BOOL WINAPI OnConsoleControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
        std::lock_guard<std::recursive_mutex> lock(InterruptMutex());
        if (!CleanupPath().empty())
            DeleteFileW(CleanupPath().c_str()); // removed once its last handle closes
        CleanupPath().clear();
        break;
    }
    default:
        break;
    }
    // Not handled: the next handler, the system's own, ends the process as usual.
    return FALSE;
}

} // namespace

void InstallInterruptCleanup()
{
    // Stays installed; a second call adds nothing.
    static std::atomic<bool> installed{false};
    if (!installed.exchange(true))
        SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void SetInterruptCleanup(const std::string& path)
{
    std::wstring wide;
    if (path.size() >= MaxPath || !Widen(path, wide))
        wide.clear();
    std::lock_guard<std::recursive_mutex> lock(InterruptMutex());
    CleanupPath() = wide;
}

void HoldInterrupts(bool hold)
{
    // Held by the calling thread; the handler's thread waits until it is let go.
    if (hold)
        InterruptMutex().lock();
    else
        InterruptMutex().unlock();
}

} // namespace Kelto::Util::Platform
