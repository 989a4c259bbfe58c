/*
 * Pins down the JSON and CSV text forms of camera files by driving the conversion functions from
 * both sides. Binary files built from raw 32-bit words are read into a GPLCamFile, turned into
 * text, parsed back and written out again, and the bytes are compared, so a single changed float
 * bit shows up. The other half feeds malformed text in and checks the wording, position and size
 * of the resulting XFileFormat message. The helpers in the unnamed namespace carry both halves:
 * Read and Written cross between bytes and objects, while TrackJson and FormatErrorOf produce one
 * mistake and capture its message.
 */
#include "Vize/CameraText.h"

#include "Vize/GPLCamFile.h"
#include "Vize/GPLPitlaneCamera.h"
#include "Vize/GPLTrackCamera.h"

#include "Util/Exception.h"

#include "vize/CameraTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <limits>

using namespace Kelto::Vize;
using namespace CameraTestSupport;
using Kelto::Util::XFileFormat;

namespace {

using Json = nlohmann::ordered_json;

// Parses the bytes through a fresh in-memory stream, so nothing is shared between two calls and
// the tests need no files on disk.
GPLCamFile Read(const Bytes& bytes)
{
    return GPLCamFile(MakeStream(bytes));
}

// The inverse of Read. Comparing its result with the input bytes is stricter than comparing camera
// values, because float comparison treats 0 and -0 as equal and a NaN as unequal to itself.
Bytes Written(const CamFile& file)
{
    auto stream = MakeStream();
    file.Write(stream);
    return stream->GetBytes();
}

// A file whose values cover what a text form could lose: NaNs with payloads and
// signs, infinities, both zeros, denormals, the extremes, decimals that are not exact
// in binary, and mode words other than 0 and 1.
Bytes OddFile()
{
    // Three TV1 cameras, two TV2 cameras and the pit-lane camera give the indices 0 to 5. Other
    // tests rely on this layout: index 4 is the second TV2 camera. Seed 1 also turns the word
    // 0x44BB8000 into 0x44BB8001, which prints as 1500.0001 and is searched for in the locale
    // test.
    return CamFileBytes({OddTrackRecord(1, 7), OddTrackRecord(2, 0), OddTrackRecord(3, 1)},
                        {OddTrackRecord(4, 0x80000000u), OddTrackRecord(5, 0xFFFFFFFFu)}, OddPitlaneRecord());
}

// Track records that walk through the whole range of 32-bit patterns.
Bytes SweepFile()
{
    std::vector<TrackWords> tv1;
    uint32_t bits = 0;
    // 1000 cameras of 14 words at a step of 301115 climb from 0 to 4215308885, just short of 2^32,
    // so no pattern occurs twice in the sweep. The word at index 4 is the mode, which means that
    // the integer field is swept together with the floats.
    for (int camera = 0; camera < 1000; ++camera) {
        TrackWords words{};
        for (uint32_t& word : words) {
            word = bits;
            bits += 0x0004983Bu; // odd and coprime to 2^32: every pattern class gets visited
        }
        tv1.push_back(words);
    }
    PitlaneWords pitlane = OddPitlaneRecord();
    // One TV2 camera is added so that the large file still has both track groups filled.
    return CamFileBytes(tv1, {OddTrackRecord(9, 2)}, pitlane);
}

// Runs the action and returns the message of the XFileFormat it throws, after checking that the
// error names the given source and starts with the common prefix. Those checks are non-fatal, so
// the caller still gets the message to compare. If nothing is thrown the marker text comes back
// and fails the caller's comparison; an exception of another type passes through and fails the
// test.
std::string FormatErrorOf(const std::function<void()>& action, const std::string& source)
{
    try {
        action();
    } catch (const XFileFormat& e) {
        EXPECT_EQ(e.GetName(), source);
        EXPECT_EQ(e.GetMessage().rfind("Camera text", 0), 0u) << e.GetMessage();
        return e.GetMessage();
    }
    return "<no error>";
}

// Returns a valid TV1 camera with the first occurrence of one piece of text exchanged, so that a
// test case differs from good input in a single place. An empty search text returns the camera
// unchanged. The search text must match the literal below exactly, including its spaces; otherwise
// the expectation fails and the replace call throws std::out_of_range.
std::string TrackJson(const std::string& replace, const std::string& with)
{
    std::string text = R"({"group": "TV1", "longitude": 1500.5, "latitude": -20, "altitude": 3,
        "switchLongitudeOffset": -40, "mode": 1, "startZoom": 0.1, "midZoom": 0.2, "endZoom": 0.3,
        "yaw": 0.5, "pitch": -0.25, "roll": 0, "fieldOfVision1": 1.3612566, "fieldOfVision2": 2,
        "fieldOfVision3": -0.125})";
    if (!replace.empty()) {
        const size_t at = text.find(replace);
        EXPECT_NE(at, std::string::npos) << replace;
        text.replace(at, replace.size(), with);
    }
    return text;
}

} // namespace

// Checks both directions on the same table. Finite values use the fewest digits that still read
// back to the same float: the smallest denormal is about 1.4e-45, yet "1e-45" is enough because no
// other float lies nearer. NaNs carry their whole bit pattern in hexadecimal, since the plain word
// would lose sign and payload.
TEST(CameraText, FloatToTextIsShortestAndKeepsNonFiniteBits)
{
    struct Case
    {
        uint32_t bits;
        const char* text;
    };
    const Case cases[] = {
        {FloatBits(0.1f), "0.1"},
        {FloatBits(1500.0f), "1500"},
        {FloatBits(-0.125f), "-0.125"},
        {FloatBits(1.3612566f), "1.3612566"},
        {0x00000000u, "0"},
        {0x80000000u, "-0"},
        {0x00000001u, "1e-45"},
        {0x7F7FFFFFu, "3.4028235e+38"},
        {0x7F800000u, "inf"},
        {0xFF800000u, "-inf"},
        {0x7FC00000u, "nan:0x7fc00000"},
        {0x7FC00001u, "nan:0x7fc00001"},
        {0x7F800001u, "nan:0x7f800001"},
        {0xFFFFFFFFu, "nan:0xffffffff"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToText(BitsFloat(c.bits)), c.text);
        const auto back = FloatFromText(c.text);
        // Has to be fatal, because the next line dereferences the optional.
        ASSERT_TRUE(back.has_value()) << c.text;
        // Compares bits, not values: a NaN never equals itself, and -0 would pass for 0.
        EXPECT_EQ(FloatBits(*back), c.bits) << c.text;
    }
}

TEST(CameraText, EveryFloatPatternSurvivesItsText)
{
    uint32_t bits = 0;
    // The step is 194383. Being odd, it repeats no pattern before 2^32 steps, and 200000 steps
    // wrap around the 32-bit range about nine times, so each pass lands on different patterns from
    // the one before.
    for (int i = 0; i < 200000; ++i, bits += 0x0000A7C5u * 3 + 0x10000u) {
        const std::string text = FloatToText(BitsFloat(bits));
        const auto back = FloatFromText(text);
        // The fatal forms stop at the first bad pattern instead of printing up to 200000 failures.
        ASSERT_TRUE(back.has_value()) << text;
        ASSERT_EQ(FloatBits(*back), bits) << text;
    }
}

TEST(CameraText, FloatFromTextRefusesWhatIsNotAFloat)
{
    // The parser must use up the whole text, so blanks at either end and trailing letters are
    // refused, as are a leading plus and a decimal comma. The hexadecimal form is accepted for NaN
    // patterns alone: 0x7f800000 is infinity and 0x3f800000 is 1.0, and both have their own
    // spelling. 0x123456789 has nine digits and does not fit 32 bits.
    const char* const refused[] = {"",
                                   " 1",
                                   "1 ",
                                   "abc",
                                   "1.5x",
                                   "+1",
                                   "1,5",
                                   "0x10",
                                   "1e39",
                                   "-1e39",
                                   "1e400",
                                   "infinity",
                                   "INF",
                                   "-nan",
                                   "nan:",
                                   "nan:0x",
                                   "nan:0x7f800000",
                                   "nan:0x3f800000",
                                   "nan:0x123456789",
                                   "nan:0xz",
                                   "nan:7fc00000"};
    for (const char* text : refused)
        EXPECT_FALSE(FloatFromText(text).has_value()) << '"' << text << '"';
    // A bare "nan" stands for the default quiet NaN. The fallback of 0 makes a refusal show up as
    // a bit mismatch instead of an access to an empty optional.
    EXPECT_EQ(FloatBits(FloatFromText("nan").value_or(0.0f)), 0x7FC00000u);
    EXPECT_EQ(FloatFromText("3.4028235e+38"), FLT_MAX);
    EXPECT_EQ(FloatFromText("-3.4028235e+38"), -FLT_MAX);
    // The largest float is about 3.40282347e+38 and the midpoint to the next step is about
    // 3.402823568e+38. Text below the midpoint rounds down to the largest float, text above it
    // would round to infinity and is refused.
    EXPECT_EQ(FloatFromText("3.40282356e+38"), FLT_MAX);       // just below the midpoint to infinity
    EXPECT_FALSE(FloatFromText("3.40282357e+38").has_value()); // just above it
    EXPECT_EQ(FloatFromText("1e-3"), 1e-3f);
    // Underflow is treated differently from overflow: a value too small for the smallest denormal
    // becomes 0 and is not an error.
    EXPECT_EQ(FloatFromText("1e-50"), 0.0f);
}

TEST(CameraText, TrackCameraJsonHoldsEveryStoredValueInOrder)
{
    GPLTrackCamera camera(Camera::TV2);
    // The words are in record order, which is also the order of the JSON fields after "group".
    // Index 4 is the mode and is a plain integer, not float bits. Yaw, pitch and roll get a NaN
    // with a payload, -0 and infinity, the values that a plain JSON number handles badly or not at
    // all.
    TrackWords words = {
        FloatBits(1500.5f), FloatBits(-20.0f),     FloatBits(3.0f), FloatBits(-40.0f), 7,
        FloatBits(0.1f),    FloatBits(0.2f),       FloatBits(0.3f), 0x7FC00001u,       0x80000000u,
        0x7F800000u,        FloatBits(1.3612566f), FloatBits(2.0f), FloatBits(-0.125f)};
    camera.SetRecord(words);

    // The test's Json type is ordered_json, which keeps the order of the text; the default json
    // type sorts its keys and would hide a wrong field order.
    const Json json = Json::parse(CameraToJson(camera));
    std::vector<std::string> keys;
    for (const auto& item : json.items())
        keys.push_back(item.key());
    const std::vector<std::string> expectedKeys = {
        "group", "longitude", "latitude",       "altitude",       "switchLongitudeOffset",
        "mode",  "startZoom", "midZoom",        "endZoom",        "yaw",
        "pitch", "roll",      "fieldOfVision1", "fieldOfVision2", "fieldOfVision3"};
    EXPECT_EQ(keys, expectedKeys);
    EXPECT_EQ(json["group"], "TV2");
    EXPECT_EQ(json["longitude"], 1500.5);
    EXPECT_TRUE(json["mode"].is_number_integer());
    EXPECT_EQ(json["mode"], 7);
    // Comparing the dumped text shows that the shortest float form was written. A float widened to
    // double first would appear as 0.10000000149011612.
    EXPECT_EQ(json["startZoom"].dump(), "0.1");
    EXPECT_EQ(json["yaw"], "nan:0x7fc00001");
    // The sign survives only if the number is written with a fraction: the JSON parser reads "-0"
    // as the integer 0, while "-0.0" stays a negative floating-point zero.
    EXPECT_EQ(json["pitch"].dump(), "-0.0");
    EXPECT_EQ(json["roll"], "inf");
    EXPECT_EQ(json["fieldOfVision1"].dump(), "1.3612566");

    const CountedPtr<Camera> back = CameraFromJson(CameraToJson(camera), "clipboard");
    // Fatal, so that the reference cast below, which throws std::bad_cast on another type, runs on
    // a track camera.
    ASSERT_EQ(back->GetType(), Camera::TV2);
    EXPECT_EQ(dynamic_cast<const GPLTrackCamera&>(*back).GetRecord(), words);
}

// A pit-lane record has 13 words but the JSON names nine values. The last four words are zero in
// the record used here, so the full comparison after the import also shows that they come back as
// zero.
TEST(CameraText, PitlaneCameraJsonHoldsItsNineValues)
{
    GPLPitlaneCamera camera;
    camera.SetRecord(OddPitlaneRecord());
    const Json json = Json::parse(CameraToJson(camera));
    std::vector<std::string> keys;
    for (const auto& item : json.items())
        keys.push_back(item.key());
    const std::vector<std::string> expectedKeys = {
        "group", "x", "y", "z", "yaw", "pitch", "roll", "fieldOfVision1", "fieldOfVision2", "fieldOfVision3"};
    EXPECT_EQ(keys, expectedKeys);
    EXPECT_EQ(json["group"], "Pitlane");
    EXPECT_EQ(json["x"], "nan:0x7fc12345");
    // The fourth word, 0x42C80000, is 100 as a float: 1.5625 times 2^6.
    EXPECT_EQ(json["yaw"], 100.0);

    const CountedPtr<Camera> back = CameraFromJson(CameraToJson(camera), "clipboard");
    ASSERT_EQ(back->GetType(), Camera::Pitlane);
    EXPECT_EQ(dynamic_cast<const GPLPitlaneCamera&>(*back).GetRecord(), OddPitlaneRecord());

    // What the editor does with a pasted camera.
    GPLPitlaneCamera target;
    // The copy must also keep NaN payloads and the sign of zero, hence the comparison of raw
    // records below.
    target.CopyFrom(*back);
    EXPECT_EQ(target.GetRecord(), OddPitlaneRecord());
}

TEST(CameraText, CameraFromJsonAcceptsHandWrittenNumbers)
{
    // The literal mixes integers such as -20 and 3 with decimals; a float field takes either. The
    // decimals are rounded to the nearest float, which is why the comparisons use float literals.
    const CountedPtr<Camera> camera = CameraFromJson(TrackJson("", ""), "pasted");
    EXPECT_EQ(camera->GetType(), Camera::TV1);
    EXPECT_EQ(camera->GetLongitude(), 1500.5f);
    EXPECT_EQ(camera->GetLatitude(), -20.0f);
    EXPECT_EQ(camera->GetFieldOfVision1(), 1.3612566f);
    // The mode is a signed 32-bit value, so a negative number is valid input and not an error.
    const CountedPtr<Camera> negative = CameraFromJson(TrackJson("\"mode\": 1", "\"mode\": -2"), "pasted");
    EXPECT_EQ(dynamic_cast<const GPLTrackCamera&>(*negative).GetModeWord(), -2);
}

TEST(CameraText, CameraFromJsonReportsEachMistake)
{
    struct Case
    {
        std::string text;
        const char* phrase; // part of the message
    };
    // The cases near the limits show which stage refuses a number. 1e39 fits a double, so it
    // parses and fails the float check, whereas 1e400 overflows even a double and is rejected by
    // the JSON parser itself. 2147483648 is one more than the largest signed 32-bit value. The
    // allowed fields depend on the group: "x" is unknown for a track camera and "mode" for a
    // pit-lane camera.
    const Case cases[] = {
        {"{", "is not valid JSON"},
        {"", "is not valid JSON"},
        {"[1, 2]", "must be a JSON object"},
        {TrackJson("\"group\": \"TV1\", ", ""), "missing field \"group\""},
        {TrackJson("\"TV1\"", "\"TV3\""), "unknown group \"TV3\""},
        {TrackJson("\"TV1\"", "\"tv1\""), "unknown group \"tv1\""},
        {TrackJson("\"TV1\"", "1"), "field \"group\" must be a string"},
        {TrackJson("\"altitude\": 3,", ""), "missing field \"altitude\""},
        {TrackJson("\"mode\": 1,", ""), "missing field \"mode\""},
        {TrackJson("\"fieldOfVision3\": -0.125", "\"fieldOfVision3\": -0.125, \"x\": 1"),
         "unknown field \"x\""},
        {TrackJson("\"latitude\": -20", "\"latitude\": \"-20\""), "field \"latitude\" must be a number"},
        {TrackJson("\"latitude\": -20", "\"latitude\": true"), "field \"latitude\" must be a number"},
        {TrackJson("\"latitude\": -20", "\"latitude\": null"), "field \"latitude\" must be a number"},
        {TrackJson("\"latitude\": -20", "\"latitude\": [1]"), "field \"latitude\" must be a number"},
        {TrackJson("\"yaw\": 0.5", "\"yaw\": \"nan:0x7f800000\""), "field \"yaw\" must be a number"},
        {TrackJson("\"yaw\": 0.5", "\"yaw\": 1e39"), "field \"yaw\" value 1e+39 does not fit a float"},
        {TrackJson("\"yaw\": 0.5", "\"yaw\": -3.5e38"), "field \"yaw\" value -3.5e+38 does not fit a float"},
        {TrackJson("\"yaw\": 0.5", "\"yaw\": 1e400"), "is not valid JSON"},
        {TrackJson("\"yaw\": 0.5", "\"yaw\": 3.4028236e38"), "value 3.4028236e+38 does not fit a float"},
        {TrackJson("\"mode\": 1", "\"mode\": 1.0"), "field \"mode\" must be an integer"},
        {TrackJson("\"mode\": 1", "\"mode\": \"1\""), "field \"mode\" must be an integer"},
        {TrackJson("\"mode\": 1", "\"mode\": 2147483648"), "does not fit a 32-bit signed integer"},
        {TrackJson("\"mode\": 1", "\"mode\": -2147483649"), "does not fit a 32-bit signed integer"},
        {R"({"group": "Pitlane", "x": 1, "y": 2, "z": 3, "yaw": 0, "pitch": 0, "roll": 0,
             "fieldOfVision1": 1, "fieldOfVision2": 1})",
         "missing field \"fieldOfVision3\""},
        {R"({"group": "Pitlane", "x": 1, "y": 2, "z": 3, "yaw": 0, "pitch": 0, "roll": 0,
             "fieldOfVision1": 1, "fieldOfVision2": 1, "fieldOfVision3": 1, "mode": 1})",
         "unknown field \"mode\""},
    };
    for (const Case& c : cases) {
        const std::string message = FormatErrorOf([&] { CameraFromJson(c.text, "clipboard"); }, "clipboard");
        // Looks for a phrase instead of the full text, because the message for invalid JSON may
        // carry details from the parser.
        EXPECT_NE(message.find(c.phrase), std::string::npos) << c.text << "\n" << message;
    }
}

TEST(CameraText, JsonImportOfAnExportGivesTheSameFile)
{
    // The third file has no track cameras and an all-zero pit-lane record, the smallest valid
    // file. In these inputs the version word and the last four pit-lane words are zero; the text
    // has no place for them, so byte equality depends on that.
    for (const Bytes& bytes : {OddFile(), SweepFile(), CamFileBytes({}, {}, PitlaneWords{})}) {
        const GPLCamFile file = Read(bytes);
        const std::string text = CamFileToJson(file);
        const CountedPtr<GPLCamFile> back = CamFileFromJson(text, "cameras.json");
        ASSERT_EQ(Written(*back), bytes);
        // The second export must match the first, so exporting and importing repeatedly does not
        // let the text drift.
        EXPECT_EQ(CamFileToJson(*back), text);
    }
}

TEST(CameraText, JsonFileListsTheGroupsInFileOrder)
{
    GPLCamFile file;
    // The TV2 camera is inserted first and the TV1 camera after it, yet the export must list TV1
    // first. The longitudes 30 and 10 tell the two apart. The pit-lane camera is never inserted
    // here: a default-constructed file already has one, which makes the count three.
    file.InsertCamera(Camera::TV2, 0);
    file.GetCamera(0)->SetTrackPosition(30, 0, 0, 0);
    file.InsertCamera(Camera::TV1, 1);
    file.GetCamera(1)->SetTrackPosition(10, 0, 0, 0);

    const Json json = Json::parse(CamFileToJson(file));
    EXPECT_EQ(json["format"], "vistrel-cameras");
    EXPECT_EQ(json["version"], 1);
    ASSERT_EQ(json["cameras"].size(), 3u);
    EXPECT_EQ(json["cameras"][0]["group"], "TV1");
    EXPECT_EQ(json["cameras"][0]["longitude"], 10.0);
    EXPECT_EQ(json["cameras"][1]["group"], "TV2");
    EXPECT_EQ(json["cameras"][2]["group"], "Pitlane");
}

TEST(CameraText, CamFileFromJsonReportsEachMistake)
{
    const std::string tv1 = TrackJson("", "");
    const std::string pit = R"({"group": "Pitlane", "x": 1, "y": 2, "z": 3, "yaw": 0, "pitch": 0,
        "roll": 0, "fieldOfVision1": 1, "fieldOfVision2": 1, "fieldOfVision3": 1})";
    // Wraps a comma-separated list of cameras in a valid document, so that a mistake in a case
    // comes from the cameras alone.
    auto file = [](const std::string& cameras) {
        return R"({"format": "vistrel-cameras", "version": 1, "cameras": [)" + cameras + "]}";
    };
    struct Case
    {
        std::string text;
        const char* message;
    };
    // Here the full message is compared, including the zero-based camera index. A misplaced
    // pit-lane camera is reported at its own index, so for TV1, pit-lane, pit-lane that is 1, the
    // first of the two. The entry with a null message is an object that is never closed; its text
    // continues with parser details, so just the start is checked.
    const Case cases[] = {
        {"[]", "Camera text: the top level must be a JSON object"},
        {"{\"format\": \"vistrel-cameras\", \"version\": 1, \"cameras\": []", nullptr},
        {R"({"version": 1, "cameras": []})", "Camera text: field \"format\" must be \"vistrel-cameras\""},
        {R"({"format": "other", "version": 1, "cameras": []})",
         "Camera text: field \"format\" must be \"vistrel-cameras\""},
        {R"({"format": "vistrel-cameras", "version": 2, "cameras": []})",
         "Camera text: field \"version\" must be 1"},
        {R"({"format": "vistrel-cameras", "version": "1", "cameras": []})",
         "Camera text: field \"version\" must be 1"},
        {R"({"format": "vistrel-cameras", "version": 1})", "Camera text: field \"cameras\" must be an array"},
        {R"({"format": "vistrel-cameras", "version": 1, "cameras": {}})",
         "Camera text: field \"cameras\" must be an array"},
        {R"({"format": "vistrel-cameras", "version": 1, "cameras": [], "more": 1})",
         "Camera text: unknown field \"more\""},
        {file(""), "Camera text: there is no camera; the pit-lane camera is needed at least"},
        {file(tv1), "Camera text, cameras[0]: the last camera must be the pit-lane camera"},
        {file(pit + "," + tv1), "Camera text, cameras[0]: the pit-lane camera must be the last camera"},
        {file(tv1 + "," + pit + "," + pit),
         "Camera text, cameras[1]: the pit-lane camera must be the last camera"},
        {file(tv1 + "," + TrackJson("\"altitude\": 3,", "") + "," + pit),
         "Camera text, cameras[1]: missing field \"altitude\""},
        {file(tv1 + ",7," + pit), "Camera text, cameras[1]: a camera must be a JSON object, not 7"},
    };
    for (const Case& c : cases) {
        const std::string message = FormatErrorOf([&] { CamFileFromJson(c.text, "/tmp/in.json"); },
                                                  "/tmp/in.json");
        if (c.message)
            EXPECT_EQ(message, c.message) << c.text;
        else
            EXPECT_EQ(message.rfind("Camera text: is not valid JSON", 0), 0u) << message;
    }
    // Shows that the building blocks are valid by themselves, so the failures above come from the
    // changes made to them.
    const auto good = CamFileFromJson(file(tv1 + "," + tv1 + "," + pit), "/tmp/in.json");
    EXPECT_EQ(good->GetCameraCount(), 3u);
}

TEST(CameraText, SomeCamerasAreWrittenAsTheFileFormWithoutItsRules)
{
    const GPLCamFile file = Read(OddFile());
    // Two cameras in the order given, TV2 before TV1: the export's document form.
    const std::vector<CountedPtr<const Camera>> chosen = {file.GetCamera(4), file.GetCamera(0)};
    const std::string text = CamerasToJson(chosen);
    const Json json = Json::parse(text);
    EXPECT_EQ(json["format"], "vistrel-cameras");
    EXPECT_EQ(json["version"], 1);
    ASSERT_EQ(json["cameras"].size(), 2u);
    EXPECT_EQ(json["cameras"][0], Json::parse(CameraToJson(*chosen[0])));
    EXPECT_EQ(json["cameras"][1], Json::parse(CameraToJson(*chosen[1])));
    // The whole file's text is the same form over all of its cameras.
    std::vector<CountedPtr<const Camera>> all;
    // The file was read from TV1, TV2 and pit-lane cameras in that order, so index order and
    // export order agree and the two texts can be compared directly.
    for (uint32_t i = 0; i < file.GetCameraCount(); ++i)
        all.push_back(file.GetCamera(i));
    EXPECT_EQ(CamerasToJson(all), CamFileToJson(file));

    const std::vector<CountedPtr<Camera>> back = CamerasFromJson(text, "the clipboard");
    ASSERT_EQ(back.size(), 2u);
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i]->GetType(), chosen[i]->GetType());
        EXPECT_EQ(dynamic_cast<const GPLTrackCamera&>(*back[i]).GetRecord(),
                  dynamic_cast<const GPLTrackCamera&>(*chosen[i]).GetRecord());
    }
    // No pit-lane camera needed, none at all allowed; each camera still checked.
    EXPECT_TRUE(
        CamerasFromJson(R"({"format": "vistrel-cameras", "version": 1, "cameras": []})", "x").empty());
    // The camera index in the message works as in the import of a whole file, although the rules
    // about the pit-lane camera do not apply here.
    EXPECT_EQ(FormatErrorOf(
                  [] {
                      CamerasFromJson(R"({"format": "vistrel-cameras", "version": 1, "cameras": [7]})",
                                      "/tmp/in.json");
                  },
                  "/tmp/in.json"),
              "Camera text, cameras[0]: a camera must be a JSON object, not 7");
    EXPECT_EQ(FormatErrorOf([] { CamerasFromJson(R"({"version": 1, "cameras": []})", "/tmp/in.json"); },
                            "/tmp/in.json"),
              "Camera text: field \"format\" must be \"vistrel-cameras\"");
}

TEST(CameraText, CsvHasAHeaderAndOneRowPerCamera)
{
    const GPLCamFile file = Read(CamFileBytes({OddTrackRecord(1, 7)}, {}, OddPitlaneRecord()));
    const std::string csv = CamFileToCsv(file);
    EXPECT_EQ(std::string(CsvHeader),
              "group,longitude,latitude,altitude,switchLongitudeOffset,x,y,z,mode,startZoom,midZoom,endZoom,"
              "yaw,pitch,roll,fieldOfVision1,fieldOfVision2,fieldOfVision3");
    // Columns that do not belong to a camera's group stay empty: x, y and z for TV1, and the four
    // track position columns, the mode and the zooms for the pit-lane camera. Seed 1 explains the
    // odd values: the altitude word is 0x00000002, about 2.8e-45, whose shortest form is 3e-45.
    // The number 1.3612169 in the last row is merely split over two adjacent literals, which the
    // compiler joins.
    const std::string expected = std::string(CsvHeader)
                               + "\n"
                                 "TV1,nan:0x7fc00002,-0,3e-45,-inf,,,,7,inf,nan:0xfffffffe,0.1,1500.0001,-1,"
                                 "nan:0x7fa00000,1.3612169,0,-0.125\n"
                                 "Pitlane,,,,,nan:0x7fc12345,-0,5.877472e-39,,,,,100,nan:0xff800001,0.5,1."
                                 "3612169,3.4028235e+38,-123.456\n";
    EXPECT_EQ(csv, expected);
}

TEST(CameraText, CsvImportOfAnExportGivesTheSameFile)
{
    // As with JSON, the CSV has no column for the version word or the last four pit-lane words, so
    // the inputs keep them at zero.
    for (const Bytes& bytes : {OddFile(), SweepFile(), CamFileBytes({}, {}, PitlaneWords{})}) {
        const GPLCamFile file = Read(bytes);
        const std::string text = CamFileToCsv(file);
        const CountedPtr<GPLCamFile> back = CamFileFromCsv(text, "cameras.csv");
        ASSERT_EQ(Written(*back), bytes);
        EXPECT_EQ(CamFileToCsv(*back), text);
    }
}

TEST(CameraText, CsvAcceptsWhatSpreadsheetsWrite)
{
    // Combines several habits of spreadsheet programs: a UTF-8 byte order mark before the header,
    // CRLF line ends, quoted text and numbers, blanks around a value and an empty line between
    // rows. None of these may shift a column or count as a camera.
    const std::string text = "\xEF\xBB\xBF" + std::string(CsvHeader)
                           + "\r\n"
                             "\"TV2\", 1500.5 ,-20,3,-40,,,,0,0.1,0.2,0.3,0,0,0,1,2,3\r\n"
                             "\r\n"
                             "Pitlane,,,,,1,2,3,,,,,\"0.5\",0,0,1.25,2,-0.125\r\n";
    const CountedPtr<GPLCamFile> file = CamFileFromCsv(text, "sheet.csv");
    ASSERT_EQ(file->GetCameraCount(), 2u);
    EXPECT_EQ(file->GetCamera(0)->GetType(), Camera::TV2);
    EXPECT_EQ(file->GetCamera(0)->GetLongitude(), 1500.5f);
    EXPECT_EQ(file->GetCamera(0)->GetEndZoom(), 0.3f);
    EXPECT_EQ(file->GetCamera(1)->GetYaw(), 0.5f);
    EXPECT_EQ(file->GetCamera(1)->GetFieldOfVision3(), -0.125f);
}

TEST(CameraText, CamFileFromCsvReportsEachMistake)
{
    const std::string header = std::string(CsvHeader) + "\n";
    const std::string tv1 = "TV1,1500.5,-20,3,-40,,,,1,0.1,0.2,0.3,0.5,-0.25,0,1.3612566,2,-0.125\n";
    const std::string pit = "Pitlane,,,,,1,2,3,,,,,0,0,0,1,1,1\n";
    // Takes the row by value and returns a changed copy, so the good rows stay usable for the next
    // case. The first match is replaced, and a text that is not found makes replace throw
    // std::out_of_range.
    auto replaced = [](std::string row, const std::string& from, const std::string& to) {
        row.replace(row.find(from), from.size(), to);
        return row;
    };
    struct Case
    {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"", "Camera text: there is no header line; it must be " + std::string(CsvHeader)},
        {" \r\n\n", "Camera text: there is no header line; it must be " + std::string(CsvHeader)},
        {"group,longitude\n" + pit, "Camera text, line 1: the header must be " + std::string(CsvHeader)},
        {pit, "Camera text, line 1: the header must be " + std::string(CsvHeader)},
        {header, "Camera text: there is no camera; the pit-lane camera is needed at least"},
        {header + tv1, "Camera text, line 2: the last camera must be the pit-lane camera"},
        {header + pit + tv1, "Camera text, line 2: the pit-lane camera must be the last camera"},
        {header + replaced(tv1, "TV1", "TV3") + pit,
         "Camera text, line 2: unknown group \"TV3\"; expected \"TV1\", \"TV2\" or \"Pitlane\""},
        {header + replaced(tv1, ",-0.125", "") + pit, "Camera text, line 2: expected 18 values, found 17"},
        {header + replaced(tv1, ",-0.125", ",-0.125,") + pit,
         "Camera text, line 2: expected 18 values, found 19"},
        {header + replaced(tv1, ",-20,", ",,") + pit, "Camera text, line 2: missing value for \"latitude\""},
        {header + replaced(tv1, ",-20,", ",abc,") + pit,
         "Camera text, line 2: \"latitude\" value \"abc\" is not a number or \"inf\", \"-inf\" or "
         "\"nan:0x...\""},
        {header + replaced(tv1, ",-20,", ",1e39,") + pit,
         "Camera text, line 2: \"latitude\" value \"1e39\" does not fit a float"},
        {header + replaced(tv1, ",,,1,", ",,,1.0,") + pit,
         "Camera text, line 2: \"mode\" value \"1.0\" is not an integer"},
        {header + replaced(tv1, ",,,1,", ",,,4294967295,") + pit,
         "Camera text, line 2: \"mode\" value \"4294967295\" does not fit a 32-bit signed integer"},
        {header + replaced(tv1, ",,,1,", ",,,,") + pit, "Camera text, line 2: missing value for \"mode\""},
        {header + replaced(tv1, ",-40,,", ",-40,5,") + pit,
         "Camera text, line 2: \"x\" must be empty for a TV1 camera"},
        {header + tv1 + replaced(pit, ",,,,,", ",7,,,,"),
         "Camera text, line 3: \"longitude\" must be empty for a Pitlane camera"},
        {header + tv1 + replaced(pit, "Pitlane,,,,,1", "Pitlane,,,,,"),
         "Camera text, line 3: missing value for \"x\""},
        {header + "\"TV1,1\n" + pit, "Camera text, line 2: a quoted value is not closed"},
        {header + "\"TV1\"x,1\n" + pit, "Camera text, line 2: unexpected text after a quoted value"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatErrorOf([&] { CamFileFromCsv(c.text, "in.csv"); }, "in.csv"), c.message) << c.text;
    }
}

TEST(CameraText, NumbersIgnoreTheProcessLocale)
{
    // Copied into a string because the pointer returned by setlocale may be invalidated by the
    // next call.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // The same locale is spelled differently from system to system, so a second name is tried. A
    // failed call leaves the locale as it was, and nothing needs restoring before the skip.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no German locale on this machine";

    // German uses a decimal comma, so conversions that follow the C locale would write
    // "1500,0001", which also splits a CSV cell, or would stop reading at the point. Both
    // directions run while the locale is active.
    const GPLCamFile file = Read(OddFile());
    const std::string json = CamFileToJson(file);
    const std::string csv = CamFileToCsv(file);
    const Bytes fromJson = Written(*CamFileFromJson(json, "a.json"));
    const Bytes fromCsv = Written(*CamFileFromCsv(csv, "a.csv"));
    const std::string single = CameraToJson(*file.GetCamera(0));
    // Restored before the checks, so that they and later tests in this process run under the
    // previous locale.
    std::setlocale(LC_ALL, old.c_str());

    EXPECT_NE(json.find("1500.0001"), std::string::npos);
    EXPECT_NE(csv.find("1500.0001"), std::string::npos);
    EXPECT_EQ(fromJson, OddFile());
    EXPECT_EQ(fromCsv, OddFile());
    EXPECT_NE(single.find("0.1"), std::string::npos);
}

TEST(CameraText, DeepOrLargeTextEndsInAShortMessage)
{
    // Text nested 100000 levels deep, or holding a megabyte in one value, key or
    // token, ends in the format error with a short message: the nesting is refused
    // before anything is built from it, and a message never repeats a large input.
    const size_t depth = 100000;
    const std::string deepArray = std::string(depth, '[') + std::string(depth, ']');
    std::string deepObject;
    for (size_t i = 0; i < depth; ++i)
        deepObject += "{\"a\":";
    deepObject += "1" + std::string(depth, '}');
    const std::string big(1 << 20, 'x');
    // A flat list of 100001 numbers: large, but only one level deep, so it gets past the nesting
    // limit and must be kept short by the message itself.
    std::string longList = "[";
    for (size_t i = 0; i < depth; ++i)
        longList += "1,";
    longList += "1]";
    const std::string pit = R"({"group": "Pitlane", "x": 1, "y": 2, "z": 3, "yaw": 0, "pitch": 0,
        "roll": 0, "fieldOfVision1": 1, "fieldOfVision2": 1, "fieldOfVision3": 1})";
    // The camera under test comes first and a valid pit-lane camera follows, so the rule about the
    // last camera cannot be the cause of an error.
    auto file = [&](const std::string& camera) {
        return R"({"format": "vistrel-cameras", "version": 1, "cameras": [)" + camera + "," + pit + "]}";
    };
    const std::string tooDeep = "arrays and objects nest deeper than 32 levels";

    struct Case
    {
        const char* what;
        std::string text;
        std::string phrase;
    };
    // The unclosed array must be reported as too deep and not as broken JSON, which shows that the
    // limit acts while the text is being scanned, before its end is reached. Brackets inside a
    // string do not count as nesting. The broken string holds a raw control character, which JSON
    // forbids, and the large number has 2^20 zeros and overflows a double.
    const Case cases[] = {
        {"deep array", deepArray, tooDeep},
        {"deep object", deepObject, tooDeep},
        {"deep and never closed", std::string(depth, '['), tooDeep},
        {"deep camera", file(deepArray), tooDeep},
        {"deep field value", file(TrackJson("\"yaw\": 0.5", "\"yaw\": " + deepArray)), tooDeep},
        {"brackets inside a string", file(TrackJson("\"TV1\"", "\"" + std::string(depth, '[') + "\"")),
         "unknown group \"[[[["},
        {"camera as a long list", file(longList), "a camera must be a JSON object, not an array"},
        {"camera as a large object", file("{\"a\": " + longList + "}"), "missing field \"group\""},
        {"large string value", file(TrackJson("\"yaw\": 0.5", "\"yaw\": \"" + big + "\"")),
         "field \"yaw\" must be a number"},
        {"large key", file(TrackJson("\"yaw\": 0.5", "\"yaw\": 0.5, \"" + big + "\": 1")),
         "unknown field \"xxxx"},
        {"large broken string", file("\"" + big + "\x01\""), "is not valid JSON"},
        {"large number", file("1" + std::string(1 << 20, '0')), "is not valid JSON"},
    };
    for (const Case& c : cases) {
        // Names the case when a check fails, since the input itself is far too long to print.
        SCOPED_TRACE(c.what);
        const std::string message = FormatErrorOf([&] { CamFileFromJson(c.text, "in.json"); }, "in.json");
        EXPECT_NE(message.find(c.phrase), std::string::npos) << message.substr(0, 500);
        // The bound is tiny compared with inputs of 100000 characters and more, so a message that
        // repeated its input would exceed it.
        EXPECT_LT(message.size(), 300u) << message.substr(0, 500);
    }
    for (const std::string& text :
         {deepArray, deepObject, TrackJson("\"yaw\": 0.5", "\"yaw\": " + deepArray)}) {
        // A single camera takes a different entry point from a whole file, so the nesting limit is
        // checked there as well.
        const std::string message = FormatErrorOf([&] { CameraFromJson(text, "clipboard"); }, "clipboard");
        EXPECT_NE(message.find(tooDeep), std::string::npos) << message.substr(0, 500);
    }
    // Up to the limit nesting is only a misplaced value.
    const std::string deepest = std::string(32, '[') + std::string(32, ']');
    EXPECT_NE(FormatErrorOf([&] { CameraFromJson(deepest, "clipboard"); }, "clipboard")
                  .find("a camera must be a JSON object, not an array"),
              std::string::npos);

    // A CSV cell of a megabyte is named, not repeated.
    const std::string row = big + ",1,2,3,4,,,,1,0,0,0,0,0,0,1,1,1";
    const std::string message = FormatErrorOf(
        [&] { CamFileFromCsv(std::string(CsvHeader) + "\n" + row + "\n", "in.csv"); }, "in.csv");
    EXPECT_NE(message.find("unknown group \"xxxx"), std::string::npos) << message.substr(0, 500);
    EXPECT_LT(message.size(), 300u);
}
