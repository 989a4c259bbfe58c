#pragma once

// Cameras as text, for export and import and for the clipboard.
//
// JSON. A track camera is an object with every value its record stores, both modes'
// values whatever the mode, angles in radians as stored:
//   {"group": "TV1" | "TV2", "longitude", "latitude", "altitude",
//    "switchLongitudeOffset", "mode", "startZoom", "midZoom", "endZoom", "yaw",
//    "pitch", "roll", "fieldOfVision1", "fieldOfVision2", "fieldOfVision3"}
// where "mode" is the raw signed mode word (0 free, anything else fixed). The pit-lane
// camera is {"group": "Pitlane", "x", "y", "z", "yaw", "pitch", "roll",
// "fieldOfVision1", "fieldOfVision2", "fieldOfVision3"}. A whole file is
//   {"format": "vistrel-cameras", "version": 1, "cameras": [TV1..., TV2..., pit lane]}
//
// CSV. A header line naming the columns (CsvHeader), then one row per camera in the
// same order as the JSON array. A row leaves the columns that its group does not have
// empty (x, y, z for track cameras; the track position, mode and zooms for the pit
// lane).
//
// Values. A finite float is written as a decimal number that reads back to the
// identical float (negative zero stays "-0"); a value that is not finite is written
// as "inf", "-inf" or "nan:0x" followed by the eight hex digits of its bits, and reads
// back to the same bits. Import followed by export therefore gives the same camera
// file byte for byte.
//
// Reading checks every field and throws Util::XFileFormat with the source name and a
// message beginning "Camera text" for text that is not valid, a missing or unknown
// field, a value of the wrong type, a value that does not fit a float or a 32-bit mode
// word, an unknown group, and a file whose only pit-lane camera is not the last.

#include "Vize/Camera.h"
#include "Vize/GPLCamFile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kelto::Vize {

// The header line of the CSV form, without its line break.
extern const char* const CsvHeader;

// One GPL camera (track or pit lane) as a JSON object. The camera must be a
// GPLTrackCamera or a GPLPitlaneCamera.
std::string CameraToJson(const Camera& camera);
// A new camera from a JSON object: a GPLTrackCamera of the object's group or a
// GPLPitlaneCamera. Its GetType() is the group; CopyFrom takes its record over.
CountedPtr<Camera> CameraFromJson(const std::string& text, const std::string& sourceName);

// The whole camera file, TV1 cameras first, then TV2, then the pit-lane camera.
std::string CamFileToJson(const CamFile& file);
CountedPtr<GPLCamFile> CamFileFromJson(const std::string& text, const std::string& sourceName);

// Some cameras in the same form as a whole file, in the order given: what the
// command-line tool's export writes for those cameras. The cameras must be GPL cameras.
std::string CamerasToJson(const std::vector<CountedPtr<const Camera>>& cameras);
// The cameras of such a text in its order, checked as CamFileFromJson checks them but
// without the rules of a whole file (any number of cameras, any groups in any order).
std::vector<CountedPtr<Camera>> CamerasFromJson(const std::string& text, const std::string& sourceName);

std::string CamFileToCsv(const CamFile& file);
CountedPtr<GPLCamFile> CamFileFromCsv(const std::string& text, const std::string& sourceName);

// One stored value as text: the shortest decimal that reads back to the same float,
// or "inf", "-inf", "nan:0x7fc00001" for values that are not finite.
std::string FloatToText(float value);
// The float that such a text stands for (also "nan" for 0x7fc00000), or nothing when
// the text is not a number or does not fit a float.
std::optional<float> FloatFromText(std::string_view text);

} // namespace Kelto::Vize
