#pragma once

#include "Vize/CamFile.h"

#include "Util/BinaryStream.h"
#include "Util/CountedPtr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kelto::Vize {

// The track's own length unit: 1/500 inch. The track file holds every length in it.
constexpr double TrackUnitsPerMetre = 19685.03937;

// A point of the plan in metres: x and y in the track file's own axes (x along its +x,
// y along its +y), z its height in the same units as the track's altitude records.
struct TrackPoint
{
    double x = 0;
    double y = 0;
    double z = 0;
};

// Where a place given as longitude and latitude lies on the plan.
struct TrackPlace
{
    double x = 0;       // metres, the file's +x
    double y = 0;       // metres, the file's +y
    double groundZ = 0; // metres: the surface's height there
    double heading = 0; // degrees anticlockwise from +x, the direction of travel, 0 <= h < 360
};

// One wall strip of a section: a band at lateral offsets (+ left) that may change from
// the section's start to its end. The meaning of kind and flags is the community's
// (1 asphalt, 2 concrete, 3 kerb, 4 grass, 5 dirt, 6 gravel, 7 banking, 10 the outer
// boundary, 2048 and above a wall one can hit); nothing here depends on it.
struct TrackWall
{
    int section = 0;        // the section the strip belongs to
    double startOffset = 0; // metres, + left, at the section's start
    double endOffset = 0;   // metres, + left, at the section's end
    uint32_t kind = 0;
    uint32_t flags = 0;
    double height = 0; // metres
};

// The geometry of a GPL track, read from its track file (NAME.trk): the centreline
// walked section by section from the start/finish line, the traces' lateral offsets,
// the surface heights and the wall strips.
//
// Every query is in metres and degrees: longitude is the distance along the centreline
// from section 0's start (the start/finish line), latitude the distance to the left of
// the centreline (negative: to the right), headings in degrees anticlockwise from the
// file's +x. Longitudes wrap at the lap length. Where the layout only guesses a word's
// meaning, the word is read and ignored; what the walk finds suspicious (lengths or
// turns that do not add up, a large closure gap) becomes a warning, not an error.
//
// The file's layout (all 32-bit little-endian words):
//
//   0      the bytes KART                    20   W, the wall data's size in bytes
//   4      version, 3000                     24   the section data's size, 52 × NS
//   8      lap length, track units           28   16 trace offsets, the first NT used
//   12     NT, traces (1 to 16)              92   NS section offsets (52 × i)
//   16     NS, sections (at least 1)
//   A = 92 + 4·NS     altitude records, 32 bytes for each section and trace (s·NT + t):
//                     a3, a2, a1, a0 of the height along the section, slope words, the
//                     trace's x and y at the section's start
//   A + 32·NT·NS      wall data, W bytes: 32-byte strips (offset at start and at end,
//                     kind, flags, height, three unused words)
//   S = A + 32·NT·NS + W   section records, 52 bytes: word 2 the length, word 3 the
//                     heading at the start (a full turn is 2^32), words 11 and 12 the
//                     number of wall strips and the first strip's index
class TrackGeometry
{
public:
    static constexpr int MaxTraces = 16;
    // The polylines' points lie at most this far apart, in metres.
    static constexpr double PointSpacing = 5.0;
    // A closure gap larger than this, in metres, is a warning.
    static constexpr double LargeClosureGap = 1.0;

    // Reads the track file from the stream, from its first byte. Every count, offset and
    // size is checked against the bytes the stream really holds before it is used.
    // Throws XFileFormat naming the stream, its message beginning with "GPL trk file",
    // for a file that breaks the layout (a wrong tag or version, no or more than 16
    // traces, no section, sizes that do not match the counts or the file, a lap or
    // section length below zero), XFileRead when the stream fails.
    explicit TrackGeometry(Util::BinaryStream& stream);
    explicit TrackGeometry(const Util::CountedPtr<Util::BinaryStream>& stream);

    // The name of the stream the geometry was read from (a path, an archive member).
    const std::string& GetName() const { return m_name; }

    // The lap length the file states, metres.
    double LapLength() const;
    // The sum of the sections' lengths, metres: the lap length in a sound file.
    double WalkedLength() const;
    // The distance between where the walk ends and where it began, metres.
    double ClosureGap() const;
    int SectionCount() const { return int(m_sections.size()); }
    // Where section s (below SectionCount()) starts along the lap, and its length, metres.
    double SectionStart(int s) const;
    double SectionLength(int s) const;
    // The traces' lateral offsets in file order, metres, + left.
    std::vector<double> TraceOffsets() const;
    // The wall strips that lie inside the wall data, section by section; strips that
    // do not fit are left out with a warning.
    const std::vector<TrackWall>& Walls() const { return m_walls; }
    // What is suspicious but readable, one sentence each.
    const std::vector<std::string>& Warnings() const { return m_warnings; }

    // The place at longitude and latitude (metres). Longitude wraps at the lap length.
    // The surface height is interpolated between the traces on either side of the
    // latitude; beyond the outermost traces it is the nearest trace's. A longitude or
    // latitude that is not finite gives a place of NaNs.
    TrackPlace PlaceAt(double longitude, double latitude) const;
    // PlaceAt's x and y alone (metres, the same values), for drawing many points: no
    // height, no heading. near names a section to look at first, any number (points in
    // order along the lap mostly lie in the section of the one before or the next), and
    // is set to the section of the point.
    void PlanAt(double longitude, double latitude, int& near, double& x, double& y) const;

    // Polylines for drawing, from section 0's start to where the walk ends (which is the
    // start again in a closed lap): the centreline with its heights, and the outermost
    // traces (the largest offset on the left, the smallest on the right) with theirs.
    // Points lie at most PointSpacing metres apart, wider only for a lap longer than
    // 250 km: a polyline holds at most about 50,000 points, plus one for each section.
    std::vector<TrackPoint> Centreline() const;
    std::vector<TrackPoint> LeftEdge() const;
    std::vector<TrackPoint> RightEdge() const;

private:
    struct Section
    {
        double start = 0;  // the longitude of its start, track units
        double length = 0; // track units
        double x = 0;      // where the centreline begins, track units
        double y = 0;
        double heading = 0; // radians at the start
        double turn = 0;    // radians over the section, + left
    };

    void Read(Util::BinaryStream& in);
    void Walk(const std::vector<uint32_t>& headings);
    // The section holding the longitude (track units, already wrapped) and the
    // fraction of it (0 at its start, 1 at its end; past 1 only in the last section).
    int SectionAt(double longitude, double& fraction) const;
    // The same, looking at section near and the one after it first.
    int SectionNear(double longitude, int near, double& fraction) const;
    // The fraction of the section (see SectionAt) at the longitude, track units.
    double FractionOf(int section, double longitude) const;
    // The longitude (metres) in track units, wrapped into the lap.
    double Along(double longitude) const;
    // The point at the fraction of the section, moved offset track units to the left.
    void PointOf(int section, double fraction, double offset, double& x, double& y, double& heading) const;
    // The surface's height at the fraction of the section and the offset, track units.
    double HeightAt(int section, double fraction, double offset) const;
    std::vector<TrackPoint> Polyline(double offset) const;

    std::string m_name;
    double m_lapLength = 0;             // track units
    std::vector<double> m_traceOffsets; // track units, file order
    std::vector<int> m_traceOrder;      // trace indices by offset, smallest first
    std::vector<Section> m_sections;
    // The file's bytes after the header, as read; shared by copies of the geometry.
    std::shared_ptr<uint8_t[]> m_body;
    // The altitude records inside them: record (s·NT + t), 32 bytes, begins with a3, a2,
    // a1, a0 of that section's trace.
    const uint8_t* m_altitudes = nullptr;
    double m_endX = 0; // where the walk ends, track units
    double m_endY = 0;
    std::vector<TrackWall> m_walls;
    std::vector<std::string> m_warnings;
};

// Whether any TV1 or TV2 camera of the file stands more than 5 % past the lap length:
// then the camera file's units may not be the metres the track map takes them for.
// Nothing is rescaled.
bool CamerasPastLapLength(const CamFile& file, const TrackGeometry& track);
// Whether the one camera does: a TV1 or TV2 camera more than 5 % past the lap length.
bool CameraPastLapLength(const Camera& camera, const TrackGeometry& track);

// The warning that goes with CamerasPastLapLength.
extern const char* const CameraUnitsWarning;

} // namespace Kelto::Vize
