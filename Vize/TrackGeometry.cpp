#include "Vize/TrackGeometry.h"

#include "Util/Assert.h"
#include "Util/Exception.h"
#include "Util/Helpers.h"
#include "Util/LittleEndian.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace Kelto::Vize {

namespace {

using Util::LoadU32;

constexpr uint32_t TagKART = Util::MakeTag('T', 'R', 'A', 'K'); // the bytes KART on disk
constexpr uint32_t TrackVersion = 3000;
constexpr uint32_t HeaderSize = 92;
constexpr uint32_t AltitudeRecordSize = 32;
constexpr uint32_t WallRecordSize = 32;
constexpr uint32_t SectionRecordSize = 52;
constexpr double FullTurn = 4294967296.0; // 2^32: a heading word's full turn
constexpr double TwoPi = 6.283185307179586476925286766559;
constexpr double RadiansPerUnit = TwoPi / FullTurn; // of a heading word
// A polyline holds at most about this many points (one more for each section): a lap
// of 250 km at 5 m, ten times the longest circuit. A forged file of long sections gets
// wider spacing instead of a large list.
constexpr double MaxPolylinePoints = 50000;
// Reads of the file's body go in blocks of at most this size.
constexpr uint64_t ReadBlock = uint64_t(1) << 30;

int32_t LoadI32(const uint8_t* p)
{
    return static_cast<int32_t>(LoadU32(p));
}

// A length in track units as metres, for a warning: "1234.56".
std::string Metres(double units)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, units / TrackUnitsPerMetre,
                                      std::chars_format::fixed, 2);
    return std::string(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

// sin(a) / a, also near 0.
double Sinc(double a)
{
    if (std::fabs(a) < 1e-4)
        return 1.0 - a * a / 6.0;
    return std::sin(a) / a;
}

// "Section 4", "Sections 4, 9 and 12", "Sections 4, 9, 12 and 37 more".
std::string Sections(const std::vector<uint32_t>& sections)
{
    constexpr size_t Named = 3;
    std::string text = sections.size() == 1 ? "Section " : "Sections ";
    const size_t named = sections.size() > Named + 1 ? Named : sections.size();
    for (size_t i = 0; i < named; ++i) {
        if (i > 0)
            text += i + 1 == named && named == sections.size() ? " and " : ", ";
        text += std::to_string(sections[i]);
    }
    if (named < sections.size())
        text += " and " + std::to_string(sections.size() - named) + " more";
    return text;
}

void ReadBytes(Util::BinaryStream& in, uint64_t size, uint8_t* buffer)
{
    while (size > 0) {
        const uint64_t n = std::min(size, ReadBlock);
        in.Read(uint32_t(n), buffer);
        buffer += n;
        size -= n;
    }
}

} // namespace

const char* const CameraUnitsWarning =
    "Cameras lie more than 5 % past the lap length: the camera file's units may not match the "
    "track's (nothing was rescaled)";

TrackGeometry::TrackGeometry(Util::BinaryStream& stream)
{
    Read(stream);
}

TrackGeometry::TrackGeometry(const Util::CountedPtr<Util::BinaryStream>& stream)
{
    Read(*stream);
}

void TrackGeometry::Read(Util::BinaryStream& in)
{
    m_name = in.GetName();
    in.Seek(0);
    const uint64_t available = in.BytesAvailable();
    auto fail = [&](const std::string& message) {
        throw Util::XFileFormat(m_name, "GPL trk file " + message);
    };

    if (available < HeaderSize)
        fail("too short for its header (" + std::to_string(available) + " bytes, "
             + std::to_string(HeaderSize) + " needed)");
    uint8_t header[HeaderSize];
    in.Read(HeaderSize, header);
    if (LoadU32(header) != TagKART)
        fail("id not KART");
    const uint32_t version = LoadU32(header + 4);
    if (version != TrackVersion)
        fail("unsupported version " + std::to_string(version));
    const int32_t lapLength = LoadI32(header + 8);
    if (lapLength <= 0)
        fail("lap length " + std::to_string(lapLength) + " is not positive");
    const uint32_t traces = LoadU32(header + 12);
    if (traces == 0)
        fail("has no traces");
    if (traces > uint32_t(MaxTraces))
        fail("has " + std::to_string(traces) + " traces, at most " + std::to_string(MaxTraces));
    const uint32_t sections = LoadU32(header + 16);
    if (sections == 0)
        fail("has no sections");
    const uint32_t wallBytes = LoadU32(header + 20);
    const uint32_t sectionBytes = LoadU32(header + 24);
    if (uint64_t(sectionBytes) != uint64_t(SectionRecordSize) * sections)
        fail("section data size " + std::to_string(sectionBytes) + " does not match its "
             + std::to_string(sections) + " sections");

    // Every part's size from the counts, in 64 bits (at most about 2^41), checked
    // against the bytes that are really there before anything is reserved.
    const uint64_t offsetBytes = uint64_t(4) * sections;
    const uint64_t altitudeBytes = uint64_t(AltitudeRecordSize) * traces * sections;
    const uint64_t bodyBytes = offsetBytes + altitudeBytes + wallBytes + sectionBytes;
    const uint64_t needed = HeaderSize + bodyBytes;
    if (needed > available)
        fail("is shorter than its counts call for (" + std::to_string(available) + " bytes, "
             + std::to_string(needed) + " needed)");
    if (needed < available)
        m_warnings.push_back(std::to_string(available - needed)
                             + " bytes follow the section records; they were ignored");

    m_lapLength = lapLength;
    m_traceOffsets.resize(traces);
    for (uint32_t t = 0; t < traces; ++t)
        m_traceOffsets[t] = LoadI32(header + 28 + 4 * t);
    m_traceOrder.resize(traces);
    for (uint32_t t = 0; t < traces; ++t)
        m_traceOrder[t] = int(t);
    std::stable_sort(m_traceOrder.begin(), m_traceOrder.end(),
                     [&](int a, int b) { return m_traceOffsets[size_t(a)] < m_traceOffsets[size_t(b)]; });

    // The body is kept as read (not cleared first): the altitude records are used where
    // they stand.
    m_body.reset(new uint8_t[static_cast<size_t>(bodyBytes)]);
    ReadBytes(in, bodyBytes, m_body.get());
    const uint8_t* const offsets = m_body.get();
    const uint8_t* const altitudes = offsets + offsetBytes;
    const uint8_t* const walls = altitudes + altitudeBytes;
    const uint8_t* const records = walls + wallBytes;

    // The section offsets say where each record lies; the records follow each other
    // whatever they say, so an offset that is not 52 × i is only a warning.
    for (uint32_t s = 0; s < sections; ++s) {
        if (uint64_t(LoadU32(offsets + 4 * s)) != uint64_t(SectionRecordSize) * s) {
            m_warnings.push_back("Section " + std::to_string(s) + "'s offset is "
                                 + std::to_string(LoadU32(offsets + 4 * s)) + ", not "
                                 + std::to_string(uint64_t(SectionRecordSize) * s)
                                 + "; the sections were read in file order");
            break;
        }
    }

    m_altitudes = altitudes;

    // Word 2 the length, word 3 the heading; the others are read and not trusted,
    // except words 11 and 12 for the wall strips, each checked against the wall data.
    m_sections.resize(sections);
    std::vector<uint32_t> headings(sections);
    std::vector<uint32_t> empty; // sections without length
    for (uint32_t s = 0; s < sections; ++s) {
        const uint8_t* record = records + SectionRecordSize * s;
        const int32_t length = LoadI32(record + 8);
        if (length < 0)
            fail("section " + std::to_string(s) + " has a negative length (" + std::to_string(length) + ")");
        if (length == 0)
            empty.push_back(s);
        m_sections[s].length = length;
        headings[s] = LoadU32(record + 12);
    }
    if (!empty.empty())
        m_warnings.push_back(Sections(empty) + (empty.size() == 1 ? " has no length" : " have no length"));

    // The start point: section 0's altitude record of the trace nearest the centreline.
    int nearest = 0;
    for (uint32_t t = 1; t < traces; ++t) {
        if (std::fabs(m_traceOffsets[t]) < std::fabs(m_traceOffsets[size_t(nearest)]))
            nearest = int(t);
    }
    const uint8_t* startRecord = altitudes + AltitudeRecordSize * size_t(nearest);
    const double traceX = LoadI32(startRecord + 24);
    const double traceY = LoadI32(startRecord + 28);
    const double heading0 = headings[0] * RadiansPerUnit;
    const double nearestOffset = m_traceOffsets[size_t(nearest)];
    m_sections[0].x = traceX + nearestOffset * std::sin(heading0);
    m_sections[0].y = traceY - nearestOffset * std::cos(heading0);
    Walk(headings);

    // The wall strips: sections claim them by count and first index. Strips past the
    // wall data, and claims beyond as many strips as the data holds (which a sound
    // file never makes), are left out with a warning.
    const uint32_t strips = wallBytes / WallRecordSize;
    if (wallBytes % WallRecordSize != 0)
        m_warnings.push_back("The wall data's size (" + std::to_string(wallBytes)
                             + " bytes) is not a whole number of 32-byte strips");
    std::vector<uint32_t> leftOut;
    for (uint32_t s = 0; s < sections; ++s) {
        const uint8_t* record = records + SectionRecordSize * s;
        const uint32_t count = LoadU32(record + 44);
        const uint32_t first = LoadU32(record + 48);
        if (count == 0)
            continue;
        if (first >= strips || count > strips - first || m_walls.size() + count > strips) {
            leftOut.push_back(s);
            continue;
        }
        for (uint32_t i = first; i < first + count; ++i) {
            const uint8_t* strip = walls + WallRecordSize * size_t(i);
            TrackWall wall;
            wall.section = int(s);
            wall.startOffset = LoadI32(strip) / TrackUnitsPerMetre;
            wall.endOffset = LoadI32(strip + 4) / TrackUnitsPerMetre;
            wall.kind = LoadU32(strip + 8);
            wall.flags = LoadU32(strip + 12);
            wall.height = LoadI32(strip + 16) / TrackUnitsPerMetre;
            m_walls.push_back(wall);
        }
    }
    if (!leftOut.empty()) {
        std::string sectionsText = Sections(leftOut);
        sectionsText[0] = 's';
        m_warnings.push_back("The wall strips of " + sectionsText
                             + " lie outside the wall data; they were left out");
    }
}

void TrackGeometry::Walk(const std::vector<uint32_t>& headings)
{
    const size_t n = m_sections.size();
    int64_t totalTurn = 0;
    double walked = 0;
    std::vector<uint32_t> halfTurns;
    // The direction of travel at the section's start and at the next one's, as unit
    // vectors: one sine and cosine for each section. The chord of an arc runs along their
    // sum (the heading halfway round), and is L·sin(φ/2)/(φ/2) long, where
    // sin(φ/2) = sqrt((1 − cos φ)/2) and cos φ is their dot product.
    double cos0 = std::cos(headings[0] * RadiansPerUnit);
    double sin0 = std::sin(headings[0] * RadiansPerUnit);
    for (size_t s = 0; s < n; ++s) {
        Section& section = m_sections[s];
        const size_t following = s + 1 < n ? s + 1 : 0;
        // The turn to the next section's heading, wrapped into half a turn either way;
        // exactly half a turn cannot be told from its opposite and stays as it comes out
        // (a turn to the right).
        const auto turn = static_cast<int32_t>(headings[following] - headings[s]);
        if (turn == std::numeric_limits<int32_t>::min())
            halfTurns.push_back(uint32_t(s));
        totalTurn += turn;
        section.heading = headings[s] * RadiansPerUnit;
        section.turn = turn * RadiansPerUnit;
        section.start = walked;
        walked += section.length;

        const double next = headings[following] * RadiansPerUnit;
        const double cos1 = std::cos(next);
        const double sin1 = std::sin(next);
        const double half = std::fabs(section.turn) / 2;
        double chord = section.length * (1.0 - half * half / 6.0);
        if (half >= 1e-4) {
            const double dot = std::clamp(cos0 * cos1 + sin0 * sin1, -1.0, 1.0);
            chord = section.length * std::sqrt((1 - dot) / 2) / half;
        }
        double dx = 0;
        double dy = 0;
        const double sumX = cos0 + cos1;
        const double sumY = sin0 + sin1;
        const double norm = std::sqrt(sumX * sumX + sumY * sumY);
        if (norm > 1e-6) {
            const double scale = 1 / norm;
            dx = sumX * scale;
            dy = sumY * scale;
        } else {
            // Half a turn: the chord runs square to the start's direction, to the side
            // the section turns to.
            dx = section.turn > 0 ? -sin0 : sin0;
            dy = section.turn > 0 ? cos0 : -cos0;
        }
        double& endX = s + 1 < n ? m_sections[s + 1].x : m_endX;
        double& endY = s + 1 < n ? m_sections[s + 1].y : m_endY;
        endX = section.x + chord * dx;
        endY = section.y + chord * dy;
        cos0 = cos1;
        sin0 = sin1;
    }

    if (!halfTurns.empty())
        m_warnings.push_back(Sections(halfTurns) + (halfTurns.size() == 1 ? " turns" : " turn")
                             + " by exactly half a turn, whose direction cannot be told (taken as a "
                               "turn to the right)");

    // The wrapped turns of a closed loop of headings add up to whole turns.
    const auto turns = static_cast<int64_t>(totalTurn / int64_t(FullTurn));
    if (turns != 1 && turns != -1)
        m_warnings.push_back("The sections' turns add up to " + std::to_string(turns)
                             + " full turns, not one");
    const double tolerance = std::max(double(n), 0.1 * TrackUnitsPerMetre);
    if (std::fabs(walked - m_lapLength) > tolerance)
        m_warnings.push_back("The sections' lengths add up to " + Metres(walked) + " m; the lap length is "
                             + Metres(m_lapLength) + " m");
    const double gap = std::hypot(m_endX - m_sections[0].x, m_endY - m_sections[0].y);
    if (gap > LargeClosureGap * TrackUnitsPerMetre)
        m_warnings.push_back("The walk round the lap ends " + Metres(gap) + " m from where it began");
}

double TrackGeometry::LapLength() const
{
    return m_lapLength / TrackUnitsPerMetre;
}

double TrackGeometry::WalkedLength() const
{
    const Section& last = m_sections.back();
    return (last.start + last.length) / TrackUnitsPerMetre;
}

double TrackGeometry::ClosureGap() const
{
    return std::hypot(m_endX - m_sections[0].x, m_endY - m_sections[0].y) / TrackUnitsPerMetre;
}

double TrackGeometry::SectionStart(int s) const
{
    KELTO_CHECK(s >= 0 && s < SectionCount());
    return m_sections[size_t(s)].start / TrackUnitsPerMetre;
}

double TrackGeometry::SectionLength(int s) const
{
    KELTO_CHECK(s >= 0 && s < SectionCount());
    return m_sections[size_t(s)].length / TrackUnitsPerMetre;
}

std::vector<double> TrackGeometry::TraceOffsets() const
{
    std::vector<double> offsets;
    offsets.reserve(m_traceOffsets.size());
    for (double offset : m_traceOffsets)
        offsets.push_back(offset / TrackUnitsPerMetre);
    return offsets;
}

int TrackGeometry::SectionAt(double longitude, double& fraction) const
{
    // The last section that starts at or before the longitude: of sections without
    // length at the same place, the one after them.
    const auto after = std::upper_bound(m_sections.begin(), m_sections.end(), longitude,
                                        [](double value, const Section& s) { return value < s.start; });
    const int section = after == m_sections.begin() ? 0 : int(after - m_sections.begin()) - 1;
    fraction = FractionOf(section, longitude);
    return section;
}

int TrackGeometry::SectionNear(double longitude, int near, double& fraction) const
{
    // SectionAt's section is the last that starts at or before the longitude: the one
    // that does while the next starts after it.
    const int count = SectionCount();
    for (int step = 0; step < 2 && near >= 0 && near < count - step; ++step) {
        const int section = near + step;
        if (m_sections[size_t(section)].start <= longitude
            && (section + 1 == count || longitude < m_sections[size_t(section) + 1].start)) {
            fraction = FractionOf(section, longitude);
            return section;
        }
    }
    return SectionAt(longitude, fraction);
}

double TrackGeometry::FractionOf(int section, double longitude) const
{
    const Section& s = m_sections[size_t(section)];
    double fraction = s.length > 0 ? (longitude - s.start) / s.length : 0.0;
    fraction = std::max(fraction, 0.0);
    if (size_t(section) + 1 < m_sections.size())
        fraction = std::min(fraction, 1.0);
    return fraction;
}

double TrackGeometry::Along(double longitude) const
{
    double along = std::fmod(longitude * TrackUnitsPerMetre, m_lapLength);
    if (along < 0)
        along += m_lapLength;
    if (along >= m_lapLength)
        along = 0;
    return along;
}

void TrackGeometry::PointOf(int section, double fraction, double offset, double& x, double& y,
                            double& heading) const
{
    // An arc of constant curvature: the chord from the section's start to the point at
    // the fraction has the length u·L·sin(φu/2)/(φu/2) and the direction θ + φu/2.
    const Section& s = m_sections[size_t(section)];
    const double turned = s.turn * fraction;
    const double chord = fraction * s.length * Sinc(turned / 2);
    const double direction = s.heading + turned / 2;
    heading = s.heading + turned;
    x = s.x + chord * std::cos(direction);
    y = s.y + chord * std::sin(direction);
    if (offset != 0) {
        x -= offset * std::sin(heading);
        y += offset * std::cos(heading);
    }
}

double TrackGeometry::HeightAt(int section, double fraction, double offset) const
{
    const double u = std::clamp(fraction, 0.0, 1.0);
    const size_t traces = m_traceOffsets.size();
    auto traceHeight = [&](int trace) {
        const uint8_t* a = m_altitudes + AltitudeRecordSize * (size_t(section) * traces + size_t(trace));
        return ((double(LoadI32(a)) * u + LoadI32(a + 4)) * u + LoadI32(a + 8)) * u + LoadI32(a + 12);
    };
    const int lowest = m_traceOrder.front();
    const int highest = m_traceOrder.back();
    if (offset <= m_traceOffsets[size_t(lowest)])
        return traceHeight(lowest);
    if (offset >= m_traceOffsets[size_t(highest)])
        return traceHeight(highest);
    for (size_t k = 0; k + 1 < m_traceOrder.size(); ++k) {
        const int right = m_traceOrder[k];
        const int left = m_traceOrder[k + 1];
        const double from = m_traceOffsets[size_t(right)];
        const double to = m_traceOffsets[size_t(left)];
        if (offset > to)
            continue;
        const double w = to > from ? (offset - from) / (to - from) : 0.0;
        return traceHeight(right) * (1 - w) + traceHeight(left) * w;
    }
    return traceHeight(highest);
}

TrackPlace TrackGeometry::PlaceAt(double longitude, double latitude) const
{
    TrackPlace place;
    if (!std::isfinite(longitude) || !std::isfinite(latitude)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return TrackPlace{nan, nan, nan, nan};
    }
    const double along = Along(longitude);
    const double offset = latitude * TrackUnitsPerMetre;
    double fraction = 0;
    const int section = SectionAt(along, fraction);
    double heading = 0;
    PointOf(section, fraction, offset, place.x, place.y, heading);
    place.x /= TrackUnitsPerMetre;
    place.y /= TrackUnitsPerMetre;
    place.groundZ = HeightAt(section, fraction, offset) / TrackUnitsPerMetre;
    double degrees = std::fmod(heading * 360.0 / TwoPi, 360.0);
    if (degrees < 0)
        degrees += 360.0;
    if (degrees >= 360.0)
        degrees = 0;
    place.heading = degrees;
    return place;
}

void TrackGeometry::PlanAt(double longitude, double latitude, int& near, double& x, double& y) const
{
    if (!std::isfinite(longitude) || !std::isfinite(latitude)) {
        x = y = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    const double along = Along(longitude);
    double fraction = 0;
    near = SectionNear(along, near, fraction);
    double heading = 0;
    PointOf(near, fraction, latitude * TrackUnitsPerMetre, x, y, heading);
    x /= TrackUnitsPerMetre;
    y /= TrackUnitsPerMetre;
}

std::vector<TrackPoint> TrackGeometry::Polyline(double offset) const
{
    // Each section in pieces no longer than the spacing along the offset line (an arc
    // of length |L - φ·d| at most |L| + |φ·d|), all together at most MaxPolylinePoints.
    const double spacing = PointSpacing * TrackUnitsPerMetre;
    std::vector<double> pieces(m_sections.size());
    double total = 0;
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        pieces[s] = std::max(1.0, std::ceil((section.length + std::fabs(section.turn * offset)) / spacing));
        total += pieces[s];
    }
    const double scale = total > MaxPolylinePoints ? MaxPolylinePoints / total : 1.0;

    std::vector<TrackPoint> points;
    points.reserve(size_t(std::min(total, MaxPolylinePoints + double(m_sections.size()))) + 1);
    auto add = [&](int section, double fraction) {
        TrackPoint point;
        double heading = 0;
        PointOf(section, fraction, offset, point.x, point.y, heading);
        point.x /= TrackUnitsPerMetre;
        point.y /= TrackUnitsPerMetre;
        point.z = HeightAt(section, fraction, offset) / TrackUnitsPerMetre;
        points.push_back(point);
    };
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const int n = int(std::max(1.0, std::ceil(pieces[s] * scale)));
        for (int j = 0; j < n; ++j)
            add(int(s), double(j) / n);
    }
    add(int(m_sections.size()) - 1, 1.0);
    return points;
}

std::vector<TrackPoint> TrackGeometry::Centreline() const
{
    return Polyline(0.0);
}

std::vector<TrackPoint> TrackGeometry::LeftEdge() const
{
    return Polyline(m_traceOffsets[size_t(m_traceOrder.back())]);
}

std::vector<TrackPoint> TrackGeometry::RightEdge() const
{
    return Polyline(m_traceOffsets[size_t(m_traceOrder.front())]);
}

bool CameraPastLapLength(const Camera& camera, const TrackGeometry& track)
{
    return camera.HasTrackPosition() && camera.GetLongitude() > 1.05 * track.LapLength();
}

bool CamerasPastLapLength(const CamFile& file, const TrackGeometry& track)
{
    for (uint32_t i = 0; i < file.GetCameraCount(); ++i) {
        if (CameraPastLapLength(*file.GetCamera(i), track))
            return true;
    }
    return false;
}

} // namespace Kelto::Vize
