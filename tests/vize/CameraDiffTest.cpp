/*
 * Compares pairs of camera files built in memory and checks which cameras DiffCamFiles pairs,
 * which fields it reports and the texts made from the result. By default cameras pair along their
 * longitudes, while CameraPairing::ByIndex pairs them by their place in the group; -1 stands for
 * the side where a camera is missing. AlignLongitudes and NearLongitudeLimit, the rules behind the
 * default pairing, are also tested alone on plain lists of longitudes. Every new GPLCamFile brings
 * a pit-lane camera, so the counts are one higher than the track cameras added.
 */
#include "Vize/CameraDiff.h"

#include "Vize/GPLCamFile.h"
#include "Vize/GPLPitlaneCamera.h"
#include "Vize/GPLTrackCamera.h"

#include "vize/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <tuple>

using namespace Kelto::Vize;
using namespace CameraTestSupport;

namespace {

using Kind = CameraDifference::Kind;

// Cameras made here differ in nothing but their longitude, so two with the same longitude have
// identical records. The mode word stays 0, which makes them free.
GPLTrackCamera::Record Free(float longitude)
{
    GPLTrackCamera::Record words{};
    words[GPLTrackCamera::LongitudeWord] = FloatBits(longitude);
    words[GPLTrackCamera::LatitudeWord] = FloatBits(5);
    words[GPLTrackCamera::SwitchLongitudeOffsetWord] = FloatBits(-300);
    words[GPLTrackCamera::StartZoomWord] = FloatBits(0.1f);
    return words;
}

// Puts a track camera at index with the given record.
void Put(GPLCamFile& file, Camera::Type type, uint32_t index, const GPLTrackCamera::Record& words)
{
    // The index counts in the whole list, not within the group, and later cameras move back by
    // one.
    file.InsertCamera(type, index);
    std::dynamic_pointer_cast<GPLTrackCamera>(file.GetCamera(index))->SetRecord(words);
}

// Appends a track camera just before the pit-lane camera.
void Add(GPLCamFile& file, Camera::Type type, const GPLTrackCamera::Record& words)
{
    Put(file, type, file.GetCameraCount() - 1, words);
}

using Field = std::tuple<std::string, uint32_t, uint32_t>;

// Keeps the name and the two raw words of each field and drops its flags, so that a whole list can
// be compared at once and in order.
std::vector<Field> Fields(const CameraDifference& camera)
{
    std::vector<Field> fields;
    for (const FieldDifference& field : camera.fields)
        fields.emplace_back(field.field, field.first, field.second);
    return fields;
}

} // namespace

TEST(CameraDiff, IdenticalFilesAreTheSame)
{
    GPLCamFile a;
    GPLCamFile b;
    for (GPLCamFile* file : {&a, &b}) {
        Add(*file, Camera::TV1, Free(100));
        Add(*file, Camera::TV2, Free(200));
    }
    const CamFileDifference difference = DiffCamFiles(a, b);
    EXPECT_TRUE(difference.IsSame());
    // Two track cameras and the pit lane that each file starts with.
    EXPECT_EQ(difference.unchanged, 3u);
    EXPECT_EQ(difference.firstCount, 3u);
    EXPECT_EQ(DifferenceSummary(difference, "A", "B"), "The cameras are the same (3 cameras).");
    EXPECT_EQ(DifferenceSummary(DiffCamFiles(GPLCamFile(), GPLCamFile()), "A", "B"),
              "The cameras are the same (1 camera).");
}

TEST(CameraDiff, ChangedFieldsInRecordOrderWithBothWords)
{
    GPLCamFile a;
    GPLCamFile b;
    Add(a, Camera::TV1, Free(100));
    // With one camera in each group there is no spacing to measure, so the two pair whatever their
    // longitudes are and show up as a change.
    auto moved = Free(100.5f);
    moved[GPLTrackCamera::ModeWord] = 1;
    moved[GPLTrackCamera::FieldOfVision3Word] = FloatBits(2);
    Add(b, Camera::TV1, moved);
    // The pit lane moves in Z only.
    std::dynamic_pointer_cast<GPLPitlaneCamera>(b.GetCamera(1))->SetXYZ(0, 0, 4);

    const CamFileDifference difference = DiffCamFiles(a, b);
    ASSERT_EQ(difference.cameras.size(), 2u);
    const CameraDifference& track = difference.cameras[0];
    EXPECT_EQ(track.kind, Kind::Changed);
    EXPECT_EQ(track.group, Camera::TV1);
    EXPECT_EQ(track.indexInGroup, 0u);
    EXPECT_EQ(track.firstIndex, 0);
    EXPECT_EQ(track.secondIndex, 0);
    // Words 0, 4 and 13 of the record differ. The latitude, the offset and the start zoom are
    // equal on both sides and are left out.
    EXPECT_EQ(Fields(track), (std::vector<Field>{{"longitude", FloatBits(100), FloatBits(100.5f)},
                                                 {"mode", 0, 1},
                                                 {"fieldOfVision3", 0, FloatBits(2)}}));
    EXPECT_TRUE(track.fields[1].isMode);
    const CameraDifference& pitlane = difference.cameras[1];
    EXPECT_EQ(pitlane.group, Camera::Pitlane);
    EXPECT_EQ(Fields(pitlane), (std::vector<Field>{{"z", 0, FloatBits(4)}}));
    EXPECT_EQ(difference.changed, 2u);
    EXPECT_EQ(difference.unchanged, 0u);
}

// Bits, not values, decide: negative zero and a NaN's payload are differences, and a
// NaN equals itself.
TEST(CameraDiff, ValuesCompareByTheirBits)
{
    GPLCamFile a;
    GPLCamFile b;
    auto first = Free(0);
    auto second = Free(-0.0f);
    // Both sides get the same NaN here. A comparison as floats would report it, as a NaN is not
    // equal to itself.
    first[GPLTrackCamera::YawWord] = second[GPLTrackCamera::YawWord] = 0x7FC00001;
    // Two NaNs that differ in the last bit of their payload.
    first[GPLTrackCamera::PitchWord] = 0x7FC00001;
    second[GPLTrackCamera::PitchWord] = 0x7FC00002;
    Add(a, Camera::TV1, first);
    Add(b, Camera::TV1, second);
    const CamFileDifference difference = DiffCamFiles(a, b);
    ASSERT_EQ(difference.cameras.size(), 1u);
    EXPECT_EQ(Fields(difference.cameras[0]),
              (std::vector<Field>{{"longitude", 0, 0x80000000u}, {"pitch", 0x7FC00001, 0x7FC00002}}));
}

// Cameras pair within their group, whatever the list's order in memory; a group's
// extra cameras are only in one file. Here both pairings agree.
class CameraDiffPairing : public ::testing::TestWithParam<CameraPairing>
{
};

// Every TEST_P of this suite runs once with each pairing, so its expectations must hold for both.
INSTANTIATE_TEST_SUITE_P(Both, CameraDiffPairing,
                         ::testing::Values(CameraPairing::ByLongitude, CameraPairing::ByIndex));

TEST_P(CameraDiffPairing, CamerasPairWithinTheirGroupAndExtrasAreOnlyInOneFile)
{
    GPLCamFile a;
    Add(a, Camera::TV1, Free(100));
    Add(a, Camera::TV1, Free(200));
    Add(a, Camera::TV2, Free(300));
    GPLCamFile b;
    // TV2 first in memory; TV1 has one camera fewer, TV2 two more.
    Add(b, Camera::TV2, Free(300));
    Add(b, Camera::TV2, Free(400));
    Add(b, Camera::TV2, Free(500));
    // Inserting at index 0 moves the TV2 cameras to indexes 1, 2 and 3. That is why the rows below
    // give TV2 cameras 1 and 2 of the group the list indexes 2 and 3.
    Put(b, Camera::TV1, 0, Free(100));

    const CamFileDifference difference = DiffCamFiles(a, b, GetParam());
    using Row = std::tuple<Kind, Camera::Type, uint32_t, int, int>;
    // Takes both kinds of position: the index within the group and the index in each file's whole
    // list.
    std::vector<Row> rows;
    for (const CameraDifference& camera : difference.cameras)
        rows.emplace_back(camera.kind, camera.group, camera.indexInGroup, camera.firstIndex,
                          camera.secondIndex);
    EXPECT_EQ(rows, (std::vector<Row>{{Kind::OnlyInFirst, Camera::TV1, 1, 1, -1},
                                      {Kind::OnlyInSecond, Camera::TV2, 1, -1, 2},
                                      {Kind::OnlyInSecond, Camera::TV2, 2, -1, 3}}));
    EXPECT_EQ(difference.onlyInFirst, 1u);
    EXPECT_EQ(difference.onlyInSecond, 2u);
    // The cameras at 100 and 300 and the pit lane.
    EXPECT_EQ(difference.unchanged, 3u);
    EXPECT_EQ(DifferenceSummary(difference, "the document", "the file"),
              "3 cameras differ: 1 only in the document, 2 only in the file; 3 the same.");

    // Here 250 has to pair with 200 by longitude too. The gaps are 100 in one file and 150 in the
    // other, their median is 125, and so anything closer than 62.5 is near; the distance is 50.
    GPLCamFile c;
    Add(c, Camera::TV1, Free(100));
    Add(c, Camera::TV1, Free(250));
    Add(c, Camera::TV2, Free(300));
    EXPECT_EQ(DifferenceSummary(DiffCamFiles(a, c, GetParam()), "A", "B"),
              "1 camera differs: 1 changed; 3 the same.");
}

TEST(CameraDiff, ValuesAsTextShownAndExact)
{
    // Sets just the name and the two flags; the words to format are passed to DifferenceValueText
    // apart from the field.
    const auto field = [](const char* name, bool isMode, bool isAngle) {
        FieldDifference difference;
        difference.field = name;
        difference.isMode = isMode;
        difference.isAngle = isAngle;
        return difference;
    };
    struct Case
    {
        FieldDifference field;
        uint32_t word;
        const char* shown;
        const char* exact;
    };
    // The shown text has six significant digits and gives angles in degrees: 1.5707964 becomes 90.
    // The exact text keeps the stored unit and enough digits to tell the float apart, as in
    // 1234.5677 for 1234.57, and adds the bits of a NaN. Any mode word but 0 counts as fixed, and
    // one other than 1 is shown with its signed number.
    const Case cases[] = {
        {field("longitude", false, false), FloatBits(1234.5678f), "1234.57", "1234.5677"},
        {field("longitude", false, false), FloatBits(1e6f), "1e+06", "1e+06"},
        {field("latitude", false, false), FloatBits(-0.0f), "-0", "-0"},
        {field("yaw", false, true), FloatBits(1.5707964f), "90", "1.5707964"},
        {field("fieldOfVision1", false, true), FloatBits(1.3612566f), "77.9943", "1.3612566"},
        {field("fieldOfVision2", false, false), FloatBits(0.1f), "0.1", "0.1"},
        {field("pitch", false, true), 0x7FC00001, "nan", "nan:0x7fc00001"},
        {field("endZoom", false, false), 0xFF800000, "-inf", "-inf"},
        {field("mode", true, false), 0, "free", "0"},
        {field("mode", true, false), 1, "fixed", "1"},
        {field("mode", true, false), 0xFFFFFFFF, "fixed (-1)", "-1"},
    };
    // A comma-decimal locale, when the system has one, must not change the texts.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The old locale's name has to be copied before this call, since setlocale may overwrite the
    // text it returned earlier. Where the system lacks this locale the call changes nothing and
    // the cases run in the previous one.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    for (const Case& test : cases) {
        // EXPECT lets the loop go on after a mismatch, so the locale is still put back below. An
        // ASSERT would return with the locale changed.
        EXPECT_EQ(DifferenceValueText(test.field, test.word, false), test.shown) << test.shown;
        EXPECT_EQ(DifferenceValueText(test.field, test.word, true), test.exact) << test.exact;
    }
    // The locale belongs to the whole process, so tests that run later would see it.
    std::setlocale(LC_ALL, previous.c_str());
}

// The alignment along the lap, on longitudes alone: which positions pair ("i-j"), and
// which are only in the first ("i-") or the second ("-j") list.
TEST(CameraDiff, AlignmentFollowsInsertionsAndDeletions)
{
    struct Case
    {
        const char* what;
        std::vector<float> first;
        std::vector<float> second;
        const char* steps;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // In most cases the median spacing is 100, so cameras pair when they are less than 50 apart.
    // Moving 100 to 130 leaves a pair, while 100 and 150 are exactly 50 apart and stay alone.
    // Steps never go backwards in either list: of 300, 100, 200 against 100, 200, 300 the pairs
    // for 100 and 200 are kept, as pairing 300 with 300 would rule out both.
    const Case cases[] = {
        {"the same", {0, 100, 200, 300}, {0, 100, 200, 300}, "0-0 1-1 2-2 3-3"},
        {"both empty", {}, {}, ""},
        {"one empty", {}, {100, 200}, "-0 -1"},
        {"inserted at the start", {100, 200, 300}, {0, 100, 200, 300}, "-0 0-1 1-2 2-3"},
        {"inserted at the end", {0, 100, 200}, {0, 100, 200, 300}, "0-0 1-1 2-2 -3"},
        {"inserted in the middle", {0, 100, 200, 300}, {0, 100, 150, 200, 300}, "0-0 1-1 -2 2-3 3-4"},
        {"deleted at the start", {0, 100, 200, 300}, {100, 200, 300}, "0- 1-0 2-1 3-2"},
        {"deleted at the end", {0, 100, 200, 300}, {0, 100, 200}, "0-0 1-1 2-2 3-"},
        {"moved a little: a change", {0, 100, 200, 300}, {0, 130, 200, 300}, "0-0 1-1 2-2 3-3"},
        {"moved past its neighbour: out and in", {0, 100, 200, 300}, {0, 200, 250, 300}, "0-0 1- 2-1 -2 3-3"},
        {"moved far along the lap",
         {0, 100, 200, 300, 400},
         {0, 200, 300, 350, 400},
         "0-0 1- 2-1 3-2 -3 4-4"},
        {"half the spacing away is not near", {0, 100, 200}, {0, 150, 200}, "0-0 1- -1 2-2"},
        {"two at one longitude, one kept", {0, 100, 100, 200}, {0, 100, 200}, "0-0 1-1 2- 3-2"},
        {"one at a longitude twice, one added", {0, 100, 200}, {0, 100, 100, 200}, "0-0 1-1 -2 2-3"},
        {"all at one longitude", {50, 50, 50}, {50, 50}, "0-0 1-1 2-"},
        {"a single camera each pairs wherever it is", {100}, {900}, "0-0"},
        {"out of order keeps each list's order", {300, 100, 200}, {100, 200, 300}, "0- 1-0 2-1 -2"},
        {"not finite pairs only with the same bits", {0, nan, 200}, {0, nan, 200}, "0-0 1-1 2-2"},
        {"a value that is not finite is near nothing else", {0, inf, 200}, {0, 100, 200}, "0-0 1- -1 2-2"},
    };
    for (const Case& test : cases) {
        std::string steps;
        // Each step holds an index into either list, with -1 for none.
        for (const auto& [i, j] : AlignLongitudes(test.first, test.second)) {
            steps += steps.empty() ? "" : " ";
            // The pair {2, 1} gives "2-1", {1, -1} gives "1-" and {-1, 2} gives "-2".
            steps += (i >= 0 ? std::to_string(i) : "") + "-" + (j >= 0 ? std::to_string(j) : "");
        }
        EXPECT_EQ(steps, test.steps) << test.what;
    }
}

// Groups too long for the alignment's table pair walking along both lists: an insertion
// is still one camera only in one list.
TEST(CameraDiff, LongGroupsPairAlongTheLapToo)
{
    // Longitudes 100, 200 and so on up to 500000, all whole numbers that a float holds exactly.
    std::vector<float> first;
    for (int i = 0; i < 5000; ++i)
        first.push_back(float(100 * (i + 1)));
    std::vector<float> second = first;
    second.insert(second.begin(), 50);            // inserted at the start
    // After the insertion at the start, index 2500 holds 250000 and index 2501 holds 250100. The
    // new camera goes between them, and although it is just 30 from 250000 it must not take that
    // camera's partner.
    second.insert(second.begin() + 2501, 250030); // and between two cameras
    // 500000 becomes 500020, still closer than half the spacing of 100, so it has to stay a pair.
    second.back() += 20;                          // the last moved a little
    // Not finite and therefore near nothing. It lands at index 5002, behind the 5000 cameras and
    // the two inserted ones.
    second.push_back(std::numeric_limits<float>::infinity());
    const auto steps = AlignLongitudes(first, second);
    std::vector<std::pair<int, int>> alone;
    size_t paired = 0;
    for (const auto& step : steps) {
        if (step.first >= 0 && step.second >= 0)
            ++paired;
        else
            alone.push_back(step);
    }
    EXPECT_EQ(paired, first.size());
    // The indexes are those of the finished second list, so the insertion at the start is already
    // counted in 2501.
    EXPECT_EQ(alone, (std::vector<std::pair<int, int>>{{-1, 0}, {-1, 2501}, {-1, 5002}}));
}

TEST(CameraDiff, NearMeansCloserThanHalfTheMedianSpacing)
{
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        std::vector<float> first;
        std::vector<float> second;
        double limit;
    };
    // Gaps are taken within each list and then put together; the limit is half their median. For
    // 0, 100, 100, 300 the gaps are 100 and 200, the median 150 and the limit 75. A longitude that
    // is not finite is passed over, so 0, NaN, 40 has the one gap 40. With no gap at all the limit
    // is infinite and any two finite longitudes are near.
    const Case cases[] = {
        {{0, 100, 200, 300}, {0, 100, 200, 300}, 50},
        {{0, 100, 1000}, {}, 250},      // gaps 100 and 900: their median 500
        {{0, 100, 100, 300}, {}, 75},   // repeated longitudes make no gap
        {{0, 10, 20, 30}, {0, 300}, 5}, // gaps 10, 10, 10, 300
        {{100}, {900}, infinity},       // no two distinct longitudes in a file
        {{7, 7, 7}, {}, infinity},
        {{0, std::numeric_limits<float>::quiet_NaN(), 40}, {}, 20},
    };
    for (const Case& test : cases)
        EXPECT_EQ(NearLongitudeLimit(test.first, test.second), test.limit);
}

// Among alignments with as many pairs, a camera pairs with its identical copy.
TEST(CameraDiff, IdenticalRecordsWinTies)
{
    const std::vector<float> first = {100, 100};
    const std::vector<float> second = {100};
    using Steps = std::vector<std::pair<int, int>>;
    // Either camera at 100 could take the one partner. With nothing to choose between them, the
    // earlier one gets it.
    EXPECT_EQ(AlignLongitudes(first, second), (Steps{{0, 0}, {1, -1}}));
    // The third argument tells whether camera i of the first list and camera j of the second have
    // the same record. Here just the second camera does, so it gets the partner and the first
    // stays alone.
    EXPECT_EQ(AlignLongitudes(first, second, [](size_t i, size_t) { return i == 1; }),
              (Steps{{0, -1}, {1, 0}}));
}

// One camera inserted near the start of the lap: one row only in B, every later camera
// pairs with its counterpart; by index, every later camera differs.
TEST(CameraDiff, AnInsertedCameraIsOneRowAndKeepsItsValues)
{
    GPLCamFile a;
    GPLCamFile b;
    for (float longitude : {100.0f, 200.0f, 300.0f, 400.0f})
        Add(a, Camera::TV1, Free(longitude));
    Add(a, Camera::TV2, Free(500));
    // The inserted camera is fixed, yet it keeps the start zoom from Free. That zoom is stored but
    // not in use, which the inMode check below relies on.
    auto inserted = Free(150);
    inserted[GPLTrackCamera::ModeWord] = 1;
    inserted[GPLTrackCamera::YawWord] = FloatBits(0.5f);
    for (const auto& words : {Free(100), inserted, Free(200), Free(300), Free(400)})
        Add(b, Camera::TV1, words);
    Add(b, Camera::TV2, Free(500));

    // The gaps of both files have the median 100, so near means less than 50. The new camera at
    // 150 is exactly 50 from 100 and from 200 and is near neither.
    const CamFileDifference aligned = DiffCamFiles(a, b);
    ASSERT_EQ(aligned.cameras.size(), 1u);
    const CameraDifference& camera = aligned.cameras[0];
    EXPECT_EQ(camera.kind, Kind::OnlyInSecond);
    EXPECT_EQ(camera.indexInGroup, 1u);
    EXPECT_EQ(camera.firstIndexInGroup, -1);
    EXPECT_EQ(camera.secondIndexInGroup, 1);
    EXPECT_EQ(camera.secondIndex, 1);
    EXPECT_EQ(DifferenceCameraName(camera, "B"), "TV1 2");
    // Every stored value, in the second file's word; the mode's own values marked.
    ASSERT_EQ(camera.fields.size(), std::tuple_size_v<GPLTrackCamera::Record>);
    std::vector<std::string> inMode;
    for (const FieldDifference& field : camera.fields) {
        // There is no camera in the first file, so its side of every field is 0.
        EXPECT_EQ(field.first, 0u) << field.field;
        if (field.inMode)
            inMode.push_back(field.field);
    }
    EXPECT_EQ(camera.fields[GPLTrackCamera::LongitudeWord].second, FloatBits(150));
    EXPECT_EQ(camera.fields[GPLTrackCamera::YawWord].second, FloatBits(0.5f));
    // A fixed camera uses 11 of its 14 words; the three zooms are reported but not marked.
    EXPECT_EQ(inMode, (std::vector<std::string>{"longitude", "latitude", "altitude", "switchLongitudeOffset",
                                                "mode", "yaw", "pitch", "roll", "fieldOfVision1",
                                                "fieldOfVision2", "fieldOfVision3"}));
    // The four TV1 cameras, the TV2 camera and the pit lane.
    EXPECT_EQ(aligned.unchanged, 6u);
    EXPECT_EQ(DifferenceSummary(aligned, "A", "B"), "1 camera differs: 1 only in B; 6 the same.");

    const CamFileDifference byIndex = DiffCamFiles(a, b, CameraPairing::ByIndex);
    // By index, 200, 300 and 400 meet 150, 200 and 300 and count as changed, and the last 400 has
    // no partner. The camera at 100, the TV2 camera and the pit lane stay the same.
    EXPECT_EQ(DifferenceSummary(byIndex, "A", "B"), "4 cameras differ: 3 changed, 1 only in B; 3 the same.");
    EXPECT_EQ(DifferenceCameraName(byIndex.cameras.back(), "B"), "TV1 5");
}

// A camera changed after an insertion is named by both numbers.
TEST(CameraDiff, PairsAtDifferentPlacesNameBothNumbers)
{
    GPLCamFile a;
    GPLCamFile b;
    Add(a, Camera::TV1, Free(100));
    Add(a, Camera::TV1, Free(200));
    Add(b, Camera::TV1, Free(50));
    Add(b, Camera::TV1, Free(100));
    auto changed = Free(200);
    // The longitude still agrees, so the cameras pair although their records are not identical,
    // and the latitude is the one field reported.
    changed[GPLTrackCamera::LatitudeWord] = FloatBits(6);
    Add(b, Camera::TV1, changed);

    const CamFileDifference difference = DiffCamFiles(a, b);
    ASSERT_EQ(difference.cameras.size(), 2u);
    // A camera in one file only has a single number, so the name of the file is not added.
    EXPECT_EQ(DifferenceCameraName(difference.cameras[0], "B"), "TV1 1");
    EXPECT_EQ(difference.cameras[0].kind, Kind::OnlyInSecond);
    const CameraDifference& pair = difference.cameras[1];
    EXPECT_EQ(pair.kind, Kind::Changed);
    EXPECT_EQ(pair.firstIndexInGroup, 1);
    EXPECT_EQ(pair.secondIndexInGroup, 2);
    // The places 1 and 2 within the group are counted from 1, which gives 2 and 3.
    EXPECT_EQ(DifferenceCameraName(pair, "B"), "TV1 2 (3 in B)");
    EXPECT_EQ(Fields(pair), (std::vector<Field>{{"latitude", FloatBits(5), FloatBits(6)}}));

    // The pit-lane camera has one name, only in one file or not.
    CameraDifference pitlane;
    pitlane.group = Camera::Pitlane;
    pitlane.firstIndexInGroup = 0;
    pitlane.secondIndexInGroup = 0;
    EXPECT_EQ(DifferenceCameraName(pitlane, "B"), "Pitlane");
}
