// track map on track folders made here: the summary, the JSON against the library's own
// placing of each camera, the SVG, and missing or damaged track files.

#include "CliTestSupport.h"

#include "Vize/TrackGeometry.h"

#include "Util/Helpers.h"

#include "support/TrkWriter.h"
#include "vize/CameraTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using namespace CliTest;
using TestSupport::TempDir;
using TestSupport::WriteFile;

namespace {

// The tests build a lap with TrkWriter, run the command on it, and check the output against
// numbers worked out by hand or against TrackGeometry reading the same bytes. Pi enters those
// numbers through the curves: together they make a full circle of radius 50 m, 100 Pi long, and
// two straights of 200 m bring the lap to 400 + 100 Pi = 714.16 m.
constexpr double Pi = TrkWriter::Pi;

// The folder's name becomes the "track" value of the JSON and the stem of the files sought in it.
// The unnamed namespace keeps this struct apart from others called Folder in the test program.
struct Folder
{
    TempDir dir;
    fs::path path = dir.Path() / "oval";
    Folder() { fs::create_directory(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    std::string Str() const { return path.string(); }
};

// Sets the first three words, the position that the JSON gives back as pitlane; the others stay as
// PitRecord makes them.
PitRecord Pit(float x, float y, float z)
{
    PitRecord pit;
    pit.words[0] = FloatBits(x);
    pit.words[1] = FloatBits(y);
    pit.words[2] = FloatBits(z);
    return pit;
}

// A stadium lap (714.16 m) with a climb and a crossfall, and its cameras: TV1 on both
// straights and a curve, TV2 past the lap's end and left of the track.
struct MappedTrack : Folder
{
    // Kept so that a test can give the library the very bytes the command read from disk.
    TrkWriter::Built built;
    // The default of 800 puts the TV2 camera past the lap's end by more than 5 % (714.16 * 1.05 =
    // 749.87), which brings a warning. A test that wants none must pass a smaller value, such as
    // 700.
    MappedTrack(bool withCameras = true, float lastLongitude = 800)
    {
        TrkWriter::Track lap = TrkWriter::Stadium();
        // Up 4 m and later down 4 m, so the lap ends at the height it began and the closure gap
        // stays 0.
        lap.pieces[0].climb = 4;
        lap.pieces[2].climb = -4;
        // Lowers the right side: the trace at -6 m lies 6 * 0.02 = 0.12 m below the centre.
        lap.crossfall = 0.02;
        built = TrkWriter::Build(lap);
        WriteFile(*this / "oval.trk", built.bytes);
        if (withCameras)
            WriteFile(*this / "oval.cam",
                      CameraFile({TrackRecord::Free(100, -12, 5, -50, 0.1f, 0.3f, 0.07f),
                                  TrackRecord::Free(float(200 + 25 * Pi), 15, 8, -50, 0.1f, 0.3f, 0.07f),
                                  TrackRecord::Free(350, 0, 3, -50, 0.1f, 0.3f, 0.07f)},
                                 {TrackRecord::Fixed(lastLongitude, 9, 4, -30, 0, 0, 0, 1.36f, 0, -0.125f)},
                                 Pit(120, 30, 2)));
    }
};

// Uses 700 for the TV2 camera, within the lap, because the summary must end with no warnings. The
// lines are looked for one by one, so their order is not checked.
TEST(TrackMap, SummarisesTheLapAndTheCameras)
{
    const MappedTrack track(true, 700);
    const Result result = RunCli({"track", "map", track.Str()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string expected[] = {
        "Track file:   " + track / "oval.trk" + "\n",
        "Lap length:   714.16 m\n",
        "Sections:     14\n",
        "Traces:       3, from -6.00 m to 6.00 m (+ left)\n",
        "Closure gap:  0.00 m\n",
        "Cameras:      3 TV1, 1 TV2, the pit-lane camera (" + track / "oval.cam" + ")\n",
        "Warnings:     none\n",
    };
    for (const std::string& line : expected)
        EXPECT_NE(result.out.find(line), std::string::npos) << "lacks " << line << "in:\n" << result.out;
}

// Compares each camera with what TrackGeometry gives for the same longitude and latitude, then
// checks some places against fixed numbers, since agreement alone would also hold if both were
// wrong in the same way.
TEST(TrackMap, JsonPlacesEachCameraWhereTheLibraryDoes)
{
    struct Case
    {
        const char* what;
        float lastLongitude; // of the TV2 camera
        bool unitsWarning;
    };
    const Case cases[] = {{"within the lap", 700, false}, {"past the lap by more than 5 %", 800, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MappedTrack track(true, c.lastLongitude);
        const Result result = RunCli({"track", "map", "--json", track.Str()});
        ASSERT_EQ(result.status, 0) << result.err;
        // ordered_json keeps the keys as they were written; the plain json type sorts them, and
        // the check of their order below would fail.
        const auto json = nlohmann::ordered_json::parse(result.out);

        std::vector<std::string> keys;
        for (const auto& item : json.items())
            keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"track", "lapLength", "closureGap", "sections", "traces",
                                                  "centreline", "cameras", "pitlane", "warnings"}));
        EXPECT_EQ(json["track"], "oval");
        EXPECT_NEAR(json["lapLength"].get<double>(), 400 + 100 * Pi, 1e-3);
        EXPECT_NEAR(json["closureGap"].get<double>(), 0, 1e-3);
        EXPECT_EQ(json["sections"], 14);
        EXPECT_EQ(json["traces"], nlohmann::ordered_json({-6.0, 0.0, 6.0}));
        // 714.16 / 5 = 142.8, so at least 143 steps are needed.
        ASSERT_GE(json["centreline"].size(), 143u); // 714 m in steps of 5 m at most
        EXPECT_EQ(json["centreline"][0], nlohmann::ordered_json({0.0, 0.0, 0.0}));
        // Halfway up the first straight, 2 m up.
        const auto halfway = std::min_element(json["centreline"].begin(), json["centreline"].end(),
                                              [](const auto& a, const auto& b) {
                                                  return std::fabs(a[0].template get<double>() - 100)
                                                       < std::fabs(b[0].template get<double>() - 100);
                                              });
        // With points at most 5 m apart, the nearest is no more than 2.5 m away. At an average
        // rise of 4 m in 200 m that is about 0.05 m of height, within the 0.1 allowed below.
        EXPECT_NEAR((*halfway)[0].get<double>(), 100, 2.5);
        EXPECT_NEAR((*halfway)[2].get<double>(), 2, 0.1);

        const Kelto::Vize::TrackGeometry geometry(
            CameraTestSupport::MakeStream(track.built.bytes, "oval.trk"));
        const auto& cameras = json["cameras"];
        ASSERT_EQ(cameras.size(), 4u);
        // TV1 comes before TV2, and the index starts again from 0 in each group.
        const std::pair<std::string, int> groups[] = {{"TV1", 0}, {"TV1", 1}, {"TV1", 2}, {"TV2", 0}};
        // The cameras' own values, as the file holds them.
        const std::pair<float, float> positions[] = {
            {100.0f, -12.0f}, {float(200 + 25 * Pi), 15.0f}, {350.0f, 0.0f}, {c.lastLongitude, 9.0f}};
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const auto& camera = cameras[i];
            EXPECT_EQ(camera["group"], groups[i].first);
            EXPECT_EQ(camera["index"], groups[i].second);
            EXPECT_NEAR(camera["longitude"].get<double>(), positions[i].first, 1e-3);
            EXPECT_NEAR(camera["latitude"].get<double>(), positions[i].second, 1e-3);
            // Asked with the longitude as the file has it, even 800, so a camera past the lap's
            // end must be put where the library puts it.
            const Kelto::Vize::TrackPlace place = geometry.PlaceAt(positions[i].first, positions[i].second);
            EXPECT_NEAR(camera["x"].get<double>(), place.x, 1e-3);
            EXPECT_NEAR(camera["y"].get<double>(), place.y, 1e-3);
            EXPECT_NEAR(camera["groundZ"].get<double>(), place.groundZ, 1e-3);
            EXPECT_NEAR(camera["heading"].get<double>(), place.heading, 1e-4);
        }
        // The first camera, 100 m along the first straight, 12 m right: where it must be.
        EXPECT_NEAR(cameras[0]["x"].get<double>(), 100, 1e-3);
        EXPECT_NEAR(cameras[0]["y"].get<double>(), -12, 1e-3);
        // The camera is 12 m to the right, beyond the outermost trace at -6 m, so the ground takes
        // that trace's height: 2 - 0.12 = 1.88 m.
        EXPECT_NEAR(cameras[0]["groundZ"].get<double>(), 2 - 6 * 0.02, 1e-3); // the right trace's height
        // 25 Pi metres into a curve of radius 50 m is a quarter turn, so the heading is 90
        // degrees.
        EXPECT_NEAR(cameras[1]["heading"].get<double>(), 90, 1e-3);
        // The pit-lane camera's values come out as stored, with no placing along the lap. The
        // library compares whole numbers and floating-point ones by value, so 120 equals 120.0.
        EXPECT_EQ(json["pitlane"], nlohmann::ordered_json({{"x", 120}, {"y", 30}, {"z", 2}}));

        const bool warned = json["warnings"].size() == 1
                         && json["warnings"][0].get<std::string>().find("units may not match")
                                != std::string::npos;
        EXPECT_EQ(warned, c.unitsWarning) << json["warnings"].dump();
        // Needed besides the check above, because warned is also false when there are two warnings
        // or one with another text.
        if (!c.unitsWarning) {
            EXPECT_TRUE(json["warnings"].empty()) << json["warnings"].dump();
        }
    }
}

// A missing camera file is no failure: the map is made with status 0, no cameras, a null pitlane
// and one warning.
TEST(TrackMap, MapsATrackWithoutCamerasAndFromItsArchive)
{
    // The track file and the camera file only in the archive, which is given itself.
    Folder folder;
    // Straights of 100 m instead of 200 give a lap of 200 + 100 Pi = 514.16 m.
    const TrkWriter::Built built = TrkWriter::Build(TrkWriter::Stadium(100));
    WriteFile(folder / "oval.dat", Archive({{"OVAL.3DO", ThreeDoFile()}, {"OVAL.TRK", built.bytes}}));
    const Result result = RunCli({"track", "map", "--json", folder / "oval.dat"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto json = nlohmann::json::parse(result.out);
    EXPECT_NEAR(json["lapLength"].get<double>(), 200 + 100 * Pi, 1e-3);
    EXPECT_TRUE(json["cameras"].empty());
    EXPECT_TRUE(json["pitlane"].is_null());
    ASSERT_EQ(json["warnings"].size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // warning begins with these words.
    EXPECT_EQ(json["warnings"][0].get<std::string>().rfind("No camera file: ", 0), 0u) << json["warnings"][0];

    // Given the folder this time, the command must find the same archive by itself. It names the
    // track file in lower case although the member is OVAL.TRK.
    const Result summary = RunCli({"track", "map", folder.Str()});
    EXPECT_EQ(summary.status, 0);
    EXPECT_NE(summary.out.find("Track file:   oval.trk in the archive " + folder / "oval.dat"),
              std::string::npos)
        << summary.out;
    EXPECT_NE(summary.out.find("Cameras:      none\n"), std::string::npos) << summary.out;
}

TEST(TrackMap, DrawsThePlanAsSvg)
{
    // Has the TV2 camera at 800, past the lap's end; it must still be drawn, and the status stays
    // 0.
    const MappedTrack track;
    // Lies beside the track folder, not in it, so the listing at the end shows just these two
    // names.
    const std::string svg = track.dir / "map.svg";
    const Result result = RunCli({"track", "map", track.Str(), "-o", svg});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto bytes = TestSupport::ReadFile(svg);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("</svg>\n"), std::string::npos);
    // Titles count from 0 as the JSON does: TV1 2 is the third TV1 camera and TV2 0 the sole TV2
    // one.
    for (const char* part : {"id=\"surface\"", "id=\"centreline\"", "id=\"start-finish\"", "id=\"direction\"",
                             "<title>TV1 2</title>", "<title>TV2 0</title>", "<title>Pitlane</title>"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    size_t circles = 0;
    for (size_t at = text.find("<circle"); at != std::string::npos; at = text.find("<circle", at + 1))
        ++circles;
    // Three TV1 cameras and one TV2; the pit-lane camera has a title but adds no fifth circle.
    EXPECT_EQ(circles, 4u);
    // Also shows that writing the drawing leaves no other file behind.
    EXPECT_EQ(Names(track.dir.Path()), (std::vector<std::string>{"map.svg", "oval"}));
}

// Without a usable track file there is nothing to map, so standard output stays empty in both
// forms and the drawing is not created. The error has to name the track file and end with the
// reason.
TEST(TrackMap, RefusesAMissingOrDamagedTrackFileAndWritesNothing)
{
    const TrkWriter::Built good = TrkWriter::Build(TrkWriter::Stadium());
    Bytes cut(good.bytes.begin(), good.bytes.begin() + 200);
    Bytes forged = good.bytes;
    // The bytes are otherwise those of the good file, and the error expected is the limit on
    // traces, not a complaint about length.
    TrkWriter::SetU32(forged, 12, 40); // 40 traces
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, Bytes>> files;
        std::string error; // standard error, after the file's path
    };
    const Case cases[] = {
        {"no track file", {{"oval.cam", CameraFile({}, {})}}, "File not found\n"},
        {"a cut track file",
         {{"oval.trk", cut}},
         "GPL trk file is shorter than its counts call for (200 bytes, " + std::to_string(good.bytes.size())
             + " needed)\n"},
        {"a track file of 40 traces", {{"OVAL.TRK", forged}}, "GPL trk file has 40 traces, at most 16\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        for (const auto& [name, bytes] : c.files)
            WriteFile(folder / name, bytes);
        const std::string svg = folder.dir / "map.svg";
        // Runs each case plainly and then with JSON and a drawing asked for, in the same folder.
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{}, std::vector<std::string>{"--json", "-o", svg}}) {
            std::vector<std::string> arguments = {"track", "map", folder.Str()};
            arguments.insert(arguments.end(), options.begin(), options.end());
            const Result result = RunCli(arguments);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, "");
            // The track file named, in its own spelling on disk when it is there.
            EXPECT_NE(Kelto::Util::ToLower(result.err).find(Kelto::Util::ToLower(folder / "oval.trk")),
                      std::string::npos)
                << result.err;
            // Compares the end of standard error. The min keeps the start from going below zero,
            // which would wrap round and make substr throw: 5 characters against an expected 15
            // start at 0, and the check fails with the text shown.
            EXPECT_EQ(result.err.substr(result.err.size() - std::min(result.err.size(), c.error.size())),
                      c.error)
                << result.err;
            EXPECT_FALSE(fs::exists(svg));
        }
    }
}

} // namespace
