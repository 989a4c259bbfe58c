/*
 * Walks a camera file once per group and collects a message for each suspicious stored value. Raw
 * record words are tested one by one for being finite, while two OrderCheck objects remember the
 * previous track camera's longitude and switch longitude to test their order. Values are read from
 * the record's bits, and the issues come out grouped by camera group, then in list order.
 */
#include "Vize/CameraChecks.h"

#include "Vize/CameraText.h"
#include "Vize/GPLPitlaneCamera.h"
#include "Vize/GPLTrackCamera.h"

#include "Util/Assert.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace Kelto::Vize {

namespace {

// The fields' names as the form labels them, in record order.
const char* const TrackFieldNames[] = {"Longitude",
                                       "Latitude",
                                       "Altitude",
                                       "Switch longitude offset",
                                       nullptr /* mode word */,
                                       "Start zoom",
                                       "Mid zoom",
                                       "End zoom",
                                       "Yaw",
                                       "Pitch",
                                       "Roll",
                                       "Field of vision 1",
                                       "Field of vision 2",
                                       "Field of vision 3"};
const char* const PitlaneFieldNames[] = {
    "X", "Y", "Z", "Yaw", "Pitch", "Roll", "Field of vision 1", "Field of vision 2", "Field of vision 3"};

// Copying the bytes reinterprets the bits without breaking the aliasing rules; a numeric cast
// would convert the integer's value instead.
float BitsToFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string NotFinite(const char* field, float value)
{
    return std::string(field) + " is not finite (" + FloatToText(value) + ")";
}

// The value of a camera that the group's order is checked on, with the previous one.
class OrderCheck
{
public:
    explicit OrderCheck(const char* name)
        : m_name(name)
    {
    }

    // Returns a message when value does not follow the previous camera's; either
    // value not being finite leaves the comparison out.
    std::optional<std::string> Next(float value)
    {
        const std::optional<float> previous = m_previous;
        // The new value replaces the old one even when it is out of order, so one bad camera does
        // not taint the rest: in 1000, 1500, 1200, 1300 only 1200 is reported. A value that is not
        // finite clears the memory, so the camera after it is not compared either.
        m_previous = std::isfinite(value) ? std::optional<float>(value) : std::nullopt;
        // Equal values fail the test too: 1200 after 1200 is reported.
        if (!previous || !std::isfinite(value) || value > *previous)
            return std::nullopt;
        return std::string(m_name) + " " + FloatToText(value) + " is not greater than the previous camera's "
             + FloatToText(*previous);
    }

private:
    const char* m_name;
    std::optional<float> m_previous;
};

} // namespace

std::vector<CameraIssue> CheckCameras(const CamFile& file)
{
    std::vector<CameraIssue> issues;
    for (Camera::Type group : {Camera::TV1, Camera::TV2, Camera::Pitlane}) {
        // Made anew for each group, so the first TV2 camera is not compared with the last TV1
        // camera.
        OrderCheck longitudes("Longitude");
        OrderCheck switchLongitudes("Switch longitude");
        uint32_t indexInGroup = 0;
        for (uint32_t index = 0; index < file.GetCameraCount(); ++index) {
            const CountedPtr<const Camera> camera = file.GetCamera(index);
            if (camera->GetType() != group)
                continue;
            auto report = [&](std::string message) {
                issues.push_back(CameraIssue{group, index, indexInGroup, std::move(message)});
            };

            if (const auto* track = dynamic_cast<const GPLTrackCamera*>(camera.get())) {
                const GPLTrackCamera::Record& record = track->GetRecord();
                for (size_t word = 0; word < record.size(); ++word) {
                    // The mode word is an integer and is tested as one. Branching here also keeps
                    // the null entry of TrackFieldNames away from NotFinite, which builds a
                    // std::string from the name; the entry's place must therefore match ModeWord.
                    if (word == GPLTrackCamera::ModeWord) {
                        const int32_t mode = track->GetModeWord();
                        if (mode != 0 && mode != 1)
                            report("Mode word " + std::to_string(mode)
                                   + " is neither 0 (free) nor 1 (fixed)");
                    } else if (!std::isfinite(BitsToFloat(record[word]))) {
                        report(NotFinite(TrackFieldNames[word], BitsToFloat(record[word])));
                    }
                }
                const float longitude = track->GetLongitude();
                if (auto message = longitudes.Next(longitude))
                    report(*message);
                // The switch longitude as the sum of the two stored floats.
                const float switchLongitude = longitude + track->GetSwitchLongitudeOffset();
                // This can fail while the longitudes rise: 1000 with offset 500 switches at 1500,
                // but a following 1200 with offset 200 switches at 1400.
                if (auto message = switchLongitudes.Next(switchLongitude))
                    report(*message);
            } else {
                const auto* pitlane = dynamic_cast<const GPLPitlaneCamera*>(camera.get());
                KELTO_CHECK(pitlane != nullptr);
                const GPLPitlaneCamera::Record& record = pitlane->GetRecord();
                // The name table sets the bound, so only the words that have a name are checked
                // and the record's later words are not looked at.
                for (size_t word = 0; word < std::size(PitlaneFieldNames); ++word) {
                    if (!std::isfinite(BitsToFloat(record[word])))
                        report(NotFinite(PitlaneFieldNames[word], BitsToFloat(record[word])));
                }
            }
            // Counts cameras of this group only; those skipped above must not advance it, or the
            // reported names would be wrong.
            ++indexInGroup;
        }
    }
    return issues;
}

std::string IssueCameraName(const CameraIssue& issue)
{
    return CameraName(issue.group, issue.indexInGroup);
}

} // namespace Kelto::Vize
