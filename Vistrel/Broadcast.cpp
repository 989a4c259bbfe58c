#include "Vistrel/Broadcast.h"

#include "Vistrel/CameraBands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

using Kelto::Vize::Camera;
using Kelto::Vize::CamFile;

namespace Vistrel {

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// A closed stretch of longitudes, -infinity or +infinity at an open end.
struct Held
{
    double from = 0;
    double to = 0;
};

} // namespace

void BroadcastDirector::Build(const CamFile* file, Camera::Type group)
{
    m_group = group;
    m_members.clear();
    m_edges.clear();
    m_onAir.assign(1, -1);
    const uint32_t count = file && (group == Camera::TV1 || group == Camera::TV2) ? file->GetCameraCount()
                                                                                  : 0;
    std::vector<double> switches;
    for (uint32_t i = 0; i < count; ++i) {
        const Camera& camera = *file->GetCamera(i);
        if (camera.GetType() == group && camera.HasTrackPosition()) {
            m_members.push_back(int(i));
            switches.push_back(SwitchLongitudeOf(camera));
        }
    }
    if (m_members.empty())
        return;

    // What each camera's stretch holds, as its band covers the coverage view's row.
    std::vector<Held> held[2]; // by position in the group: the stretch, and the last camera's second piece
    held[0].resize(m_members.size(), Held{Infinity, -Infinity});
    held[1].resize(m_members.size(), Held{Infinity, -Infinity});
    for (size_t k = 0; k < m_members.size(); ++k) {
        const bool last = k + 1 == m_members.size();
        const CameraStretch stretch = StretchOf(switches[k], switches[last ? 0 : k + 1], last);
        if (!stretch.valid || stretch.empty)
            continue;
        if (stretch.wraps) {
            held[0][k] = {stretch.start, Infinity};
            if (std::isfinite(stretch.end))
                held[1][k] = {-Infinity, stretch.end};
        } else {
            held[0][k] = {std::min(stretch.start, stretch.end), std::max(stretch.start, stretch.end)};
        }
        for (const std::vector<Held>& pieces : held) {
            for (const double end : {pieces[k].from, pieces[k].to}) {
                if (std::isfinite(end))
                    m_edges.push_back(end);
            }
        }
    }
    std::sort(m_edges.begin(), m_edges.end());
    m_edges.erase(std::unique(m_edges.begin(), m_edges.end()), m_edges.end());

    // Each slot takes the camera latest in the file whose stretch holds it: the
    // cameras from the last to the first, each filling the slots of its stretch that no
    // later camera took. A slot once taken is skipped by a pointer to the next free one
    // (path halving), so the pass is as long as the slots and stretches together.
    const size_t slotCount = 2 * m_edges.size() + 1;
    m_onAir.assign(slotCount, -1);
    std::vector<size_t> nextFree(slotCount + 1);
    std::iota(nextFree.begin(), nextFree.end(), size_t(0));
    auto findFree = [&](size_t slot) {
        while (nextFree[slot] != slot) {
            nextFree[slot] = nextFree[nextFree[slot]];
            slot = nextFree[slot];
        }
        return slot;
    };
    // The slot of an end: at the edge; -infinity before every edge, +infinity after.
    auto slotOf = [&](double end) -> size_t {
        if (end == -Infinity)
            return size_t(0);
        if (end == Infinity)
            return slotCount - 1;
        return 2 * size_t(std::lower_bound(m_edges.begin(), m_edges.end(), end) - m_edges.begin()) + 1;
    };
    for (size_t k = m_members.size(); k-- > 0;) {
        for (const std::vector<Held>& pieces : held) {
            const Held& piece = pieces[k];
            if (!(piece.from <= piece.to))
                continue;
            const size_t to = slotOf(piece.to);
            for (size_t slot = findFree(slotOf(piece.from)); slot <= to; slot = findFree(slot)) {
                m_onAir[slot] = m_members[k];
                nextFree[slot] = slot + 1;
            }
        }
    }
}

int BroadcastDirector::CameraAt(double longitude) const
{
    if (!std::isfinite(longitude))
        return -1;
    const size_t edge = size_t(std::lower_bound(m_edges.begin(), m_edges.end(), longitude) - m_edges.begin());
    const bool onEdge = edge < m_edges.size() && m_edges[edge] == longitude;
    return m_onAir[onEdge ? 2 * edge + 1 : 2 * edge];
}

int BroadcastDirector::PositionOf(int index) const
{
    const auto found = std::lower_bound(m_members.begin(), m_members.end(), index);
    return found != m_members.end() && *found == index ? int(found - m_members.begin()) : -1;
}

std::string BroadcastDirector::NameOf(int index) const
{
    const int position = PositionOf(index);
    return position < 0 ? std::string() : Kelto::Vize::CameraName(m_group, uint32_t(position));
}

} // namespace Vistrel
