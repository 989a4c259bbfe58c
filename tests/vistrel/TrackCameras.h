#pragma once

// Small camera files built in memory for the editor's tests.

#include "Vize/GPLCamFile.h"
#include "Vize/GPLTrackCamera.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace TestSupport {

struct TrackCameraValues
{
    Kelto::Vize::Camera::Type type;
    double longitude;
    double switchLongitudeOffset;
};

// A file holding the given track cameras in this order, then the pit-lane camera.
// Each camera is free with latitude 5, altitude 8 and zooms 0.1, 0.3, 0.07.
inline std::shared_ptr<Kelto::Vize::GPLCamFile> MakeCamFile(const std::vector<TrackCameraValues>& cameras)
{
    auto file = std::make_shared<Kelto::Vize::GPLCamFile>();
    uint32_t index = 0;
    for (const TrackCameraValues& values : cameras) {
        file->InsertCamera(values.type, index);
        auto camera = file->GetCamera(index);
        camera->SetTrackPosition(values.longitude, 5, 8, values.switchLongitudeOffset);
        camera->SetFree(0.1, 0.3, 0.07);
        ++index;
    }
    return file;
}

inline std::shared_ptr<Kelto::Vize::GPLCamFile> MakeCamFile(std::initializer_list<TrackCameraValues> cameras)
{
    return MakeCamFile(std::vector<TrackCameraValues>(cameras));
}

} // namespace TestSupport
