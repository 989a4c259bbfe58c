// What a camera sees: its pose on a track written by TrkWriter, the perspective
// projection (straight ahead lands in the centre, yaw and pitch move the picture as the
// form's signs say), the near plane (nothing behind the camera is drawn, faces crossing
// it are cut there) and the scene of the track, projected far to near.

#include "Vize/CameraView.h"

#include "Util/Helpers.h"
#include "Vize/GPLPitlaneCamera.h"
#include "Vize/GPLTrackCamera.h"

#include "CameraTestSupport.h"
#include "support/TrkWriter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kelto;
using Kelto::Util::DegToRad;
using Vize::CameraPose;
using Vize::CameraScene;
using Vize::EyePoint;
using Vize::TrackPoint;
using Vize::ViewProjection;

namespace {

constexpr double Width = 640;
constexpr double Height = 360;

// A 2 km straight along +x from the origin, traces 6 m either side, a 3 m wall on the
// right of its first section.
Vize::TrackGeometry Straight()
{
    TrkWriter::Track track;
    track.pieces = {TrkWriter::Straight(1000), TrkWriter::Straight(1000)};
    track.walls = {TrkWriter::Wall{0, -8, -8, 10, 2048, 3}};
    return Vize::TrackGeometry(CameraTestSupport::MakeStream(TrkWriter::Build(track).bytes, "straight.trk"));
}

// A fixed TV1 camera 10 m right of the centreline at longitude 100, 5 m up, 60 degrees
// across.
Vize::GPLTrackCamera Fixed(double yawDegrees, double pitchDegrees, double rollDegrees = 0)
{
    Vize::GPLTrackCamera camera(Vize::Camera::TV1);
    camera.SetTrackPosition(100, -10, 5, 0);
    camera.SetFixed(DegToRad(yawDegrees), DegToRad(pitchDegrees), DegToRad(rollDegrees), DegToRad(60), 0, 0);
    return camera;
}

// An angle in degrees as the camera stores it: radians rounded to float.
double Stored(double degrees)
{
    return double(float(DegToRad(degrees)));
}

ViewProjection View(const Vize::Camera& camera, const Vize::TrackGeometry& track, double car = 0)
{
    const CameraPose pose = Vize::PoseOf(camera, &track, car);
    EXPECT_TRUE(pose.valid);
    return ViewProjection(pose, Width, Height);
}

} // namespace

TEST(CameraView, PoseStandsOnTheTrackAndATrackingCameraAimsAtTheCar)
{
    const Vize::TrackGeometry track = Straight();
    const CameraPose fixed = Vize::PoseOf(Fixed(30, 5, 2), &track, 0);
    ASSERT_TRUE(fixed.valid);
    EXPECT_FALSE(fixed.tracking);
    EXPECT_NEAR(fixed.position.x, 100, 1e-3);
    EXPECT_NEAR(fixed.position.y, -10, 1e-3);
    EXPECT_NEAR(fixed.position.z, 5, 1e-3) << "altitude above the surface (here at 0)";
    EXPECT_NEAR(fixed.yaw, DegToRad(30), 1e-6);
    EXPECT_NEAR(fixed.pitch, DegToRad(5), 1e-6);
    EXPECT_NEAR(fixed.roll, DegToRad(2), 1e-6);
    EXPECT_NEAR(fixed.fieldOfVision, DegToRad(60), 1e-6);

    // A tracking camera keeps the car in the centre wherever it is, with the stated
    // field of vision.
    Vize::GPLTrackCamera tracking(Vize::Camera::TV1);
    tracking.SetTrackPosition(100, -10, 5, 0);
    tracking.SetFree(1.2, 1.0, 0.8);
    for (double car : {20.0, 100.0, 400.0}) {
        const ViewProjection view = View(tracking, track, car);
        double x = 0, y = 0;
        ASSERT_TRUE(view.Project(Vize::CarPoint(track, car), x, y)) << car;
        EXPECT_NEAR(x, Width / 2, 1e-6) << car;
        EXPECT_NEAR(y, Height / 2, 1e-6) << car;
    }
    EXPECT_DOUBLE_EQ(Vize::PoseOf(tracking, &track, 0).fieldOfVision, Vize::TrackingFieldOfVision);

    // The pit-lane camera stands at its X, Y, Z; a track camera without a track has no pose.
    Vize::GPLPitlaneCamera pit;
    pit.SetXYZ(3, 4, 5);
    pit.SetFixed(0, 0, 0, 1, 0, 0);
    const CameraPose pitPose = Vize::PoseOf(pit, nullptr, 0);
    EXPECT_TRUE(pitPose.valid);
    EXPECT_NEAR(pitPose.position.z, 5, 1e-6);
    EXPECT_FALSE(Vize::PoseOf(Fixed(0, 0), nullptr, 0).valid);
}

TEST(CameraView, YawAndPitchMoveTheVanishingPointAndTheHorizon)
{
    const Vize::TrackGeometry track = Straight();
    const std::vector<TrackPoint> centreline = track.Centreline();
    ASSERT_GE(centreline.size(), 2u);
    const TrackPoint& first = centreline.front();
    const TrackPoint& last = centreline.back();
    const double focal = Width / 2 / std::tan(Stored(60) / 2); // 60 degrees across

    struct Case
    {
        double yaw, pitch, roll; // degrees
    };
    for (const Case& c : {Case{0, 0, 0}, Case{20, 0, 0}, Case{-20, 0, 0}, Case{0, 10, 0}, Case{0, -10, 0},
                          Case{15, 10, 0}, Case{0, 0, 10}}) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch << " roll " << c.roll);
        const ViewProjection view = View(Fixed(c.yaw, c.pitch, c.roll), track);
        EXPECT_NEAR(view.Focal(), focal, 1e-6);
        // The centreline's vanishing point: a yaw to the left (+) puts it right of the
        // centre, by the focal length times the tangent.
        double x = 0, y = 0;
        ASSERT_TRUE(view.ProjectDirection(last.x - first.x, last.y - first.y, last.z - first.z, x, y));
        if (c.roll == 0) {
            EXPECT_NEAR(x, Width / 2 + focal * std::tan(Stored(c.yaw)) / std::cos(Stored(c.pitch)), 1e-6);
            EXPECT_NEAR(y, Height / 2 - focal * std::tan(Stored(c.pitch)), 1e-6);
        }
        // Far points of the centreline close in on it.
        double farX = 0, farY = 0;
        ASSERT_TRUE(view.Project(last, farX, farY));
        EXPECT_NEAR(farX, x, 5.0);
        EXPECT_NEAR(farY, y, 5.0);
        // Pitch down moves the horizon up by focal · tan(pitch); roll clockwise tilts it
        // up to the right.
        double hx = 0, hy = 0, dx = 0, dy = 0;
        ASSERT_TRUE(view.Horizon(hx, hy, dx, dy));
        const double atCentre = hy + (Width / 2 - hx) * dy / dx;
        EXPECT_NEAR(atCentre, Height / 2 - focal * std::tan(Stored(c.pitch)), 1e-6);
        EXPECT_NEAR(dy, -std::sin(Stored(c.roll)), 1e-9);
    }

    // Yaw +90 degrees: the far centreline is far out of the picture on the right.
    const ViewProjection turned = View(Fixed(90, 0), track);
    double x = 0, y = 0;
    ASSERT_TRUE(turned.Project(last, x, y));
    EXPECT_GT(x, Width * 10);
    EXPECT_FALSE(turned.ProjectDirection(1, 0, 0, x, y)) << "the direction itself is beside the camera";
}

TEST(CameraView, NothingBehindTheCameraIsDrawnAndFacesCrossingTheNearPlaneAreCut)
{
    const Vize::TrackGeometry track = Straight();
    const ViewProjection view = View(Fixed(0, 0), track);
    double x = -1, y = -1;
    for (const TrackPoint& behind : {TrackPoint{50, -10, 5}, TrackPoint{100, 0, 0},
                                     TrackPoint{100.05, -10, 5}, TrackPoint{-1000, -10, 5}}) {
        EXPECT_FALSE(view.Project(behind, x, y)) << behind.x << " " << behind.y;
        EXPECT_EQ(x, -1);
    }

    // A quad from 2 m behind to 3 m ahead: cut at the near plane, four corners kept.
    const EyePoint quad[4] = {{-1, -1, -2}, {1, -1, -2}, {1, -1, 3}, {-1, -1, 3}};
    EyePoint clipped[Vize::ClippedCorners(4)];
    ASSERT_EQ(Vize::ClipAtNearPlane(quad, 4, clipped), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(clipped[i].depth, Vize::NearPlane - 1e-12);
    EXPECT_NEAR(clipped[0].right, 1, 1e-12);
    EXPECT_NEAR(clipped[0].depth, Vize::NearPlane, 1e-12);
    // A triangle with one corner in front: a triangle of the part in front.
    const EyePoint corner[3] = {{0, 0, 2}, {1, 0, -2}, {-1, 0, -2}};
    ASSERT_EQ(Vize::ClipAtNearPlane(corner, 3, clipped), 3);
    EXPECT_NEAR(clipped[1].right, (2 - Vize::NearPlane) / 4, 1e-12);
    // A face bent to and fro across the plane (a damaged track's): each edge adds its
    // cut, more than the count + 1 of a convex polygon, never more than twice the count.
    const EyePoint comb[6] = {{0, 0, 1}, {1, 0, -1}, {2, 0, 1}, {3, 0, -1}, {4, 0, 1}, {5, 0, -1}};
    EyePoint combClipped[Vize::ClippedCorners(6)];
    ASSERT_EQ(Vize::ClipAtNearPlane(comb, 6, combClipped), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_GE(combClipped[i].depth, Vize::NearPlane - 1e-12);
    // Wholly behind: nothing; a line with one end behind: cut at that end.
    const EyePoint behind[3] = {{0, 0, -1}, {1, 0, -2}, {0, 1, 0.05}};
    EXPECT_EQ(Vize::ClipAtNearPlane(behind, 3, clipped), 0);
    const EyePoint line[2] = {{0, 0, -1}, {2, 0, 1}};
    ASSERT_EQ(Vize::ClipAtNearPlane(line, 2, clipped), 2);
    EXPECT_NEAR(clipped[0].right, 1 + Vize::NearPlane, 1e-12);
    EXPECT_NEAR(clipped[1].right, 2, 1e-12);

    // A camera low over the surface looking down: the surface under and behind it is
    // cut, never wrapped into the sky: every drawn point of the ground lies below the
    // horizon, and the ground reaches the picture's bottom edge.
    Vize::GPLTrackCamera low(Vize::Camera::TV1);
    low.SetTrackPosition(100, 0, 1.5, 0);
    low.SetFixed(0, DegToRad(20), 0, DegToRad(60), 0, 0);
    const ViewProjection down = View(low, track);
    double hx = 0, hy = 0, dx = 0, dy = 0;
    ASSERT_TRUE(down.Horizon(hx, hy, dx, dy));
    CameraScene scene(track);
    CameraScene::Picture picture;
    scene.Project(down, picture);
    ASSERT_FALSE(picture.faces.empty());
    double lowest = 0;
    for (const CameraScene::Drawn& face : picture.faces) {
        if (face.kind != CameraScene::Kind::Surface)
            continue;
        for (uint32_t i = face.first; i < face.first + face.count; ++i) {
            ASSERT_TRUE(std::isfinite(picture.X(i)) && std::isfinite(picture.Y(i)));
            EXPECT_GT(picture.Y(i), hy - 1e-6);
            lowest = std::max(lowest, picture.Y(i));
        }
    }
    EXPECT_GT(lowest, Height) << "the surface under the camera is kept, not dropped";
}

TEST(CameraView, SceneHoldsTheTrackAndIsSortedFarToNear)
{
    const Vize::TrackGeometry track = Straight();
    CameraScene scene(track);
    int surface = 0, centreline = 0, start = 0, walls = 0;
    for (const CameraScene::Face& face : scene.Faces()) {
        surface += face.kind == CameraScene::Kind::Surface;
        centreline += face.kind == CameraScene::Kind::Centreline;
        start += face.kind == CameraScene::Kind::StartLine;
        if (face.kind == CameraScene::Kind::Wall) {
            ++walls;
            EXPECT_NEAR(scene.Corner(face, 3).z - scene.Corner(face, 0).z, 3, 1e-3)
                << "the wall's own height";
            EXPECT_NEAR(scene.Corner(face, 0).y, -8, 1e-3);
        }
    }
    EXPECT_EQ(surface, centreline) << "a row of the surface for each piece of the centreline";
    EXPECT_EQ(centreline, 400) << "2 km in pieces of 5 m";
    EXPECT_EQ(start, 1);
    EXPECT_EQ(walls, 100) << "the first section's 1 km in pieces of 10 m";

    scene.SetPosts({{TrackPoint{300, 10, 0}, 4, 4}, {TrackPoint{50, 10, 0}, 4, 7}});
    scene.SetCar(true, Vize::CarPoint(track, 200));
    CameraScene::Picture picture;
    scene.Project(View(Fixed(0, 2), track), picture);
    bool post4 = false, post7 = false, car = false;
    for (size_t i = 0; i < picture.faces.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(picture.faces[i - 1].depth, picture.faces[i].depth);
        }
        post4 = post4 || (picture.faces[i].kind == CameraScene::Kind::Post && picture.faces[i].tag == 4);
        post7 = post7 || (picture.faces[i].kind == CameraScene::Kind::Post && picture.faces[i].tag == 7);
        car = car || picture.faces[i].kind == CameraScene::Kind::Car;
    }
    EXPECT_TRUE(post4) << "ahead of the camera";
    EXPECT_FALSE(post7) << "behind it";
    EXPECT_TRUE(car);
    EXPECT_LT(picture.faces.size(), scene.Faces().size()) << "what lies behind is culled";
}
