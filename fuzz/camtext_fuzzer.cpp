// Camera files as JSON and CSV text (the command-line tool's cam import and export)
// on arbitrary text.
//
// The input is read both as JSON and as CSV. Each reading ends either in a camera
// file or in the library's format error (never another exception, a crash or a large
// allocation). A file that was read keeps the camera file's shape, and exporting it
// and importing the text again, in either form, gives the same camera file byte for
// byte.

#include "fuzz/FuzzSupport.h"

#include "Util/Exception.h"
#include "Vize/CameraText.h"
#include "Vize/GPLCamFile.h"

#include <memory>

using namespace Kelto;
using FuzzSupport::Bytes;
using FuzzSupport::MemoryStream;

namespace {

using Reader = Util::CountedPtr<Vize::GPLCamFile> (*)(const std::string&, const std::string&);

Bytes CamFileBytes(const Vize::CamFile& file)
{
    auto out = std::make_shared<MemoryStream>("written.cam");
    file.Write(out);
    return out->GetBytes();
}

void CheckReader(Reader read, const char* form, const std::string& text)
{
    Util::CountedPtr<Vize::GPLCamFile> file;
    try {
        file = read(text, "fuzz input");
    } catch (const Util::XFileFormat& error) {
        // The message names the form's rule that the text breaks.
        FUZZ_CHECK(error.GetName() == "fuzz input");
        FUZZ_CHECK(error.GetMessage().rfind("Camera text", 0) == 0);
        // Short, whatever the input: a message names what is wrong, it never repeats a
        // large or deeply nested input.
        FUZZ_CHECK(error.GetMessage().size() <= 400);
        return;
    } catch (const Util::Exception& error) {
        FuzzSupport::Unexpected(error, form);
    }
    FUZZ_CHECK(file != nullptr);

    try {
        const uint32_t count = file->GetCameraCount();
        FUZZ_CHECK(count >= 1);
        FUZZ_CHECK(file->GetCamera(count - 1)->GetType() == Vize::Camera::Pitlane);
        const Bytes bytes = CamFileBytes(*file);
        // The bytes are a camera file, which the file reader takes.
        const auto reread = std::make_shared<Vize::GPLCamFile>(
            std::make_shared<MemoryStream>("written.cam", bytes));
        FUZZ_CHECK(CamFileBytes(*reread) == bytes);

        const std::string json = Vize::CamFileToJson(*file);
        FUZZ_CHECK(CamFileBytes(*Vize::CamFileFromJson(json, "exported JSON")) == bytes);
        const std::string csv = Vize::CamFileToCsv(*file);
        FUZZ_CHECK(CamFileBytes(*Vize::CamFileFromCsv(csv, "exported CSV")) == bytes);
    } catch (const Util::Exception& error) {
        FuzzSupport::Unexpected(error, form);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckReader(&Vize::CamFileFromJson, "JSON", text);
    CheckReader(&Vize::CamFileFromCsv, "CSV", text);
    return 0;
}
