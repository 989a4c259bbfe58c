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

private:
    std::vector<CountedPtr<Camera>> Cameras;
};

} // namespace Kelto::Vize
