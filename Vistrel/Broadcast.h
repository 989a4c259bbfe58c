#pragma once

#include "Vize/CamFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Vistrel {

// The broadcast director's choice for one group (TV1 or TV2): which of its cameras the
// broadcast is on at a longitude, the camera whose band the coverage view draws there.
//
// A camera is on air over its stretch (StretchOf): from its switch longitude to the
// next camera's of its group; the group's last camera from its switch longitude on and,
// before the first camera's switch longitude, from the start of the lap. Where the
// stretches of a group overlap (a group whose switch longitudes go backwards: a
// reversed stretch runs from the next switch longitude up to its own, and the stretches
// around it cover it too), the coverage view draws the bands in file order, each over
// the ones before, and shows the camera latest in the file; so does the broadcast. A
// stretch holds both its ends, as its band covers the pixel columns of both: at a
// switch longitude the camera whose stretch begins there follows the one whose stretch
// ends there, and at the group's first switch longitude itself the last camera, whose
// second piece ends there and is drawn over the first camera's band, is still on air.
// An empty stretch (the next switch longitude is its own) holds no length of the lap:
// its camera is never on air (the coverage view draws it as a line under the band of
// the camera that begins there). A camera whose stretch is not valid (a switch
// longitude that is not finite) is never on air; where no stretch reaches, no camera is.
//
// The director is laid out once per change of the file (Build: a sort of the group's
// switch longitudes and a pass over its cameras); CameraAt is a binary search over
// them, whatever the number of cameras.
class BroadcastDirector
{
public:
    BroadcastDirector() = default;

    // The cameras of group (TV1 or TV2) in file, as they are now; a null file or
    // another group leaves no camera.
    void Build(const Kelto::Vize::CamFile* file, Kelto::Vize::Camera::Type group);

    Kelto::Vize::Camera::Type Group() const { return m_group; }
    // The number of the group's cameras.
    int CameraCount() const { return int(m_members.size()); }

    // The file index of the camera on air at longitude; -1 for none (a longitude that is
    // not finite, a group without a camera on air there).
    int CameraAt(double longitude) const;
    // The camera's place in its group, counted from 0; -1 for an index not in the group.
    int PositionOf(int index) const;
    // "TV1 4" for the group's fourth camera; empty for an index not in the group.
    std::string NameOf(int index) const;

private:
    Kelto::Vize::Camera::Type m_group = Kelto::Vize::Camera::TV1;
    std::vector<int> m_members; // the group's file indexes, in file order
    // The switch longitudes where a stretch begins or ends, ascending, once each; the
    // lap falls into slots: before the first (0), at each (2k + 1), between each and
    // the next (2k + 2), after the last (2 × count).
    std::vector<double> m_edges;
    std::vector<int> m_onAir; // the camera on air in each slot, by file index; -1 for none
};

} // namespace Vistrel
