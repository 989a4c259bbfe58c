// The GPL camera file reader on arbitrary bytes.
//
// Whatever the bytes, reading ends either in a camera file or in one of the library's
// file exceptions (never an assertion, a crash or a large allocation). A file that was
// read writes back byte for byte, except that the version word comes back as 0; the
// written bytes read again give the same cameras, exporting them as JSON or CSV text
// and importing the text gives the same bytes, and the file still writes and reads
// after a camera was inserted and one deleted.

#include "fuzz/FuzzSupport.h"

#include "Vize/Camera.h"
#include "Vize/GPLCamFile.h"
#if __has_include("Vize/CameraText.h")
#include "Vize/CameraText.h"
#define VISTREL_FUZZ_CAMERA_TEXT 1
#endif

#include <memory>

using namespace Kelto;
using FuzzSupport::Bytes;
using FuzzSupport::MemoryStream;

namespace {

struct Counts
{
    uint32_t tv1 = 0;
    uint32_t tv2 = 0;
    uint32_t pitlane = 0;
};

// Counts the cameras by type and reads every property that a camera says it offers.
Counts Inspect(const Vize::CamFile& file)
{
    Counts counts;
    const uint32_t n = file.GetCameraCount();
    for (uint32_t i = 0; i < n; ++i) {
        const auto camera = file.GetCamera(i);
        FUZZ_CHECK(camera != nullptr);
        switch (camera->GetType()) {
        case Vize::Camera::TV1:
            ++counts.tv1;
            break;
        case Vize::Camera::TV2:
            ++counts.tv2;
            break;
        case Vize::Camera::Pitlane:
            ++counts.pitlane;
            break;
        default:
            FUZZ_FAIL("a camera of an unknown type");
        }
        volatile float sink = 0;
        if (camera->HasTrackPosition())
            sink = camera->GetLongitude() + camera->GetLatitude() + camera->GetAltitude()
                 + camera->GetSwitchLongitudeOffset();
        if (camera->HasXYZ())
            sink = camera->GetX() + camera->GetY() + camera->GetZ();
        FUZZ_CHECK(camera->IsFixed() != camera->IsFree() || !camera->CanBeFree());
        if (camera->IsFixed())
            sink = camera->GetYaw() + camera->GetPitch() + camera->GetRoll() + camera->GetFieldOfVision1()
                 + camera->GetFieldOfVision2() + camera->GetFieldOfVision3();
        if (camera->IsFree())
            sink = camera->GetStartZoom() + camera->GetMidZoom() + camera->GetEndZoom();
        (void)sink;
    }
    return counts;
}

Bytes WriteToMemory(const Vize::CamFile& file)
{
    auto out = std::make_shared<MemoryStream>("written.cam");
    file.Write(out);
    FUZZ_CHECK(out->Tell() == out->GetSize());
    return out->GetBytes();
}

Util::CountedPtr<Vize::GPLCamFile> ReadFromMemory(const Bytes& bytes)
{
    return std::make_shared<Vize::GPLCamFile>(std::make_shared<MemoryStream>("written.cam", bytes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Bytes input(data, data + size);
    Util::CountedPtr<Vize::GPLCamFile> file;
    try {
        file = std::make_shared<Vize::GPLCamFile>(std::make_shared<MemoryStream>("fuzz.cam", input));
    } catch (const Util::RuntimeError&) {
        return 0; // a damaged file, reported with the library's text
    } catch (const Util::Exception& error) {
        FuzzSupport::Unexpected(error, "reading");
    }

    try {
        // The list's shape: TV1 cameras, then TV2 cameras, then the one pit-lane camera.
        const Counts counts = Inspect(*file);
        FUZZ_CHECK(counts.pitlane == 1);
        FUZZ_CHECK(file->GetCamera(file->GetCameraCount() - 1)->GetType() == Vize::Camera::Pitlane);
        FUZZ_CHECK(size == 72 + 56 * (uint64_t(counts.tv1) + counts.tv2));

        // Writing back gives the input, with version 0.
        Bytes expected = input;
        std::fill(expected.begin() + 4, expected.begin() + 8, uint8_t(0));
        const Bytes written = WriteToMemory(*file);
        FUZZ_CHECK(written == expected);

        // The written file reads again into the same cameras.
        const auto again = ReadFromMemory(written);
        const Counts countsAgain = Inspect(*again);
        FUZZ_CHECK(countsAgain.tv1 == counts.tv1 && countsAgain.tv2 == counts.tv2);
        FUZZ_CHECK(WriteToMemory(*again) == written);

#ifdef VISTREL_FUZZ_CAMERA_TEXT
        // Exported as JSON or CSV and imported again, the file is the same to the bit
        // (NaN payloads, negative zero, subnormals, the largest floats, odd mode words).
        FUZZ_CHECK(WriteToMemory(*Vize::CamFileFromJson(Vize::CamFileToJson(*file), "JSON")) == written);
        FUZZ_CHECK(WriteToMemory(*Vize::CamFileFromCsv(Vize::CamFileToCsv(*file), "CSV")) == written);
#endif

        // Edits keep the file writable and readable: insert a TV2 camera in front,
        // delete the camera that stands before the pit-lane camera.
        file->InsertCamera(Vize::Camera::TV2, 0);
        const uint32_t beforePitlane = file->GetCameraCount() - 2;
        file->DeleteCamera(beforePitlane);
        const Bytes edited = WriteToMemory(*file);
        FUZZ_CHECK(edited.size() == written.size());
        const Counts countsEdited = Inspect(*ReadFromMemory(edited));
        FUZZ_CHECK(countsEdited.tv1 + countsEdited.tv2 == counts.tv1 + counts.tv2);
        FUZZ_CHECK(countsEdited.pitlane == 1);
    } catch (const Util::Exception& error) {
        FuzzSupport::Unexpected(error, "a camera file that was read");
    }
    return 0;
}
