// RunCli on Windows: the program started with CreateProcessW, its command line quoted
// the way the C runtime and CommandLineToArgvW split it, standard output and standard
// error read through pipes by threads of their own while it runs (a program that fills
// one pipe while the other waits would otherwise never end), standard input written
// from a thread as well.

#ifdef _WIN32

#include "CliTestSupport.h"

#include "Util/Platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <stdexcept>
#include <thread>

namespace CliTest {

namespace {

using Kelto::Util::Platform::Narrow;

// The tests hand the tool UTF-8: names, options and settings.
std::wstring Wide(const std::string& text)
{
    std::wstring wide;
    if (!Kelto::Util::Platform::Widen(text, wide))
        throw std::runtime_error("Not UTF-8 without zeros, which a Windows command line cannot carry: "
                                 + text);
    return wide;
}

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what + " failed with the system's error " + std::to_string(GetLastError()));
}

// Closes the handle it holds when it goes.
class Owned
{
public:
    Owned() = default;
    explicit Owned(HANDLE handle)
        : m_handle(handle)
    {
    }
    ~Owned() { Close(); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    HANDLE Get() const { return m_handle; }
    HANDLE* Put()
    {
        Close();
        return &m_handle;
    }
    void Close()
    {
        if (m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    HANDLE m_handle = nullptr;
};

// One argument as the C runtime's command-line splitting gives it back: in double
// quotes when it is empty or holds a blank or a quote; inside them a quote is preceded
// by a backslash, and the backslashes that come before a quote (or before the closing
// quote) are doubled. Backslashes elsewhere stand as they are.
void AppendQuoted(std::wstring& line, const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < argument.size() && argument[i] == L'\\') {
            ++backslashes;
            ++i;
        }
        if (i == argument.size()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (argument[i] == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        line += argument[i];
    }
    line += L'"';
}

// The program's name opens the line in quotes as it stands: the first word is split
// by quotes alone, with no backslash rule.
std::wstring CommandLine(const std::wstring& program, const std::vector<std::string>& arguments)
{
    std::wstring line = L"\"" + program + L"\"";
    for (const std::string& argument : arguments) {
        line += L' ';
        AppendQuoted(line, Wide(argument));
    }
    return line;
}

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return text;
}

// The name of "NAME=value"; the hidden entries of the current folder of each drive
// ("=C:=C:\work") begin with "=", which is part of their name.
std::wstring NameOf(const std::wstring& entry)
{
    return entry.substr(0, entry.find(L'=', 1));
}

// This process's environment with the settings added (a setting replaces the entry of
// the same name, whatever its case), as the block CreateProcessW takes: sorted by
// name without regard to case, each entry ended by a NUL, the block by another.
std::wstring EnvironmentBlock(const std::vector<std::string>& settings)
{
    std::vector<std::wstring> entries;
    if (wchar_t* own = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = own; *entry != L'\0'; entry += wcslen(entry) + 1)
            entries.emplace_back(entry);
        FreeEnvironmentStringsW(own);
    }
    for (const std::string& setting : settings) {
        const std::wstring entry = Wide(setting);
        const std::wstring name = Upper(NameOf(entry));
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const std::wstring& old) { return Upper(NameOf(old)) == name; }),
                      entries.end());
        entries.push_back(entry);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return Upper(NameOf(a)) < Upper(NameOf(b));
    });
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

// A pipe whose one end the child inherits.
void MakePipe(Owned& read, Owned& write, bool childReads)
{
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(read.Put(), write.Put(), &inherit, 0))
        Fail("CreatePipe");
    const HANDLE own = childReads ? write.Get() : read.Get();
    SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);
}

std::thread Reader(HANDLE pipe, std::string& text)
{
    return std::thread([pipe, &text] {
        char buffer[65536];
        DWORD done = 0;
        while (ReadFile(pipe, buffer, sizeof buffer, &done, nullptr) && done > 0)
            text.append(buffer, done);
    });
}

std::wstring Program()
{
    std::wstring program = Wide(VISTREL_CLI);
    std::replace(program.begin(), program.end(), L'/', L'\\');
    return program;
}

// What a program that the time limit ended exits with: the status POSIX gives one
// killed by SIGKILL.
constexpr UINT KilledStatus = 128 + 9;

} // namespace

Result RunCli(const std::vector<std::string>& arguments, const RunOptions& options)
{
    if (options.fileSizeLimit > 0 || options.errorToTerminal)
        throw std::logic_error("RunCli: no file size limit nor terminal on Windows; the test should skip");

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    Owned inRead, inWrite, outRead, outWrite, errRead, errWrite;
    if (options.input.empty()) {
        *inRead.Put() = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    OPEN_EXISTING, 0, nullptr);
        if (inRead.Get() == INVALID_HANDLE_VALUE)
            Fail("Opening NUL");
    } else {
        MakePipe(inRead, inWrite, true);
    }
    if (options.outputFile.empty()) {
        MakePipe(outRead, outWrite, false);
    } else {
        *outWrite.Put() = CreateFileW(Wide(options.outputFile).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
        if (outWrite.Get() == INVALID_HANDLE_VALUE)
            Fail("Creating " + options.outputFile);
    }
    MakePipe(errRead, errWrite, false);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead.Get();
    startup.hStdOutput = outWrite.Get();
    startup.hStdError = errWrite.Get();

    const std::wstring program = Program();
    std::wstring line = CommandLine(program, arguments);
    std::wstring environment = EnvironmentBlock(options.environment);
    const std::wstring directory = Wide(options.directory);
    PROCESS_INFORMATION process = {};
    // Wine on a busy machine now and then fails a start with ERROR_INTERNAL_ERROR (one
    // start in some hundreds) that the same start a moment later passes: tried again.
    bool settled = false;
    for (int attempt = 0; !settled && attempt < 3; ++attempt) {
        if (attempt > 0)
            Sleep(200);
        settled = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                 CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                                 directory.empty() ? nullptr : directory.c_str(), &startup, &process)
               || GetLastError() != ERROR_INTERNAL_ERROR;
    }
    if (process.hProcess == nullptr)
        Fail("Starting " + Narrow(line.c_str(), line.size()));
    Owned processHandle(process.hProcess);
    Owned threadHandle(process.hThread);
    // The child holds its own ends now; the pipes end when it does.
    inRead.Close();
    outWrite.Close();
    errWrite.Close();

    Result result;
    result.pid = int64_t(process.dwProcessId);
    std::thread writer;
    if (inWrite.Get() != nullptr) {
        writer = std::thread([&] {
            const char* data = options.input.data();
            size_t left = options.input.size();
            DWORD done = 0;
            while (
                left > 0
                && WriteFile(inWrite.Get(), data, DWORD(std::min<size_t>(left, 1u << 20)), &done, nullptr)) {
                data += done;
                left -= done;
            }
            inWrite.Close(); // the end of the input; a program that stopped reading broke the pipe
        });
    }
    std::thread outReader;
    if (outRead.Get() != nullptr)
        outReader = Reader(outRead.Get(), result.out);
    std::thread errReader = Reader(errRead.Get(), result.err);

    const DWORD limit = options.timeoutSeconds > 0 ? DWORD(options.timeoutSeconds) * 1000 : INFINITE;
    if (WaitForSingleObject(processHandle.Get(), limit) == WAIT_TIMEOUT) {
        TerminateProcess(processHandle.Get(), KilledStatus);
        WaitForSingleObject(processHandle.Get(), INFINITE);
        result.timedOut = true;
    }
    DWORD status = 0;
    GetExitCodeProcess(processHandle.Get(), &status);
    result.status = static_cast<int>(status);

    if (writer.joinable())
        writer.join();
    if (outReader.joinable())
        outReader.join();
    errReader.join();
    return result;
}

std::string SystemText(int code)
{
    const DWORD languages[] = {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                               MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)};
    for (const DWORD language : languages) {
        wchar_t buffer[512];
        DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      static_cast<DWORD>(code), language, buffer, 512, nullptr);
        while (length > 0
               && (buffer[length - 1] == L'\n' || buffer[length - 1] == L'\r' || buffer[length - 1] == L' '))
            --length;
        if (length > 0)
            return Narrow(buffer, length);
    }
    return "error " + std::to_string(code);
}

HeldOpen::HeldOpen(const std::string& path)
    : m_handle(CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr))
{
}

HeldOpen::~HeldOpen()
{
    if (IsHeld())
        CloseHandle(m_handle);
}

bool HeldOpen::IsHeld() const
{
    return m_handle != INVALID_HANDLE_VALUE;
}

} // namespace CliTest

#endif
