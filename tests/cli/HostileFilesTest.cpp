// What a hostile track download or an interrupted command must not do to the tool:
// hang on a special file, pack a name that cannot be extracted, send control
// characters to the terminal, leave hidden files behind, read without bound, or fill
// the disk.

#include "CliTestSupport.h"

#include "Vize/ICR2DatFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace CliTest;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;
using TestSupport::WriteText;

namespace {

// A track folder with three files that belong in its archive.
struct TrackFolder
{
    TempDir dir;
    fs::path folder = dir.Path() / "oval";
    std::string archive = (folder / "oval.dat").string();

    TrackFolder()
    {
        fs::create_directory(folder);
        WriteFile(File("oval.trk"), TrackFile());
        WriteFile(File("oval.cam"), CameraFile({}, {}));
        WriteFile(File("OVAL.3DO"), ThreeDoFile());
    }
    std::string File(const std::string& name) const { return (folder / name).string(); }
};

// Reads the archive back through the library, not through the command under test, and sorts the
// names so that comparisons do not depend on the order of packing. In byte order capitals come
// first: OVAL.3DO before oval.cam.
std::vector<std::string> MemberNames(const std::string& archive)
{
    Kelto::Vize::ICR2DatFile file(archive, false);
    std::vector<std::string> names;
    for (int i = 0; i < file.GetSubFileCount(); ++i)
        names.push_back(file.GetEntry(i).name);
    std::sort(names.begin(), names.end());
    return names;
}

// Tells whether text holds a raw control byte. Newline and tab are let through, as the reports use
// them as separators; a carriage return counts, and so does DEL, 0x7F. Bytes from 0x80 on do not
// count, so C1 controls encoded in UTF-8 need a check of their own.
bool HasRawControl(const std::string& text)
{
    for (const char c : text) {
        // Where plain char is signed, 0xC3 would be -61 and count as less than 0x20, so ordinary
        // UTF-8 text would be reported.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F)
            return true;
    }
    return false;
}

// ---- special files -------------------------------------------------------------------

TEST(HostilePack, SpecialFilesAreLeftOutWithoutBlocking)
{
    VISTREL_SKIP_WITHOUT_FIFOS();
    TrackFolder track;
    TestSupport::MakeFifo(track.File("pipe.trk"));
    fs::create_symlink("/dev/null", track.folder / "null.cam"); // a device behind a link

    RunOptions limited;
    limited.timeoutSeconds = 30; // a pipe opened for reading would block for ever
    const Result result = RunCli({"dat", "pack", track.folder.string()}, limited);
    ASSERT_FALSE(result.timedOut) << "dat pack blocked on a pipe";
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\npipe.trk\tNot a regular file\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\nnull.cam\tNot a regular file\n"), std::string::npos) << result.out;
    EXPECT_EQ(MemberNames(track.archive), (std::vector<std::string>{"OVAL.3DO", "oval.cam", "oval.trk"}));
}

// ---- names that extraction refuses ---------------------------------------------------

TEST(HostilePack, NamesThatExtractionRefusesAreLeftOutSoThatTheArchiveExtracts)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows gives no file a name with a backslash, a colon or a control character, "
                    "nor two names that differ only in case";
#endif
    struct Case
    {
        std::string name;
        std::string shown; // as the report prints it
        std::string reason;
    };
    // Escaping keeps the report to one line per file: the newline inside the sixth name is printed
    // as \x0A, so it cannot start a line that looks like another entry. The colon is printable and
    // stays as it is; the backslash is written as \x5C, so that it cannot be confused with the
    // start of an escape.
    const Case cases[] = {
        {"a\\b.trk", "a\\x5Cb.trk", "The name holds a backslash"},
        {"c:d.trk", "c:d.trk", "The name holds a colon"},
        {"e\x1b[2J.trk", "e\\x1B[2J.trk", "The name holds a control character"},
        {"bell\a.cam", "bell\\x07.cam", "The name holds a control character"},
        {"t\tb.3do", "t\\x09b.3do", "The name holds a control character"},
        {"n\nl.trk", "n\\x0Al.trk", "The name holds a control character"},
        {"\x7f.win", "\\x7F.win", "The name holds a control character"},
    };
    TrackFolder track;
    for (const Case& test : cases)
        WriteFile(track.File(test.name), {1, 2, 3});
    // The same name as oval.cam in other letters: the second of the two stays out.
    WriteFile(track.File("OVAL.CAM"), {4, 5, 6});

    const Result packed = RunCli({"dat", "pack", track.folder.string()});
    ASSERT_EQ(packed.status, 0) << packed.err;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.shown);
        EXPECT_NE(packed.out.find("\n" + test.shown + "\t" + test.reason + "\n"), std::string::npos)
            << packed.out;
    }
    // A folder is listed in no set order, so the test does not fix which of the two spellings is
    // kept. It looks for both messages and requires exactly one of them.
    const bool upperLeftOut = packed.out.find(
                                  "\nOVAL.CAM\tThe name repeats oval.cam in another letter case\n")
                           != std::string::npos;
    const bool lowerLeftOut = packed.out.find(
                                  "\noval.cam\tThe name repeats OVAL.CAM in another letter case\n")
                           != std::string::npos;
    EXPECT_TRUE(upperLeftOut != lowerLeftOut) << packed.out;
    EXPECT_EQ(MemberNames(track.archive).size(), 3u);

    // Every archive that dat pack writes, dat extract takes.
    const Result extracted = RunCli({"dat", "extract", track.archive, "-C", track.dir / "copy"});
    EXPECT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(Names(track.dir.Path() / "copy").size(), 3u);
}

// ---- control characters never reach the terminal -------------------------------------

TEST(HostileText, ControlCharactersFromFilesAreEscapedWhereverTheyArePrinted)
{
    TempDir dir;
    // ESC ] 0 ; up to the bell sets a terminal's title, and ESC [ 2 J clears the screen. Printed
    // raw, a file name or a cell with these bytes would act on the terminal of whoever runs the
    // command. shown is the same text with the ESC and bell bytes written out.
    const std::string evil = "x\x1b]0;owned\a\x1b[2J";
    const std::string shown = "x\\x1B]0;owned\\x07\\x1B[2J";

    // A camera text cell, named in the error of cam import.
    WriteFile(dir / "in.cam", CameraFile({TrackRecord::Free(1, 2, 3, 4, 5, 6, 7)}, {}));
    const Result csv = RunCli({"cam", "export", dir / "in.cam", "--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::string text = csv.out;
    const size_t row = text.find("\nTV1,");
    ASSERT_NE(row, std::string::npos) << text;
    // row + 5 skips the newline, TV1 and its comma, so the search finds the comma after the index.
    // The replacement covers what lies between that comma and the next: in a row that begins with
    // TV1,0,x, it is the x.
    const size_t cell = text.find(',', row + 5); // after the group and the index
    text.replace(cell + 1, text.find(',', cell + 1) - cell - 1, evil);
    WriteText(dir / "bad.csv", text);

    // A folder, a file and an archive member named with them (Windows forbids control
    // characters in file names: there only the member).
    const fs::path folder = dir.Path() / ("t" + evil);
#ifndef _WIN32
    fs::create_directory(folder);
    // The two bytes are a member count of 0, which the library refuses. The file also has the name
    // of this folder's archive, so dat pack below needs --force to get as far as its report.
    WriteFile((folder / ("t" + evil + ".dat")).string(), {0, 0}); // a damaged archive
    WriteFile((folder / "a.trk").string(), TrackFile());
    WriteFile((folder / ("b" + evil)).string(), {1});
#endif
    WriteFile(dir / "m.dat", Archive({{"m" + std::string("\x1b[2J\a"), {1}}}));

    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        std::string expected; // in standard output or standard error
    };
    const Case cases[] = {
        {"csv cell", {"cam", "import", dir / "bad.csv", dir / "out.cam"}, "\"" + shown + "\""},
        {"missing file", {"cam", "show", dir / (evil + ".cam")}, "Couldn't open " + (dir / shown) + ".cam\n"},
#ifndef _WIN32
        {"track info error", {"track", "info", folder.string()}, "t" + shown},
        {"pack report", {"dat", "pack", "--force", folder.string()}, "\nb" + shown + "\tName not 8.3\n"},
#endif
        {"extract refusal", {"dat", "extract", dir / "m.dat", "-C", dir / "out"}, "\"m\\x1B[2J\\x07\""},
        {"listing", {"dat", "list", dir / "m.dat"}, "m\\x1B[2J\\x07"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const Result result = RunCli(test.arguments);
        EXPECT_FALSE(HasRawControl(result.out)) << result.out;
        EXPECT_FALSE(HasRawControl(result.err)) << result.err;
        EXPECT_NE((result.out + result.err).find(test.expected), std::string::npos)
            << result.out << result.err;
    }
}

// Text that is valid UTF-8 stays readable; C1 controls, the marks that turn the
// direction of text, and bytes that are not UTF-8 are escaped.
TEST(HostileText, Utf8StaysReadableAndItsControlsAreEscaped)
{
    TempDir dir;
    // C2 9B is U+009B, which terminals may take for ESC [, and E2 80 AE is U+202E, which turns the
    // direction of the text after it; a lone E9 is not valid UTF-8. The second literal is split
    // because \x takes as many hex digits as follow: in \x9b2J the 2 would become part of the
    // number.
    WriteFile(dir / "u.dat", Archive({{"caf\xc3\xa9.trk", {1}},
                                      {"a\xc2\x9b"
                                       "2J.trk",
                                       {1}},
                                      {"b\xe2\x80\xae"
                                       "kart.trk",
                                       {1}},
                                      {"c\xe9.trk", {1}}}));
    const Result result = RunCli({"dat", "list", dir / "u.dat"});
    ASSERT_EQ(result.status, 0) << result.err;
    for (const char* expected :
         {"caf\xc3\xa9.trk", "a\\xC2\\x9B2J.trk", "b\\xE2\\x80\\xAEkart.trk", "c\\xE9.trk"})
        EXPECT_NE(result.out.find(expected), std::string::npos) << expected << " in\n" << result.out;
    // HasRawControl would miss these two, as their bytes all lie above 0x7F.
    EXPECT_EQ(result.out.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(result.out.find("\xe2\x80\xae"), std::string::npos);
}

// ---- links ---------------------------------------------------------------------------

TEST(HostilePack, TheReportNamesEveryLinkAndWhereItLeads)
{
    VISTREL_SKIP_WITHOUT_SYMLINKS();
    TrackFolder track;
    WriteFile(track.dir / "secret.trk", {7, 7, 7});
    // A relative link is resolved from the folder that holds it, so this one leads to secret.trk
    // beside oval. The report has to give the resolved path, not ../secret.trk, and say that it
    // lies outside.
    fs::create_symlink("../secret.trk", track.folder / "away.trk");
    fs::create_symlink("oval.trk", track.folder / "same.trk");

    const Result result = RunCli({"dat", "pack", track.folder.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\naway.trk\tSymbolic link to " + (track.dir / "secret.trk")
                              + ", outside the folder\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\nsame.trk\tSymbolic link to " + track.File("oval.trk") + "\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\noval.trk\n"), std::string::npos) << result.out; // not a link
    // A link to a regular file is reported but still packed: the three files of TrackFolder and
    // the two links make five.
    EXPECT_EQ(MemberNames(track.archive).size(), 5u);
}

// ---- small ones ----------------------------------------------------------------------

TEST(HostilePack, ErrorsNameTheArchiveNeverTheHiddenFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "32768 files take many minutes under Wine; the archive's limit is checked on POSIX";
#endif
    TempDir dir;
    const fs::path folder = dir.Path() / "many";
    fs::create_directory(folder);
    // i runs up to and including the limit, which makes one file more than an archive can hold.
    // Five digits and .trk fit an 8.3 name, so the count is what fails and not the names.
    for (int i = 0; i <= Kelto::Vize::ICR2DatFile::MaxSubFileCount; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d.trk", i);
        WriteFile((folder / name).string(), {});
    }
    const Bytes old = Archive({{"old.trk", {1, 2}}});
    WriteFile((folder / "many.dat").string(), old);

    const Result result = RunCli({"dat", "pack", "--force", folder.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "A possible error was found in file " + (folder / "many.dat").string()
                              + "\nICR2 dat file too many subfiles\n");
    EXPECT_EQ(ReadFile((folder / "many.dat").string()), old);
    EXPECT_EQ(Names(folder).size(), size_t(Kelto::Vize::ICR2DatFile::MaxSubFileCount) + 2);
}

TEST(HostilePack, AFolderNameOfTheLongestLengthAnArchiveNameAllowsIsPacked)
{
#ifdef _WIN32
    GTEST_SKIP() << "a name of 255 characters makes a path longer than MAX_PATH (260), the longest the "
                    "library forms on Windows";
#endif
    TempDir dir;
    // 251 letters and the four characters of .dat make 255. A temporary name formed by adding
    // characters to the archive's name would exceed that limit, so this case also requires the
    // name used during the writing to be short enough.
    const std::string name(251, 'n'); // with ".dat", the longest name a file may have
    const fs::path folder = dir.Path() / name;
    fs::create_directory(folder);
    WriteFile((folder / "a.trk").string(), TrackFile());

    const Result result = RunCli({"dat", "pack", folder.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(MemberNames((folder / (name + ".dat")).string()), std::vector<std::string>{"a.trk"});
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"a.trk", name + ".dat"}));
}

// ---- the free space for an extraction ------------------------------------------------

// Members may share one range: a small archive (here a sparse file that takes no
// room) can stand for terabytes.
TEST(HostileExtract, MoreThanTheFreeSpaceIsRefusedBeforeAnythingIsWritten)
{
    TempDir dir;
    constexpr int count = 300;
    constexpr uint32_t archiveSize = 0xFFFFFFF0u;
    // The data area starts after the count and 300 records, at 2 + 8100 = 8102. Every record
    // claims the range from there to the end, 4294967280 - 8102 = 4294959178 bytes. That range
    // lies within the file, so the check for members past the end does not stop the run first.
    const uint32_t start = 2 + 27 * count;
    Bytes bytes;
    TestSupport::PutU16(bytes, count);
    for (int i = 0; i < count; ++i) {
        // A record is the signature 5, the size twice, a name of 13 bytes padded with zeros, and
        // the offset: 2 + 4 + 4 + 13 + 4 = 27 bytes.
        bytes.insert(bytes.end(), {5, 0});
        TestSupport::PutU32(bytes, archiveSize - start);
        TestSupport::PutU32(bytes, archiveSize - start);
        Bytes name(13, 0);
        const std::string text = "m" + std::to_string(i) + ".trk";
        std::copy(text.begin(), text.end(), name.begin());
        TestSupport::PutBytes(bytes, name);
        TestSupport::PutU32(bytes, start);
    }
    WriteFile(dir / "bomb.dat", bytes);
    fs::resize_file(dir.Path() / "bomb.dat", archiveSize);

    RunOptions limited;
#ifdef _WIN32
    limited.timeoutSeconds = 60; // no file size limit on Windows: the time limit stands in for it
#else
    limited.fileSizeLimit = 1u << 20; // should the check fail, a failed write ends the run soon
#endif
    const Result result = RunCli({"dat", "extract", dir / "bomb.dat", "-C", dir / "out"}, limited);
    EXPECT_EQ(result.status, 1);
    // 300 * 4294959178 is 1288487753400, which does not fit 32 bits, so the count is widened
    // before the multiplication. The message must hold the same number, so the command's own sum
    // may not wrap either.
    const uint64_t needed = uint64_t(count) * (archiveSize - start);
    EXPECT_NE(result.err.find("Not enough free space"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(std::to_string(needed) + " bytes"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("bytes free"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir.Path() / "out"));
}

// ---- standard input, pipes and devices -----------------------------------------------

#ifndef _WIN32
// Opens the pipe for writing once a reader has it open; -1 when none came in time.
int OpenWhenRead(const std::string& pipe)
{
    // 3000 tries 10 ms apart give the reader about 30 seconds. A plain blocking open would wait
    // without end if the command failed before it opened the pipe, and the join of this thread
    // would hang with it.
    for (int tries = 0; tries < 3000; ++tries) {
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK, opening a pipe for writing fails at once while nobody reads it, which
        // makes the retry possible. Once it is open the flag is cleared, so that later writes wait
        // for room instead of failing when the pipe is full.
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, 0);
            return fd;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}
#endif

TEST(HostileInput, StandardInputHasTheSizeLimitOfAFile)
{
    TempDir dir;
    RunOptions huge;
    // One byte more than 64 MiB, 67108864 + 1 spaces: the least that goes past such a limit.
    huge.input = std::string((64u << 20) + 1, ' ');
    const Result result = RunCli({"cam", "import", "-", dir / "out.cam"}, huge);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "standard input is too large to hold camera text\n");
    EXPECT_FALSE(fs::exists(dir.Path() / "out.cam"));
}

TEST(HostileInput, APipeIsReadAsAStreamAndWithTheSameLimit)
{
    VISTREL_SKIP_WITHOUT_FIFOS();
#ifndef _WIN32
    // The command stops reading the endless pipe early. The next write would then raise SIGPIPE
    // and end the test program; with the signal ignored, write returns -1 and the loop stops.
    std::signal(SIGPIPE, SIG_IGN);
    TempDir dir;
    const Bytes cameras = CameraFile({TrackRecord::Free(1, 2, 3, 4, 5, 6, 7)}, {});
    WriteFile(dir / "in.cam", cameras);
    const Result csv = RunCli({"cam", "export", dir / "in.cam", "--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;

    // As a shell's <(cat cams.csv) gives it.
    const std::string pipe = dir / "cams";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    std::thread writer([&] {
        const int fd = OpenWhenRead(pipe);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t done = ::write(fd, csv.out.data(), csv.out.size());
            ::close(fd);
        }
    });
    RunOptions limited;
    limited.timeoutSeconds = 30;
    const Result imported = RunCli({"cam", "import", pipe, dir / "out.cam"}, limited);
    // Joined before the ASSERT: a return from the test with the thread still joinable would call
    // std::terminate.
    writer.join();
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(ReadFile(dir / "out.cam"), cameras);

    // A pipe that never ends is refused once it held more than a file may.
    std::atomic<bool> stop{false};
    std::thread endless([&] {
        const int fd = OpenWhenRead(pipe);
        const std::string block(1 << 16, ' ');
        while (fd >= 0 && !stop && ::write(fd, block.data(), block.size()) > 0) { }
        if (fd >= 0)
            ::close(fd);
    });
    const Result refused = RunCli({"cam", "import", pipe, dir / "big.cam"}, limited);
    stop = true;
    endless.join();
    EXPECT_FALSE(refused.timedOut);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, pipe + " is too large to hold camera text\n");
    EXPECT_FALSE(fs::exists(dir.Path() / "big.cam"));
#endif
}

// The null device, /dev/null or NUL (whose full path is \\.\NUL on Windows): never an
// archive, and as camera text read as the stream it is, empty.
TEST(HostileInput, TheNullDeviceIsNoArchiveAndEmptyText)
{
#ifdef _WIN32
    const std::string device = "NUL";
    const std::string shown = "\\\\.\\NUL";
#else
    const std::string device = "/dev/null";
    const std::string shown = device;
#endif
    TempDir dir;
    const Result list = RunCli({"dat", "list", device});
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.err, "Couldn't open " + shown + "\nNot a regular file\n");

    // Unlike dat list, the import opens the device and reads it. The failure comes from the text
    // being empty, and no out.cam may result from it.
    const Result imported = RunCli({"cam", "import", device, dir / "out.cam"});
    EXPECT_EQ(imported.status, 1);
    EXPECT_EQ(imported.err.rfind("A possible error was found in file " + shown
                                     + "\nCamera text: there is no header line",
                                 0),
              0u)
        << imported.err;
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>());
}

// The null device as the target of cam export and cam import, on Windows NUL alone or
// in a folder: written to as it stands, nothing made beside it.
TEST(HostileInput, TheNullDeviceAsTheTargetIsWrittenAsItStands)
{
    TempDir dir;
    WriteFile(dir / "in.cam", CameraFile({TrackRecord::Free(1, 2, 3, 4, 5, 6, 7)}, {}));
    const Result expected = RunCli({"cam", "export", dir / "in.cam", "--format", "json"});
    ASSERT_EQ(expected.status, 0) << expected.err;
#ifdef _WIN32
    const std::vector<std::string> devices = {"NUL", dir / "nul"};
#else
    const std::vector<std::string> devices = {"/dev/null"};
#endif
    RunOptions piped;
    piped.input = expected.out;
    for (const std::string& device : devices) {
        SCOPED_TRACE(device);
        const Result written = RunCli({"cam", "export", dir / "in.cam", "--format", "json", "-o", device});
        EXPECT_EQ(written.status, 0) << written.err;
        const Result imported = RunCli({"cam", "import", "--format", "json", "-", device}, piped);
        EXPECT_EQ(imported.status, 0) << imported.err;
        // Writing to a temporary file and renaming it would show here as a second name, for
        // example a file called nul.
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"in.cam"});
    }
}

TEST(HostileInput, ATargetThatIsNotARegularFileIsWrittenDirectly)
{
    VISTREL_SKIP_WITHOUT_FIFOS();
#ifndef _WIN32
    TempDir dir;
    WriteFile(dir / "in.cam", CameraFile({TrackRecord::Free(1, 2, 3, 4, 5, 6, 7)}, {}));
    const Result expected = RunCli({"cam", "export", dir / "in.cam", "--format", "json"});
    ASSERT_EQ(expected.status, 0) << expected.err;

    std::signal(SIGPIPE, SIG_IGN);

    const Result device = RunCli({"cam", "export", dir / "in.cam", "--format", "json", "-o", "/dev/null"});
    EXPECT_EQ(device.status, 0) << device.err;
    struct stat info;
    // A rename over the target would turn /dev/null into an ordinary file for the whole system, if
    // the test has the rights for it. So it must still be a character device afterwards.
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));

    const std::string pipe = dir / "out";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    std::string received;
    // Opening a pipe for reading blocks until a writer opens it, and an ordinary open for writing
    // waits for a reader, so the two have to run side by side. read gives 0 once the writer has
    // closed, which ends the loop.
    std::thread reader([&] {
        const int fd = ::open(pipe.c_str(), O_RDONLY);
        char buffer[4096];
        ssize_t done;
        while (fd >= 0 && (done = ::read(fd, buffer, sizeof buffer)) > 0)
            received.append(buffer, size_t(done));
        if (fd >= 0)
            ::close(fd);
    });
    RunOptions limited;
    limited.timeoutSeconds = 30;
    const Result piped = RunCli({"cam", "export", dir / "in.cam", "--format", "json", "-o", pipe}, limited);
    if (piped.status != 0) {
        // Nobody will write: let the reader see the end.
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    // received belongs to the thread until this join; after it the test may read the string and
    // clear it for the second reader.
    reader.join();
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(received, expected.out);
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"in.cam", "out"}));

    // cam import the same way: the camera file's bytes go into the pipe.
    WriteText(dir / "cams.json", expected.out);
    received.clear();
    std::thread camReader([&] {
        const int fd = ::open(pipe.c_str(), O_RDONLY);
        char buffer[4096];
        ssize_t done;
        while (fd >= 0 && (done = ::read(fd, buffer, sizeof buffer)) > 0)
            received.append(buffer, size_t(done));
        if (fd >= 0)
            ::close(fd);
    });
    const Result imported = RunCli({"cam", "import", dir / "cams.json", pipe}, limited);
    if (imported.status != 0) {
        // If the import failed before it opened the pipe, camReader still waits in open. Opening
        // and closing the writing end lets it run to the end of input; otherwise the join below
        // would hang.
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    camReader.join();
    EXPECT_EQ(imported.status, 0) << imported.err;
    const Bytes original = ReadFile(dir / "in.cam");
    EXPECT_EQ(received, std::string(original.begin(), original.end()));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"cams.json", "in.cam", "out"}));
#endif
}

// ---- signals -------------------------------------------------------------------------

#ifndef _WIN32
std::vector<std::string> HiddenNames(const fs::path& folder)
{
    std::vector<std::string> hidden;
    std::error_code error;
    // directory_iterator leaves out . and .., so a leading dot means a hidden file. With the error
    // code, a folder that cannot be opened gives an empty list instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.')
            hidden.push_back(name);
    }
    return hidden;
}

// Starts the program, stops it while its hidden file exists in folder, sends the
// signal and lets it go on; gives what it did.
Result InterruptWhileWriting(const std::vector<std::string>& arguments, const fs::path& folder, int signal)
{
    Running running = StartCli(arguments);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool caught = false;
    while (!caught && std::chrono::steady_clock::now() < deadline) {
        if (HiddenNames(folder).empty()) {
            // Asks whether the program has ended without collecting it. WNOHANG returns at once
            // and leaves si_pid at 0 while the program runs; WNOWAIT keeps the status for
            // FinishCli. As long as it is not collected, its process id is not given to another
            // process, so the kill calls below cannot hit a stranger.
            siginfo_t ended = {};
            if (::waitid(P_PID, id_t(running.pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0
                || ended.si_pid != 0)
                break; // it ended before it was caught
            continue;
        }
        ::kill(running.pid, SIGSTOP);
        // The stop may take effect a little after the call, and the hidden file can be renamed or
        // removed in that time. So the folder is looked at again once the program stands still; if
        // the file is gone, the program goes on and so does the search.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        caught = !HiddenNames(folder).empty();
        if (!caught)
            ::kill(running.pid, SIGCONT);
    }
    ::kill(running.pid, signal);
    ::kill(running.pid, SIGCONT);
    // The signal was sent while the program stood still, so it stays pending and is acted on when
    // SIGCONT wakes the program, with the hidden file still there.
    Result result = FinishCli(running, 60);
    EXPECT_TRUE(caught) << "the hidden file was never seen";
    return result;
}
#endif

TEST(HostileSignals, AnInterruptedPackRemovesItsHiddenFileAndKeepsTheOldArchive)
{
    VISTREL_SKIP_WITHOUT_SIGNALS();
#ifndef _WIN32
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        TrackFolder track;
        const Bytes old = Archive({{"old.trk", {1, 2, 3}}});
        WriteFile(track.archive, old);
        fs::resize_file(track.folder / "OVAL.3DO", 512u << 20); // long enough to be caught

        const Result result = InterruptWhileWriting({"dat", "pack", "--force", track.folder.string()},
                                                    track.folder, signal);
        // The status follows the shell's convention of 128 plus the signal's number: 130 for
        // SIGINT, 143 for SIGTERM and 129 for SIGHUP.
        EXPECT_EQ(result.status, 128 + signal) << result.err;
        EXPECT_EQ(HiddenNames(track.folder), std::vector<std::string>());
        EXPECT_EQ(ReadFile(track.archive), old);
    }
#endif
}

TEST(HostileSignals, AnInterruptedExtractionRemovesItsHiddenFileAndKeepsTheOldFile)
{
    VISTREL_SKIP_WITHOUT_SIGNALS();
#ifndef _WIN32
    TempDir dir;
    const std::string archive = dir / "big.dat";
    constexpr uint32_t size = 512u << 20;
    WriteFile(archive, Archive({{"big.3do", {}}}));
    {
        // The one member takes everything after its record, zeros of a sparse file.
        Bytes bytes = ReadFile(archive);
        // Overwrites both size fields of the record in little-endian order. They start at 4 and 8,
        // after the 2-byte count and the 2-byte signature; 512 MiB is 0x20000000, so the four
        // bytes are 0, 0, 0 and 0x20. The offset stays as it is, since the data begins at 29
        // whatever its size.
        for (int i = 0; i < 4; ++i) {
            bytes[4 + i] = uint8_t(size >> (8 * i));
            bytes[8 + i] = uint8_t(size >> (8 * i));
        }
        WriteFile(archive, bytes);
        // The file has to reach the member's end, 2 + 27 + 536870912 = 536870941, or the
        // extraction would be refused before a hidden file appears.
        fs::resize_file(archive, 2 + 27 + size);
    }
    const fs::path out = dir.Path() / "out";
    fs::create_directory(out);
    const Bytes old = {9, 8, 7};
    WriteFile((out / "big.3do").string(), old);

    const Result result = InterruptWhileWriting({"dat", "extract", "--force", archive, "-C", out.string()},
                                                out, SIGTERM);
    EXPECT_EQ(result.status, 128 + SIGTERM) << result.err;
    EXPECT_EQ(Names(out), std::vector<std::string>{"big.3do"});
    EXPECT_EQ(ReadFile((out / "big.3do").string()), old);
#endif
}

} // namespace
