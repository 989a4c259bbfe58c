#pragma once

#include "Vize/Camera.h"

#include <QString>

class QClipboard;

namespace Vistrel {

// Cameras on the system clipboard, as the JSON text of one camera that the
// command-line tool's export writes (Vize/CameraText.h). Being plain text, a copied
// camera can be pasted into a text editor, changed there and copied back, and it
// travels between two running editors.
class CameraClipboard
{
public:
    // What the clipboard holds: a camera, or the reason why it holds none.
    struct Content
    {
        Kelto::Vize::CountedPtr<Kelto::Vize::Camera> camera; // empty when there is none
        QString error;                                       // why, when there is none
    };

    // Puts the camera's JSON text on the clipboard. The camera must be a GPL camera.
    static void Copy(const Kelto::Vize::Camera& camera, QClipboard* clipboard = nullptr);
    // Reads the clipboard's text as a camera: a new GPL camera of the text's group.
    static Content Read(QClipboard* clipboard = nullptr);

    // Empty when the camera may be pasted after a camera of a group (track cameras
    // only; the group it lands in decides its type), else why not.
    static QString CheckPasteAfter(const Kelto::Vize::Camera& pasted);
    // Empty when the camera's values may replace the target's values (track camera
    // onto track camera, pit-lane camera onto pit-lane camera), else why not.
    static QString CheckPasteValues(const Kelto::Vize::Camera& target, const Kelto::Vize::Camera& pasted);
};

} // namespace Vistrel
