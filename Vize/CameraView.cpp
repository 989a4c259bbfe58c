#include "Vize/CameraView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kelto::Vize {

const char* const FieldOfVisionNote = "Field of vision taken as measured across the picture (not verified).";

namespace {

// The ribbon's points lie at most this far apart along the lap, metres.
constexpr double RibbonSpacing = 5.0;
// A wall strip in pieces of at most this length, metres.
constexpr double WallSpacing = 10.0;
// The car's marker, a disc round a point above the surface, is sorted as if this share of
// its depth nearer, so that the surface under it does not cover it.
constexpr double CarBias = 0.1;

double Dot(const std::array<double, 3>& a, double x, double y, double z)
{
    return a[0] * x + a[1] * y + a[2] * z;
}

bool Finite(const TrackPoint& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

// Whether a strip of the wall data is a wall: a kind 10 boundary, a wall one can hit
// (flags 2048 and above) or anything with a height.
bool IsWall(const TrackWall& wall)
{
    return wall.kind == 10 || wall.flags >= 2048 || wall.height > 0;
}

} // namespace

TrackPoint CarPoint(const TrackGeometry& track, double longitude)
{
    const TrackPlace place = track.PlaceAt(longitude, 0);
    return TrackPoint{place.x, place.y, place.groundZ + CarAimHeight};
}

void AimAt(const TrackPoint& from, const TrackPoint& to, double& yaw, double& pitch)
{
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double dz = to.z - from.z;
    yaw = std::atan2(dy, dx);
    pitch = std::atan2(-dz, std::hypot(dx, dy));
}

CameraPose PoseOf(const Camera& camera, const TrackGeometry* track, double carLongitude)
{
    CameraPose pose;
    if (camera.HasXYZ()) {
        pose.position = TrackPoint{camera.GetX(), camera.GetY(), camera.GetZ()};
    } else if (camera.HasTrackPosition() && track) {
        const TrackPlace place = track->PlaceAt(camera.GetLongitude(), camera.GetLatitude());
        pose.position = TrackPoint{place.x, place.y, place.groundZ + camera.GetAltitude()};
    } else {
        return pose;
    }
    if (camera.IsFixed()) {
        pose.yaw = camera.GetYaw();
        pose.pitch = camera.GetPitch();
        pose.roll = camera.GetRoll();
        pose.fieldOfVision = camera.GetFieldOfVision1();
    } else {
        if (!track)
            return pose;
        pose.tracking = true;
        AimAt(pose.position, CarPoint(*track, carLongitude), pose.yaw, pose.pitch);
        pose.fieldOfVision = TrackingFieldOfVision;
    }
    pose.valid = Finite(pose.position) && std::isfinite(pose.yaw) && std::isfinite(pose.pitch)
              && std::isfinite(pose.roll) && std::isfinite(pose.fieldOfVision);
    return pose;
}

ViewProjection::ViewProjection(const CameraPose& pose, double width, double height)
    : m_width(std::max(1.0, width))
    , m_height(std::max(1.0, height))
    , m_position(pose.position)
{
    // A field of vision outside (0, 179) degrees is held at its edge: no picture has a
    // focal length of zero or below.
    const double fieldOfVision = std::clamp(std::fabs(pose.fieldOfVision), 1e-3, 3.12);
    const double across = FieldOfVisionAcross ? m_width : m_height;
    m_focal = across / 2 / std::tan(fieldOfVision / 2);
    m_halfWidthSlope = m_width / 2 / m_focal;
    m_halfHeightSlope = m_height / 2 / m_focal;

    // Yaw anticlockwise from +x, pitch + down: the line of sight. Its right is level;
    // up completes the frame. Roll + clockwise turns the camera about the line of
    // sight, its top to the right.
    const double cy = std::cos(pose.yaw), sy = std::sin(pose.yaw);
    const double cp = std::cos(pose.pitch), sp = std::sin(pose.pitch);
    m_forward = {cp * cy, cp * sy, -sp};
    const std::array<double, 3> right = {sy, -cy, 0};
    const std::array<double, 3> up = {sp * cy, sp * sy, cp}; // right × forward
    const double cr = std::cos(pose.roll), sr = std::sin(pose.roll);
    for (size_t i = 0; i < 3; ++i) {
        m_right[i] = right[i] * cr - up[i] * sr;
        m_up[i] = up[i] * cr + right[i] * sr;
    }
}

EyePoint ViewProjection::ToEye(const TrackPoint& point) const
{
    const double dx = point.x - m_position.x;
    const double dy = point.y - m_position.y;
    const double dz = point.z - m_position.z;
    return EyePoint{Dot(m_right, dx, dy, dz), Dot(m_up, dx, dy, dz), Dot(m_forward, dx, dy, dz)};
}

bool ViewProjection::ProjectEye(const EyePoint& eye, double& x, double& y) const
{
    if (!(eye.depth >= NearPlane))
        return false;
    x = m_width / 2 + m_focal * eye.right / eye.depth;
    y = m_height / 2 - m_focal * eye.up / eye.depth;
    return true;
}

bool ViewProjection::Project(const TrackPoint& point, double& x, double& y) const
{
    return ProjectEye(ToEye(point), x, y);
}

bool ViewProjection::ProjectDirection(double dx, double dy, double dz, double& x, double& y) const
{
    const EyePoint eye{Dot(m_right, dx, dy, dz), Dot(m_up, dx, dy, dz), Dot(m_forward, dx, dy, dz)};
    if (!(eye.depth > 1e-9))
        return false;
    x = m_width / 2 + m_focal * eye.right / eye.depth;
    y = m_height / 2 - m_focal * eye.up / eye.depth;
    return true;
}

bool ViewProjection::Horizon(double& x, double& y, double& dx, double& dy) const
{
    // The level direction of the line of sight meets the horizon; the level right
    // runs along it.
    const double level = std::hypot(m_forward[0], m_forward[1]);
    if (level < 1e-6)
        return false;
    if (!ProjectDirection(m_forward[0] / level, m_forward[1] / level, 0, x, y))
        return false;
    const double rx = m_forward[1] / level;
    const double ry = -m_forward[0] / level;
    // The level right's picture direction: x by its right component, y (down) against
    // its up component.
    const double px = Dot(m_right, rx, ry, 0);
    const double py = -Dot(m_up, rx, ry, 0);
    const double length = std::hypot(px, py);
    dx = px / length;
    dy = py / length;
    return true;
}

bool ViewProjection::OutsideView(const EyePoint* points, int count) const
{
    bool nearer = true, left = true, right = true, above = true, below = true;
    for (int i = 0; i < count; ++i) {
        const EyePoint& p = points[i];
        nearer = nearer && p.depth < NearPlane;
        left = left && p.right < -m_halfWidthSlope * p.depth;
        right = right && p.right > m_halfWidthSlope * p.depth;
        above = above && p.up > m_halfHeightSlope * p.depth;
        below = below && p.up < -m_halfHeightSlope * p.depth;
    }
    return nearer || left || right || above || below;
}

int ClipAtNearPlane(const EyePoint* points, int count, EyePoint* out)
{
    auto cut = [](const EyePoint& a, const EyePoint& b) {
        const double t = (NearPlane - a.depth) / (b.depth - a.depth);
        return EyePoint{a.right + t * (b.right - a.right), a.up + t * (b.up - a.up), NearPlane};
    };
    if (count == 1) {
        if (!(points[0].depth >= NearPlane))
            return 0;
        out[0] = points[0];
        return 1;
    }
    if (count == 2) {
        const bool in0 = points[0].depth >= NearPlane;
        const bool in1 = points[1].depth >= NearPlane;
        if (!in0 && !in1)
            return 0;
        out[0] = in0 ? points[0] : cut(points[0], points[1]);
        out[1] = in1 ? points[1] : cut(points[0], points[1]);
        return 2;
    }
    // Sutherland-Hodgman against the one plane.
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const EyePoint& a = points[i];
        const EyePoint& b = points[(i + 1) % count];
        const bool inA = a.depth >= NearPlane;
        const bool inB = b.depth >= NearPlane;
        if (inA)
            out[n++] = a;
        if (inA != inB)
            out[n++] = cut(a, b);
    }
    return n < 3 ? 0 : n;
}

CameraScene::CameraScene(const TrackGeometry& track)
{
    const std::vector<double> offsets = track.TraceOffsets();
    const double leftOffset = *std::max_element(offsets.begin(), offsets.end());
    const double rightOffset = *std::min_element(offsets.begin(), offsets.end());

    // The surface and the centreline at the same longitudes: every section in pieces
    // of at most RibbonSpacing, the last point the lap's end (which PlaceAt wraps to
    // the start).
    struct Across
    {
        TrackPoint left, centre, right;
    };
    auto across = [&](double longitude) {
        auto at = [&](double latitude) {
            const TrackPlace place = track.PlaceAt(longitude, latitude);
            return TrackPoint{place.x, place.y, place.groundZ};
        };
        return Across{at(leftOffset), at(0), at(rightOffset)};
    };
    std::vector<Across> rows;
    const double lap = track.LapLength();
    for (int s = 0; s < track.SectionCount(); ++s) {
        const double start = track.SectionStart(s);
        const double length = track.SectionLength(s);
        const int pieces = std::clamp(int(std::ceil(length / RibbonSpacing)), 1, 1000);
        for (int k = 0; k < pieces; ++k) {
            const double longitude = start + length * k / pieces;
            if (longitude < lap)
                rows.push_back(across(longitude));
        }
    }
    rows.push_back(across(lap));
    m_faces.reserve(rows.size() * 3 + track.Walls().size() * 2 + 8);
    int firstRow = -1;
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        const Across& a = rows[i];
        const Across& b = rows[i + 1];
        const int row = int(m_faces.size());
        Add(Kind::Surface, {a.left, b.left, b.centre, b.right, a.right, a.centre});
        if (int(m_faces.size()) == row)
            continue; // not finite
        firstRow = firstRow < 0 ? row : firstRow;
        Add(Kind::Centreline, {a.centre, b.centre}, -1, row);
    }
    if (!rows.empty())
        Add(Kind::StartLine, {rows.front().left, rows.front().right}, -1, firstRow);

    for (const TrackWall& wall : track.Walls()) {
        if (!IsWall(wall) || wall.section < 0 || wall.section >= track.SectionCount())
            continue;
        const double height = wall.height > 0 ? wall.height : UnknownWallHeight;
        const double start = track.SectionStart(wall.section);
        const double length = track.SectionLength(wall.section);
        const int pieces = std::clamp(int(std::ceil(length / WallSpacing)), 1, 100);
        auto foot = [&](int k) {
            const double fraction = double(k) / pieces;
            const double offset = wall.startOffset + (wall.endOffset - wall.startOffset) * fraction;
            const TrackPlace place = track.PlaceAt(start + length * fraction, offset);
            return TrackPoint{place.x, place.y, place.groundZ};
        };
        TrackPoint a = foot(0);
        for (int k = 1; k <= pieces; ++k) {
            const TrackPoint b = foot(k);
            Add(Kind::Wall, {a, b, TrackPoint{b.x, b.y, b.z + height}, TrackPoint{a.x, a.y, a.z + height}});
            a = b;
        }
    }
    m_trackFaces = m_faces.size();
    m_trackVertices = m_vertices.size();
    m_vertexIndex.clear();
}

uint32_t CameraScene::Vertex(const TrackPoint& point)
{
    // The same point twice is one vertex (the rows of the surface share their edges,
    // the pieces of a wall their ends).
    uint64_t hash = 0;
    for (double value : {point.x, point.y, point.z}) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        hash = (hash ^ bits) * 0x100000001b3u;
    }
    std::vector<uint32_t>& same = m_vertexIndex[hash];
    for (uint32_t index : same) {
        const TrackPoint& known = m_vertices[index];
        if (known.x == point.x && known.y == point.y && known.z == point.z)
            return index;
    }
    m_vertices.push_back(point);
    same.push_back(uint32_t(m_vertices.size() - 1));
    return same.back();
}

void CameraScene::Add(Kind kind, std::initializer_list<TrackPoint> corners, int tag, int partner)
{
    for (const TrackPoint& corner : corners) {
        if (!Finite(corner))
            return;
    }
    Face face;
    face.kind = kind;
    face.tag = tag;
    face.partner = partner;
    for (const TrackPoint& corner : corners)
        face.corners[face.count++] = Vertex(corner);
    m_faces.push_back(face);
}

void CameraScene::SetPosts(const std::vector<Post>& posts)
{
    // The car, if shown, stays after the posts.
    std::vector<TrackPoint> car;
    for (size_t i = m_trackFaces; i < m_faces.size(); ++i) {
        if (m_faces[i].kind == Kind::Car)
            car.push_back(Corner(m_faces[i], 0));
    }
    m_faces.resize(m_trackFaces);
    m_vertices.resize(m_trackVertices);
    for (const Post& post : posts) {
        const TrackPoint top{post.base.x, post.base.y, post.base.z + post.height};
        AddLoose(Kind::Post, {post.base, top}, post.tag);
    }
    for (const TrackPoint& at : car)
        AddLoose(Kind::Car, {at}, -1);
}

void CameraScene::SetCar(bool show, const TrackPoint& at)
{
    // The car is the last face when there is one.
    if (m_faces.size() > m_trackFaces && m_faces.back().kind == Kind::Car) {
        m_faces.pop_back();
        m_vertices.pop_back();
    }
    if (show)
        AddLoose(Kind::Car, {at}, -1);
}

void CameraScene::AddLoose(Kind kind, std::initializer_list<TrackPoint> corners, int tag)
{
    // Posts and the car: vertices of their own, after the track's, never shared.
    for (const TrackPoint& corner : corners) {
        if (!Finite(corner))
            return;
    }
    Face face;
    face.kind = kind;
    face.tag = tag;
    for (const TrackPoint& corner : corners) {
        m_vertices.push_back(corner);
        face.corners[face.count++] = uint32_t(m_vertices.size() - 1);
    }
    m_faces.push_back(face);
}

void CameraScene::Project(const ViewProjection& view, Picture& picture) const
{
    std::vector<Drawn>& unsorted = picture.unsorted;
    unsorted.clear();
    picture.points.clear();
    std::array<EyePoint, MaxCorners> eye{};
    std::array<EyePoint, ClippedCorners(MaxCorners)> clipped{};
    // Every vertex in the camera's frame, once.
    picture.eyes.resize(m_vertices.size());
    for (size_t i = 0; i < m_vertices.size(); ++i)
        picture.eyes[i] = view.ToEye(m_vertices[i]);
    // Every face's mean depth, kept for the lines that are sorted with their row.
    picture.depths.resize(m_faces.size());
    for (size_t index = 0; index < m_faces.size(); ++index) {
        const Face& face = m_faces[index];
        double depth = 0;
        for (int i = 0; i < face.count; ++i) {
            eye[size_t(i)] = picture.eyes[face.corners[size_t(i)]];
            depth += eye[size_t(i)].depth;
        }
        picture.depths[index] = depth / face.count;
        if (view.OutsideView(eye.data(), face.count))
            continue;
        const int n = ClipAtNearPlane(eye.data(), face.count, clipped.data());
        if (n == 0)
            continue;
        Drawn drawn;
        drawn.kind = face.kind;
        drawn.tag = face.tag;
        drawn.order = uint32_t(index);
        drawn.first = uint32_t(picture.points.size() / 2);
        drawn.count = uint32_t(n);
        for (int i = 0; i < n; ++i) {
            double x = 0, y = 0;
            view.ProjectEye(clipped[size_t(i)], x, y);
            picture.points.push_back(x);
            picture.points.push_back(y);
        }
        drawn.depth = picture.depths[index];
        if (face.partner >= 0 && size_t(face.partner) < index)
            drawn.depth = picture.depths[size_t(face.partner)];
        else if (face.kind == Kind::Car)
            drawn.depth *= 1 - CarBias;
        unsorted.push_back(drawn);
    }
    // Far to near, and at equal depth in the scene's order: sorted by one 64-bit key
    // each, the depth's bits (as a float, turned so that larger sorts first) above the
    // face's place in the list.
    picture.keys.resize(unsorted.size());
    for (size_t i = 0; i < unsorted.size(); ++i) {
        const float depth = float(unsorted[i].depth);
        uint32_t bits = 0;
        std::memcpy(&bits, &depth, sizeof bits);
        const uint32_t ascending = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
        picture.keys[i] = (uint64_t(~ascending) << 32) | uint64_t(i);
    }
    std::sort(picture.keys.begin(), picture.keys.end());
    picture.faces.resize(unsorted.size());
    for (size_t i = 0; i < unsorted.size(); ++i)
        picture.faces[i] = unsorted[size_t(picture.keys[i] & 0xFFFFFFFFu)];
}

} // namespace Kelto::Vize
