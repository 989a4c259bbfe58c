// The track file reader: the lap walked from laps whose every point is known, the
// file found loose or in the archive, and damaged files that end in an error or a
// warning.

#include "Vize/TrackGeometry.h"
#include "Vize/TrackFacets.h"

#include "Util/Exception.h"
#include "Util/Helpers.h"
#include "Vize/FileFactoryRegistry.h"
#include "Vize/GPLCamFile.h"

#include "CameraTestSupport.h"
#include "TrackFixtures.h"
#include "support/TestSupport.h"
#include "support/TrkWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Kelto;
using CameraTestSupport::MakeStream;
using TestSupport::Bytes;
using TrkWriter::Arc;
using TrkWriter::Straight;

namespace {

// Taken from the writer, so that the arc lengths expected here and those laid out in the test
// files come from the same constant.
constexpr double Pi = TrkWriter::Pi;
// Lengths are whole track units in the file: a point may be off by a few of them.
constexpr double Near = 1e-3;
// And the headings in the middle of the lap, by a few of them over a section's length.
constexpr double NearDegrees = 1e-3;

// Reads a track file held in memory. The stream is named "oval.trk", and that is the name the
// tests expect back from GetName() and from the errors.
Vize::TrackGeometry Read(const Bytes& bytes)
{
    return Vize::TrackGeometry(MakeStream(bytes, "oval.trk"));
}

// Looks for a part of a warning rather than its whole text, so a case can leave out the wording
// around it: "add up to 2 full turns" is enough to find the longer sentence.
bool HasWarning(const Vize::TrackGeometry& track, const std::string& part)
{
    for (const std::string& warning : track.Warnings()) {
        if (warning.find(part) != std::string::npos)
            return true;
    }
    return false;
}

// Joins the warnings one to a line, to be streamed into a failed expectation, where an unexpected
// warning then shows its text.
std::string AllWarnings(const Vize::TrackGeometry& track)
{
    std::string text;
    for (const std::string& warning : track.Warnings())
        text += warning + "\n";
    return text;
}

// The distance from (x, y) to the segment from (ax, a) to (bx, a): the stadium of
// TrkWriter::Stadium is the set of points 50 m from the segment (0, 50)-(200, 50).
double DistanceToCore(double x, double y, double ax = 0, double bx = 200, double a = 50)
{
    // The nearest point of the segment has x held between its ends. From (250, 50) that is (200,
    // 50), 50 m away round the curve; from (100, 0) it is (100, 50), 50 m away across the
    // straight.
    const double cx = std::clamp(x, ax, bx);
    return std::hypot(x - cx, y - a);
}

// The size of the smaller angle between two headings, from 0 to 180, so that headings on either
// side of north-like zero compare as close: 359.9995 and 0 differ by 0.0005, not by 359.9995.
double AngleDifference(double a, double b)
{
    // fmod keeps the sign of its first argument, so d lies between -360 and 360 and one correction
    // either way is enough: 350 - 10 = 340 becomes -20, and 10 - 350 = -340 becomes 20.
    double d = std::fmod(a - b, 360.0);
    if (d > 180)
        d -= 360;
    if (d < -180)
        d += 360;
    return std::fabs(d);
}

// The stadium starts at (0, 0) heading along +x and turns left, so every expected point can be
// worked out by hand. The same lap then checks single places and the three polylines.
TEST(TrackGeometry, WalksAClosedStadium)
{
    const TrkWriter::Built built = TrkWriter::Build(TrkWriter::Stadium());
    const Vize::TrackGeometry track = Read(built.bytes);
    // Two straights of 200 m and two half circles of radius 50 m: 400 + 314.159 = 714.159 m.
    const double lap = 400 + 100 * Pi;

    EXPECT_NEAR(track.LapLength(), lap, Near);
    EXPECT_NEAR(track.WalkedLength(), lap, Near);
    EXPECT_LT(track.ClosureGap(), Near);
    EXPECT_EQ(track.SectionCount(), 14); // two straights, two half circles of six sections
    // An assertion rather than an expectation, because the lines below index the offsets. They run
    // from right to left: -6, 0, 6, with left positive.
    ASSERT_EQ(track.TraceOffsets().size(), 3u);
    EXPECT_NEAR(track.TraceOffsets()[0], -6, Near);
    EXPECT_NEAR(track.TraceOffsets()[2], 6, Near);
    EXPECT_TRUE(track.Warnings().empty()) << AllWarnings(track);
    EXPECT_EQ(track.GetName(), "oval.trk");

    struct Case
    {
        double longitude, latitude;
        double x, y, heading;
    };
    const double quarter = 25 * Pi; // a quarter circle of radius 50
    // On a left curve the latitude shortens the radius. At 200 + quarter the centre of the curve
    // is (200, 50), so latitude 6 gives x = 200 + 44 = 244 and latitude -6 gives 256. Longitudes
    // outside the lap wrap: 3 laps + 200 + quarter is the same place as 200 + quarter, and
    // -quarter the same as lap - quarter.
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {100, 0, 100, 0, 0},
        {100, 6, 100, 6, 0},   // left of the first straight: towards +y
        {100, -6, 100, -6, 0}, // right of it
        {200 + quarter, 0, 250, 50, 90},
        {200 + quarter, 6, 244, 50, 90}, // the inside of a left curve
        {200 + quarter, -6, 256, 50, 90},
        {200 + 2 * quarter, 0, 200, 100, 180},
        {300 + 2 * quarter, 0, 100, 100, 180},
        {300 + 2 * quarter, 6, 100, 94, 180},
        {lap - quarter, 0, -50, 50, 270},
        {lap - quarter, 20, -30, 50, 270}, // beyond the outermost trace: still 20 m left
        {lap + 100, 0, 100, 0, 0},         // past the lap's end
        {3 * lap + 200 + quarter, 0, 250, 50, 90},
        {-quarter, 0, -50, 50, 270}, // before the start
        {lap, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("longitude " + std::to_string(c.longitude) + ", latitude " + std::to_string(c.latitude));
        const Vize::TrackPlace place = track.PlaceAt(c.longitude, c.latitude);
        EXPECT_NEAR(place.x, c.x, Near);
        EXPECT_NEAR(place.y, c.y, Near);
        EXPECT_NEAR(place.groundZ, 0, Near);
        EXPECT_LT(AngleDifference(place.heading, c.heading), NearDegrees);
        // AngleDifference takes 360 and 0 as equal, so the range of the heading, 0 included and
        // 360 excluded, needs a check of its own.
        EXPECT_GE(place.heading, 0);
        EXPECT_LT(place.heading, 360);
    }

    // The polylines: every point on its line, neighbours at most 5 m apart, the
    // centreline from the start back to it.
    struct Line
    {
        const char* name;
        std::vector<Vize::TrackPoint> points;
        double distance; // from the stadium's core segment
    };
    // The lap runs anticlockwise round its core, so the left edge is the inner one, at 50 - 6 = 44
    // m from the core, and the right edge the outer one, at 50 + 6 = 56 m.
    const Line lines[] = {{"centreline", track.Centreline(), 50},
                          {"left edge", track.LeftEdge(), 44},
                          {"right edge", track.RightEdge(), 56}};
    for (const Line& line : lines) {
        SCOPED_TRACE(line.name);
        // A line of that length cut into steps of at most 5 m needs at least this many points:
        // 714.159 / 5 gives 142 for the centreline. It also keeps the loop below from passing on
        // an empty line, and front() and back() from being called on one.
        ASSERT_GE(line.points.size(), size_t((2 * 200 + 2 * Pi * line.distance) / 5));
        for (size_t i = 0; i < line.points.size(); ++i) {
            EXPECT_NEAR(DistanceToCore(line.points[i].x, line.points[i].y), line.distance, Near) << i;
            if (i > 0) {
                // The 1e-9 allows for rounding where a step is exactly the full spacing.
                EXPECT_LE(std::hypot(line.points[i].x - line.points[i - 1].x,
                                     line.points[i].y - line.points[i - 1].y),
                          Vize::TrackGeometry::PointSpacing + 1e-9)
                    << i;
            }
        }
        // The line is closed by repeating its first point at the end, so a drawing of it needs no
        // extra closing segment.
        EXPECT_NEAR(line.points.back().x, line.points.front().x, Near);
        EXPECT_NEAR(line.points.back().y, line.points.front().y, Near);
    }
    EXPECT_NEAR(lines[1].points.front().y, 6, Near);
}

TEST(TrackGeometry, HeightsFollowTheClimbsAndTheCrossfall)
{
    TrkWriter::Track lap = TrkWriter::Stadium();
    // Pieces 0 and 2 are the two straights; the climbs cancel, so the lap closes in height as well
    // and no warning is due.
    lap.pieces[0].climb = 10; // up the first straight
    lap.pieces[2].climb = -10;
    lap.crossfall = 0.05; // 5 cm up for every metre to the left
    lap.startZ = 3;
    const Vize::TrackGeometry track = Read(TrkWriter::Build(lap).bytes);
    EXPECT_TRUE(track.Warnings().empty()) << AllWarnings(track);

    // Along a section the height is z + climb·(3u² − 2u³).
    struct Case
    {
        double longitude, latitude, z;
    };
    // On the first straight u is longitude / 200. At 50 m u = 0.25 and 3u² − 2u³ = 0.15625, so z =
    // 3 + 1.5625; at 100 m u = 0.5 gives half the climb, z = 8. The crossfall adds 0.05 per metre
    // of latitude up to the outermost traces: 8 + 0.15 at 3 m, and 8 + 0.3 at 10 m, since the
    // height stops changing at 6 m.
    const Case cases[] = {
        {0, 0, 3},
        {50, 0, 3 + 10 * 0.15625},
        {100, 0, 8},
        {100, 3, 8.15},  // halfway to the trace at 6 m
        {100, -6, 7.7},  // on the right trace
        {100, 10, 8.3},  // beyond the left trace: its height
        {100, -40, 7.7}, // beyond the right trace
        {200, 0, 13},    // the top
        {200 + 25 * Pi, 2, 13.1},
        {300 + 50 * Pi, 0, 8}, // halfway down
        {400 + 75 * Pi, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("longitude " + std::to_string(c.longitude) + ", latitude " + std::to_string(c.latitude));
        EXPECT_NEAR(track.PlaceAt(c.longitude, c.latitude).groundZ, c.z, Near);
    }

    // Starting values far outside the track's heights, so the first point replaces both.
    double lowest = 1e9;
    double highest = -1e9;
    for (const Vize::TrackPoint& point : track.Centreline()) {
        lowest = std::min(lowest, point.z);
        highest = std::max(highest, point.z);
    }
    // The climb eases in and out without overshooting, so the extremes are the heights at the two
    // ends of the straights: 3 and 3 + 10.
    EXPECT_NEAR(lowest, 3, Near);
    EXPECT_NEAR(highest, 13, Near);
    EXPECT_NEAR(track.LeftEdge().front().z, 3.3, Near);
    EXPECT_NEAR(track.RightEdge().front().z, 2.7, Near);
}

// The builder reports where it put the start of each section, and the reader's walk is compared
// with that for both directions of turn.
TEST(TrackGeometry, StartsWhereverTheFileSaysAndWalksEitherWay)
{
    // Rounded squares starting at 350°, so that the headings wrap past a full turn; the
    // traces leave out the centreline, so the start is taken from the trace at 2 m and
    // moved back to the centre.
    struct Case
    {
        const char* what;
        double turn;
        double heading;
    };
    const Case cases[] = {{"anticlockwise", 90, 350}, {"clockwise", -90, 350}, {"from 0 clockwise", -90, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrkWriter::Track lap;
        lap.traces = {-4, 2, 8};
        // A start away from the origin shows up a walk that forgets the file's start point.
        lap.startX = 1000;
        lap.startY = -500;
        lap.startHeading = c.heading;
        const double arc = 20 * Pi / 2; // a quarter circle of radius 20
        for (int i = 0; i < 4; ++i) {
            lap.pieces.push_back(Straight(100));
            lap.pieces.push_back(Arc(arc, c.turn));
        }
        const TrkWriter::Built built = TrkWriter::Build(lap);
        // With traces at -4, 2 and 8 the centreline has to be worked out from a neighbouring
        // trace; an error in that step would shift all the points compared below.
        const Vize::TrackGeometry track = Read(built.bytes);
        EXPECT_TRUE(track.Warnings().empty()) << AllWarnings(track);
        EXPECT_LT(track.ClosureGap(), Near);
        for (const TrkWriter::Section& section : built.sections) {
            const double middle = section.start + section.length / 2;
            // Two sections meet at this longitude. The lap has no corners, so the place and the
            // heading are the same whichever of the two answers.
            const Vize::TrackPlace place = track.PlaceAt(section.start, 0);
            EXPECT_NEAR(place.x, section.x, Near) << section.start;
            EXPECT_NEAR(place.y, section.y, Near) << section.start;
            EXPECT_LT(AngleDifference(place.heading, section.heading), NearDegrees) << section.start;
            // Halfway along: the heading has turned by half the section's turn.
            EXPECT_LT(AngleDifference(track.PlaceAt(middle, 0).heading, section.heading + section.turn / 2),
                      NearDegrees);
        }
        const double h = c.heading * Pi / 180;
        // 50 m is still on the first straight, so the heading is the one at the start. The point
        // lies 50 m along (cos h, sin h) and 3 m to the left along (-sin h, cos h); with h = 0
        // that is (1050, -497).
        const Vize::TrackPlace ahead = track.PlaceAt(50, 3);
        EXPECT_NEAR(ahead.x, 1000 + 50 * std::cos(h) - 3 * std::sin(h), Near);
        EXPECT_NEAR(ahead.y, -500 + 50 * std::sin(h) + 3 * std::cos(h), Near);
    }
}

// Each case damages or distorts a lap in a way the reader must accept, and names the warning it
// must give. The warning is searched for among the others, since one oddity can bring several.
TEST(TrackGeometry, WarnsOfWhatIsSuspiciousButReadable)
{
    auto stadium = [] { return TrkWriter::Stadium(); };
    struct Case
    {
        const char* what;
        // Kept as a function, so a lap is built inside the loop, where a failure carries the name
        // of its case. The lambdas that capture by reference use stadium, which outlives the
        // table.
        std::function<Bytes()> make;
        std::string warning;
    };
    const Case cases[] = {
        {"a lap length 50 m longer than the sections",
         [&] {
             TrkWriter::Track lap = stadium();
             lap.lapLength = 450 + 100 * Pi;
             return TrkWriter::Build(lap).bytes;
         },
         "The sections' lengths add up to 714.16 m; the lap length is 764.16 m"},
        {"a figure of eight: the turns add up to none",
         [] {
             // A circle to the left and one to the right, each 100π m round: 360 - 360 = 0, though
             // the walk does end where it began.
             TrkWriter::Track lap;
             lap.pieces = {Arc(100 * Pi, 360), Arc(100 * Pi, -360)};
             return TrkWriter::Build(lap).bytes;
         },
         "The sections' turns add up to 0 full turns, not one"},
        {"two full turns",
         [] {
             TrkWriter::Track lap;
             lap.pieces = {Arc(100 * Pi, 360), Arc(100 * Pi, 360)};
             return TrkWriter::Build(lap).bytes;
         },
         "add up to 2 full turns"},
        {"half a turn in one section",
         [] {
             // The builder otherwise cuts a half circle into sections, six of them in the stadium.
             // With the limit at 180 each arc stays whole, so the two arcs are sections 0 and 1.
             TrkWriter::Track lap;
             lap.maxTurn = 180;
             lap.pieces = {Arc(50 * Pi, 180), Arc(50 * Pi, 180)};
             return TrkWriter::Build(lap).bytes;
         },
         "Sections 0 and 1 turn by exactly half a turn"},
        {"a lap that does not close",
         [] {
             // The walk goes from (0, 0) to (100, 0), round to (100, 100), back 50 m to (50, 100)
             // and round to (50, 0), which is 50 m from the start.
             TrkWriter::Track lap;
             lap.pieces = {Straight(100), Arc(50 * Pi, 180), Straight(50), Arc(50 * Pi, 180)};
             return TrkWriter::Build(lap).bytes;
         },
         "The walk round the lap ends 50.00 m from where it began"},
        {"a section without length",
         [&] {
             // Inserted straight after the first piece, which is a single section, so it becomes
             // section 1.
             TrkWriter::Track lap = stadium();
             lap.pieces.insert(lap.pieces.begin() + 1, Straight(0));
             return TrkWriter::Build(lap).bytes;
         },
         "Section 1 has no length"},
        {"bytes after the section records",
         [&] {
             Bytes bytes = TrkWriter::Build(stadium()).bytes;
             bytes.resize(bytes.size() + 7, 0);
             return bytes;
         },
         "7 bytes follow the section records"},
        {"a section offset that is not 52 × i",
         [&] {
             // The offset table has 4 bytes for each section, so entry 3 starts 12 bytes in; its
             // proper value is 52 × 3 = 156.
             TrkWriter::Built built = TrkWriter::Build(stadium());
             TrkWriter::SetU32(built.bytes, built.layout.offsets + 4 * 3, 7);
             return built.bytes;
         },
         "Section 3's offset is 7, not 156"},
        {"wall strips past the wall data",
         [&] {
             TrkWriter::Track lap = stadium();
             lap.walls = {{0, 7, 7, 2048, 0, 1}};
             // The wall data holds a single strip, belonging to section 0. The patch below makes
             // section 2 claim three, more than there are.
             TrkWriter::Built built = TrkWriter::Build(lap);
             TrkWriter::SetU32(built.bytes, built.layout.sections + 52 * 2 + 44, 3); // 3 strips from 0
             return built.bytes;
         },
         "The wall strips of section 2 lie outside the wall data; they were left out"},
        {"wall data that is not whole strips",
         [&] {
             TrkWriter::Track lap = stadium();
             lap.walls = {{0, 7, 7, 2048, 0, 1}};
             TrkWriter::Built built = TrkWriter::Build(lap);
             // The header says 30 bytes and the section records move 2 bytes forward.
             TrkWriter::SetU32(built.bytes, 20, 30);
             // Takes out the last 2 bytes of the 32-byte strip. Without this the header's 30 would
             // make the reader look for the section records 2 bytes before they begin, and the
             // case would fail for another reason.
             built.bytes.erase(built.bytes.begin() + long(built.layout.walls) + 30,
                               built.bytes.begin() + long(built.layout.walls) + 32);
             return built.bytes;
         },
         "The wall data's size (30 bytes) is not a whole number of 32-byte strips"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vize::TrackGeometry track = Read(c.make());
        EXPECT_TRUE(HasWarning(track, c.warning)) << AllWarnings(track);
        // Whatever is suspicious, every query answers with finite numbers.
        for (double longitude : {0.0, 10.0, 333.3, 1e6}) {
            // 1e6 m is more than a thousand laps on, so the wrapping is tried too, also on laps
            // whose length disagrees with their sections.
            const Vize::TrackPlace place = track.PlaceAt(longitude, -3);
            EXPECT_TRUE(std::isfinite(place.x) && std::isfinite(place.y) && std::isfinite(place.groundZ)
                        && std::isfinite(place.heading));
        }
        EXPECT_FALSE(track.Centreline().empty());
    }
}

// The strips must come back in file order, with the section each belongs to.
TEST(TrackGeometry, ReadsTheWallStripsOfEachSection)
{
    TrkWriter::Track lap = TrkWriter::Stadium();
    // The first number counts sections, not pieces: section 0 is the first straight and section 3
    // lies within the first half circle. Differing start and end offsets tell the two fields
    // apart.
    lap.walls = {{0, 8, 9, 2048, 1, 1.5}, {0, -8, -8, 4, 0, 0}, {3, 10, 12, 10, 0, 2}};
    const Vize::TrackGeometry track = Read(TrkWriter::Build(lap).bytes);
    EXPECT_TRUE(track.Warnings().empty()) << AllWarnings(track);
    ASSERT_EQ(track.Walls().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Vize::TrackWall& wall = track.Walls()[i];
        EXPECT_EQ(wall.section, lap.walls[i].section);
        EXPECT_NEAR(wall.startOffset, lap.walls[i].startOffset, Near);
        EXPECT_NEAR(wall.endOffset, lap.walls[i].endOffset, Near);
        EXPECT_EQ(wall.kind, lap.walls[i].kind);
        EXPECT_EQ(wall.flags, lap.walls[i].flags);
        EXPECT_NEAR(wall.height, lap.walls[i].height, Near);
    }
}

// What a damaged file gives: an XFileFormat whose message begins with the format's
// name (or a read error), never anything else.
std::string FormatError(const Bytes& bytes)
{
    // Returns the message for a format error, "read error" for a failed read and "read" when the
    // file is accepted. An exception of another type leaves the function and fails the test that
    // called it.
    try {
        Read(bytes);
    } catch (const Util::XFileFormat& error) {
        EXPECT_EQ(error.GetName(), "oval.trk");
        // rfind with position 0 looks at the beginning alone, so it tests that the message starts
        // with this text.
        EXPECT_EQ(error.GetMessage().rfind("GPL trk file ", 0), 0u) << error.GetMessage();
        return error.GetMessage();
    } catch (const Util::XFileRead& error) {
        // No expected message matches this text, so a reader that runs out of bytes halfway,
        // instead of checking the size first, fails the tests below.
        return "read error";
    }
    return "read";
}

TEST(TrackGeometry, RefusesFilesThatBreakTheLayout)
{
    TrkWriter::Track lap = TrkWriter::Stadium();
    lap.walls = {{0, 8, 9, 2048, 1, 1.5}};
    const TrkWriter::Built built = TrkWriter::Build(lap);
    // The unpatched file must be readable; otherwise the refusals below would say nothing about
    // the damage that each case adds.
    ASSERT_EQ(FormatError(built.bytes), "read");

    // Cut at every byte: each boundary of the header, the tables and the records.
    for (size_t size = 0; size < built.bytes.size(); ++size) {
        const std::string message = FormatError(Bytes(built.bytes.begin(), built.bytes.begin() + long(size)));
        // The header takes 92 bytes: 91 bytes are too short for it, while 92 hold the header but
        // none of what its counts promise.
        const bool inHeader = size < 92;
        EXPECT_NE(message.find(inHeader ? "too short for its header" : "is shorter than its counts call for"),
                  std::string::npos)
            << size << ": " << message;
    }

    // Overwrites one 32-bit field in a copy, so the cases do not add to one another.
    auto patched = [&](size_t offset, uint32_t value) {
        Bytes bytes = built.bytes;
        TrkWriter::SetU32(bytes, offset, value);
        return bytes;
    };
    const size_t sectionRecords = built.layout.sections;
    struct Case
    {
        const char* what;
        Bytes bytes;
        std::string message;
    };
    // The header fields patched here are the tag at 0, version at 4, lap length at 8, traces at
    // 12, sections at 16, wall size at 20 and section data size at 24. Lengths are signed:
    // 0xFFFFFFF6 is -10 and 0xFFFFFF00 is -256. The counts are unsigned: 0xFFFFFFFF traces are
    // reported as 4294967295. The built file has 14 sections, hence 14 × 52 = 728 bytes of section
    // data.
    const Case cases[] = {
        {"the tag reversed", patched(0, 0x4B415254), "GPL trk file id not KART"},
        {"version 2999", patched(4, 2999), "GPL trk file unsupported version 2999"},
        {"no lap length", patched(8, 0), "GPL trk file lap length 0 is not positive"},
        {"a negative lap length", patched(8, 0xFFFFFFF6), "GPL trk file lap length -10 is not positive"},
        {"no traces", patched(12, 0), "GPL trk file has no traces"},
        {"17 traces", patched(12, 17), "GPL trk file has 17 traces, at most 16"},
        {"4 billion traces", patched(12, 0xFFFFFFFF), "GPL trk file has 4294967295 traces, at most 16"},
        {"no sections", patched(16, 0), "GPL trk file has no sections"},
        {"a section count past the end", patched(16, 0x7FFFFFFF),
         "GPL trk file section data size 728 does not match its 2147483647 sections"},
        {"section data size too large", patched(24, 52 * 15),
         "GPL trk file section data size 780 does not match"},
        {"counts past the end, sizes agreeing",
         [&] {
             // 52 × 0x04000000 = 3489660928 still fits in 32 bits, so count and size agree and the
             // file's length has to decide. A section takes 152 bytes here: 4 of offset, 52 of
             // record and 96 for its three traces. With the 92-byte header and 32 bytes of wall,
             // 67108864 sections need 10200547452 bytes, a sum that would overflow 32 bits.
             Bytes bytes = patched(16, 0x04000000);
             TrkWriter::SetU32(bytes, 24, 52u * 0x04000000u);
             return bytes;
         }(),
         "GPL trk file is shorter than its counts call for (" + std::to_string(built.bytes.size())
             + " bytes, 10200547452 needed)"},
        {"a wall size past the end", patched(20, 0xFFFFFFE0),
         "GPL trk file is shorter than its counts call for"},
        {"one trace more than the records hold", patched(12, 4), "GPL trk file is shorter than its counts"},
        {"a negative section length", patched(sectionRecords + 52 * 5 + 8, 0xFFFFFF00),
         "GPL trk file section 5 has a negative length (-256)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = FormatError(c.bytes);
        // Compares as much of the message as the case gives, so a case may stop before the
        // details.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message);
    }
}

// The limit from both sides: sixteen traces are read in full, a seventeenth is refused.
TEST(TrackGeometry, TakesSixteenTracesAndNoMore)
{
    TrkWriter::Track lap = TrkWriter::Stadium();
    lap.traces.clear();
    for (int t = 0; t < 16; ++t)
        lap.traces.push_back(t - 7.5); // -7.5 .. 7.5
    lap.crossfall = 0.1;
    const Vize::TrackGeometry track = Read(TrkWriter::Build(lap).bytes);
    EXPECT_EQ(track.TraceOffsets().size(), 16u);
    // No trace lies at latitude 0. The height comes from those at -0.5 and 0.5, which are at -0.05
    // and 0.05, so halfway between them is 0. Latitude 7 lies likewise between 6.5 and 7.5, at 0.1
    // × 7 = 0.7.
    EXPECT_NEAR(track.PlaceAt(10, 0).groundZ, 0, Near);
    EXPECT_NEAR(track.PlaceAt(10, 7).groundZ, 0.7, Near);
    EXPECT_NEAR(track.LeftEdge().front().y, 7.5, Near);

    lap.traces.push_back(8);
    EXPECT_EQ(FormatError(TrkWriter::Build(lap).bytes), "GPL trk file has 17 traces, at most 16");
}

// ---- The track file of a track folder ------------------------------------------------

struct TrackFolder
{
    // Members are initialised in the order they are declared, so dir has to come before folder,
    // whose initial value is built from it.
    TestSupport::TempDir dir;
    std::string folder = dir / "oval";
    TrackFolder() { std::filesystem::create_directory(folder); }
    std::string operator/(const std::string& name) const { return folder + TestSupport::Sep + name; }
};

// The length of the straights serves as a mark of which file was read: 100 gives a lap of 514.16 m
// and 150 one of 614.16 m.
Bytes StadiumBytes(double straight)
{
    return TrkWriter::Build(TrkWriter::Stadium(straight)).bytes;
}

TEST(TrackGeometry, IsFoundLooseOrInTheArchive)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, Bytes>> files;
        std::vector<std::pair<std::string, Bytes>> members; // of oval.dat
        double lapStraight;                                 // of the file that must be read
        bool fromArchive;
    };
    // The names differ in letter case on purpose: the track file must be found in any spelling,
    // loose or as a member. The last case has both, with different laps, and the loose one must
    // win.
    const Case cases[] = {
        {"loose", {{"oval.trk", StadiumBytes(100)}}, {}, 100, false},
        {"loose, in capitals", {{"OVAL.TRK", StadiumBytes(100)}}, {}, 100, false},
        {"in the archive",
         {},
         {{"OVAL.3DO", TrackFixtures::ThreeDo()}, {"OVAL.TRK", StadiumBytes(150)}},
         150,
         true},
        {"loose before the archive",
         {{"Oval.Trk", StadiumBytes(100)}},
         {{"oval.trk", StadiumBytes(150)}},
         100,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackFolder track;
        for (const auto& [name, bytes] : c.files)
            TestSupport::WriteFile(track / name, bytes);
        if (!c.members.empty())
            TestSupport::WriteFile(track / "oval.dat", TrackFixtures::Dat(c.members));
        Vize::MakeTrackGeometry::Source source;
        const auto geometry = Vize::ReadTrackGeometry(track.folder, &source);
        EXPECT_NEAR(geometry->LapLength(), 2 * c.lapStraight + 100 * Pi, Near);
        EXPECT_EQ(source.fromArchive, c.fromArchive);
        // For a member the source is the path of the archive that holds it. A loose file may be
        // reported in the spelling it has on disk, so its name is lower-cased before it is
        // compared.
        if (c.fromArchive)
            EXPECT_EQ(std::filesystem::path(source.path).filename(), "oval.dat");
        else
            EXPECT_EQ(Kelto::Util::ToLower(std::filesystem::path(source.path).filename().string()),
                      "oval.trk");
        // The archive itself stands for its folder.
        if (!c.members.empty()) {
            // Naming the archive must not change which file is chosen: in the last case the loose
            // lap of 514.16 m is expected this way too.
            EXPECT_NEAR(Vize::ReadTrackGeometry(track / "oval.dat")->LapLength(), geometry->LapLength(),
                        Near);
        }
        // The registry keeps the folder's factory, and with it the archive, beyond this pass. It
        // is emptied while the temporary folder still exists, so nothing is left over for the next
        // case.
        Vize::FileFactoryRegistry::Instance().ClearCache();
    }
}

TEST(TrackGeometry, NamesTheMissingOrDamagedTrackFile)
{
    {
        // The archive is sound but holds no track file, so the error has to name the file that was
        // looked for, not the archive.
        TrackFolder track;
        TestSupport::WriteFile(track / "oval.dat",
                               TrackFixtures::Dat({{"OVAL.3DO", TrackFixtures::ThreeDo()}}));
        try {
            Vize::ReadTrackGeometry(track.folder);
            ADD_FAILURE() << "read a track file that is not there";
        } catch (const Util::XFileOpen& error) {
            EXPECT_EQ(error.GetReason(), "File not found");
            EXPECT_NE(error.GetName().find("oval.trk"), std::string::npos) << error.GetName();
        }
        EXPECT_THROW(Vize::ReadTrackGeometry(track / "none"), Util::XFileOpen);
    }
    {
        // A member whose directory claims 1,000,000 bytes where the archive holds a few
        // hundred, its counts as large as the claim: an error, no large reservation.
        TrackFolder track;
        Bytes member = StadiumBytes(100);
        // The section count and the section data size are raised together, so they agree with each
        // other and the check against the bytes really present has to refuse the member.
        TrkWriter::SetU32(member, 16, 10000);
        TrkWriter::SetU32(member, 24, 52 * 10000);
        Bytes archive = TrackFixtures::Dat({{"OVAL.TRK", member}});
        // An archive record starts after the 2-byte count and holds the size twice, 2 and 6 bytes
        // in. Both are changed alike, because the archive reader rejects a record whose two sizes
        // differ.
        TrkWriter::SetU32(archive, 2 + 2, 1000000);
        TrkWriter::SetU32(archive, 2 + 6, 1000000);
        TestSupport::WriteFile(track / "oval.dat", archive);
        // The message must give the bytes that were there, member.size(), not the 1,000,000 the
        // directory claims.
        const std::string expected = "GPL trk file is shorter than its counts call for ("
                                   + std::to_string(member.size()) + " bytes, ";
        try {
            Vize::ReadTrackGeometry(track.folder);
            ADD_FAILURE() << "read a member that runs past the archive";
        } catch (const Util::XFileFormat& error) {
            EXPECT_EQ(error.GetName(), "OVAL.TRK");
            EXPECT_EQ(error.GetMessage().substr(0, expected.size()), expected);
        }
        Vize::FileFactoryRegistry::Instance().ClearCache();
    }
}

// PlanAt takes a section to try first and must give the same point as PlaceAt whatever that
// section is; it is a shortcut for the search, not part of the question.
TEST(TrackGeometry, PlansThePointsOfPlaceAtWhateverSectionItLooksAtFirst)
{
    // A stadium with sections without length between its pieces, walked forward,
    // backward and in jumps, starting from every kind of section to look at.
    TrkWriter::Track lap;
    lap.traces = {-6, 0, 6};
    for (int i = 0; i < 2; ++i) {
        lap.pieces.push_back(Straight(100));
        lap.pieces.push_back(Straight(0));
        lap.pieces.push_back(Arc(50 * Pi, 180));
        lap.pieces.push_back(Straight(0));
    }
    const Vize::TrackGeometry track = Read(TrkWriter::Build(lap).bytes);
    const double length = track.LapLength();
    std::vector<double> longitudes;
    for (double at = -30; at < length + 30; at += 0.37)
        longitudes.push_back(at);
    for (double at = length + 30; at > -30; at -= 7.3)
        longitudes.push_back(at);
    // The exact section starts are where a choice of section is least clear: a section without
    // length starts at the same longitude as the one after it.
    for (int s = 0; s < track.SectionCount(); ++s)
        longitudes.push_back(track.SectionStart(s));
    longitudes.insert(longitudes.end(), {0.0, length, 3 * length + 1, -length, 1e9});
    // Carried from one point to the next, as a caller walking along the lap would do.
    int near = 0;
    for (const double longitude : longitudes) {
        for (const double latitude : {0.0, -4.5, 7.0}) {
            const Vize::TrackPlace place = track.PlaceAt(longitude, latitude);
            for (const int first :
                 {near, -1, 0, 3, track.SectionCount() - 1, track.SectionCount(), INT_MAX}) {
                // A copy, since PlanAt writes the section it settled on back into this argument.
                // The values tried include -1, the section count and INT_MAX, which are no
                // sections; they must be put right, not used as an index.
                int section = first;
                double x = 0;
                double y = 0;
                track.PlanAt(longitude, latitude, section, x, y);
                // Compared exactly, not within Near: the first section looked at must not change
                // even the last bit of the result.
                EXPECT_EQ(x, place.x) << longitude << " " << latitude << " from " << first;
                EXPECT_EQ(y, place.y) << longitude << " " << latitude << " from " << first;
                EXPECT_TRUE(section >= 0 && section < track.SectionCount());
            }
            // The walk's own section goes on to the next point.
            double x = 0;
            double y = 0;
            track.PlanAt(longitude, latitude, near, x, y);
        }
    }
    int section = 0;
    double x = 0;
    double y = 0;
    // Not-a-number compares false with everything, so a search for its section could run on or
    // pick a wrong one. The call must return, with coordinates that are not numbers either.
    track.PlanAt(std::numeric_limits<double>::quiet_NaN(), 0, section, x, y);
    EXPECT_TRUE(std::isnan(x) && std::isnan(y));
}

TEST(TrackGeometry, TellsWhenCamerasLiePastTheLap)
{
    const Vize::TrackGeometry track = Read(StadiumBytes(200)); // 714.16 m
    struct Case
    {
        double longitude;
        bool past;
    };
    // The two middle cases close in on the limit, which leaves about 5 % beyond the lap: 749.15 m
    // is still accepted and 750.58 m is past it.
    const Case cases[] = {
        {0, false}, {714, false}, {1.049 * 714.159, false}, {1.051 * 714.159, true}, {1e6, true}};
    for (const Case& c : cases) {
        Vize::GPLCamFile file;
        file.InsertCamera(Vize::Camera::TV1, 0);
        file.InsertCamera(Vize::Camera::TV2, 1);
        // One of the two cameras is moved and the other is left as inserted, so a single camera
        // past the lap is enough for the answer to be true.
        file.GetCamera(1)->SetTrackPosition(c.longitude, 0, 0, 0);
        EXPECT_EQ(Vize::CamerasPastLapLength(file, track), c.past) << c.longitude;
    }
}

} // namespace
