/*
 * Turns a camera's group and place into text for people, with the wording itself left to
 * CameraName.
 */
#include "Vistrel/CameraNames.h"

#include <algorithm>

namespace Vistrel {

QString CameraNameText(Kelto::Vize::Camera::Type group, int indexInGroup)
{
    // A negative index would become a huge unsigned number, so it is treated as 0.
    return QString::fromStdString(Kelto::Vize::CameraName(group, uint32_t(std::max(indexInGroup, 0))));
}

QString CameraPlaceText(Kelto::Vize::Camera::Type group, int indexInGroup, int groupSize)
{
    if (group == Kelto::Vize::Camera::Pitlane)
        return CameraNameText(group, indexInGroup);
    return QStringLiteral("%1 of %2").arg(CameraNameText(group, indexInGroup)).arg(groupSize);
}

} // namespace Vistrel
