// The track file reader on arbitrary bytes, and the camera view's scene built from what
// it read.
//
// Whatever the bytes, reading ends either in a track geometry or in one of the
// library's file exceptions (never an assertion, a crash or a large allocation). Every
// query on a geometry that was read answers with finite numbers, and the polylines stay
// within their bound of points. The camera view's scene of that geometry, projected from
// a camera on the track, gives finite picture points, sorted far to near.

#include "fuzz/FuzzSupport.h"

#include "Vize/CameraView.h"
#include "Vize/GPLCamFile.h"
#include "Vize/GPLTrackCamera.h"
#include "Vize/TrackGeometry.h"

#include <cmath>
#include <memory>

using namespace Kelto;
using FuzzSupport::Bytes;
using FuzzSupport::MemoryStream;

namespace {

bool Finite(const Vize::TrackPoint& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

void CheckLine(const std::vector<Vize::TrackPoint>& line, const Vize::TrackGeometry& track)
{
    FUZZ_CHECK(line.size() >= 2);
    // At most about 50,000 points, however long the lap: one more for each section.
    FUZZ_CHECK(line.size() <= 50001 + size_t(track.SectionCount()));
    for (const Vize::TrackPoint& point : line)
        FUZZ_CHECK(Finite(point));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<Vize::TrackGeometry> track;
    try {
        MemoryStream stream("fuzz.trk", Bytes(data, data + size));
        track = std::make_unique<Vize::TrackGeometry>(stream);
    } catch (const Util::RuntimeError&) {
        return 0; // a damaged file, reported with the library's text
    } catch (const Util::Exception& error) {
        FuzzSupport::Unexpected(error, "reading");
    }

    try {
        const double lap = track->LapLength();
        FUZZ_CHECK(std::isfinite(lap) && lap > 0);
        FUZZ_CHECK(std::isfinite(track->WalkedLength()) && track->WalkedLength() >= 0);
        FUZZ_CHECK(std::isfinite(track->ClosureGap()) && track->ClosureGap() >= 0);
        FUZZ_CHECK(track->SectionCount() >= 1);
        const std::vector<double> offsets = track->TraceOffsets();
        FUZZ_CHECK(!offsets.empty() && offsets.size() <= size_t(Vize::TrackGeometry::MaxTraces));
        for (double offset : offsets)
            FUZZ_CHECK(std::isfinite(offset));

        const double longitudes[] = {0, lap / 3, lap, 1.5 * lap, -lap / 7, 1e9, -3.4e38};
        const double latitudes[] = {0, offsets.front(), -offsets.back(), 100, -3.4e38};
        for (double longitude : longitudes) {
            for (double latitude : latitudes) {
                const Vize::TrackPlace place = track->PlaceAt(longitude, latitude);
                FUZZ_CHECK(std::isfinite(place.x) && std::isfinite(place.y) && std::isfinite(place.groundZ));
                FUZZ_CHECK(place.heading >= 0 && place.heading < 360);
            }
        }
        CheckLine(track->Centreline(), *track);
        CheckLine(track->LeftEdge(), *track);
        CheckLine(track->RightEdge(), *track);
        for (const Vize::TrackWall& wall : track->Walls()) {
            FUZZ_CHECK(wall.section >= 0 && wall.section < track->SectionCount());
            FUZZ_CHECK(std::isfinite(wall.startOffset) && std::isfinite(wall.endOffset)
                       && std::isfinite(wall.height));
        }
        for (const std::string& warning : track->Warnings())
            FUZZ_CHECK(!warning.empty());
        const Vize::GPLCamFile cameras;
        FUZZ_CHECK(!Vize::CamerasPastLapLength(cameras, *track));

        // The camera view: a tracking camera beside the start, aimed at the car a third
        // of the lap on, and a fixed one looking back along the track from there.
        const Vize::CameraScene scene(*track);
        Vize::GPLTrackCamera tracking(Vize::Camera::TV1);
        tracking.SetTrackPosition(0, 8, 4, 0);
        Vize::GPLTrackCamera fixed(Vize::Camera::TV2);
        fixed.SetTrackPosition(float(lap / 3), -6, 2, 0);
        fixed.SetFixed(3.0f, 0.1f, 0.05f, 1.0f, 0, 0);
        Vize::CameraScene::Picture picture;
        for (const Vize::Camera* camera :
             {static_cast<const Vize::Camera*>(&tracking), static_cast<const Vize::Camera*>(&fixed)}) {
            const Vize::CameraPose pose = Vize::PoseOf(*camera, track.get(), lap / 3);
            FUZZ_CHECK(pose.valid);
            const Vize::ViewProjection view(pose, 320, 180);
            scene.Project(view, picture);
            // Far to near, as the sort keys hold depths: to float precision.
            float depth = HUGE_VALF;
            for (const Vize::CameraScene::Drawn& face : picture.faces) {
                FUZZ_CHECK(face.count >= 1 && face.first + face.count <= picture.points.size() / 2);
                FUZZ_CHECK(float(face.depth) <= depth);
                depth = float(face.depth);
                for (uint32_t i = face.first; i < face.first + face.count; ++i)
                    FUZZ_CHECK(std::isfinite(picture.X(i)) && std::isfinite(picture.Y(i)));
            }
        }
    } catch (const Util::Exception& error) {
        FuzzSupport::Unexpected(error, "a track geometry that was read");
    }
    return 0;
}
