// The command-line tool's camera import, "vistrel-cli cam import FILE OUT", run
// in-process on arbitrary text, once as FILE.json and once as FILE.csv, over an
// existing camera file OUT.
//
// The tool succeeds exactly when the library reads the text, and OUT then holds the
// camera file that the library makes of it. Otherwise the exit status is 1, standard
// error holds the library's format error naming FILE (never another exception's
// text), and OUT is byte for byte what it was. Either way no temporary file is left.

#include "fuzz/FuzzSupport.h"

#include "tools/CliApp.h"
#include "tools/TextOutput.h"

#include "Util/Exception.h"
#include "Vize/CameraText.h"
#include "Vize/GPLCamFile.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

using namespace Kelto;
using FuzzSupport::Bytes;
using FuzzSupport::MemoryStream;
namespace fs = std::filesystem;

namespace {

// Keeps what the tool writes to standard output and error while it lives.
class Captured
{
public:
    Captured()
        : m_out(std::cout.rdbuf(m_outText.rdbuf()))
        , m_err(std::cerr.rdbuf(m_errText.rdbuf()))
    {
    }
    ~Captured()
    {
        std::cout.rdbuf(m_out);
        std::cerr.rdbuf(m_err);
    }
    std::string Error() const { return m_errText.str(); }

private:
    std::ostringstream m_outText;
    std::ostringstream m_errText;
    std::streambuf* m_out;
    std::streambuf* m_err;
};

Bytes ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes CamFileBytes(const Vize::CamFile& file)
{
    auto out = std::make_shared<MemoryStream>("written.cam");
    file.Write(out);
    return out->GetBytes();
}

// The camera file that OUT holds before each run: one TV1 camera.
const Bytes& OldCamFile()
{
    static const Bytes bytes = [] {
        Vize::GPLCamFile file;
        file.InsertCamera(Vize::Camera::TV1, 0);
        return CamFileBytes(file);
    }();
    return bytes;
}

int RunTool(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return Cli::Run(int(arguments.size()), argv.data());
}

void CheckImport(const std::string& text, const char* extension)
{
    const fs::path folder = FuzzSupport::ScratchFolder() / "climport";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path input = folder / (std::string("cameras.") + extension);
    const fs::path output = folder / "oval.cam";
    FuzzSupport::PutFile(input.string(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
    FuzzSupport::PutFile(output.string(), OldCamFile().data(), OldCamFile().size());

    // What the library makes of the text, named as the tool names its input; the tool
    // prints the library's error with control characters escaped.
    std::optional<Bytes> expected;
    std::string expectedError;
    try {
        const auto file = std::string(extension) == "csv" ? Vize::CamFileFromCsv(text, input.string())
                                                          : Vize::CamFileFromJson(text, input.string());
        expected = CamFileBytes(*file);
    } catch (const Util::XFileFormat& error) {
        expectedError = Cli::PrintableError(error);
    }

    int status = -1;
    std::string errorText;
    {
        Captured captured;
        status = RunTool({"vistrel-cli", "cam", "import", input.string(), output.string()});
        errorText = captured.Error();
    }

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    FUZZ_CHECK(names.size() == 2); // the input and OUT, no temporary file

    if (expected) {
        if (status != 0)
            std::fprintf(stderr, "the import failed: %s", errorText.c_str());
        FUZZ_CHECK(status == 0);
        FUZZ_CHECK(ReadAll(output) == *expected);
    } else {
        if (errorText != expectedError)
            std::fprintf(stderr, "expected the error\n%sbut the tool wrote\n%s", expectedError.c_str(),
                         errorText.c_str());
        FUZZ_CHECK(status == 1);
        FUZZ_CHECK(errorText == expectedError);
        FUZZ_CHECK(ReadAll(output) == OldCamFile());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckImport(text, "json");
    CheckImport(text, "csv");
    return 0;
}
