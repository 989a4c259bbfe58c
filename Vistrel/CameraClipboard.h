#pragma once

#include "Vize/Camera.h"

#include <QString>

#include <vector>

class QClipboard;

namespace Vistrel {

// Cameras on the system clipboard, as the JSON text of one camera that the
// command-line tool's export writes (Vize/CameraText.h); several cameras as the whole
// JSON text that the export writes for those cameras, in their order. Being plain text, a copied
// camera can be pasted into a text editor, changed there and copied back, and it
// travels between two running editors.
class CameraClipboard
{
public:
    // What the clipboard holds: a camera, or the reason why it holds none.
    struct Content
    {
        Kelto::Vize::CountedPtr<Kelto::Vize::Camera> camera; // the first camera; empty when there is none
        QString error;                                       // why, when there is none
        // Every camera of the text in its order (camera is the first).
        std::vector<Kelto::Vize::CountedPtr<Kelto::Vize::Camera>> cameras;
    };

    // Puts the camera's JSON text on the clipboard. The camera must be a GPL camera.
    static void Copy(const Kelto::Vize::Camera& camera, QClipboard* clipboard = nullptr);
    // Puts cameras on the clipboard in their order: one as Copy does, several as the
    // export's whole text.
    static void CopyCameras(const std::vector<Kelto::Vize::CountedPtr<const Kelto::Vize::Camera>>& cameras,
                            QClipboard* clipboard = nullptr);
    // Reads the clipboard's text as cameras: new GPL cameras of the text's groups.
    static Content Read(QClipboard* clipboard = nullptr);

    // Empty when the camera may be pasted after a camera of a group (track cameras
    // only; the group it lands in decides its type), else why not.
    static QString CheckPasteAfter(const Kelto::Vize::Camera& pasted);
    // Empty when the camera's values may replace the target's values (track camera
    // onto track camera, pit-lane camera onto pit-lane camera), else why not.
    static QString CheckPasteValues(const Kelto::Vize::Camera& target, const Kelto::Vize::Camera& pasted);
};

} // namespace Vistrel
