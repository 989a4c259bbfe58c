#pragma once

// A writer of GPL track files (NAME.trk) for tests, built from the file's layout: a lap
// given as straights and arcs in metres and degrees becomes sections, traces, altitude
// records and wall strips, so that a test knows where every point must fall. The
// writer walks the lap by each arc's centre (not by chords, as the library does), so the
// two are independent.
//
//   TrkWriter::Track track;
//   track.pieces = {Straight(100), Arc(50, 180), Straight(100), Arc(50, 180)};
//   const TrkWriter::Built built = TrkWriter::Build(track);
//   built.bytes ...                     the file
//   built.sections[i] ...               where each section starts
//   built.layout.sections ...           byte offsets for damaging the file

#include "support/TestSupport.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace TrkWriter {

using TestSupport::Bytes;

constexpr double UnitsPerMetre = 19685.03937;
constexpr double Pi = 3.14159265358979323846;

// A piece of the lap: a straight (turn 0) or an arc turning by turn degrees (+ left)
// over its length, climbing by climb metres along it. Arcs are split into sections of
// at most maxTurn degrees each (TRACK-FORMAT: tracks split their curves).
struct Piece
{
    double length = 0; // metres
    double turn = 0;   // degrees, + left
    double climb = 0;  // metres
};

inline Piece Straight(double length, double climb = 0)
{
    return Piece{length, 0, climb};
}

inline Piece Arc(double length, double turn, double climb = 0)
{
    return Piece{length, turn, climb};
}

// One wall strip as the file stores it, in metres.
struct Wall
{
    int section = 0;
    double startOffset = 0;
    double endOffset = 0;
    uint32_t kind = 0;
    uint32_t flags = 0;
    double height = 0;
};

struct Track
{
    std::vector<Piece> pieces;
    std::vector<double> traces = {-6, 0, 6}; // lateral offsets, metres, + left
    double startX = 0;                       // the centreline's start, metres
    double startY = 0;
    double startHeading = 0; // degrees anticlockwise from +x
    double startZ = 0;       // metres
    // The ground rises by this many metres for every metre to the left (a crossfall).
    double crossfall = 0;
    double maxTurn = 30; // degrees per section at most
    // The lap length the header states, metres; below zero: the sections' sum.
    double lapLength = -1;
    std::vector<Wall> walls;
};

// Where a part of the file begins.
struct Layout
{
    size_t offsets = 0;   // the section offsets
    size_t altitudes = 0; // the altitude records
    size_t walls = 0;     // the wall data
    size_t sections = 0;  // the section records
    size_t end = 0;
    uint32_t traces = 0;
    uint32_t sectionCount = 0;
};

// A section as written.
struct Section
{
    double start = 0; // longitude of its start, metres
    double length = 0;
    double turn = 0; // degrees
    double x = 0;    // the centreline's start, metres
    double y = 0;
    double heading = 0; // degrees
    double z = 0;       // the centreline's height at the start, metres
    double climb = 0;
};

struct Built
{
    Bytes bytes;
    Layout layout;
    std::vector<Section> sections;
    double lapLength = 0; // metres, as the header states it
};

inline int32_t Units(double metres)
{
    return static_cast<int32_t>(std::lround(metres * UnitsPerMetre));
}

// A heading in degrees as the file's word: a full turn is 2^32.
inline uint32_t HeadingWord(double degrees)
{
    double turns = std::fmod(degrees / 360.0, 1.0);
    if (turns < 0)
        turns += 1.0;
    return static_cast<uint32_t>(static_cast<uint64_t>(std::llround(turns * 4294967296.0)) & 0xFFFFFFFFu);
}

inline void SetU32(Bytes& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + size_t(i)) = uint8_t(value >> (8 * i));
}

// The sections of the pieces, walked from the start by each arc's centre.
inline std::vector<Section> Sections(const Track& track)
{
    std::vector<Section> sections;
    double x = track.startX;
    double y = track.startY;
    double heading = track.startHeading;
    double z = track.startZ;
    double start = 0;
    for (const Piece& piece : track.pieces) {
        const int n = piece.turn == 0 ? 1 : int(std::ceil(std::fabs(piece.turn) / track.maxTurn - 1e-9));
        for (int i = 0; i < n; ++i) {
            Section s;
            s.start = start;
            s.length = piece.length / n;
            s.turn = piece.turn / n;
            s.x = x;
            s.y = y;
            s.heading = heading;
            s.z = z;
            s.climb = piece.climb / n;
            sections.push_back(s);
            const double h = heading * Pi / 180;
            if (s.turn == 0) {
                x += s.length * std::cos(h);
                y += s.length * std::sin(h);
            } else {
                // Round the arc's centre, which lies radius metres to the left (to the
                // right for a negative radius).
                const double radius = s.length / (s.turn * Pi / 180);
                const double cx = x - radius * std::sin(h);
                const double cy = y + radius * std::cos(h);
                const double h2 = h + s.turn * Pi / 180;
                x = cx + radius * std::sin(h2);
                y = cy - radius * std::cos(h2);
            }
            heading += s.turn;
            z += s.climb;
            start += s.length;
        }
    }
    return sections;
}

inline Built Build(const Track& track)
{
    Built built;
    built.sections = Sections(track);
    const auto ns = static_cast<uint32_t>(built.sections.size());
    const auto nt = static_cast<uint32_t>(track.traces.size());
    double total = 0;
    for (const Section& s : built.sections)
        total += s.length;
    built.lapLength = track.lapLength < 0 ? total : track.lapLength;

    // Wall strips grouped by section, in section order.
    std::vector<std::vector<Wall>> walls(ns);
    for (const Wall& wall : track.walls)
        walls.at(size_t(wall.section)).push_back(wall);

    Layout& layout = built.layout;
    layout.traces = nt;
    layout.sectionCount = ns;
    layout.offsets = 92;
    layout.altitudes = layout.offsets + 4 * size_t(ns);
    layout.walls = layout.altitudes + 32 * size_t(nt) * ns;
    layout.sections = layout.walls + 32 * track.walls.size();
    layout.end = layout.sections + 52 * size_t(ns);

    Bytes& out = built.bytes;
    out = {'K', 'A', 'R', 'T'};
    TestSupport::PutU32(out, 3000);
    TestSupport::PutU32(out, uint32_t(Units(built.lapLength)));
    TestSupport::PutU32(out, nt);
    TestSupport::PutU32(out, ns);
    TestSupport::PutU32(out, uint32_t(32 * track.walls.size()));
    TestSupport::PutU32(out, 52 * ns);
    for (uint32_t t = 0; t < 16; ++t)
        TestSupport::PutU32(out, t < nt ? uint32_t(Units(track.traces[t])) : 0);
    for (uint32_t s = 0; s < ns; ++s)
        TestSupport::PutU32(out, 52 * s);
    for (const Section& s : built.sections) {
        const double h = s.heading * Pi / 180;
        for (double offset : track.traces) {
            // Smooth from one height to the next: z + climb·(3u² − 2u³), raised by the
            // crossfall at the trace's offset.
            const double base = s.z + track.crossfall * offset;
            TestSupport::PutU32(out, uint32_t(Units(-2 * s.climb)));
            TestSupport::PutU32(out, uint32_t(Units(3 * s.climb)));
            TestSupport::PutU32(out, 0);
            TestSupport::PutU32(out, uint32_t(Units(base)));
            TestSupport::PutU32(out, uint32_t(Units(-6 * s.climb)));
            TestSupport::PutU32(out, uint32_t(Units(6 * s.climb)));
            TestSupport::PutU32(out, uint32_t(Units(s.x - offset * std::sin(h))));
            TestSupport::PutU32(out, uint32_t(Units(s.y + offset * std::cos(h))));
        }
    }
    std::vector<uint32_t> first(ns, 0);
    uint32_t index = 0;
    for (uint32_t s = 0; s < ns; ++s) {
        first[s] = index;
        for (const Wall& wall : walls[s]) {
            TestSupport::PutU32(out, uint32_t(Units(wall.startOffset)));
            TestSupport::PutU32(out, uint32_t(Units(wall.endOffset)));
            TestSupport::PutU32(out, wall.kind);
            TestSupport::PutU32(out, wall.flags);
            TestSupport::PutU32(out, uint32_t(Units(wall.height)));
            TestSupport::PutU32(out, 0);
            TestSupport::PutU32(out, 0);
            TestSupport::PutU32(out, 0);
            ++index;
        }
    }
    for (uint32_t s = 0; s < ns; ++s) {
        const Section& section = built.sections[s];
        TestSupport::PutU32(out, section.turn == 0 ? 1 : 2);
        TestSupport::PutU32(out, uint32_t(Units(section.start)));
        TestSupport::PutU32(out, uint32_t(Units(section.length)));
        TestSupport::PutU32(out, HeadingWord(section.heading));
        for (int word = 4; word < 11; ++word)
            TestSupport::PutU32(out, 0);
        TestSupport::PutU32(out, uint32_t(walls[s].size()));
        TestSupport::PutU32(out, walls[s].empty() ? 0 : first[s]);
    }
    return built;
}

// A closed stadium lap: a straight of straight metres along +x from the origin, a left
// half circle of the given radius, the straight back, the other half circle. Anticlockwise
// seen from above, 2·straight + 2·π·radius metres long.
inline Track Stadium(double straight = 200, double radius = 50)
{
    Track track;
    const double arc = Pi * radius;
    track.pieces = {Straight(straight), Arc(arc, 180), Straight(straight), Arc(arc, 180)};
    return track;
}

} // namespace TrkWriter
