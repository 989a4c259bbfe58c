/*
 * Builds small camera files in memory, runs CheckCameras on them and compares what it returns with
 * an exact list of issues. Each test starts from a new GPLCamFile, which already holds its
 * pit-lane camera as the last one, and Add puts track cameras in front of it. Issues turns the
 * result into tuples of group, list index, index in the group and message, so the order of the
 * issues and their wording are part of what is checked.
 */
#include "Vize/CameraChecks.h"

#include "Vize/GPLCamFile.h"
#include "Vize/GPLPitlaneCamera.h"
#include "Vize/GPLTrackCamera.h"

#include "vize/CameraTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

using namespace Kelto::Vize;
using namespace CameraTestSupport;

namespace {

// A free track camera at longitude with the given switch longitude offset.
TrackWords Track(float longitude, float offset, uint32_t mode = 0)
{
    // The words not set below stay zero, which is a finite value, so a camera gives an issue only
    // for what its test puts in.
    TrackWords words{};
    words[0] = FloatBits(longitude);
    words[1] = FloatBits(-12.5f);
    words[2] = FloatBits(3.0f);
    // This word is added to the longitude to give the switch longitude: Track(1500, -500) switches
    // at 1000.
    words[3] = FloatBits(offset);
    words[4] = mode;
    words[5] = FloatBits(0.1f);
    words[6] = FloatBits(0.2f);
    words[7] = FloatBits(0.3f);
    return words;
}

// Appends a track camera just before the pit-lane camera.
void Add(GPLCamFile& file, Camera::Type type, const TrackWords& words)
{
    // The pit-lane camera is last, so its index is the count less one. Inserting there moves it
    // back by one: in a new file the first track camera gets index 0 and the pit lane becomes 1.
    const uint32_t index = file.GetCameraCount() - 1;
    file.InsertCamera(type, index);
    std::dynamic_pointer_cast<GPLTrackCamera>(file.GetCamera(index))->SetRecord(words);
}

using Issue = std::tuple<Camera::Type, uint32_t, uint32_t, std::string>;

std::vector<Issue> Issues(const CamFile& file)
{
    std::vector<Issue> issues;
    for (const CameraIssue& issue : CheckCameras(file))
        issues.emplace_back(issue.group, issue.index, issue.indexInGroup, issue.message);
    return issues;
}

} // namespace

TEST(CameraChecks, CleanFileHasNoIssues)
{
    GPLCamFile file;
    // The switch longitudes are 200, 230.5 and 1234.5677. They rise along with the longitudes, so
    // the negative offset of the second camera does no harm.
    Add(file, Camera::TV1, Track(100, 100));
    Add(file, Camera::TV1, Track(250.5f, -20, 1));
    Add(file, Camera::TV1, Track(1234.5677f, 0));
    // The second group starts again at a small longitude: groups are checked apart.
    Add(file, Camera::TV2, Track(50, 30));
    Add(file, Camera::TV2, Track(400, 0, 1));
    EXPECT_TRUE(Issues(file).empty());
    // A new file, with just its zeroed pit-lane camera, has nothing to report either.
    EXPECT_TRUE(Issues(GPLCamFile()).empty());
}

TEST(CameraChecks, LongitudeThatDoesNotIncrease)
{
    GPLCamFile file;
    Add(file, Camera::TV1, Track(1500, -500));
    Add(file, Camera::TV1, Track(1200, 0));   // switch 1200 still follows 1000
    Add(file, Camera::TV1, Track(1200, 100)); // equal is not greater; switch 1300 follows 1200
    Add(file, Camera::TV1, Track(2000.25f, 0));
    // Each camera is compared with the one directly before it: the third message names 1200, not
    // the larger 1500 before that.
    const std::vector<Issue> expected = {
        {Camera::TV1, 1, 1, "Longitude 1200 is not greater than the previous camera's 1500"},
        {Camera::TV1, 2, 2, "Longitude 1200 is not greater than the previous camera's 1200"},
    };
    EXPECT_EQ(Issues(file), expected);
}

TEST(CameraChecks, SwitchLongitudeThatDoesNotIncrease)
{
    GPLCamFile file;
    Add(file, Camera::TV2, Track(100, 100));  // switch 200
    Add(file, Camera::TV2, Track(150, 0));    // switch 150
    // 160.5 is below the first camera's 200 but above its direct neighbour's 150, so it gives no
    // issue.
    Add(file, Camera::TV2, Track(160, 0.5f)); // switch 160.5
    const std::vector<Issue> expected = {
        {Camera::TV2, 1, 1, "Switch longitude 150 is not greater than the previous camera's 200"},
    };
    EXPECT_EQ(Issues(file), expected);
}

TEST(CameraChecks, ValuesThatAreNotFiniteAreNamed)
{
    GPLCamFile file;
    TrackWords freeWithNaNYaw = Track(100, 10);
    freeWithNaNYaw[8] = 0x7FC00001u; // a fixed value of a free camera is checked too
    // The bits of negative infinity, in the word of field of vision 3.
    freeWithNaNYaw[13] = 0xFF800000u;
    Add(file, Camera::TV1, freeWithNaNYaw);
    TrackWords nanLongitude = Track(0, 10);
    nanLongitude[0] = 0xFFC00000u;
    nanLongitude[6] = 0x7F800000u;
    Add(file, Camera::TV1, nanLongitude);
    Add(file, Camera::TV1, Track(50, 0)); // follows a camera without a finite longitude: not compared
    // Three track cameras come before the pit lane, so it is at index 3. Its record has 13 words
    // in another layout: word 2 is Z and word 8 is field of vision 3.
    std::dynamic_pointer_cast<GPLPitlaneCamera>(file.GetCamera(3))
        ->SetRecord({0, 0, FloatBits(-std::numeric_limits<float>::infinity()), 0, 0, 0, 0, 0, 0x7F800001u, 0,
                     0, 0, 0});

    // An infinity is named by its sign alone, a NaN also by its bits, since many bit patterns are
    // NaNs. The second camera gets no further issue for a switch longitude computed from its NaN.
    // The third, at 50, is not compared with the first one's 100 either.
    const std::vector<Issue> expected = {
        {Camera::TV1, 0, 0, "Yaw is not finite (nan:0x7fc00001)"},
        {Camera::TV1, 0, 0, "Field of vision 3 is not finite (-inf)"},
        {Camera::TV1, 1, 1, "Longitude is not finite (nan:0xffc00000)"},
        {Camera::TV1, 1, 1, "Mid zoom is not finite (inf)"},
        {Camera::Pitlane, 3, 0, "Z is not finite (-inf)"},
        {Camera::Pitlane, 3, 0, "Field of vision 3 is not finite (nan:0x7f800001)"},
    };
    EXPECT_EQ(Issues(file), expected);
}

TEST(CameraChecks, ModeWordsOtherThanZeroAndOne)
{
    GPLCamFile file;
    Add(file, Camera::TV1, Track(1, 0, 0));
    Add(file, Camera::TV1, Track(2, 0, 1));
    Add(file, Camera::TV1, Track(3, 0, 7));
    Add(file, Camera::TV2, Track(4, 0, 0xFFFFFFFFu));
    // The word is shown as a signed number, so 0xFFFFFFFF reads as -1.
    const std::vector<Issue> expected = {
        {Camera::TV1, 2, 2, "Mode word 7 is neither 0 (free) nor 1 (fixed)"},
        {Camera::TV2, 3, 0, "Mode word -1 is neither 0 (free) nor 1 (fixed)"},
    };
    EXPECT_EQ(Issues(file), expected);
}

TEST(CameraChecks, GroupsAreReportedInFileOrderWithListIndexes)
{
    // In memory: [TV2 a, TV1 b, TV2 c, TV1 d, pit lane]; the file stores TV1 first.
    GPLCamFile file;
    Add(file, Camera::TV2, Track(500, 0));
    Add(file, Camera::TV1, Track(300, 0));
    Add(file, Camera::TV2, Track(400, 200, 2));
    Add(file, Camera::TV1, Track(299.99f, 0));
    // Camera d has offset 0, so 299.99 breaks both the longitude and the switch rule. Camera c
    // switches at 400 + 200 = 600, past 500, and breaks just the longitude rule. Its mode issue
    // comes before its longitude issue.
    const std::vector<Issue> expected = {
        {Camera::TV1, 3, 1, "Longitude 299.99 is not greater than the previous camera's 300"},
        {Camera::TV1, 3, 1, "Switch longitude 299.99 is not greater than the previous camera's 300"},
        {Camera::TV2, 2, 1, "Mode word 2 is neither 0 (free) nor 1 (fixed)"},
        {Camera::TV2, 2, 1, "Longitude 400 is not greater than the previous camera's 500"},
    };
    EXPECT_EQ(Issues(file), expected);
}

TEST(CameraChecks, ChecksChangeNothing)
{
    GPLCamFile file;
    Add(file, Camera::TV1, Track(2, 0, 7));
    Add(file, Camera::TV1, Track(1, 0, 7));
    auto before = MakeStream();
    file.Write(before);
    // The first camera has one issue, its mode. The second has three: mode, longitude 1 after 2,
    // and switch longitude 1 after 2.
    EXPECT_EQ(Issues(file).size(), 4u);
    auto after = MakeStream();
    file.Write(after);
    EXPECT_EQ(after->GetBytes(), before->GetBytes());
}
