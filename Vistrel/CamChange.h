#pragma once

#include "Vize/Camera.h"

#include <vector>

// What one change to the cameras did; the document's changed() signal carries it to
// the views.
struct CamChange
{
    enum class Kind {
        CameraChanged,   // the camera's values changed (a commit of the form, a mode switch)
        CameraInserted,  // a camera was put at index
        CameraDeleted,   // the camera at index was removed
        CamerasSelected, // a step on several cameras is over: indexes are the cameras it leaves selected
    };

    Kind kind = Kind::CameraChanged;
    // The camera's index in the document's camera file; -1 for a camera that is not
    // in the file (the template camera, or one already deleted).
    int index = -1;
    // The camera concerned; for CameraDeleted the camera that left the file.
    Kelto::Vize::CountedPtr<Kelto::Vize::Camera> camera;
    Kelto::Vize::Camera::Type type = Kelto::Vize::Camera::TV1;
    // The change is an undo or a redo: the views go back to the camera it concerns.
    bool fromHistory = false;
    // For CamerasSelected: the cameras' indexes in the file, in file order.
    std::vector<int> indexes{};
};
