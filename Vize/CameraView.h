#pragma once

#include "Vize/Camera.h"
#include "Vize/TrackGeometry.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Kelto::Vize {

// What a camera sees, without widgets: where it stands and where it looks (CameraPose),
// the perspective projection from the plan to a picture (ViewProjection), and the
// track's scene in the plan, projected and sorted far to near for painting
// (CameraScene). The editor's view, its PNG export and the camera sheet all paint what
// CameraScene::Project gives.

// The camera's field of vision (FieldOfVision1) is taken as the angle ACROSS the picture,
// from its left edge to its right; the vertical angle follows from the picture's shape.
// Whether the game measures it across or up is not known: this is the one place that
// decides it, and the view says so.
constexpr bool FieldOfVisionAcross = true;
extern const char* const FieldOfVisionNote;

// A tracking camera's three zooms are not understood: its picture keeps this field of
// vision, radians (40 degrees across), and the zooms are only shown as text.
constexpr double TrackingFieldOfVision = 0.6981317007977318;
// The point of the car a tracking camera aims at: on the centreline, this far above
// the surface, metres.
constexpr double CarAimHeight = 0.6;
// Nothing nearer to the camera than this (metres, along its line of sight) is drawn.
constexpr double NearPlane = 0.1;
// A wall strip whose height is not in the file is drawn this high, metres.
constexpr double UnknownWallHeight = 1.0;
// A camera post whose height is not known, metres.
constexpr double PostHeight = 4.0;

// Where a camera stands in the plan (metres, the track file's axes: x, y as the plan,
// z the height) and how it is aimed: yaw anticlockwise from +x, pitch + down, roll +
// clockwise, the field of vision across the picture, all in radians.
struct CameraPose
{
    bool valid = false; // false: the camera's place or aim is not finite, or unknown
    TrackPoint position;
    double yaw = 0;
    double pitch = 0;
    double roll = 0;
    double fieldOfVision = 0;
    bool tracking = false; // aimed at the car rather than by its own yaw and pitch
};

// The point a tracking camera aims at when the car is at longitude (metres).
TrackPoint CarPoint(const TrackGeometry& track, double longitude);

// The pose of camera. A track camera stands at PlaceAt(longitude, latitude), its
// altitude above the surface there (whether the game counts it from the surface or from
// the plan's zero is not known; the surface is taken). The pit-lane camera stands at its
// X, Y, Z. A fixed camera keeps its stored yaw, pitch, roll and FieldOfVision1; a
// tracking camera aims at CarPoint(track, carLongitude) with TrackingFieldOfVision.
// A track camera without a track has no pose (valid false).
CameraPose PoseOf(const Camera& camera, const TrackGeometry* track, double carLongitude);

// The yaw and pitch (radians) that aim from one point at another; roll stays 0.
void AimAt(const TrackPoint& from, const TrackPoint& to, double& yaw, double& pitch);

// A point as the camera sees it, metres: to the right of its line of sight, above it,
// and along it (depth; only depth >= NearPlane is in front of the camera).
struct EyePoint
{
    double right = 0;
    double up = 0;
    double depth = 0;
};

// A plain perspective projection of the plan onto a picture of width × height pixels,
// x to the right, y down, the line of sight through the picture's centre.
class ViewProjection
{
public:
    ViewProjection(const CameraPose& pose, double width, double height);

    double Width() const { return m_width; }
    double Height() const { return m_height; }
    // Pixels from the picture's centre to a point one metre to the side at one metre's
    // depth.
    double Focal() const { return m_focal; }

    EyePoint ToEye(const TrackPoint& point) const;
    // The picture's x and y of a point in front of the camera; false, leaving x and y
    // alone, for a point nearer than NearPlane or behind the camera: such a point is
    // never drawn.
    bool Project(const TrackPoint& point, double& x, double& y) const;
    bool ProjectEye(const EyePoint& eye, double& x, double& y) const;
    // The vanishing point of a direction in the plan (where its parallel lines meet);
    // false when the direction does not point ahead of the camera.
    bool ProjectDirection(double dx, double dy, double dz, double& x, double& y) const;
    // The horizon: a point of it and its direction in the picture (dx, dy, a unit
    // vector with the sky on its left, that is above it when there is no roll); false
    // when the camera looks straight up or down.
    bool Horizon(double& x, double& y, double& dx, double& dy) const;
    // Whether every one of the points lies beyond one edge of the view (left, right,
    // top, bottom or the near plane): then nothing of them can be seen.
    bool OutsideView(const EyePoint* points, int count) const;

private:
    double m_width;
    double m_height;
    double m_focal;
    double m_halfWidthSlope;  // half the picture's width over the focal length
    double m_halfHeightSlope; // half its height over the focal length
    TrackPoint m_position;
    std::array<double, 3> m_right{};
    std::array<double, 3> m_up{};
    std::array<double, 3> m_forward{};
};

// The track as the camera view draws it, built once per track: the surface between the
// outermost traces in rows along the lap (each row one polygon: its left edge, the
// centreline and its right edge at either end, so that it follows the heights across),
// the centreline and the start/finish line as lines drawn with the row they lie on, the
// wall strips as vertical quads; and, set separately, the cameras' posts and the car.
class CameraScene
{
public:
    enum class Kind : uint8_t {
        Surface,
        Wall,
        Centreline,
        StartLine,
        Post, // a camera: a vertical line, tag its index in the camera file
        Car,  // one point
    };

    static constexpr int MaxCorners = 6;

    // A face of the scene: a polygon (3 to 6 corners), a line (2) or a point (1), its
    // corners indexes into Vertices() (faces share the points they have in common, so
    // that each is turned into the camera's frame once). A line that lies on the
    // surface is sorted with its row (partner, the face's index), and drawn right after it.
    struct Face
    {
        std::array<uint32_t, MaxCorners> corners{};
        uint8_t count = 0;
        Kind kind = Kind::Surface;
        int tag = -1;
        int partner = -1;
    };

    // One projected face: its points in the picture are points[first] to
    // points[first + count - 1]; depth is the mean distance of its corners along the
    // line of sight, metres (a line on the surface takes its row's; the car's marker is
    // taken a little nearer, so that the surface under it does not cover it).
    struct Drawn
    {
        Kind kind = Kind::Surface;
        int tag = -1;
        double depth = 0;
        uint32_t order = 0; // the face's index in the scene: later ones are drawn later at equal depth
        uint32_t first = 0;
        uint32_t count = 0;
    };

    struct Picture
    {
        std::vector<Drawn> faces;    // far to near
        std::vector<double> points;  // x, y pairs
        std::vector<double> depths;  // every face's mean depth, by its index in the scene
        std::vector<EyePoint> eyes;  // every vertex as the camera sees it
        std::vector<Drawn> unsorted; // scratch: the faces before sorting
        std::vector<uint64_t> keys;  // scratch: their sort keys
        double X(uint32_t i) const { return points[2 * size_t(i)]; }
        double Y(uint32_t i) const { return points[2 * size_t(i) + 1]; }
    };

    CameraScene() = default;
    explicit CameraScene(const TrackGeometry& track);

    // The posts of cameras standing at the given points of the plan (their bases on the
    // ground), as high as the cameras stand, tag each one's index in the camera file.
    struct Post
    {
        TrackPoint base;
        double height = PostHeight;
        int tag = -1;
    };
    void SetPosts(const std::vector<Post>& posts);
    // The car, a point on the plan; hidden when show is false.
    void SetCar(bool show, const TrackPoint& at);

    const std::vector<Face>& Faces() const { return m_faces; }
    const std::vector<TrackPoint>& Vertices() const { return m_vertices; }
    const TrackPoint& Corner(const Face& face, int i) const { return m_vertices[face.corners[size_t(i)]]; }
    size_t TrackFaceCount() const { return m_trackFaces; }

    // Every face the camera can see, clipped at the near plane (a face crossing it is
    // cut there, never dropped or wrapped) and projected; faces wholly outside the view
    // are left out. Sorted far to near. picture's vectors are reused.
    void Project(const ViewProjection& view, Picture& picture) const;

private:
    void Add(Kind kind, std::initializer_list<TrackPoint> corners, int tag = -1, int partner = -1);
    void AddLoose(Kind kind, std::initializer_list<TrackPoint> corners, int tag);

    uint32_t Vertex(const TrackPoint& point);

    std::vector<Face> m_faces;
    std::vector<TrackPoint> m_vertices;
    std::unordered_map<uint64_t, std::vector<uint32_t>>
        m_vertexIndex;          // by a hash of the point; while building
    size_t m_trackFaces = 0;    // the faces built from the track; posts and the car follow
    size_t m_trackVertices = 0; // and their vertices
};

// Clips a polygon (count points in eye space, at most CameraScene::MaxCorners) at the
// near plane: the part with depth >= NearPlane into out, which must hold 2 · count
// points (ClippedCorners(count)): a convex polygon gives at most count + 1, but a face
// of a damaged track may be bent so that its edges cross the plane again and again,
// each adding a point. Returns the number of points (0: all of it lies nearer). For
// count 2 (a line) the result is the segment's part in front.
constexpr int ClippedCorners(int count)
{
    return 2 * count;
}
int ClipAtNearPlane(const EyePoint* points, int count, EyePoint* out);

} // namespace Kelto::Vize
