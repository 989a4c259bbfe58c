#pragma once

// The differences between two camera files, camera by camera.
//
// The cameras of each group (TV1, TV2, pit lane) are paired by their position inside
// the group: the third TV1 camera of one file with the third TV1 camera of the other.
// A group that holds more cameras in one file has those extra cameras "only in" that
// file. Two paired cameras differ in every stored value whose bits differ, whichever
// mode the camera is in (both modes' values are stored), so two files hold the same
// cameras exactly when their records are identical.
//
// The fields are named as the JSON and CSV export names them ("longitude",
// "switchLongitudeOffset", "mode", "yaw", "fieldOfVision1", ...).

#include "Vize/CamFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kelto::Vize {

// One stored value that differs between two paired cameras.
struct FieldDifference
{
    const char* field = ""; // the export's name of the field
    bool isMode = false;    // the mode word (a signed integer), not a float
    bool isAngle = false;   // stored in radians, shown in degrees
    uint32_t first = 0;     // the word in the first file
    uint32_t second = 0;    // the word in the second file
};

struct CameraDifference
{
    enum class Kind {
        Changed,      // in both files, with different values
        OnlyInFirst,  // the group holds fewer cameras in the second file
        OnlyInSecond, // the group holds fewer cameras in the first file
    };

    Kind kind = Kind::Changed;
    Camera::Type group = Camera::TV1;
    uint32_t indexInGroup = 0;           // the camera's position inside its group, from 0
    int firstIndex = -1;                 // its index in the first file (GetCamera); -1 when absent
    int secondIndex = -1;                // its index in the second file; -1 when absent
    std::vector<FieldDifference> fields; // for Changed, in record order
};

struct CamFileDifference
{
    std::vector<CameraDifference> cameras; // TV1, then TV2, then the pit lane; by position
    uint32_t firstCount = 0;               // cameras in the first file
    uint32_t secondCount = 0;              // cameras in the second file
    uint32_t changed = 0;
    uint32_t onlyInFirst = 0;
    uint32_t onlyInSecond = 0;
    uint32_t unchanged = 0; // paired cameras with identical values

    bool IsSame() const { return cameras.empty(); }
};

// Compares two GPL camera files (their cameras must be GPL track and pit-lane cameras).
CamFileDifference DiffCamFiles(const CamFile& first, const CamFile& second);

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
