#include "Vize/CameraDiff.h"

#include "Vize/GPLCamFile.h"
#include "Vize/GPLPitlaneCamera.h"
#include "Vize/GPLTrackCamera.h"

#include "vize/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <tuple>

using namespace Kelto::Vize;
using namespace CameraTestSupport;

namespace {

using Kind = CameraDifference::Kind;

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
    file.InsertCamera(type, index);
    std::dynamic_pointer_cast<GPLTrackCamera>(file.GetCamera(index))->SetRecord(words);
}

// Appends a track camera just before the pit-lane camera.
void Add(GPLCamFile& file, Camera::Type type, const GPLTrackCamera::Record& words)
{
    Put(file, type, file.GetCameraCount() - 1, words);
}

using Field = std::tuple<std::string, uint32_t, uint32_t>;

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
    first[GPLTrackCamera::YawWord] = second[GPLTrackCamera::YawWord] = 0x7FC00001;
    first[GPLTrackCamera::PitchWord] = 0x7FC00001;
    second[GPLTrackCamera::PitchWord] = 0x7FC00002;
    Add(a, Camera::TV1, first);
    Add(b, Camera::TV1, second);
    const CamFileDifference difference = DiffCamFiles(a, b);
    ASSERT_EQ(difference.cameras.size(), 1u);
    EXPECT_EQ(Fields(difference.cameras[0]),
              (std::vector<Field>{{"longitude", 0, 0x80000000u}, {"pitch", 0x7FC00001, 0x7FC00002}}));
}

// Cameras pair by their place inside the group, whatever the list's order in memory;
// a group's extra cameras are only in one file.
TEST(CameraDiff, CamerasPairWithinTheirGroupAndExtrasAreOnlyInOneFile)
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
    Put(b, Camera::TV1, 0, Free(100));

    const CamFileDifference difference = DiffCamFiles(a, b);
    using Row = std::tuple<Kind, Camera::Type, uint32_t, int, int>;
    std::vector<Row> rows;
    for (const CameraDifference& camera : difference.cameras)
        rows.emplace_back(camera.kind, camera.group, camera.indexInGroup, camera.firstIndex,
                          camera.secondIndex);
    EXPECT_EQ(rows, (std::vector<Row>{{Kind::OnlyInFirst, Camera::TV1, 1, 1, -1},
                                      {Kind::OnlyInSecond, Camera::TV2, 1, -1, 2},
                                      {Kind::OnlyInSecond, Camera::TV2, 2, -1, 3}}));
    EXPECT_EQ(difference.onlyInFirst, 1u);
    EXPECT_EQ(difference.onlyInSecond, 2u);
    EXPECT_EQ(difference.unchanged, 3u);
    EXPECT_EQ(DifferenceSummary(difference, "the document", "the file"),
              "3 cameras differ: 1 only in the document, 2 only in the file; 3 the same.");

    GPLCamFile c;
    Add(c, Camera::TV1, Free(100));
    Add(c, Camera::TV1, Free(250));
    Add(c, Camera::TV2, Free(300));
    EXPECT_EQ(DifferenceSummary(DiffCamFiles(a, c), "A", "B"), "1 camera differs: 1 changed; 3 the same.");
}

TEST(CameraDiff, ValuesAsTextShownAndExact)
{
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
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    for (const Case& test : cases) {
        EXPECT_EQ(DifferenceValueText(test.field, test.word, false), test.shown) << test.shown;
        EXPECT_EQ(DifferenceValueText(test.field, test.word, true), test.exact) << test.exact;
    }
    std::setlocale(LC_ALL, previous.c_str());
}
