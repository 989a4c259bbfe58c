#pragma once

// Cameras named for people in the editor's texts, through the library's one naming
// (Kelto::Vize::CameraName): numbered from 1 within the group, "TV1 4" being the
// fourth TV1 camera, and "Pitlane" for the pit-lane camera. The tree's labels are not
// names: they show the longitude.

#include "Vize/Camera.h"

#include <QString>

namespace Vistrel {

// "TV1 4" for indexInGroup 3 (counted from 0).
QString CameraNameText(Kelto::Vize::Camera::Type group, int indexInGroup);
// The name with the size of the group: "TV1 4 of 20"; "Pitlane" alone.
QString CameraPlaceText(Kelto::Vize::Camera::Type group, int indexInGroup, int groupSize);

} // namespace Vistrel
