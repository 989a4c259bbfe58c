#pragma once

// The differences between two camera files, camera by camera.
//
// The cameras of each group are paired in one of two ways:
// - By longitude (the default): the TV1 and TV2 cameras of the two files are aligned
//   along the lap, so that a camera inserted or deleted in one file is one camera "only
//   in" that file and the cameras after it still pair with their counterparts. The
//   alignment keeps each file's order and pairs as many cameras as it can (a longest
//   common subsequence) of cameras whose longitudes are near-equal: identical bits, or
//   finite and less than half the group's typical spacing apart (the median distance
//   between neighbouring distinct longitudes of the group, in each file sorted by
//   longitude; a group with fewer than two distinct longitudes has no limit). Among
//   alignments with as many pairs it takes the one with the most pairs of identical
//   records, then the least total distance of the paired longitudes, then the one that
//   pairs earlier cameras first. The pit-lane camera pairs with the pit-lane camera.
//   (Groups so long that the alignment's table would pass 16 million cells pair
//   greedily instead, walking both lists along their longitudes.)
// - By index: the third TV1 camera of one file with the third TV1 camera of the other;
//   a group that holds more cameras in one file has those extra cameras "only in" that
//   file.
// Two paired cameras differ in every stored value whose bits differ, whichever mode the
// camera is in (both modes' values are stored), so two files hold the same cameras
// exactly when their records are identical.
//
// The fields are named as the JSON and CSV export names them ("longitude",
// "switchLongitudeOffset", "mode", "yaw", "fieldOfVision1", ...).

#include "Vize/CamFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Kelto::Vize {

// One stored value that differs between two paired cameras.
struct FieldDifference
{
    const char* field = ""; // the export's name of the field
    bool isMode = false;    // the mode word (a signed integer), not a float
    bool isAngle = false;   // stored in radians, shown in degrees
    bool inMode = true;     // a value the camera's mode uses (or one every mode has)
    uint32_t first = 0;     // the word in the first file
    uint32_t second = 0;    // the word in the second file
};

struct CameraDifference
{
    enum class Kind {
        Changed,      // in both files, with different values
        OnlyInFirst,  // the second file has no camera to pair with it
        OnlyInSecond, // the first file has no camera to pair with it
    };

    Kind kind = Kind::Changed;
    Camera::Type group = Camera::TV1;
    // The camera's position inside its group, from 0: in the first file, else (only in
    // the second) in the second file.
    uint32_t indexInGroup = 0;
    int firstIndexInGroup = -1;  // its position inside its group in the first file; -1 when absent
    int secondIndexInGroup = -1; // in the second file; -1 when absent
    int firstIndex = -1;         // its index in the first file (GetCamera); -1 when absent
    int secondIndex = -1;        // its index in the second file; -1 when absent
    // Changed: the values that differ. Only in one file: every stored value of the
    // camera, in the word of that file (the other word is 0). In record order.
    std::vector<FieldDifference> fields;
};

struct CamFileDifference
{
    std::vector<CameraDifference> cameras; // TV1, then TV2, then the pit lane; along the pairing
    uint32_t firstCount = 0;               // cameras in the first file
    uint32_t secondCount = 0;              // cameras in the second file
    uint32_t changed = 0;
    uint32_t onlyInFirst = 0;
    uint32_t onlyInSecond = 0;
    uint32_t unchanged = 0; // paired cameras with identical values

    bool IsSame() const { return cameras.empty(); }
};

enum class CameraPairing {
    ByLongitude, // aligned along the lap (see above)
    ByIndex,     // by the position inside the group
};

// Compares two GPL camera files (their cameras must be GPL track and pit-lane cameras).
CamFileDifference DiffCamFiles(const CamFile& first, const CamFile& second,
                               CameraPairing pairing = CameraPairing::ByLongitude);

// How the cameras of one group pair, as DiffCamFiles pairs them by longitude: for each
// step along the alignment the position in the first list and in the second, -1 on the
// side that has no camera there. Each list's positions appear once, in order.
// identical(i, j) tells whether the records of first[i] and second[j] are identical
// (none: never).
std::vector<std::pair<int, int>>
AlignLongitudes(const std::vector<float>& first, const std::vector<float>& second,
                const std::function<bool(size_t, size_t)>& identical = nullptr);

// The largest distance at which two finite longitudes of a group are near-equal: half
// the median distance between neighbouring distinct longitudes of each list sorted;
// infinity when neither list has two distinct finite longitudes.
double NearLongitudeLimit(const std::vector<float>& first, const std::vector<float>& second);

// The camera a difference concerns, named for people (CameraName): its number in the
// first file, with its number in the second after it when that differs ("TV1 5 (6 in
// B)" with secondName "B"); a camera only in the second file by its number there.
std::string DifferenceCameraName(const CameraDifference& camera, const std::string& secondName);

// A value of a difference as text, with a decimal point whatever the locale.
// Shown: six significant digits as printf's "%g" writes them, angles in degrees, the
// mode as "free", "fixed" or "fixed (N)" for an unusual word. Exact: the value as the
// export writes it (FloatToText: the shortest text that reads back to the same bits,
// angles in radians), the mode word as a decimal integer.
std::string DifferenceValueText(const FieldDifference& field, uint32_t word, bool exact);

// A float as printf's "%g" writes it with six significant digits ("1234.57", "1e+06",
// "nan", "-inf"), independent of the locale.
std::string ShortNumberText(double value);

// A one-line summary: "The cameras are the same (12 cameras)." or "3 cameras differ:
// 1 changed, 2 only in the second file; 9 the same." with the file names given.
std::string DifferenceSummary(const CamFileDifference& difference, const std::string& firstName,
                              const std::string& secondName);

} // namespace Kelto::Vize
