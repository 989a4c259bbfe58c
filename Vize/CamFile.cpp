/*
 * Finds a camera's rank within its type in one pass over the file.
 */
#include "Vize/CamFile.h"

namespace Kelto::Vize {

CamFile::~CamFile() = default;

CamFile::GroupPlace CamFile::PlaceInGroup(const Camera& camera) const
{
    GroupPlace place;
    const Camera::Type type = camera.GetType();
    for (uint32_t i = 0; i < GetCameraCount(); ++i) {
        const CountedPtr<const Camera> other = GetCamera(i);
        if (other->GetType() != type)
            continue;
        // Compares addresses, so a clone keeps index -1; size counts only the earlier matches
        // here, giving the third one index 2.
        if (other.get() == &camera)
            place.index = place.size;
        ++place.size;
    }
    return place;
}

} // namespace Kelto::Vize
