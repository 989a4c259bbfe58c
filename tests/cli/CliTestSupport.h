#pragma once

// Running the built vistrel-cli and making the files it works on.

#include "support/TestSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace CliTest {

using TestSupport::Bytes;

struct Result
{
    int status = -1;       // the exit status; 128 + n when killed by signal n
    std::string out;       // standard output
    std::string err;       // standard error
    bool timedOut = false; // killed because it ran longer than the time allowed
    int64_t pid = 0;       // the program's process, ended (and waited for) by now
};

struct RunOptions
{
    std::string input;                    // standard input (else /dev/null, NUL on Windows)
    std::vector<std::string> environment; // NAME=value added to the environment
    std::string directory;                // working folder (else the test's own)
    uint64_t fileSizeLimit = 0;           // RLIMIT_FSIZE for the program, 0: none (POSIX only)
    bool errorToTerminal = false;         // standard error is a pseudo-terminal (POSIX only)
    std::string outputFile;               // standard output goes to this file (else captured)
    int timeoutSeconds = 0;               // killed (SIGKILL, TerminateProcess) after this long, 0: waited for
};

// Runs vistrel-cli with the arguments and waits for it. On Windows the arguments are
// quoted for the C runtime's splitting, and a file size limit or a terminal cannot be
// given: the tests that need one skip there (VISTREL_SKIP_WITHOUT_FILE_SIZE_LIMIT,
// VISTREL_SKIP_WITHOUT_TERMINAL).
Result RunCli(const std::vector<std::string>& arguments, const RunOptions& options = RunOptions());

#ifdef _WIN32
// As support/FaultInjection.h has it.
#define VISTREL_SKIP_WITHOUT_FILE_SIZE_LIMIT()                                                               \
    GTEST_SKIP() << "Windows has no per-process file size limit (RLIMIT_FSIZE) to cut a write short"
#define VISTREL_SKIP_WITHOUT_TERMINAL()                                                                      \
    GTEST_SKIP() << "standard error on a pseudo-terminal is POSIX-only here"
#define VISTREL_SKIP_WITHOUT_SIGNALS()                                                                       \
    GTEST_SKIP() << "stopping a program and interrupting it with signals is POSIX-only"

// The system's own text for a Windows error code (FormatMessageW, English where the
// system has it), as the tool prints it after the path.
std::string SystemText(int code);

// A file held open by this process with no sharing, as another program may hold it on
// Windows: no other opener gets at it until the object goes.
class HeldOpen
{
public:
    explicit HeldOpen(const std::string& path);
    ~HeldOpen();
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool IsHeld() const;

private:
    void* m_handle;
};
#else
#define VISTREL_SKIP_WITHOUT_FILE_SIZE_LIMIT() static_cast<void>(0)
#define VISTREL_SKIP_WITHOUT_TERMINAL() static_cast<void>(0)
#define VISTREL_SKIP_WITHOUT_SIGNALS() static_cast<void>(0)

// A vistrel-cli started and not yet waited for (standard error is never a terminal).
struct Running
{
    int pid = -1;
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    std::FILE* err = nullptr;
};
Running StartCli(const std::vector<std::string>& arguments, const RunOptions& options = RunOptions());
// Waits for it, at most timeoutSeconds when that is not 0, and collects what it wrote.
Result FinishCli(Running& running, int timeoutSeconds = 0);
#endif

// The system's reasons that the tool gives after "Couldn't open <path>": nothing
// there (also when a folder on the way is missing: the library looks for the file
// itself), and a file where the path needs a folder.
std::string NoFileReason();
std::string NotFolderReason();

// ---- Fixture files -------------------------------------------------------------------

// One 27-byte archive directory record as the layout stores it; the name field holds
// exactly the given bytes (at most 13), NUL-padded.
struct Member
{
    std::string name;
    Bytes data;
    // Overrides for damaged archives.
    bool overrideOffset = false;
    uint32_t offset = 0;
    uint8_t signature = 5;
};

// An ICR2 archive: signed 16-bit count, the records, then the members' data back to
// back in record order.
Bytes Archive(const std::vector<Member>& members);

inline uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The 14 words of a track camera record.
struct TrackRecord
{
    uint32_t words[14] = {};
    static TrackRecord Free(float longitude, float latitude, float altitude, float offset, float start,
                            float mid, float end);
    static TrackRecord Fixed(float longitude, float latitude, float altitude, float offset, float yaw,
                             float pitch, float roll, float fov1, float fov2, float fov3, int32_t mode = 1);
};

// The 9 value words of the pit-lane record (the 4 reserved words are zero).
struct PitRecord
{
    uint32_t words[9] = {};
};

// A GPL camera file: header (id, version, length), the TV1 count and records, the TV2
// count and records, the pit-lane record.
Bytes CameraFile(const std::vector<TrackRecord>& tv1, const std::vector<TrackRecord>& tv2,
                 const PitRecord& pit = PitRecord(), uint32_t version = 0);

// First bytes that make a file GPL track data.
Bytes TrackFile();   // "TRAK" tag, then 3000
Bytes ThreeDoFile(); // "3DO4" tag

// The names in a folder, sorted.
std::vector<std::string> Names(const std::filesystem::path& folder);

} // namespace CliTest
