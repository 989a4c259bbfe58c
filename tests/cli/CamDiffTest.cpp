// cam diff on camera files, track folders and archives made here.

#include "CliTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace CliTest;
using TestSupport::TempDir;
using TestSupport::WriteFile;

namespace {

const float HalfPi = 1.5707964f;

TrackRecord FreeAt(float longitude)
{
    return TrackRecord::Free(longitude, 5, 8, -300, 0.1f, 0.3f, 0.07f);
}

TrackRecord FixedAt(float longitude, float yaw, int32_t mode = 1)
{
    return TrackRecord::Fixed(longitude, -2, 3, 50, yaw, 0.1f, 0, 1.3612566f, 0, -0.125f, mode);
}

// A: TV1 one free camera at 1000; TV2 one fixed camera looking at 90 degrees.
Bytes First()
{
    return CameraFile({FreeAt(1000)}, {FixedAt(1234.5678f, HalfPi)});
}

// B: the TV1 camera moved to 1000.5; the TV2 camera turned to 1 radian with the mode
// word 7; a second TV2 camera; the pit lane the same.
Bytes Second()
{
    return CameraFile({FreeAt(1000.5f)}, {FixedAt(1234.5678f, 1, 7), FreeAt(3000)});
}

TEST(CamDiff, TableListsEachDifferenceWithBothValuesAndASummary)
{
    TempDir dir;
    WriteFile(dir / "a.cam", First());
    WriteFile(dir / "b.cam", Second());

    // Cameras numbered from 1 in their group; the camera only in B with the values its
    // mode uses.
    const Result shown = RunCli({"cam", "diff", dir / "a.cam", dir / "b.cam"});
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(shown.out, "A: " + (dir / "a.cam") + "\nB: " + (dir / "b.cam")
                             + "\n\n"
                               "Camera  Field                  A      B\n"
                               "TV1 1   longitude              1000   1000.5\n"
                               "TV2 1   mode                   fixed  fixed (7)\n"
                               "TV2 1   yaw                    90     57.2958\n"
                               "TV2 2   only in B\n"
                               "TV2 2   longitude                     3000\n"
                               "TV2 2   latitude                      5\n"
                               "TV2 2   altitude                      8\n"
                               "TV2 2   switchLongitudeOffset         -300\n"
                               "TV2 2   mode                          free\n"
                               "TV2 2   startZoom                     0.1\n"
                               "TV2 2   midZoom                       0.3\n"
                               "TV2 2   endZoom                       0.07\n"
                               "\n"
                               "3 cameras differ: 2 changed, 1 only in B; 1 the same.\n");

    // Exactly as cam export writes the values: radians, the mode word, and every stored
    // value of the camera only in one file. The other way round it is only in A.
    const Result exact = RunCli({"cam", "diff", "--exact", dir / "b.cam", dir / "a.cam"});
    EXPECT_EQ(exact.status, 1);
    EXPECT_EQ(exact.out.substr(0, exact.out.find("TV2 2")),
              "A: " + (dir / "b.cam") + "\nB: " + (dir / "a.cam")
                  + "\n\n"
                    "Camera  Field                  A       B\n"
                    "TV1 1   longitude              1000.5  1000\n"
                    "TV2 1   mode                   7       1\n"
                    "TV2 1   yaw                    1       1.5707964\n");
    for (const char* row : {"TV2 2   only in A\n", "TV2 2   mode                   0\n",
                            "TV2 2   startZoom              0.1\n", "TV2 2   fieldOfVision3         0\n"})
        EXPECT_NE(exact.out.find(row), std::string::npos) << row << exact.out;
    EXPECT_NE(exact.out.find("\n3 cameras differ: 2 changed, 1 only in A; 1 the same.\n"), std::string::npos);
}

// One camera inserted at the start of the lap: one row only in B, the others pair as
// before; --by-index pairs by the position in the group, as the earlier tool did.
TEST(CamDiff, InsertionsAreOneCameraAndByIndexKeepsThePositions)
{
    TempDir dir;
    WriteFile(dir / "a.cam", CameraFile({FreeAt(1000), FreeAt(2000), FreeAt(3000)}, {}));
    WriteFile(dir / "b.cam", CameraFile({FreeAt(500), FreeAt(1000), FreeAt(2000), FreeAt(3000)}, {}));
    WriteFile(dir / "c.cam",
              CameraFile({FreeAt(1000), FreeAt(2000), FixedAt(2500, HalfPi), FreeAt(3000.5f)}, {}));

    struct Case
    {
        std::vector<std::string> arguments;
        std::string firstRow; // the table's first row after its heading
        std::string summary;
    };
    const Case cases[] = {
        {{dir / "a.cam", dir / "b.cam"}, "TV1 1   only in B", "1 camera differs: 1 only in B; 4 the same."},
        {{dir / "b.cam", dir / "a.cam"}, "TV1 1   only in A", "1 camera differs: 1 only in A; 4 the same."},
        {{"--by-index", dir / "a.cam", dir / "b.cam"},
         "TV1 1   longitude              1000  500",
         "4 cameras differ: 3 changed, 1 only in B; 1 the same."},
        // Inserted before the last camera, which changed: named by both numbers.
        {{dir / "a.cam", dir / "c.cam"},
         "TV1 3           only in B",
         "2 cameras differ: 1 changed, 1 only in B; 3 the same."},
    };
    for (const Case& test : cases) {
        std::vector<std::string> arguments = {"cam", "diff"};
        arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
        const Result result = RunCli(arguments);
        EXPECT_EQ(result.status, 1) << test.summary;
        const size_t heading = result.out.find("Camera ");
        ASSERT_NE(heading, std::string::npos) << result.out;
        const size_t row = result.out.find('\n', heading) + 1;
        EXPECT_EQ(result.out.substr(row, result.out.find('\n', row) - row), test.firstRow) << result.out;
        EXPECT_NE(result.out.find("\n" + test.summary + "\n"), std::string::npos) << result.out;
    }
    const Result moved = RunCli({"cam", "diff", dir / "a.cam", dir / "c.cam"});
    EXPECT_NE(moved.out.find("\nTV1 3 (4 in B)  longitude              3000  3000.5\n"), std::string::npos)
        << moved.out;
}

TEST(CamDiff, ValuesThatDifferOnlyInTheirBitsAreDifferences)
{
    TempDir dir;
    TrackRecord zero = FreeAt(0);
    TrackRecord negativeZero = FreeAt(-0.0f);
    negativeZero.words[12] = 0x7FC00001; // a NaN in a value of the mode not in use
    WriteFile(dir / "a.cam", CameraFile({zero}, {}));
    WriteFile(dir / "b.cam", CameraFile({negativeZero}, {}));

    const Result exact = RunCli({"cam", "diff", "--exact", dir / "a.cam", dir / "b.cam"});
    EXPECT_EQ(exact.status, 1);
    EXPECT_NE(exact.out.find("TV1 1   longitude       0  -0\n"), std::string::npos) << exact.out;
    EXPECT_NE(exact.out.find("TV1 1   fieldOfVision2  0  nan:0x7fc00001\n"), std::string::npos) << exact.out;
}

TEST(CamDiff, SameCamerasExitZeroWhereverTheyAreFound)
{
    TempDir dir;
    const fs::path folder = dir.Path() / "oval";
    fs::create_directory(folder);
    const std::string archive = (folder / "oval.dat").string();
    WriteFile(archive, Archive({{"OVAL.3DO", ThreeDoFile()}, {"OVAL.CAM", First()}}));
    WriteFile(dir / "copy.cam", First());

    for (const std::string& other : {folder.string(), archive}) {
        const Result result = RunCli({"cam", "diff", dir / "copy.cam", other});
        EXPECT_EQ(result.status, 0) << other << ": " << result.err;
        EXPECT_EQ(result.out, "A: " + (dir / "copy.cam") + "\nB: oval.cam in the archive " + archive
                                  + "\n\n"
                                    "The cameras are the same (3 cameras).\n");
    }
}

TEST(CamDiff, JsonForScripts)
{
    TempDir dir;
    WriteFile(dir / "a.cam", First());
    WriteFile(dir / "b.cam", Second());

    const Result shown = RunCli({"cam", "diff", "--json", dir / "a.cam", dir / "b.cam"});
    EXPECT_EQ(shown.status, 1) << shown.err;
    const auto value = nlohmann::json::parse(shown.out);
    EXPECT_EQ(value["a"],
              nlohmann::json({{"cameraFile", "a.cam"}, {"location", dir / "a.cam"}, {"inArchive", false}}));
    EXPECT_EQ(value["b"]["location"], dir / "b.cam");
    EXPECT_EQ(value["same"], false);
    EXPECT_EQ(value["exact"], false);
    EXPECT_EQ(value["summary"], nlohmann::json::parse(R"({"changed": 2, "onlyInA": 0, "onlyInB": 1,
        "unchanged": 1, "text": "3 cameras differ: 2 changed, 1 only in B; 1 the same."})"));
    // Positions counted from 0; a camera only in B with every stored value, in B.
    EXPECT_EQ(value["cameras"], nlohmann::json::parse(R"([
        {"group": "TV1", "index": 0, "indexInA": 0, "indexInB": 0, "status": "changed",
         "fields": [{"field": "longitude", "a": 1000, "b": 1000.5}]},
        {"group": "TV2", "index": 0, "indexInA": 0, "indexInB": 0, "status": "changed",
         "fields": [{"field": "mode", "a": 1, "b": 7}, {"field": "yaw", "a": 90, "b": 57.2958}]},
        {"group": "TV2", "index": 1, "indexInA": null, "indexInB": 1, "status": "onlyInB",
         "fields": [{"field": "longitude", "b": 3000}, {"field": "latitude", "b": 5},
                    {"field": "altitude", "b": 8}, {"field": "switchLongitudeOffset", "b": -300},
                    {"field": "mode", "b": 0}, {"field": "startZoom", "b": 0.1},
                    {"field": "midZoom", "b": 0.3}, {"field": "endZoom", "b": 0.07},
                    {"field": "yaw", "b": 0}, {"field": "pitch", "b": 0}, {"field": "roll", "b": 0},
                    {"field": "fieldOfVision1", "b": 0}, {"field": "fieldOfVision2", "b": 0},
                    {"field": "fieldOfVision3", "b": 0}]}])"));

    const Result exact = RunCli({"cam", "diff", "--json", "--exact", dir / "a.cam", dir / "b.cam"});
    const auto exactValue = nlohmann::json::parse(exact.out);
    EXPECT_EQ(exactValue["exact"], true);
    const auto& yaw = exactValue["cameras"][1]["fields"][1];
    EXPECT_EQ(yaw["field"], "yaw");
    // The shortest number that reads back to the stored float, as cam export writes it.
    EXPECT_EQ(yaw["a"].dump(), "1.5707964");
    EXPECT_EQ(float(yaw["a"].get<double>()), HalfPi);
    EXPECT_EQ(yaw["b"], 1);

    const Result same = RunCli({"cam", "diff", "--json", dir / "a.cam", dir / "a.cam"});
    EXPECT_EQ(same.status, 0);
    const auto sameValue = nlohmann::json::parse(same.out);
    EXPECT_EQ(sameValue["same"], true);
    EXPECT_EQ(sameValue["cameras"], nlohmann::json::array());
    EXPECT_EQ(sameValue["summary"]["unchanged"], 3);
}

TEST(CamDiff, ExitStatusForFilesThatCannotBeReadAndBadCommandLines)
{
    TempDir dir;
    WriteFile(dir / "a.cam", First());
    Bytes wrongId = First();
    wrongId[0] = 0x54;
    WriteFile(dir / "wrong.cam", wrongId);

    struct Case
    {
        std::vector<std::string> arguments;
        int status;
        std::string error; // the whole of standard error; "*" for any usage text
    };
    const Case cases[] = {
        {{"cam", "diff", dir / "a.cam", dir / "wrong.cam"},
         1,
         "A possible error was found in file " + (dir / "wrong.cam") + "\nGPL cam file id not TCAM\n"},
        {{"cam", "diff", dir / "none.cam", dir / "a.cam"},
         1,
         "Couldn't open " + (dir / "none.cam") + "\nFile not found\n"},
        {{"cam", "diff", dir / "a.cam"}, 2, "*"},
        {{"cam", "diff", dir / "a.cam", dir / "a.cam", dir / "a.cam"}, 2, "*"},
        {{"cam", "diff", "--precise", dir / "a.cam", dir / "a.cam"}, 2, "*"},
    };
    for (const Case& test : cases) {
        const Result result = RunCli(test.arguments);
        EXPECT_EQ(result.status, test.status) << test.arguments.back();
        EXPECT_EQ(result.out, "") << test.arguments.back();
        if (test.error == "*")
            EXPECT_NE(result.err, "") << test.arguments.back();
        else
            EXPECT_EQ(result.err, test.error) << test.arguments.back();
    }
}

TEST(CamDiff, NamesWithControlCharactersAreEscapedAndNumbersKeepTheirPoint)
{
    TempDir dir;
#ifdef _WIN32
    // Windows gives no file a name with a C0 control such as ESC; the C1 control CSI
    // (U+009B) it allows. Joined as text: fs::path would read the narrow name in the
    // code page, not as UTF-8. In lower case, as the library gives a camera file's
    // name back on Windows.
    const std::string odd = dir.Str() + TestSupport::Sep
                          + "odd\xc2\x9b"
                            "2jname.cam";
    const std::string shown = dir.Str() + TestSupport::Sep + "odd\\xC2\\x9B2jname.cam";
    const Bytes first = First();
    std::ofstream(fs::u8path(odd), std::ios::binary)
        .write(reinterpret_cast<const char*>(first.data()), std::streamsize(first.size()));
#else
    const std::string odd = dir / "odd\x1b[2Jname.cam";
    const std::string shown = dir / "odd\\x1B[2Jname.cam";
    WriteFile(odd, First());
#endif
    WriteFile(dir / "b.cam", Second());
    RunOptions german;
    german.environment = {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"};

    const Result result = RunCli({"cam", "diff", odd, dir / "b.cam"}, german);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')), "A: " + shown);
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(result.out.find("\xc2\x9b"), std::string::npos);
    EXPECT_NE(result.out.find("1000.5"), std::string::npos);
    EXPECT_NE(result.out.find("57.2958"), std::string::npos);
    EXPECT_EQ(result.out.find("1000,5"), std::string::npos);
}

} // namespace
