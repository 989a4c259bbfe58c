#pragma once

#include "Vize/CamFile.h"

#include <QColor>

#include <memory>
#include <unordered_map>
#include <vector>

namespace Vistrel {

// The switch longitude of a track camera as the form shows it: the longitude plus the
// stored offset, rounded to float.
double SwitchLongitudeOf(const Kelto::Vize::Camera& camera);

// The stretch of the lap a TV1 or TV2 camera is on air for: from its switch longitude
// to the next camera's of its group. The group's last camera stays on air to the end of
// the lap and on from the start of the lap to the first camera's switch longitude.
struct CameraStretch
{
    bool valid = false;    // false: no stretch (its switch longitude, or the next one's, is not finite)
    double start = 0;      // its switch longitude
    double end = 0;        // the next camera's; for the last camera the first's (NaN when not finite)
    bool wraps = false;    // the group's last camera: start to the lap's end, then the lap's start to end
    bool reversed = false; // the next switch longitude is smaller than its own
    bool empty = false;    // the next switch longitude is its own
};

// The stretch of a camera whose switch longitude is start; next is the next camera's
// switch longitude, or, for the group's last camera (last set), the first camera's.
CameraStretch StretchOf(double start, double next, bool last);

// The longitudes the coverage view's scale spans: the camera file stores no lap length,
// so the scale runs from the least to the most finite value (longitudes and switch
// longitudes of the TV1 and TV2 cameras) with a margin of 3 % of that span at either
// end (1 m, or 5 % of the value, when every value is the same).
struct LongitudeSpan
{
    bool valid = false; // false: no finite value, or none that gives a span
    double low = 0;
    double high = 0;
};

// The span for values from least to most (least > most: no value).
LongitudeSpan SpanWithMargin(double least, double most);
// The span of the file's track cameras, as the coverage view draws its scale.
LongitudeSpan CoverageSpanOf(const Kelto::Vize::CamFile* file);

// The colour of the car that Play Lap runs round the lap, on the track map and in the
// coverage view: a saturated orange that no camera's colour (pale, translucent) takes.
QColor CarColour();
// The longitude at fraction (0 to 1) of the stretch of the file's track camera at index,
// on a lap of length lap: fraction 0 is its switch longitude, 1 the next camera's,
// wrapped at the lap's end. A camera without a stretch that runs forward (the pit-lane
// camera, a reversed or empty stretch, one that is not finite) gets fraction · lap.
double LongitudeInStretch(const Kelto::Vize::CamFile& file, uint32_t index, double fraction, double lap);

// The colours of the track cameras, as the coverage view and the track map draw them
// (one object shared by the two, so a camera has the same colour in both). A camera
// keeps its colour while it is in the file: inserting or deleting others does not
// recolour it. A new camera gets a hue far from its neighbours'.
class CameraColours
{
public:
    // The colour of colour number n: successive numbers lie 137 degrees apart on the
    // colour wheel, so cameras numbered in a row get clearly different hues.
    static QColor Colour(int number);

    // The colours are for file: another file than the last one given forgets every
    // camera, so the new file's cameras are coloured afresh in their order.
    void UseFile(const Kelto::Vize::CountedPtr<const Kelto::Vize::CamFile>& file);
    // The colour numbers of the file's track cameras: members lists each group's
    // cameras by index, in file order; numbers, indexed by the file's index, gets each
    // one's number. Cameras seen before keep theirs.
    void Assign(const Kelto::Vize::CamFile* file, const std::vector<int> (&members)[2],
                std::vector<int>& numbers);
    // The colour number of one camera: its own when it was seen before, else a new one
    // far from the neighbours' numbers (count of them, 0 to 2).
    int NumberFor(const Kelto::Vize::CountedPtr<const Kelto::Vize::Camera>& camera, const int* neighbours,
                  int count);

private:
    int Pick(const int* neighbours, int count);

    struct Slot
    {
        std::weak_ptr<const Kelto::Vize::Camera> camera;
        int colour = 0;
    };
    std::weak_ptr<const Kelto::Vize::CamFile> m_file;
    std::unordered_map<const Kelto::Vize::Camera*, Slot> m_slots;
    int m_next = 0;
};

} // namespace Vistrel
