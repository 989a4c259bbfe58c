// PathName and VizeDirectory on arbitrary text.
//
// The run works in a small folder tree of its own (a track folder with files, a file
// standing where a folder might be), so relative texts meet existing folders, files
// and missing entries. The input is one path text; any byte may occur in it.
//
// Both types fail only with their documented assertions. A PathName's pieces always
// fit together (directory + file name = full name, base name + "." + extension = file
// name), resolving its own full name gives it back, and a trailing "/" changes
// nothing. A VizeDirectory is an absolute folder path ending in "/" made of its parent
// and its name; the folder or, for a folder yet to be made, its parent exists; and an
// existing folder stands for itself.

#include "fuzz/FuzzSupport.h"

#include "Util/Exception.h"
#include "Vize/PathName.h"
#include "Vize/VizeDirectory.h"

#include <filesystem>
#include <set>

#include <unistd.h>

using namespace Kelto;
namespace fs = std::filesystem;

namespace {

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool IsDirectory(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

// The assertion of a text that names no path, or one too long.
void ExpectAssertion(const Util::XAssertion& error, const std::set<std::string>& allowed)
{
    if (allowed.count(error.GetExpression()) == 0) {
        std::fprintf(stderr, "unexpected assertion: %s", error.GetText().c_str());
        std::abort();
    }
}

void CheckPathName(const std::string& text)
{
    Vize::PathName path;
    try {
        path = Vize::PathName(text);
    } catch (const Util::XAssertion& error) {
        ExpectAssertion(error, {"result != 0", "result < sizeof(buf)"});
        return;
    } catch (const Util::Exception& error) {
        FuzzSupport::Unexpected(error, "PathName");
    }

    const std::string& full = path.FullName();
    if (text.empty()) {
        FUZZ_CHECK(full.empty() && path.FileName().empty() && path.Directory().empty());
        FUZZ_CHECK(!path.IsRoot());
        return;
    }
    FUZZ_CHECK(StartsWith(full, "/"));
    FUZZ_CHECK(full.find("//") == std::string::npos);
    FUZZ_CHECK(full.find("/./") == std::string::npos && full.find("/../") == std::string::npos);
    FUZZ_CHECK(full.find('\0') == std::string::npos);

    if (path.IsRoot()) {
        FUZZ_CHECK(full == "/");
        FUZZ_CHECK(path.AsDirectory() == "/" && path.FileName() == "/" && path.BaseName() == "/");
        FUZZ_CHECK(path.Extension().empty() && path.Directory().empty());
    } else {
        FUZZ_CHECK(full.back() != '/');
        FUZZ_CHECK(path.AsDirectory() == full + "/");
        FUZZ_CHECK(!path.FileName().empty());
        FUZZ_CHECK(path.FileName().find('/') == std::string::npos);
        FUZZ_CHECK(path.FileName() != "." && path.FileName() != "..");
        FUZZ_CHECK(!path.Directory().empty() && path.Directory().back() == '/');
        FUZZ_CHECK(path.Directory() + path.FileName() == full);
        FUZZ_CHECK(path.Extension().find('.') == std::string::npos);
        const bool hasDot = path.FileName().find('.') != std::string::npos;
        FUZZ_CHECK(path.FileName() == path.BaseName() + (hasDot ? "." + path.Extension() : ""));
    }

    // Resolving is idempotent, and one trailing "/" more changes nothing.
    FUZZ_CHECK(Vize::PathName(full) == path);
    if (text.size() < 8192)
        FUZZ_CHECK(Vize::PathName(text + "/") == path);
}

void CheckVizeDirectory(const std::string& text)
{
    Vize::VizeDirectory folder;
    try {
        folder = Vize::VizeDirectory(text);
    } catch (const Util::XAssertion& error) {
        ExpectAssertion(error, {"result != 0 && result < sizeof(buf)", "path_sep[depth] != 0",
                                "attributes != 0xFFFFFFFF",
                                "attributes != 0xFFFFFFFF && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0"});
        return;
    } catch (const Util::Exception& error) {
        FuzzSupport::Unexpected(error, "VizeDirectory");
    }

    const std::string& path = folder.Path();
    FUZZ_CHECK(StartsWith(path, "/") && path.back() == '/');
    FUZZ_CHECK(path.find("//") == std::string::npos || path == "/");
    if (folder.IsRoot()) {
        FUZZ_CHECK(path == "/" && folder.Name() == "/" && folder.Parent().empty());
        return;
    }
    FUZZ_CHECK(!folder.Name().empty() && folder.Name().find('/') == std::string::npos);
    FUZZ_CHECK(folder.Name() != "." && folder.Name() != "..");
    FUZZ_CHECK(path == folder.Parent() + folder.Name() + "/");

    // Where nothing else changes the disk: the folder exists or is the one missing
    // level below an existing folder, and an existing folder stands for itself.
    for (const char* volatileRoot : {"/proc/", "/sys/", "/dev/", "/run/", "/tmp/"}) {
        if (StartsWith(path, volatileRoot))
            return;
    }
    const bool exists = IsDirectory(path);
    FUZZ_CHECK(exists || IsDirectory(folder.Parent()));
    if (exists)
        FUZZ_CHECK(Vize::VizeDirectory(path) == folder);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // tracks/oval/ with a camera file and an archive, a file where a folder might be,
    // and an empty folder; the run starts inside tracks/oval/.
    const fs::path tree = FuzzSupport::ScratchFolder() / "tree";
    fs::create_directories(tree / "tracks" / "oval");
    fs::create_directories(tree / "tracks" / "empty");
    for (const char* file : {"tracks/oval/oval.cam", "tracks/oval/OVAL.DAT", "tracks/readme.txt", "plain"})
        FuzzSupport::PutFile((tree / file).string(), nullptr, 0);
    FUZZ_CHECK(::chdir((tree / "tracks" / "oval").c_str()) == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckPathName(text);
    CheckVizeDirectory(text);
    return 0;
}
