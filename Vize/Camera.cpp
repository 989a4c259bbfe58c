/*
 * Supplies the names of camera groups and the base behaviour of the optional camera properties.
 * Each capability test answers false, and the getters and setters of those groups end in
 * KELTO_UNSUPPORTED, so a camera kind has to override a test together with the operations it
 * promises. Callers ask the test before they touch the group.
 */
#include "Vize/Camera.h"

#include "Util/Assert.h"

namespace Kelto::Vize {

// Returns string literals, so the caller frees nothing and the pointer stays valid.
const char* CameraGroupName(Camera::Type group)
{
    switch (group) {
    case Camera::TV1:
        return "TV1";
    case Camera::TV2:
        return "TV2";
    case Camera::Pitlane:
        return "Pitlane";
    }
    return "unknown";
}

std::string CameraName(Camera::Type group, uint32_t indexInGroup)
{
    if (group == Camera::Pitlane)
        return CameraGroupName(group);
    // The sum is made in 64 bits so that the largest index does not wrap: 4294967295 gives "TV1
    // 4294967296", not "TV1 0".
    return std::string(CameraGroupName(group)) + " " + std::to_string(uint64_t(indexInGroup) + 1);
}

bool Camera::HasTrackPosition() const
{
    return false;
}
float Camera::GetLongitude() const
{
    KELTO_UNSUPPORTED();
}
float Camera::GetLatitude() const
{
    KELTO_UNSUPPORTED();
}
float Camera::GetAltitude() const
{
    KELTO_UNSUPPORTED();
}
float Camera::GetSwitchLongitudeOffset() const
{
    KELTO_UNSUPPORTED();
}
void Camera::SetTrackPosition(double, double, double, double)
{
    KELTO_UNSUPPORTED();
}

bool Camera::HasXYZ() const
{
    return false;
}
float Camera::GetX() const
{
    KELTO_UNSUPPORTED();
}
float Camera::GetY() const
{
    KELTO_UNSUPPORTED();
}
float Camera::GetZ() const
{
    KELTO_UNSUPPORTED();
}
void Camera::SetXYZ(double, double, double)
{
    KELTO_UNSUPPORTED();
}

bool Camera::CanBeFixed() const
{
    return false;
}
// Answers false instead of asserting, so the mode can be asked of a camera kind that has no fixed
// aim.
bool Camera::IsFixed() const
{
    return false;
}
float Camera::GetYaw() const
{
    KELTO_UNSUPPORTED();
}
float Camera::GetPitch() const
{
    KELTO_UNSUPPORTED();
}
float Camera::GetRoll() const
{
    KELTO_UNSUPPORTED();
}
float Camera::GetFieldOfVision1() const
{
    KELTO_UNSUPPORTED();
}
float Camera::GetFieldOfVision2() const
{
    KELTO_UNSUPPORTED();
}
float Camera::GetFieldOfVision3() const
{
    KELTO_UNSUPPORTED();
}
void Camera::SetFixed(double, double, double, double, double, double)
{
    KELTO_UNSUPPORTED();
}

bool Camera::CanBeFree() const
{
    return false;
}
bool Camera::IsFree() const
{
    return false;
}
float Camera::GetStartZoom() const
{
    KELTO_UNSUPPORTED();
}
float Camera::GetMidZoom() const
{
    KELTO_UNSUPPORTED();
}
float Camera::GetEndZoom() const
{
    KELTO_UNSUPPORTED();
}
void Camera::SetFree(double, double, double)
{
    KELTO_UNSUPPORTED();
}

} // namespace Kelto::Vize
