// The broadcast director against the coverage view: at every switch longitude of a
// group, and just before and after it, the camera on air is the one whose band the
// coverage view shows at that point of the group's row (CoverageView::CameraAt, the
// view's own hit test of what it draws on top), for files in order, out of order, with
// empty and reversed stretches, a last camera before the first, one camera, none, and
// switch longitudes that are not finite.

#include "Vistrel/Broadcast.h"
#include "Vistrel/CameraBands.h"
#include "Vistrel/CoverageView.h"

#include "vistrel/TrackCameras.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using Kelto::Vize::Camera;
using TestSupport::MakeCamFile;
using TestSupport::TrackCameraValues;
using Vistrel::BroadcastDirector;
using Vistrel::CoverageView;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// A camera whose switch longitude is switchAt (its longitude 40 m further on).
TrackCameraValues Switching(Camera::Type group, double switchAt)
{
    return {group, std::isfinite(switchAt) ? switchAt + 40 : 500, std::isfinite(switchAt) ? -40 : switchAt};
}

struct OnAir
{
    Camera::Type group;
    double longitude;
    int index; // the file index on air; -1 for none
};

} // namespace

TEST(Broadcast, TheCameraOnAirIsTheOneTheCoverageViewDrawsAtEverySwitch)
{
    const Camera::Type TV1 = Camera::TV1;
    const Camera::Type TV2 = Camera::TV2;
    const struct
    {
        const char* name;
        std::vector<TrackCameraValues> cameras;
        std::vector<OnAir> known; // a few longitudes and the camera on air there
    } files[] = {
        {"in order",
         {Switching(TV1, 100), Switching(TV1, 300), Switching(TV1, 600), Switching(TV1, 900),
          Switching(TV2, 200), Switching(TV2, 700)},
         {{TV1, 50, 3},
          {TV1, 100, 3},
          {TV1, 100.5, 0},
          {TV1, 300, 1},
          {TV1, 450, 1},
          {TV1, 950, 3},
          {TV2, 150, 5},
          {TV2, 400, 4},
          {TV2, 700, 5}}},
        {"out of order: a reversed stretch under the ones around it",
         {Switching(TV1, 100), Switching(TV1, 500), Switching(TV1, 300), Switching(TV1, 800)},
         {{TV1, 200, 0}, {TV1, 400, 2}, {TV1, 600, 2}, {TV1, 850, 3}}},
        {"an empty stretch: its camera is never on air",
         {Switching(TV1, 100), Switching(TV1, 400), Switching(TV1, 400), Switching(TV1, 700)},
         {{TV1, 399, 0}, {TV1, 400, 2}, {TV1, 401, 2}}},
        {"the last camera's switch before the first's: it is on air over the whole lap",
         {Switching(TV1, 300), Switching(TV1, 500), Switching(TV1, 700), Switching(TV1, 200)},
         {{TV1, 250, 3}, {TV1, 600, 3}, {TV1, 150, 3}}},
        {"one camera, on air over the whole lap", {Switching(TV1, 400)}, {{TV1, 10, 0}, {TV1, 900, 0}}},
        {"no camera of the group",
         {Switching(TV2, 100), Switching(TV2, 500)},
         {{TV1, 300, -1}, {TV2, 300, 0}}},
        {"switch longitudes that are not finite",
         {Switching(TV1, 100), Switching(TV1, NaN), Switching(TV1, 500), Switching(TV1, 700),
          Switching(TV2, 200), Switching(TV2, Infinity), Switching(TV2, 600)},
         {{TV1, 300, -1}, {TV1, 600, 2}, {TV1, 50, 3}, {TV2, 400, -1}, {TV2, 100, 6}}},
        {"the groups interleaved in the file",
         {Switching(TV1, 100), Switching(TV2, 150), Switching(TV1, 400), Switching(TV2, 450),
          Switching(TV1, 700)},
         {{TV1, 500, 2}, {TV2, 500, 3}, {TV2, 300, 1}}},
    };

    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const auto file = MakeCamFile(f.cameras);
        CoverageView view;
        view.resize(640, 120);
        view.SetCamFile(file);

        for (const Camera::Type group : {TV1, TV2}) {
            SCOPED_TRACE(group == TV1 ? "TV1" : "TV2");
            BroadcastDirector director;
            director.Build(file.get(), group);
            const QRectF row = view.RowRect(group);
            // Below the marks, inside the bands.
            const double y = row.top() + row.height() * 0.8;

            // Every switch longitude of the group, a step either side of it, half-way to
            // the next, and the scale's ends.
            std::vector<double> switches;
            double least = Infinity;
            double most = -Infinity;
            for (const TrackCameraValues& camera : f.cameras) {
                const double at = camera.longitude + camera.switchLongitudeOffset;
                for (const double value : {camera.longitude, at}) {
                    if (std::isfinite(value)) {
                        least = std::min(least, value);
                        most = std::max(most, value);
                    }
                }
                if (camera.type == group && std::isfinite(at))
                    switches.push_back(at);
            }
            std::sort(switches.begin(), switches.end());
            std::vector<double> probes = {least - 5, most + 5};
            for (size_t k = 0; k < switches.size(); ++k) {
                probes.insert(probes.end(), {switches[k] - 0.5, switches[k], switches[k] + 0.5});
                if (k + 1 < switches.size())
                    probes.push_back((switches[k] + switches[k + 1]) / 2);
            }
            int probed = 0;
            for (const double longitude : probes) {
                const QPointF at(view.XOfLongitude(longitude), y);
                Camera::Type under = TV1;
                double ignored = 0;
                if (!view.InsertPlaceAt(at, under, ignored) || under != group)
                    continue; // beyond the scale's ends
                ++probed;
                EXPECT_EQ(director.CameraAt(longitude), view.CameraAt(at)) << "at " << longitude;
            }
            EXPECT_GE(probed, int(3 * switches.size())) << "the switches lie inside the scale";
        }

        for (const OnAir& known : f.known) {
            BroadcastDirector director;
            director.Build(file.get(), known.group);
            EXPECT_EQ(director.CameraAt(known.longitude), known.index)
                << (known.group == TV1 ? "TV1 at " : "TV2 at ") << known.longitude;
        }
    }
}

TEST(Broadcast, BeyondTheScaleTheLastCameraStaysOnAirAndNamesCountFromOne)
{
    const auto file = MakeCamFile(
        {{Camera::TV2, 150, -50}, {Camera::TV1, 140, -40}, {Camera::TV1, 340, -40}, {Camera::TV1, 640, -40}});
    BroadcastDirector tv1;
    tv1.Build(file.get(), Camera::TV1);
    const struct
    {
        double longitude;
        int index;
    } cases[] = {{-1e6, 3}, {1e6, 3}, {99.99, 3}, {100.01, 1}, {NaN, -1}, {Infinity, -1}, {-Infinity, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(tv1.CameraAt(c.longitude), c.index) << c.longitude;
    EXPECT_EQ(tv1.CameraCount(), 3);
    EXPECT_EQ(tv1.NameOf(3), "TV1 3");
    EXPECT_EQ(tv1.NameOf(1), "TV1 1");
    EXPECT_EQ(tv1.NameOf(0), "") << "a TV2 camera";
    EXPECT_EQ(tv1.NameOf(-1), "");

    // The pit-lane camera and a file that went away leave no camera.
    BroadcastDirector none;
    none.Build(nullptr, Camera::TV1);
    EXPECT_EQ(none.CameraAt(100), -1);
    none.Build(file.get(), Camera::Pitlane);
    EXPECT_EQ(none.CameraAt(100), -1);
}
