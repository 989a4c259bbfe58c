#include "Vize/CameraDiff.h"

#include "Vize/CameraText.h"
#include "Vize/GPLPitlaneCamera.h"
#include "Vize/GPLTrackCamera.h"

#include "Util/Assert.h"
#include "Util/Helpers.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>

namespace Kelto::Vize {

namespace {

struct FieldInfo
{
    const char* name;
    bool isMode;
    bool isAngle;
};

// A track camera's record words, in record order.
const FieldInfo TrackFields[] = {{"longitude", false, false},
                                 {"latitude", false, false},
                                 {"altitude", false, false},
                                 {"switchLongitudeOffset", false, false},
                                 {"mode", true, false},
                                 {"startZoom", false, false},
                                 {"midZoom", false, false},
                                 {"endZoom", false, false},
                                 {"yaw", false, true},
                                 {"pitch", false, true},
                                 {"roll", false, true},
                                 {"fieldOfVision1", false, true},
                                 {"fieldOfVision2", false, false},
                                 {"fieldOfVision3", false, false}};
static_assert(std::size(TrackFields) == std::tuple_size_v<GPLTrackCamera::Record>);

// The pit-lane camera's value words; the reserved words after them are always zero.
const FieldInfo PitlaneFields[] = {{"x", false, false},
                                   {"y", false, false},
                                   {"z", false, false},
                                   {"yaw", false, true},
                                   {"pitch", false, true},
                                   {"roll", false, true},
                                   {"fieldOfVision1", false, true},
                                   {"fieldOfVision2", false, false},
                                   {"fieldOfVision3", false, false}};

// A camera's words with the fields they stand for.
std::vector<uint32_t> WordsOf(const Camera& camera, const FieldInfo*& fields)
{
    if (const auto* track = dynamic_cast<const GPLTrackCamera*>(&camera)) {
        fields = TrackFields;
        const auto& record = track->GetRecord();
        return std::vector<uint32_t>(record.begin(), record.end());
    }
    const auto* pitlane = dynamic_cast<const GPLPitlaneCamera*>(&camera);
    KELTO_CHECK(pitlane != nullptr);
    fields = PitlaneFields;
    const auto& record = pitlane->GetRecord();
    return std::vector<uint32_t>(record.begin(), record.begin() + std::size(PitlaneFields));
}

float BitsToFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The indices in the file of each group's cameras, in list order.
std::vector<uint32_t> GroupMembers(const CamFile& file, Camera::Type group)
{
    std::vector<uint32_t> members;
    for (uint32_t i = 0; i < file.GetCameraCount(); ++i) {
        if (file.GetCamera(i)->GetType() == group)
            members.push_back(i);
    }
    return members;
}

std::string Cameras(uint32_t count)
{
    return std::to_string(count) + (count == 1 ? " camera" : " cameras");
}

} // namespace

CamFileDifference DiffCamFiles(const CamFile& first, const CamFile& second)
{
    CamFileDifference result;
    result.firstCount = first.GetCameraCount();
    result.secondCount = second.GetCameraCount();
    for (Camera::Type group : {Camera::TV1, Camera::TV2, Camera::Pitlane}) {
        const std::vector<uint32_t> a = GroupMembers(first, group);
        const std::vector<uint32_t> b = GroupMembers(second, group);
        for (size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
            CameraDifference camera;
            camera.group = group;
            camera.indexInGroup = uint32_t(k);
            camera.firstIndex = k < a.size() ? int(a[k]) : -1;
            camera.secondIndex = k < b.size() ? int(b[k]) : -1;
            if (k >= b.size()) {
                camera.kind = CameraDifference::Kind::OnlyInFirst;
                ++result.onlyInFirst;
            } else if (k >= a.size()) {
                camera.kind = CameraDifference::Kind::OnlyInSecond;
                ++result.onlyInSecond;
            } else {
                const FieldInfo* fields = nullptr;
                const FieldInfo* otherFields = nullptr;
                const std::vector<uint32_t> wordsA = WordsOf(*first.GetCamera(a[k]), fields);
                const std::vector<uint32_t> wordsB = WordsOf(*second.GetCamera(b[k]), otherFields);
                KELTO_CHECK(fields == otherFields);
                for (size_t i = 0; i < wordsA.size(); ++i) {
                    if (wordsA[i] != wordsB[i])
                        camera.fields.push_back(
                            {fields[i].name, fields[i].isMode, fields[i].isAngle, wordsA[i], wordsB[i]});
                }
                if (camera.fields.empty()) {
                    ++result.unchanged;
                    continue;
                }
                ++result.changed;
            }
            result.cameras.push_back(std::move(camera));
        }
    }
    return result;
}

std::string ShortNumberText(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                            6);
    KELTO_CHECK(error == std::errc());
    return std::string(buffer, end);
}

std::string DifferenceValueText(const FieldDifference& field, uint32_t word, bool exact)
{
    if (field.isMode) {
        const int32_t mode = static_cast<int32_t>(word);
        if (exact)
            return std::to_string(mode);
        if (mode == 0)
            return "free";
        return mode == 1 ? "fixed" : "fixed (" + std::to_string(mode) + ")";
    }
    const float value = BitsToFloat(word);
    if (exact)
        return FloatToText(value);
    return ShortNumberText(field.isAngle ? Util::RadToDeg(value) : double(value));
}

std::string DifferenceSummary(const CamFileDifference& difference, const std::string& firstName,
                              const std::string& secondName)
{
    if (difference.IsSame())
        return "The cameras are the same (" + Cameras(difference.firstCount) + ").";
    std::string text = Cameras(uint32_t(difference.cameras.size()))
                     + (difference.cameras.size() == 1 ? " differs: " : " differ: ");
    std::vector<std::string> parts;
    if (difference.changed)
        parts.push_back(std::to_string(difference.changed) + " changed");
    if (difference.onlyInFirst)
        parts.push_back(std::to_string(difference.onlyInFirst) + " only in " + firstName);
    if (difference.onlyInSecond)
        parts.push_back(std::to_string(difference.onlyInSecond) + " only in " + secondName);
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i ? ", " : "") + parts[i];
    return text + "; " + std::to_string(difference.unchanged) + " the same.";
}

} // namespace Kelto::Vize
