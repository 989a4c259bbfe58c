/*
 * Runs the command-line program for the tests on POSIX systems and builds the small binary files
 * they feed it. A run goes from StartCli, which forks and executes the program on temporary files,
 * to FinishCli, which waits, collects the output and closes those files; RunCli joins the two, or
 * puts standard error on a pseudo-terminal when asked. Each started run needs one FinishCli call
 * to reap the child. The builders append little-endian fields to a byte vector, so the order of
 * their calls is the file layout.
 */
#include "CliTestSupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace CliTest {

#ifndef _WIN32

namespace {

// The child writes through a duplicate of this descriptor and so shares its file offset, which
// stands at the end of the output once the child is done; without the rewind nothing would be
// read.
std::string ReadAll(FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[65536];
    size_t done;
    while ((done = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, done);
    return text;
}

// Reads what is waiting on the terminal's master side; false once it is closed.
bool Drain(int master, std::string& text, int timeoutMs)
{
    pollfd wait = {master, POLLIN, 0};
    // A quiet terminal also counts as open, so true does not mean that text was added.
    if (::poll(&wait, 1, timeoutMs) <= 0)
        return true;
    char buffer[4096];
    const ssize_t done = ::read(master, buffer, sizeof buffer);
    if (done <= 0)
        return false;
    text.append(buffer, size_t(done));
    return true;
}

} // namespace

namespace {

// The program's path comes first because Exec uses word 0 both as argv[0] and as the file to
// execute.
std::vector<std::string> Words(const std::vector<std::string>& arguments)
{
    std::vector<std::string> words = {VISTREL_CLI};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// In the child: standard output, the folder, the environment and the limits asked
// for, then the program.
[[noreturn]] void Exec(std::vector<std::string> words, const RunOptions& options)
{
    // Opened before the change of folder, so a relative outputFile is resolved against the test's
    // own folder. It replaces the temporary file on descriptor 1, and Result.out then stays empty.
    if (!options.outputFile.empty()) {
        const int file = ::open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (file < 0)
            ::_exit(126);
        ::dup2(file, 1);
    }
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0)
        ::_exit(126);
    // putenv keeps the pointer it is given, hence the copy; a setting replaces an inherited
    // variable of the same name.
    for (const std::string& setting : options.environment)
        ::putenv(::strdup(setting.c_str()));
    if (options.fileSizeLimit > 0) {
        // An ignored signal stays ignored across execv, so a write past the limit fails with EFBIG
        // in the program instead of killing it.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The pointers refer into words, which must stay unchanged until execv; the list has to end
    // with a null pointer.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// A signal is reported as shells do it: a child ended by SIGKILL (9) gives 128 + 9 = 137.
int Status(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// Returns while the program is still running. Temporary files, unlike pipes, cannot fill up and
// block the child, so nobody has to read them meanwhile.
Running StartCli(const std::vector<std::string>& arguments, const RunOptions& options)
{
    Running running;
    running.in = std::tmpfile();
    running.out = std::tmpfile();
    running.err = std::tmpfile();
    std::fwrite(options.input.data(), 1, options.input.size(), running.in);
    std::fflush(running.in);
    // The child inherits the file offset too; it must be back at 0 for the program to see the
    // input from its start.
    std::rewind(running.in);

    // Empties the stdio buffers before the fork, so the child gets no copy of pending output.
    std::fflush(nullptr);
    running.pid = ::fork();
    if (running.pid == 0) {
        ::dup2(::fileno(running.in), 0);
        ::dup2(::fileno(running.out), 1);
        ::dup2(::fileno(running.err), 2);
        Exec(Words(arguments), options);
    }
    return running;
}

Result FinishCli(Running& running, int timeoutSeconds)
{
    Result result;
    result.pid = running.pid;
    int status = 0;
    // With a limit the child is polled about every 10 ms and killed after the deadline; zero or
    // less waits without end.
    if (timeoutSeconds > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        while (::waitpid(running.pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(running.pid, SIGKILL);
                ::waitpid(running.pid, &status, 0);
                result.timedOut = true;
                break;
            }
            ::usleep(10000);
        }
    } else {
        ::waitpid(running.pid, &status, 0);
    }
    result.status = Status(status);
    result.out = ReadAll(running.out);
    result.err = ReadAll(running.err);
    std::fclose(running.in);
    std::fclose(running.out);
    std::fclose(running.err);
    // The process is reaped and its files are closed, so the caller's handles are reset.
    running = Running();
    return result;
}

Result RunCli(const std::vector<std::string>& arguments, const RunOptions& options)
{
    if (!options.errorToTerminal) {
        Running running = StartCli(arguments, options);
        return FinishCli(running, options.timeoutSeconds);
    }

    // Standard error on a pseudo-terminal, whose master side is read while the
    // program runs.
    FILE* in = std::tmpfile();
    FILE* out = std::tmpfile();
    std::fwrite(options.input.data(), 1, options.input.size(), in);
    std::fflush(in);
    std::rewind(in);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master);
    ::unlockpt(master);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);

    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(::fileno(in), 0);
        ::dup2(::fileno(out), 1);
        ::dup2(slave, 2);
        Exec(Words(arguments), options);
    }

    Result result;
    result.pid = child;
    int status = 0;
    ::close(slave);
    // Drain's 20 ms wait paces this loop, and reading during the run keeps a full terminal buffer
    // from blocking the program.
    while (::waitpid(child, &status, WNOHANG) == 0)
        Drain(master, result.err, 20);
    while (Drain(master, result.err, 0)) {
        // Drain returns true when nothing is waiting, so this check is what ends the loop if the
        // terminal has not reported its closing.
        pollfd wait = {master, POLLIN, 0};
        if (::poll(&wait, 1, 0) <= 0)
            break;
    }
    ::close(master);
    result.status = Status(status);
    result.out = ReadAll(out);
    std::fclose(in);
    std::fclose(out);
    return result;
}

std::string NoFileReason()
{
    return "No such file or directory";
}

std::string NotFolderReason()
{
    return "Not a directory";
}
#else
std::string NoFileReason()
{
    return SystemText(2); // ERROR_FILE_NOT_FOUND
}

std::string NotFolderReason()
{
    return SystemText(267); // ERROR_DIRECTORY
}
#endif

Bytes Archive(const std::vector<Member>& members)
{
    Bytes bytes;
    TestSupport::PutU16(bytes, static_cast<uint16_t>(members.size()));
    // Member data starts after the 2-byte count and 27 bytes per entry (1 + 1 + 4 + 4 + 13 + 4).
    // With two members the first begins at 2 + 54 = 56; if it holds 8 bytes, the second begins at
    // 64.
    uint32_t offset = static_cast<uint32_t>(2 + 27 * members.size());
    for (const Member& member : members) {
        bytes.push_back(member.signature);
        bytes.push_back(0);
        TestSupport::PutU32(bytes, static_cast<uint32_t>(member.data.size()));
        TestSupport::PutU32(bytes, static_cast<uint32_t>(member.data.size()));
        // Shorter names are padded with zeros, longer ones cut; a name of 13 bytes has no zero
        // after it.
        Bytes field(13, 0);
        std::copy_n(member.name.begin(), std::min<size_t>(member.name.size(), 13), field.begin());
        TestSupport::PutBytes(bytes, field);
        // An overridden offset changes just this entry: the running offset still advances by the
        // data size, so later entries match where their data is written.
        TestSupport::PutU32(bytes, member.overrideOffset ? member.offset : offset);
        offset += static_cast<uint32_t>(member.data.size());
    }
    for (const Member& member : members)
        TestSupport::PutBytes(bytes, member.data);
    return bytes;
}

// Words 0 to 3 hold the position values, 4 the mode (0 for free), 5 to 7 the zooms. Values are
// stored as bits, which keeps 0 and -0 distinct.
TrackRecord TrackRecord::Free(float longitude, float latitude, float altitude, float offset, float start,
                              float mid, float end)
{
    TrackRecord record;
    const float values[] = {longitude, latitude, altitude, offset};
    for (int i = 0; i < 4; ++i)
        record.words[i] = FloatBits(values[i]);
    record.words[4] = 0;
    record.words[5] = FloatBits(start);
    record.words[6] = FloatBits(mid);
    record.words[7] = FloatBits(end);
    return record;
}

TrackRecord TrackRecord::Fixed(float longitude, float latitude, float altitude, float offset, float yaw,
                               float pitch, float roll, float fov1, float fov2, float fov3, int32_t mode)
{
    // Starts as a free camera with zero zooms, then overwrites the mode and fills words 8 to 13.
    TrackRecord record = Free(longitude, latitude, altitude, offset, 0, 0, 0);
    record.words[4] = static_cast<uint32_t>(mode);
    const float values[] = {yaw, pitch, roll, fov1, fov2, fov3};
    for (int i = 0; i < 6; ++i)
        record.words[8 + i] = FloatBits(values[i]);
    return record;
}

Bytes CameraFile(const std::vector<TrackRecord>& tv1, const std::vector<TrackRecord>& tv2,
                 const PitRecord& pit, uint32_t version)
{
    Bytes bytes = {0x4D, 0x41, 0x43, 0x54}; // MakeTag('T','C','A','M'), little-endian
    TestSupport::PutU32(bytes, version);
    // Each camera takes 14 words, 56 bytes: one in each group gives 60 + 112 = 172.
    TestSupport::PutU32(bytes, static_cast<uint32_t>(60 + 56 * (tv1.size() + tv2.size())));
    // TV1 precedes TV2, and an empty group still writes its count of 0.
    for (const auto* group : {&tv1, &tv2}) {
        TestSupport::PutU32(bytes, static_cast<uint32_t>(group->size()));
        for (const TrackRecord& record : *group)
            for (const uint32_t word : record.words)
                TestSupport::PutU32(bytes, word);
    }
    for (const uint32_t word : pit.words)
        TestSupport::PutU32(bytes, word);
    for (int i = 0; i < 4; ++i)
        TestSupport::PutU32(bytes, 0);
    return bytes;
}

Bytes TrackFile()
{
    Bytes bytes = {0x4B, 0x41, 0x52, 0x54};
    TestSupport::PutU32(bytes, 3000);
    return bytes;
}

Bytes ThreeDoFile()
{
    return Bytes{0x34, 0x4F, 0x44, 0x33, 1, 2, 3, 4};
}

// Directory iteration has no defined order, so the names are sorted to let tests compare whole
// lists. Subfolders are listed but not entered.
std::vector<std::string> Names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace CliTest
