#pragma once

#include "Vize/CamFile.h"

#include <vector>

namespace Kelto::Vize {

// The camera file of a GPL track (".cam", id "TCAM"). Little-endian layout:
//
//   header   12 bytes: id 0x5443414D ("MACT" on disk), version (0 or 2 read,
//            0 written), length (bytes after the header)
//   TV1      count, then that many 56-byte track camera records
//   TV2      count, then that many 56-byte track camera records
//   pit lane one 52-byte record, no count
//
// In memory the TV1 and TV2 cameras may stand in any order; the file stores them
// grouped, each group in list order. The pit-lane camera is always last.
class GPLCamFile : public CamFile
{
public:
    // A new file holding only an all-zero pit-lane camera.
    GPLCamFile();
    // Reads a whole file from the stream. The stream is not kept.
    explicit GPLCamFile(const CountedPtr<Util::BinaryStream>& stream);

    uint32_t GetCameraCount() const override;
    CountedPtr<const Camera> GetCamera(uint32_t index) const override;
    CountedPtr<Camera> GetCamera(uint32_t index) override;
    void InsertCamera(Camera::Type type, uint32_t index) override;
    void DeleteCamera(uint32_t index) override;
    // Expects an empty stream; a longer one keeps its bytes beyond the written end.
    void Write(const CountedPtr<Util::BinaryStream>& stream) const override;
    // Without a handle on each camera: the groups' counts are kept, and while each
    // group is a run of the list (as in a file read) a camera's number follows from its
    // index.
    GroupPlace PlaceInGroup(const Camera& camera) const override;

private:
    // Keeps the counts below for a camera of type put in at index, or taken out there.
    void CountInsert(Camera::Type type, uint32_t index);
    void CountDelete(Camera::Type type, uint32_t index);

    std::vector<CountedPtr<Camera>> Cameras;
    // The cameras of each type in the list, and the neighbours in it that stand against
    // the groups' order (a TV2 camera right before a TV1 camera): kept by every change
    // of the list, so that the writer knows the groups' counts, and whether each group
    // is a run of the list, without asking every camera its type. A camera's type does
    // not change.
    uint32_t m_counts[3] = {0, 0, 0};
    size_t m_outOfOrder = 0;
};

} // namespace Kelto::Vize
