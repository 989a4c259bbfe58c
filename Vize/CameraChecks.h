#pragma once

// Likely mistakes in a camera file. The checks only report; they change nothing.

#include "Vize/CamFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kelto::Vize {

struct CameraIssue
{
    Camera::Type group;
    uint32_t index;        // the camera's index in the file, as GetCamera takes it
    uint32_t indexInGroup; // its position among the cameras of its group, from 0
    std::string message; // one sentence, e.g. "Longitude 1200 is not greater than the previous camera's 1500"
};

// Looks at each group in the order the file stores it (TV1, TV2, pit lane), each
// camera in list order, and reports:
// - a value that is not finite, naming the field ("Yaw is not finite (nan:0x7fc00001)"),
//   for every stored value, whichever mode the camera is in;
// - a mode word other than 0 (free) and 1 (fixed);
// - a longitude that is not greater than the previous camera's of the same group;
// - a switch longitude (longitude + switch longitude offset) that is not greater than
//   the previous camera's of the same group.
// Comparisons with a value that is not finite are left out (that value is reported
// already). The cameras must be GPL cameras.
std::vector<CameraIssue> CheckCameras(const CamFile& file);

// The camera an issue concerns, as every report of the checks names it: CameraName,
// numbered from 1 within the group ("TV1 1" is the first TV1 camera, "Pitlane").
std::string IssueCameraName(const CameraIssue& issue);

} // namespace Kelto::Vize
