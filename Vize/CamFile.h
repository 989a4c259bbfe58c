#pragma once

#include "Vize/Camera.h"

#include "Util/BinaryStream.h"
#include "Util/CountedPtr.h"

#include <cstdint>

namespace Kelto::Vize {

// A track's camera file: an ordered list of cameras, TV1 and TV2 track cameras
// followed by the one pit-lane camera.
class CamFile
{
public:
    virtual ~CamFile();

    virtual uint32_t GetCameraCount() const = 0;
    // The camera at index (below GetCameraCount()), shared with the file: changes
    // made through the handle change the file's camera, and the handle stays valid
    // after the camera left the file.
    virtual CountedPtr<const Camera> GetCamera(uint32_t index) const = 0;
    virtual CountedPtr<Camera> GetCamera(uint32_t index) = 0;
    // Puts a new track camera of type (TV1 or TV2), all values 0, at index; the
    // camera there and all later ones move up by one.
    virtual void InsertCamera(Camera::Type type, uint32_t index) = 0;
    // Removes the track camera at index.
    virtual void DeleteCamera(uint32_t index) = 0;
    // Writes the whole file to the stream, starting at position 0.
    virtual void Write(const CountedPtr<Util::BinaryStream>& stream) const = 0;

    // Where the camera stands among the cameras of its type: its number there, counted
    // from 0 (-1 when it is not in the file), and how many of them there are.
    struct GroupPlace
    {
        int index = -1;
        int size = 0;
    };
    virtual GroupPlace PlaceInGroup(const Camera& camera) const;
};

} // namespace Kelto::Vize
