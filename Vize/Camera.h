#pragma once

#include "Util/BinaryStream.h"
#include "Util/CountedPtr.h"

#include <cstdint>
#include <string>

namespace Kelto::Vize {

using Util::CountedPtr;

// A trackside television camera, seen through its capabilities. Each group of
// properties has a test telling whether a camera kind offers it; the operations of a
// group that a kind does not offer fail with an assertion ("false").
//
// Getters return the stored single-precision value. Setters take doubles and store
// each one rounded to float.
class Camera
{
public:
    enum Type {
        TV1 = 0,     // trackside camera of the first group
        TV2 = 1,     // trackside camera of the second group
        Pitlane = 2, // the pit-lane camera
    };

    virtual ~Camera() = default;

    virtual Type GetType() const = 0;

    // Track position: where a track camera stands, in track coordinates. The switch
    // longitude is stored relative to the camera's own longitude.
    virtual bool HasTrackPosition() const;
    virtual float GetLongitude() const;
    virtual float GetLatitude() const;
    virtual float GetAltitude() const;
    virtual float GetSwitchLongitudeOffset() const;
    virtual void SetTrackPosition(double longitude, double latitude, double altitude,
                                  double switchLongitudeOffset);

    // XYZ position: where the pit-lane camera stands.
    virtual bool HasXYZ() const;
    virtual float GetX() const;
    virtual float GetY() const;
    virtual float GetZ() const;
    virtual void SetXYZ(double x, double y, double z);

    // Fixed aim. Yaw, Pitch, Roll and FieldOfVision1 are in radians.
    virtual bool CanBeFixed() const;
    virtual bool IsFixed() const;
    virtual float GetYaw() const;
    virtual float GetPitch() const;
    virtual float GetRoll() const;
    virtual float GetFieldOfVision1() const;
    virtual float GetFieldOfVision2() const;
    virtual float GetFieldOfVision3() const;
    virtual void SetFixed(double yaw, double pitch, double roll, double fieldOfVision1, double fieldOfVision2,
                          double fieldOfVision3);

    // Free (tracking) mode with three zooms.
    virtual bool CanBeFree() const;
    virtual bool IsFree() const;
    virtual float GetStartZoom() const;
    virtual float GetMidZoom() const;
    virtual float GetEndZoom() const;
    virtual void SetFree(double startZoom, double midZoom, double endZoom);

    // Writes the camera's record to the stream at its current position.
    virtual void Write(Util::BinaryStream& stream) const = 0;

    // A new camera of the same kind and type holding the same record.
    virtual CountedPtr<Camera> Clone() const = 0;
    // Takes over the other camera's stored values bit for bit. The kinds must match
    // (a track camera takes any track camera and keeps its own type).
    virtual void CopyFrom(const Camera& other) = 0;
};

// The name of a camera group as files, reports and the editor write it: "TV1", "TV2",
// "Pitlane".
const char* CameraGroupName(Camera::Type group);

// A camera's name for people, the one every report, table and view uses: its group and
// its number within the group, counted from 1 ("TV1 4" is the fourth TV1 camera). The
// file's one pit-lane camera is "Pitlane". Machine output (JSON) keeps positions
// counted from 0 instead.
std::string CameraName(Camera::Type group, uint32_t indexInGroup);

} // namespace Kelto::Vize
