// cam show, cam export and cam import on camera files, track folders and archives
// made here.

#include "CliTestSupport.h"

#include "Util/Platform.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;
using namespace CliTest;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;
using TestSupport::WriteText;

namespace {

// The float nearest to a quarter turn. In degrees it is about 90.0000025, which the expected "90"
// and 90.0 below accept only because output is rounded to six significant digits.
const float HalfPi = 1.5707964f;

// The time now as a lock file gives it, "2024-05-01T14:03:00Z".
std::string NowUtc()
{
    // Callers that put this time in a lock must take it once and reuse the string: the refusal
    // message is compared word for word, and a second call could fall in the next second.
    const std::time_t now = std::time(nullptr);
    char text[32] = {};
    // The Z is a plain character in the format, so it is true only because gmtime breaks the time
    // down in UTC. The text takes 20 characters and its terminator, well within the 32.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    return text;
}

// TV1: one free camera. TV2: a fixed camera and one whose mode word is 7. The pit
// lane at X 10, Y 20, Z 30 looking down by 0.4 radians.
Bytes SampleCameras()
{
    // The words hold raw float bits in the order position, yaw, pitch, roll and three field of
    // vision values. The -0.4 is the pitch: -0.4 * 180 / pi gives the -22.9183 expected in the
    // table.
    PitRecord pit;
    const float values[] = {10, 20, 30, 0, -0.4f, 0, 1.3612566f, 0, -0.125f};
    for (int i = 0; i < 9; ++i)
        pit.words[i] = FloatBits(values[i]);
    // The fourth number of a track record is a switch distance relative to the camera's longitude.
    // The tool shows the sum: 1000 - 300 = 700 for the free camera, 1234.5678 + 50 = 1284.57 for
    // the first fixed one.
    return CameraFile({TrackRecord::Free(1000, 5, 8, -300, 0.1f, 0.3f, 0.07f)},
                      {TrackRecord::Fixed(1234.5678f, -2, 3, 50, HalfPi, 0.1f, 0, 1.3612566f, 0, -0.125f),
                       TrackRecord::Fixed(2000, 0, 0, 0, 0, 0, 0, 1, 2, 3, 7)},
                      pit);
}

// Splits a table into lines and each line at white space, so tests need not know the column
// widths. A cell with a space in it becomes several words: "TV2 2" fills two places, and "fixed
// (7)" two more, so word indexes can run ahead of the header's.
std::vector<std::vector<std::string>> Rows(const std::string& table)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> row;
        std::string word;
        while (words >> word)
            row.push_back(word);
        // A blank line is kept as an empty row, so that row numbers stay equal to line numbers.
        rows.push_back(row);
    }
    return rows;
}

// ---- cam show ------------------------------------------------------------------------

TEST(CamShow, TableShowsEveryCameraWithDegreesAndTheAbsoluteSwitchLongitude)
{
    TempDir dir;
    WriteFile(dir / "oval.cam", SampleCameras());

    const Result result = RunCli({"cam", "show", dir / "oval.cam"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const auto rows = Rows(result.out);
    // The location line, one line that is not checked, the header and four cameras. This must be
    // an ASSERT, since the indexes below would run past the end of a shorter table.
    ASSERT_EQ(rows.size(), 7u) << result.out;
    EXPECT_EQ(rows[0], std::vector<std::string>{dir / "oval.cam"});
    // The camera's name numbers it from 1 in its group ("TV2 2" is the second TV2 camera).
    EXPECT_EQ(rows[2], (std::vector<std::string>{"Camera", "Longitude/X", "Latitude/Y", "Altitude/Z",
                                                 "Switch", "Mode", "StartZoom", "MidZoom", "EndZoom", "Yaw",
                                                 "Pitch", "Roll", "FoV", "FoV2", "FoV3"}));
    // A free camera has dashes in the six columns of a fixed one. The row has 16 words against the
    // header's 15 because its name counts as two.
    EXPECT_EQ(rows[3], (std::vector<std::string>{"TV1", "1", "1000", "5", "8", "700", "free", "0.1", "0.3",
                                                 "0.07", "-", "-", "-", "-", "-", "-"}));
    // Angles are stored in radians and shown in degrees: 0.1 becomes 5.72958 and 1.3612566 becomes
    // 77.9943. FoV2 and FoV3 are shown as stored, so the -0.125 is not converted.
    EXPECT_EQ(rows[4], (std::vector<std::string>{"TV2", "1", "1234.57", "-2", "3", "1284.57", "fixed", "-",
                                                 "-", "-", "90", "5.72958", "0", "77.9943", "0", "-0.125"}));
    // A mode word of 7 still counts as fixed, but the number is added in brackets so that it isn't
    // hidden. The FoV of 1 radian appears as 57.2958, while 2 and 3 stay as they are.
    EXPECT_EQ(rows[5], (std::vector<std::string>{"TV2", "2", "2000", "0", "0", "2000", "fixed", "(7)", "-",
                                                 "-", "-", "0", "0", "0", "57.2958", "2", "3"}));
    // The pit lane camera has no number in its group and no switch longitude, and its first three
    // values are X, Y and Z, not a place along the track.
    EXPECT_EQ(rows[6], (std::vector<std::string>{"Pitlane", "10", "20", "30", "-", "fixed", "-", "-", "-",
                                                 "0", "-22.9183", "0", "77.9943", "0", "-0.125"}));
}

TEST(CamShow, JsonHoldsTheSameValues)
{
    TempDir dir;
    WriteFile(dir / "oval.cam", SampleCameras());

    const Result result = RunCli({"cam", "show", "--json", dir / "oval.cam"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto value = nlohmann::json::parse(result.out);
    // The plain file name is given here and the whole path under "location", so a reader can tell
    // them apart when the file comes from an archive.
    EXPECT_EQ(value["cameraFile"], "oval.cam");
    EXPECT_EQ(value["location"], dir / "oval.cam");
    EXPECT_EQ(value["inArchive"], false);
    const auto& cameras = value["cameras"];
    ASSERT_EQ(cameras.size(), 4u);
    // Comparing the whole object also fails on an extra or missing key. The library compares whole
    // and floating numbers by value, so 1000 matches 1000.0, but 0.1 must be written as such and
    // not as the float's longer expansion 0.10000000149.
    EXPECT_EQ(cameras[0], nlohmann::json::parse(R"({"group": "TV1", "index": 0, "longitude": 1000,
        "latitude": 5, "altitude": 8, "switchLongitude": 700, "mode": "free", "modeWord": 0,
        "startZoom": 0.1, "midZoom": 0.3, "endZoom": 0.07})"));
    EXPECT_EQ(cameras[1]["yaw"], 90.0);
    // An exact comparison of doubles, which holds because JSON carries the same rounded decimal as
    // the table and both sides parse the same digits.
    EXPECT_EQ(cameras[1]["fieldOfVision1"], 77.9943);
    EXPECT_EQ(cameras[1]["longitude"], 1234.57);
    EXPECT_EQ(cameras[2]["mode"], "fixed");
    EXPECT_EQ(cameras[2]["modeWord"], 7);
    // The index starts at 0 and restarts in each group: the third camera of the list is the second
    // of TV2, named "TV2 2" in the table and given index 1 here.
    EXPECT_EQ(cameras[2]["index"], 1);
    EXPECT_EQ(cameras[3]["group"], "Pitlane");
    EXPECT_EQ(cameras[3]["z"], 30);
    // Asked with contains, because operator[] on a const JSON object must not be given a key that
    // is absent.
    EXPECT_FALSE(cameras[3].contains("longitude"));
}

TEST(CamShow, ValuesThatAreNotFiniteAreShownAsSuch)
{
    TempDir dir;
    TrackRecord odd = TrackRecord::Free(0, 0, 0, 0, 1, 1, 1);
    // Set as bits, since the exact pattern of a NaN can't be written as a float literal. Words 0
    // and 1 are the longitude and the latitude.
    odd.words[0] = 0x7FC00001; // a NaN
    odd.words[1] = 0xFF800000; // -inf
    WriteFile(dir / "odd.cam", CameraFile({odd}, {}));

    const Result table = RunCli({"cam", "show", dir / "odd.cam"});
    ASSERT_EQ(table.status, 0) << table.err;
    const auto rows = Rows(table.out);
    ASSERT_GE(rows.size(), 4u);
    // Places 0 and 1 of the row are the two words of the name "TV1 1", so the longitude is at 2
    // and the latitude at 3.
    EXPECT_EQ(rows[3][2], "nan");
    EXPECT_EQ(rows[3][3], "-inf");

    const Result json = RunCli({"cam", "show", "--json", dir / "odd.cam"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto value = nlohmann::json::parse(json.out);
    // JSON has no notation for NaN or infinity. The key stays, with null as its value, so that the
    // text still parses.
    EXPECT_TRUE(value["cameras"][0]["longitude"].is_null());
    EXPECT_TRUE(value["cameras"][0]["latitude"].is_null());
}

TEST(CamShow, NumbersKeepTheirPointUnderAGermanLocale)
{
    TempDir dir;
    WriteFile(dir / "oval.cam", SampleCameras());
    RunOptions german;
    // German writes a decimal comma. If the tool formatted numbers by the environment's locale,
    // 1234.57 would come out as 1234,57 and scripts reading the table would break.
    german.environment = {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"};

    const Result plain = RunCli({"cam", "show", dir / "oval.cam"});
    const Result localized = RunCli({"cam", "show", dir / "oval.cam"}, german);
    ASSERT_EQ(localized.status, 0) << localized.err;
    EXPECT_EQ(localized.out, plain.out);
    // Equal outputs alone would also pass if both runs printed a comma, so the point itself is
    // looked for too.
    EXPECT_NE(localized.out.find("1234.57"), std::string::npos);
}

// The camera file is found as the editor's Open finds it: loose in the folder first,
// else in the track's archive; a folder or the archive stands for the track.
TEST(CamShow, FindsTheCameraFileOfAFolderOrArchive)
{
    TempDir dir;
    const fs::path folder = dir.Path() / "oval";
    fs::create_directory(folder);
    // The longitude marks the source: 111 for the camera file in the archive, 222 for the loose
    // one written later. Each check of it shows which of the two was really read.
    const Bytes inArchive = CameraFile({TrackRecord::Free(111, 0, 0, 0, 0, 0, 0)}, {});
    const std::string archive = (folder / "oval.dat").string();
    // The entries are in upper case while the folder is in lower case, so the lookup in the
    // archive has to ignore case. The camera file is also not the first entry.
    WriteFile(archive, Archive({{"OVAL.3DO", ThreeDoFile()}, {"OVAL.CAM", inArchive}}));

    struct Case
    {
        std::string path;
        const char* what;
    };
    // Neither oval.cam nor oval.trk exists on disk at this point. Naming one of them still leads
    // to the track, and so to the archive beside it.
    const Case cases[] = {
        {folder.string(), "the folder"},
        {folder.string() + "/", "the folder with a slash"},
        {archive, "the archive"},
        {(folder / "oval.cam").string(), "the camera file that is only in the archive"},
        {(folder / "oval.trk").string(), "another file of the track"},
    };
    for (const Case& test : cases) {
        const Result result = RunCli({"cam", "show", "--json", test.path});
        ASSERT_EQ(result.status, 0) << test.what << ": " << result.err;
        const auto value = nlohmann::json::parse(result.out);
        EXPECT_EQ(value["inArchive"], true) << test.what;
        EXPECT_EQ(value["location"], archive) << test.what;
        EXPECT_EQ(value["cameras"][0]["longitude"], 111) << test.what;
    }

    const Result table = RunCli({"cam", "show", folder.string()});
    // The name in the heading comes from the folder, in lower case, not from the entry's own
    // spelling OVAL.CAM.
    EXPECT_EQ(table.out.substr(0, table.out.find('\n')), "oval.cam in the archive " + archive);

    // A loose camera file wins over the archive's.
    WriteFile((folder / "Oval.cam").string(), CameraFile({TrackRecord::Free(222, 0, 0, 0, 0, 0, 0)}, {}));
    const Result loose = RunCli({"cam", "show", "--json", folder.string()});
    ASSERT_EQ(loose.status, 0) << loose.err;
    const auto value = nlohmann::json::parse(loose.out);
    EXPECT_EQ(value["inArchive"], false);
    EXPECT_EQ(value["location"], (folder / TestSupport::Spelled("oval.cam", "Oval.cam")).string());
    EXPECT_EQ(value["cameras"][0]["longitude"], 222);
}

TEST(CamShow, MissingOrDamagedFilesFailWithTheLibrarysText)
{
    TempDir dir;
    fs::create_directory(dir.Path() / "empty");
    // Three kinds of damage, each on a fresh copy of good bytes so that only one check can fail: a
    // wrong id, one byte too many, and an end in the middle of the data. Each has its own message
    // below.
    Bytes wrongId = SampleCameras();
    wrongId[0] = 0x54;
    WriteFile(dir / "wrong.cam", wrongId);
    Bytes longer = SampleCameras();
    longer.push_back(0);
    WriteFile(dir / "longer.cam", longer);
    Bytes cut = SampleCameras();
    cut.resize(100);
    WriteFile(dir / "cut.cam", cut);
    fs::create_directory(dir.Path() / "packed");
    // When the archive is sound but the camera file in it is not, the message names the entry
    // PACKED.CAM. When the archive itself is damaged, as in the next case, it names the archive's
    // path.
    WriteFile(dir / "packed/packed.dat", Archive({{"PACKED.CAM", wrongId}}));
    fs::create_directory(dir.Path() / "broken");
    Bytes brokenArchive = Archive({{"broken.cam", SampleCameras()}});
    brokenArchive[3] = 1; // compression method
    WriteFile(dir / "broken/broken.dat", brokenArchive);

    struct Case
    {
        std::string path;
        std::string error;
    };
    // Whole messages are compared, so a change of wording in the library shows up here. For the
    // folder "empty" the message names empty/empty.cam, the file that was looked for, and not the
    // folder that was given.
    const Case cases[] = {
        {dir / "wrong.cam",
         "A possible error was found in file " + (dir / "wrong.cam") + "\nGPL cam file id not TCAM\n"},
        {dir / "longer.cam",
         "A possible error was found in file " + (dir / "longer.cam") + "\nGPL cam file length mismatch\n"},
        {dir / "cut.cam", "Couldn't read from " + (dir / "cut.cam") + "\n"},
        {dir / "packed", "A possible error was found in file PACKED.CAM\nGPL cam file id not TCAM\n"},
        {dir / "broken", "A possible error was found in file " + (dir / "broken/broken.dat")
                             + "\nICR2 dat file unknown compression method\n"},
        {dir / "empty", "Couldn't open " + (dir / "empty/empty.cam") + "\nFile not found\n"},
        {dir / "empty/x.cam", "Couldn't open " + (dir / "empty/x.cam") + "\nFile not found\n"},
        {dir / "none", "Couldn't open " + (dir / "none") + "\n" + NoFileReason() + "\n"},
        {dir / "none/x.cam", "Couldn't open " + (dir / "none/x.cam") + "\n" + NoFileReason() + "\n"},
    };
    for (const Case& test : cases) {
        // Both commands find and read the file alike and so must fail alike. Only export needs a
        // format, which is added to its arguments.
        for (const char* command : {"show", "export"}) {
            std::vector<std::string> arguments = {"cam", command, test.path};
            if (std::string(command) == "export")
                arguments.insert(arguments.end(), {"--format", "json"});
            const Result result = RunCli(arguments);
            EXPECT_EQ(result.status, 1) << command << " " << test.path;
            EXPECT_EQ(result.err, test.error) << command << " " << test.path;
            // Nothing may reach standard output on failure, or a redirected export would leave
            // text that looks like a result.
            EXPECT_EQ(result.out, "") << command << " " << test.path;
        }
    }
}

// ---- cam export and cam import -------------------------------------------------------

// Values of every kind: NaNs with payloads and signs, infinities, negative zero, the
// smallest subnormal, the largest float, and mode words other than 0 and 1.
Bytes UnusualCameras()
{
    // 1e-45f rounds to the smallest subnormal, and -0.0f equals 0 in a comparison of floats. Only
    // a comparison of bytes notices if one of these is lost.
    TrackRecord a = TrackRecord::Fixed(1.1f, -0.0f, 3.4028235e38f, 1e-45f, 1, 2, 3, 4, 5, 6, 7);
    // This camera is fixed, so its zooms are not in use, yet the word must survive the export. The
    // infinities in the free camera below test the same thing the other way round.
    a.words[5] = 0x7FC00001; // a NaN with a payload in a zoom
    a.words[9] = 0xFFC00000; // a negative NaN
    TrackRecord b = TrackRecord::Free(0.1f, 0.2f, 0.3f, -1e-7f, 0.1f, 0.3f, 0.07f);
    b.words[8] = 0x7F800000;  // +inf among the stored fixed values
    b.words[13] = 0xFF800000; // -inf
    // 123456.79 needs more digits than cam show prints, which would round it to 123457. Export
    // must write enough digits to get the same float back.
    TrackRecord c = TrackRecord::Fixed(123456.79f, 1, 2, 3, 0.5f, 0.25f, 0.125f, 1.3612566f, 0, -0.125f, -1);
    PitRecord pit;
    // Merely passing this through floating point arithmetic can set its quiet bit and turn it into
    // 0x7FFFFFFF, so the value has to be handled as an integer from file to text and back.
    pit.words[0] = 0x7FBFFFFF; // a signalling NaN
    pit.words[8] = 0x80000000;
    return CameraFile({a, b}, {c}, pit);
}

TEST(CamExportImport, ExportThenImportGivesTheIdenticalFile)
{
    for (const char* format : {"json", "csv"}) {
        SCOPED_TRACE(format);
        // The last file has no track cameras at all, only the pit lane record, so an empty list
        // must come through both formats as well.
        for (const Bytes& original : {SampleCameras(), UnusualCameras(), CameraFile({}, {})}) {
            // A new folder for each round, so out.cam does not exist yet and no file of an earlier
            // round can make the comparison pass.
            TempDir dir;
            WriteFile(dir / "in.cam", original);
            const Result exported = RunCli({"cam", "export", dir / "in.cam", "--format", format});
            ASSERT_EQ(exported.status, 0) << exported.err;
            EXPECT_EQ(exported.err, "");
            const std::string text = dir / (std::string("cams.") + format);
            WriteText(text, exported.out);

            const Result imported = RunCli({"cam", "import", text, dir / "out.cam"});
            ASSERT_EQ(imported.status, 0) << imported.err;
            EXPECT_EQ(imported.out, "");
            // The whole file is compared, so the header and the words that a camera's mode does
            // not use must come back too.
            EXPECT_EQ(ReadFile(dir / "out.cam"), original);
        }
    }
}

// Exported text ends its lines with LF alone on every platform (no CR added on
// Windows), and text saved with CR LF, as Windows editors save it, imports the same,
// from a file and from standard input.
TEST(CamExportImport, LineEndsAreLfAndCrLfIsReadAlike)
{
    for (const char* format : {"json", "csv"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        WriteFile(dir / "in.cam", UnusualCameras());
        const Result exported = RunCli({"cam", "export", dir / "in.cam", "--format", format});
        ASSERT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(exported.out.find('\r'), std::string::npos);
        ASSERT_NE(exported.out.find('\n'), std::string::npos);

        std::string crlf;
        // Each LF becomes CR LF. This gives exactly the text wanted because the export was just
        // shown to hold no CR of its own.
        for (const char c : exported.out)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        const std::string text = dir / (std::string("crlf.") + format);
        WriteText(text, crlf);
        const Result fromFile = RunCli({"cam", "import", text, dir / "a.cam"});
        ASSERT_EQ(fromFile.status, 0) << fromFile.err;
        // A CR left on the end of a CSV line would become part of its last value, which the
        // comparison of bytes would show.
        EXPECT_EQ(ReadFile(dir / "a.cam"), UnusualCameras());

        RunOptions piped;
        piped.input = crlf;
        const Result fromInput = RunCli({"cam", "import", "--format", format, "-", dir / "b.cam"}, piped);
        ASSERT_EQ(fromInput.status, 0) << fromInput.err;
        EXPECT_EQ(ReadFile(dir / "b.cam"), UnusualCameras());
    }
}

TEST(CamExportImport, OutputFilesStandardInputAndTheFormatByContent)
{
    TempDir dir;
    WriteFile(dir / "in.cam", UnusualCameras());

    // The extension .txt says nothing about the format, so the import that follows has to
    // recognise CSV from the text itself.
    const Result toFile = RunCli(
        {"cam", "export", dir / "in.cam", "--format", "csv", "-o", dir / "cams.txt"});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    const Result fromFile = RunCli({"cam", "import", dir / "cams.txt", dir / "a.cam"}); // CSV by content
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(ReadFile(dir / "a.cam"), UnusualCameras());

    const Result json = RunCli({"cam", "export", dir / "in.cam", "--format", "json"});
    RunOptions piped;
    // Standard input has no name and hence no extension, and no format is given here, so the
    // content alone decides.
    piped.input = json.out;
    const Result fromInput = RunCli({"cam", "import", "-", dir / "b.cam"}, piped); // JSON by content
    ASSERT_EQ(fromInput.status, 0) << fromInput.err;
    EXPECT_EQ(ReadFile(dir / "b.cam"), UnusualCameras());

    // The format named on the command line wins over the extension.
    WriteText(dir / "really-json.csv", json.out);
    // The extension says CSV and the content is JSON. Without the named format, two hints would
    // contradict each other.
    const Result named = RunCli(
        {"cam", "import", "--format", "json", dir / "really-json.csv", dir / "c.cam"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(ReadFile(dir / "c.cam"), UnusualCameras());
}

TEST(CamExportImport, OutputThatCannotBeWrittenIsAFailure)
{
#ifdef _WIN32
    GTEST_SKIP() << "a device that is always full (/dev/full) is Linux's";
#endif
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    WriteFile(dir / "in.cam", SampleCameras());
    RunOptions full;
    // Every write to this device fails as if the disk were full. Short output may sit in a buffer
    // until it is flushed, so the tool must also check the flush before it reports success.
    full.outputFile = "/dev/full";
    for (const char* command : {"export", "show"}) {
        std::vector<std::string> arguments = {"cam", command, dir / "in.cam"};
        if (std::string(command) == "export")
            arguments.insert(arguments.end(), {"--format", "json"});
        const Result result = RunCli(arguments, full);
        EXPECT_EQ(result.status, 1) << command;
        EXPECT_EQ(result.err, "Couldn't write to standard output\n") << command;
    }
}

// A version-2 file exports like any other; the library always writes version 0.
TEST(CamExportImport, AVersionTwoFileComesBackAsVersionZero)
{
    TempDir dir;
    // The pit lane record is passed only to reach the last argument, the version. The file
    // expected at the end is built from the same camera with the defaults.
    WriteFile(dir / "v2.cam", CameraFile({TrackRecord::Free(5, 6, 7, 8, 1, 2, 3)}, {}, PitRecord(), 2));
    const Result exported = RunCli(
        {"cam", "export", dir / "v2.cam", "--format", "json", "-o", dir / "v2.json"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    ASSERT_EQ(RunCli({"cam", "import", dir / "v2.json", dir / "v0.cam"}).status, 0);
    EXPECT_EQ(ReadFile(dir / "v0.cam"), CameraFile({TrackRecord::Free(5, 6, 7, 8, 1, 2, 3)}, {}));
}

TEST(CamExportImport, BadTextLeavesTheTargetUntouched)
{
    TempDir dir;
    const Bytes before = SampleCameras();
    WriteFile(dir / "out.cam", before);

    // The text begins correctly and breaks off inside the list of cameras, so it is recognised as
    // JSON and fails only during parsing.
    WriteText(dir / "bad.json", "{\"format\": \"vistrel-cameras\", \"version\": 1, \"cameras\": [");
    const Result json = RunCli({"cam", "import", dir / "bad.json", dir / "out.cam"});
    EXPECT_EQ(json.status, 1);
    // Searching backwards from position 0 can match only at the very start, so this means "begins
    // with". The rest of the message, with the details of the fault, is left open.
    EXPECT_EQ(json.err.rfind("A possible error was found in file " + (dir / "bad.json") + "\nCamera text", 0),
              0u)
        << json.err;
    EXPECT_EQ(ReadFile(dir / "out.cam"), before);

    WriteText(dir / "bad.csv", "not,a,header\n");
    const Result csv = RunCli({"cam", "import", dir / "bad.csv", dir / "out.cam"});
    EXPECT_EQ(csv.status, 1);
    EXPECT_NE(csv.err.find("Camera text"), std::string::npos) << csv.err;
    EXPECT_EQ(ReadFile(dir / "out.cam"), before);

    const Result missing = RunCli({"cam", "import", dir / "none.json", dir / "out.cam"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Couldn't open " + (dir / "none.json") + "\n" + NoFileReason() + "\n");
    EXPECT_EQ(ReadFile(dir / "out.cam"), before);
    // The exact list of names shows that the failed imports left neither a temporary file nor a
    // lock beside the target.
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"bad.csv", "bad.json", "out.cam"}));
}

// On Windows a camera file that another program holds open with no sharing cannot be
// replaced: the import fails naming it and the file stays as it was, with no temporary
// file beside it. POSIX has no such sharing modes.
TEST(CamExportImport, ATargetHeldOpenByAnotherProgramOnWindowsIsKept)
{
#ifndef _WIN32
    GTEST_SKIP() << "no program holds a file against others on POSIX";
#else
    TempDir dir;
    WriteFile(dir / "in.cam", UnusualCameras());
    // The text is made before the target is held, so that the import below can fail for no other
    // reason than the hold.
    ASSERT_EQ(RunCli({"cam", "export", dir / "in.cam", "--format", "json", "-o", dir / "cams.json"}).status,
              0);
    const Bytes before = SampleCameras();
    WriteFile(dir / "out.cam", before);
    {
        // The inner block ends the hold. The target can be read back and replaced only after it,
        // so the checks that follow the block must stay outside.
        const HeldOpen held(dir / "out.cam");
        ASSERT_TRUE(held.IsHeld());
        const Result result = RunCli({"cam", "import", dir / "cams.json", dir / "out.cam"});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(dir / "out.cam"), std::string::npos) << result.err;
        // Looked at while the file is still held, right after the failed import, when a leftover
        // temporary file would be there to see.
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"cams.json", "in.cam", "out.cam"}));
    }
    EXPECT_EQ(ReadFile(dir / "out.cam"), before);
    // Let go, the same import replaces it.
    EXPECT_EQ(RunCli({"cam", "import", dir / "cams.json", dir / "out.cam"}).status, 0);
    EXPECT_EQ(ReadFile(dir / "out.cam"), UnusualCameras());
#endif
}

TEST(CamExportImport, AFileThatIsNotACameraFileIsReplacedOnlyWithForce)
{
    TempDir dir;
    WriteFile(dir / "in.cam", SampleCameras());
    ASSERT_EQ(RunCli({"cam", "export", dir / "in.cam", "--format", "json", "-o", dir / "cams.json"}).status,
              0);
    // A sound file of another kind, as a mistyped target might be. Replacing it would destroy a
    // whole track archive, which is why the import looks at what is there first.
    const Bytes archive = Archive({{"oval.trk", TrackFile()}});
    WriteFile(dir / "oval.dat", archive);

    const Result refused = RunCli({"cam", "import", dir / "cams.json", dir / "oval.dat"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("not a GPL camera file"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadFile(dir / "oval.dat"), archive);

    const Result forced = RunCli({"cam", "import", "--force", dir / "cams.json", dir / "oval.dat"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    // With --force the content is replaced whatever the name says: oval.dat now holds a camera
    // file.
    EXPECT_EQ(ReadFile(dir / "oval.dat"), SampleCameras());
}

} // namespace

TEST(CamExportImport, DeepOrHugeTextFailsWithAShortMessage)
{
    // Camera text nested 100000 levels deep once overflowed the stack while its error
    // message printed the nested value. Now it ends, like any bad text, in exit 1 and
    // a short message beginning "Camera text"; the target stays as it was.
    TempDir dir;
    const Bytes before = SampleCameras();
    WriteFile(dir / "out.cam", before);
    const size_t depth = 100000;
    const std::string head = R"({"format": "vistrel-cameras", "version": 1, "cameras": [)";
    struct Case
    {
        const char* name;
        std::string text;
        std::string message;
    };
    // The first text is well formed and only too deep. The second is never closed, yet the nesting
    // is what gets reported, so the depth is checked while reading and not after the end is found.
    // The third is one string of 1,048,576 letters, of which the message may quote just 40.
    const Case cases[] = {
        {"deep.json", head + std::string(depth, '[') + std::string(depth, ']') + "]}",
         "Camera text: arrays and objects nest deeper than 32 levels\n"},
        {"open.json", std::string(depth, '{'),
         "Camera text: arrays and objects nest deeper than 32 levels\n"},
        {"wide.json", head + "\"" + std::string(1 << 20, 'x') + "\"]}",
         "Camera text, cameras[0]: a camera must be a JSON object, not \"" + std::string(40, 'x')
             + "...\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::WriteText(dir / c.name, c.text);
        RunOptions options;
        options.timeoutSeconds = 60;
        const Result result = RunCli({"cam", "import", dir / c.name, dir / "out.cam"}, options);
        // A crash would not end in status 1, so this separates a reported error from a stack
        // overflow.
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "A possible error was found in file " + (dir / c.name) + "\n" + c.message);
        EXPECT_EQ(ReadFile(dir / "out.cam"), before);
    }
}

TEST(CamShow, AFifoNamedAsTheCameraFileOrArchiveFailsAtOnce)
{
    // FIFOs that nobody writes to, where the camera file or the track archive would
    // be. Every command that reads them fails with the open error naming the FIFO;
    // none waits for a writer (a program still running after 20 s is stopped and
    // fails the test).
    VISTREL_SKIP_WITHOUT_FIFOS();
    TempDir dir;
    fs::create_directory(dir.Path() / "loose");
    TestSupport::MakeFifo(dir / "loose/loose.cam");
    fs::create_directory(dir.Path() / "packed");
    TestSupport::MakeFifo(dir / "packed/packed.dat");
    const std::string notRegular = "\nNot a regular file\n";
    struct Case
    {
        std::vector<std::string> arguments;
        std::string error;
    };
    // Each FIFO is reached both through its folder and by its own path, and by the other commands
    // that open the same files. The message must name the FIFO even where only the folder was
    // given.
    const Case cases[] = {
        {{"cam", "show", dir / "loose"}, "Couldn't open " + (dir / "loose/loose.cam") + notRegular},
        {{"cam", "show", dir / "loose/loose.cam"}, "Couldn't open " + (dir / "loose/loose.cam") + notRegular},
        {{"cam", "export", dir / "loose", "--format", "csv"},
         "Couldn't open " + (dir / "loose/loose.cam") + notRegular},
        {{"cam", "show", dir / "packed"}, "Couldn't open " + (dir / "packed/packed.dat") + notRegular},
        {{"cam", "show", dir / "packed/packed.dat"},
         "Couldn't open " + (dir / "packed/packed.dat") + notRegular},
        {{"track", "info", dir / "loose"}, "Couldn't open " + (dir / "loose/loose.cam") + notRegular},
        {{"track", "info", dir / "packed"}, "Couldn't open " + (dir / "packed/packed.dat") + notRegular},
        {{"dat", "list", dir / "packed/packed.dat"},
         "Couldn't open " + (dir / "packed/packed.dat") + notRegular},
    };
    for (const Case& c : cases) {
        std::string command;
        for (const std::string& word : c.arguments)
            command += word + " ";
        SCOPED_TRACE(command);
        RunOptions options;
        // Opening a FIFO for reading normally blocks until someone opens it for writing, so a tool
        // that did so would hang here. The limit turns that into a failure.
        options.timeoutSeconds = 20;
        const Result result = RunCli(c.arguments, options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.error);
    }
    // The FIFOs must still be there afterwards: reading commands may refuse them but not remove or
    // replace them.
    EXPECT_TRUE(fs::is_fifo(dir.Path() / "loose/loose.cam"));
    EXPECT_TRUE(fs::is_fifo(dir.Path() / "packed/packed.dat"));
}

// cam import honours the editor's lock: a file that a running editor holds is not
// written unless --force is given; a lock of a process that is gone is taken over, and
// the tool's own lock goes when it is done.
TEST(CamImportLock, AFileTheEditorHoldsIsRefusedUnlessForced)
{
    TempDir dir;
    WriteFile(dir / "in.cam", SampleCameras());
    const Result exported = RunCli({"cam", "export", dir / "in.cam", "--format", "json"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    WriteText(dir / "cams.json", exported.out);
    // Begins like a camera file, so the import accepts it as a target without --force, as the
    // stale cases below show. The refusal can then come only from the lock.
    const Bytes old = {'M', 'A', 'C', 'T', 0, 0, 0, 0, 0, 0, 0, 0};
    // The lock lies beside the target, named after it with a leading dot and ".lock" at the end.
    const std::string lock = dir / ".out.cam.lock";
    const std::string host = Kelto::Util::Platform::HostName();

    // This test program stands for a running editor, which took the lock after it started.
    const int64_t live = Kelto::Util::Platform::ProcessId();
    // Taken while this process is already running, so the time fits the process. An older time
    // would make the same lock count as stale, as the last case shows.
    const std::string since = NowUtc();
    WriteFile(dir / "out.cam", old);
    // Four lines: process number, program, host and time. The refusal message repeats all four, so
    // the host must be this machine's own name.
    WriteText(lock, std::to_string(live) + "\nvistrel\n" + host + "\n" + since + "\n");
    const Result refused = RunCli({"cam", "import", dir / "cams.json", dir / "out.cam"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, (dir / "out.cam") + " is open in vistrel (process " + std::to_string(live) + " on "
                               + host + ", since " + since + "); use --force to write it anyway\n");
    EXPECT_EQ(ReadFile(dir / "out.cam"), old);

    const Result forced = RunCli({"cam", "import", "--force", dir / "cams.json", dir / "out.cam"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(ReadFile(dir / "out.cam"), SampleCameras());
    // Forcing overrides the lock for one write but does not take it, since the editor still has
    // the file open.
    EXPECT_TRUE(fs::exists(lock)) << "the editor's lock stays";

    // Stale: a lock of a process that has ended (a run of the tool, waited for), and a
    // lock older than the running process of its identifier (an earlier process had it).
    const Result ended = RunCli({"--version"});
    ASSERT_EQ(ended.status, 0);
    // The system may give the number of an ended process to a new one. The stale case would then
    // not be stale, so the test stops here instead of failing in a confusing way.
    ASSERT_FALSE(Kelto::Util::Platform::ProcessExists(ended.pid));
    // Both pairs must have the same type to stand in one list, hence the explicit std::string
    // around the second time.
    for (const auto& [pid, taken] :
         {std::pair{ended.pid, since}, std::pair{live, std::string("2024-05-01T14:03:00Z")}}) {
        SCOPED_TRACE(std::to_string(pid) + " since " + taken);
        // Each round needs the old target and a lock again, because a successful import replaces
        // the one and removes the other.
        WriteFile(dir / "out.cam", old);
        WriteText(lock, std::to_string(pid) + "\nvistrel\n" + host + "\n" + taken + "\n");
        const Result stale = RunCli({"cam", "import", dir / "cams.json", dir / "out.cam"});
        ASSERT_EQ(stale.status, 0) << stale.err;
        EXPECT_EQ(ReadFile(dir / "out.cam"), SampleCameras());
        EXPECT_FALSE(fs::exists(lock)) << "the stale lock was taken over, and the tool's own lock removed";
    }
}
