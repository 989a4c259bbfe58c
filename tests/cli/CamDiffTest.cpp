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

    const Result shown = RunCli({"cam", "diff", dir / "a.cam", dir / "b.cam"});
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.err, "");
    EXPECT_EQ(shown.out, "A: " + (dir / "a.cam") + "\nB: " + (dir / "b.cam")
                             + "\n\n"
                               "Camera  Field      A      B\n"
                               "TV1 0   longitude  1000   1000.5\n"
                               "TV2 0   mode       fixed  fixed (7)\n"
                               "TV2 0   yaw        90     57.2958\n"
                               "TV2 1   only in B\n"
                               "\n"
                               "3 cameras differ: 2 changed, 1 only in B; 1 the same.\n");

    // Exactly as cam export writes the values: radians, the mode word. The other way
    // round the extra camera is only in A.
    const Result exact = RunCli({"cam", "diff", "--exact", dir / "b.cam", dir / "a.cam"});
    EXPECT_EQ(exact.status, 1);
    EXPECT_EQ(exact.out, "A: " + (dir / "b.cam") + "\nB: " + (dir / "a.cam")
                             + "\n\n"
                               "Camera  Field      A       B\n"
                               "TV1 0   longitude  1000.5  1000\n"
                               "TV2 0   mode       7       1\n"
                               "TV2 0   yaw        1       1.5707964\n"
                               "TV2 1   only in A\n"
                               "\n"
                               "3 cameras differ: 2 changed, 1 only in A; 1 the same.\n");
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
    EXPECT_NE(exact.out.find("TV1 0   longitude       0  -0\n"), std::string::npos) << exact.out;
    EXPECT_NE(exact.out.find("TV1 0   fieldOfVision2  0  nan:0x7fc00001\n"), std::string::npos) << exact.out;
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
    EXPECT_EQ(value["cameras"], nlohmann::json::parse(R"([
        {"group": "TV1", "index": 0, "status": "changed",
         "fields": [{"field": "longitude", "a": 1000, "b": 1000.5}]},
        {"group": "TV2", "index": 0, "status": "changed",
         "fields": [{"field": "mode", "a": 1, "b": 7}, {"field": "yaw", "a": 90, "b": 57.2958}]},
        {"group": "TV2", "index": 1, "status": "onlyInB"}])"));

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
