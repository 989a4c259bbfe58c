/*
 * Works out which part of the lap a track camera covers, and gives cameras colour numbers that
 * keep neighbours apart in hue. The stretch and span functions keep no state; StretchOf's flags
 * decide whether LongitudeInStretch can place a point in the stretch or falls back to a plain
 * share of the lap. CameraColours keeps a slot per camera and the next unused number, which
 * UseFile resets, so UseFile comes before Assign when the file changes.
 */
#include "Vistrel/CameraBands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

using Kelto::Vize::Camera;
using Kelto::Vize::CamFile;
using Kelto::Vize::CountedPtr;

namespace Vistrel {

namespace {

int HueOf(int colour)
{
    // 137 and 360 share no factor, so hues repeat only after 360 numbers; numbers 0 to 3 give 0,
    // 137, 274 and 51.
    return (colour * 137) % 360;
}

int HueDistance(int a, int b)
{
    const int d = std::abs(HueOf(a) - HueOf(b));
    // The shorter way round the wheel, at most 180: hues 350 and 10 give 20, not 340.
    return std::min(d, 360 - d);
}

} // namespace

double SwitchLongitudeOf(const Camera& camera)
{
    return float(double(camera.GetLongitude()) + camera.GetSwitchLongitudeOffset());
}

double LongitudeInStretch(const CamFile& file, uint32_t index, double fraction, double lap)
{
    if (index >= file.GetCameraCount())
        return fraction * lap;
    const CountedPtr<const Camera> camera = file.GetCamera(index);
    if (!camera->HasTrackPosition())
        return fraction * lap;
    // The next camera of its group, or for the last the first.
    int next = -1;
    int first = -1;
    // The camera matches its own type, so first is set whenever next is not. A camera alone in its
    // group is its own next, and its stretch is the whole lap.
    for (uint32_t i = 0; i < file.GetCameraCount(); ++i) {
        if (file.GetCamera(i)->GetType() != camera->GetType())
            continue;
        if (first < 0)
            first = int(i);
        if (i > index) {
            next = int(i);
            break;
        }
    }
    const bool last = next < 0;
    const CameraStretch stretch = StretchOf(
        SwitchLongitudeOf(*camera), SwitchLongitudeOf(*file.GetCamera(uint32_t(last ? first : next))), last);
    if (!stretch.valid || stretch.reversed || stretch.empty || !std::isfinite(stretch.end))
        return fraction * lap;
    // On a lap of 4000, a stretch from 3800 to 200 is 400 long; fraction 0.75 then gives 4100,
    // wrapped below to 100.
    const double length = stretch.wraps ? lap - stretch.start + stretch.end : stretch.end - stretch.start;
    double longitude = stretch.start + fraction * length;
    if (lap > 0) {
        longitude = std::fmod(longitude, lap);
        if (longitude < 0)
            longitude += lap;
    }
    return longitude;
}

CameraStretch StretchOf(double start, double next, bool last)
{
    CameraStretch stretch;
    if (!std::isfinite(start))
        return stretch;
    stretch.start = start;
    // The last camera's stretch is valid even with a NaN end, so users must test end as
    // LongitudeInStretch does. An end before the start is normal here, so reversed stays false.
    if (last) {
        stretch.valid = true;
        stretch.wraps = true;
        stretch.end = std::isfinite(next) ? next : std::numeric_limits<double>::quiet_NaN();
        return stretch;
    }
    if (!std::isfinite(next))
        return stretch;
    stretch.valid = true;
    stretch.end = next;
    stretch.reversed = next < start;
    stretch.empty = next == start;
    return stretch;
}

LongitudeSpan SpanWithMargin(double least, double most)
{
    LongitudeSpan span;
    // The negated test also turns away NaN, and the infinities CoverageSpanOf passes when it found
    // no value.
    if (!(least <= most))
        return span;
    const double width = most - least;
    // Values from 100 to 300 give 94 to 306; a single value of 10 gives 9 to 11, one of 1000 gives
    // 950 to 1050.
    const double margin = width > 0 ? width * 0.03 : std::max(1.0, std::fabs(least) * 0.05);
    span.low = least - margin;
    span.high = most + margin;
    span.valid = std::isfinite(span.low) && std::isfinite(span.high) && span.high > span.low;
    return span;
}

LongitudeSpan CoverageSpanOf(const CamFile* file)
{
    double least = std::numeric_limits<double>::infinity();
    double most = -least;
    const uint32_t count = file ? file->GetCameraCount() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Camera& camera = *file->GetCamera(i);
        const Camera::Type type = camera.GetType();
        if ((type != Camera::TV1 && type != Camera::TV2) || !camera.HasTrackPosition())
            continue;
        for (const double value : {double(camera.GetLongitude()), SwitchLongitudeOf(camera)}) {
            if (std::isfinite(value)) {
                least = std::min(least, value);
                most = std::max(most, value);
            }
        }
    }
    return SpanWithMargin(least, most);
}

QColor CarColour()
{
    return QColor(255, 110, 0);
}

QColor CameraColours::Colour(int number)
{
    return QColor::fromHsv(HueOf(number), 110, 235, 210);
}

void CameraColours::UseFile(const CountedPtr<const CamFile>& file)
{
    // Once the earlier file is gone lock() gives null, so a new file that happens to get the same
    // address still counts as another one.
    if (file != m_file.lock()) {
        m_slots.clear();
        m_next = 0;
    }
    m_file = file;
}

namespace {

// Whether the slot's camera is the camera: the same object, still alive (the camera is
// held), found without taking a handle on it.
bool SameCamera(const std::weak_ptr<const Camera>& kept, const CountedPtr<const Camera>& camera)
{
    // Neither side orders before the other only when both share one control block, so a new camera
    // at a freed camera's address is not taken for it.
    return !kept.owner_before(camera) && !camera.owner_before(kept);
}

} // namespace

void CameraColours::Assign(const CamFile* file, const std::vector<int> (&members)[2],
                           std::vector<int>& numbers)
{
    for (auto slot = m_slots.begin(); slot != m_slots.end();) {
        if (slot->second.camera.expired())
            slot = m_slots.erase(slot);
        else
            ++slot;
    }
    if (!file)
        return;
    m_slots.reserve(numbers.size());
    // Cameras seen before keep their colour.
    std::vector<bool> known(numbers.size(), false);
    // Kept colours are all filled in before any new one is picked, so that a new camera also
    // avoids the hue of a known camera after it. numbers must already cover every index in
    // members.
    for (const std::vector<int>& group : members) {
        for (int i : group) {
            const CountedPtr<const Camera> camera = file->GetCamera(uint32_t(i));
            const auto slot = m_slots.find(camera.get());
            if (slot != m_slots.end() && SameCamera(slot->second.camera, camera)) {
                numbers[size_t(i)] = slot->second.colour;
                known[size_t(i)] = true;
            }
        }
    }
    // A new camera takes, of the next few unused numbers, the one whose hue lies
    // farthest from its neighbours' (a file seen for the first time: 0, 1, 2, ...).
    for (const std::vector<int>& group : members) {
        for (size_t k = 0; k < group.size(); ++k) {
            const int i = group[k];
            if (known[size_t(i)])
                continue;
            int neighbours[2];
            int count = 0;
            if (k > 0)
                neighbours[count++] = numbers[size_t(group[k - 1])];
            // The camera before has its number by now; the one after counts only if it kept one,
            // as its entry is not set yet otherwise.
            if (k + 1 < group.size() && known[size_t(group[k + 1])])
                neighbours[count++] = numbers[size_t(group[k + 1])];
            const int best = Pick(neighbours, count);
            numbers[size_t(i)] = best;
            known[size_t(i)] = true;
            const CountedPtr<const Camera> camera = file->GetCamera(uint32_t(i));
            m_slots[camera.get()] = {camera, best};
        }
    }
}

int CameraColours::NumberFor(const CountedPtr<const Camera>& camera, const int* neighbours, int count)
{
    const auto slot = m_slots.find(camera.get());
    if (slot != m_slots.end() && SameCamera(slot->second.camera, camera))
        return slot->second.colour;
    const int colour = Pick(neighbours, count);
    m_slots[camera.get()] = {camera, colour};
    return colour;
}

// Of the next few unused colour numbers, the one whose hue lies farthest from the
// neighbours' (with none, the next number); the numbers before it are not used again.
int CameraColours::Pick(const int* neighbours, int count)
{
    int best = m_next;
    int bestDistance = -1;
    // With hue 0 as the only neighbour and m_next 1, number 1 lies 137 degrees away and number 4
    // (hue 188) 172; that beats 137 by more than 20, so 4 is taken and m_next becomes 5.
    for (int candidate = m_next; candidate < m_next + 8; ++candidate) {
        int distance = 360;
        for (int n = 0; n < count; ++n)
            distance = std::min(distance, HueDistance(candidate, neighbours[n]));
        if (distance > bestDistance + 20) { // the earliest number unless another is clearly better
            best = candidate;
            bestDistance = distance;
        }
    }
    m_next = best + 1;
    return best;
}

} // namespace Vistrel
