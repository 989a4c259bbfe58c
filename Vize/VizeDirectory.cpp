#include "Vize/VizeDirectory.h"

#include "Util/Assert.h"
#include "Util/PathRules.h"
#include "Util/Platform.h"
#include "Vize/PathName.h"

#include <cstdint>
#include <cstring>

namespace Kelto::Vize {

namespace Platform = Util::Platform;

namespace {

// Attribute words as the folder rules test them: all bits set when the path does not
// exist, the directory bit for a folder.
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

uint32_t GetFileAttributes(const char* path)
{
    bool isDirectory = false;
    if (!Platform::GetAttributes(path, isDirectory))
        return 0xFFFFFFFF;
    return isDirectory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

// Resolves text into buf and returns where its last component begins, or null for
// the root.
size_t Resolve(const std::string& text, char* buf, size_t size, char*& lastComponent)
{
    size_t position = Platform::NoComponent;
    const size_t result = ResolvePath(text, buf, size, position);
    lastComponent = position == Platform::NoComponent ? nullptr : buf + position;
    return result;
}

} // namespace

VizeDirectory::VizeDirectory()
    : VizeDirectory(".")
{
}

VizeDirectory::VizeDirectory(const std::string& path)
{
    std::string copy(path);
    Util::PathRules::DropTrailingSeparator(copy);

    // The folder is worked out in buf. Each level's last component is remembered;
    // depth tells which level buf holds: 0 the path, 1 its parent, 2 its grandparent.
    char buf[Platform::MaxPath];
    char* path_sep[3] = {nullptr, nullptr, nullptr};
    int depth = 0;

    size_t result = Resolve(copy, buf, sizeof(buf), path_sep[0]);
    KELTO_CHECK(result != 0 && result < sizeof(buf));
    const std::string resolved(buf);
    const std::string lastName = path_sep[0] ? std::string(path_sep[0]) : std::string();
    uint32_t attributes = GetFileAttributes(copy.c_str());

    if (attributes == 0xFFFFFFFF) {
        KELTO_CHECK(path_sep[depth]
                    != 0); // NOLINT(modernize-use-nullptr): the assertion reads "path_sep[depth] != 0"
        // The parent: everything before the last component and its separator (a
        // parent that is a root keeps its own).
        buf[Util::PathRules::FolderLength(buf, static_cast<size_t>(path_sep[depth] - buf))] = '\0';
        ++depth;
        std::string parent(buf);
        result = Resolve(parent, buf, sizeof(buf), path_sep[depth]);
        KELTO_CHECK(result != 0 && result < sizeof(buf));
        attributes = GetFileAttributes(buf);

        if (attributes == 0xFFFFFFFF) {
            // Only one missing level is allowed: the grandparent must exist.
            KELTO_CHECK(path_sep[depth]
                        != 0); // NOLINT(modernize-use-nullptr): the assertion reads "path_sep[depth] != 0"
            parent = buf;
            buf[Util::PathRules::FolderLength(buf, static_cast<size_t>(path_sep[depth] - buf))] = '\0';
            ++depth;
            const std::string grandparent(buf);
            result = Resolve(grandparent, buf, sizeof(buf), path_sep[depth]);
            KELTO_CHECK(result != 0 && result < sizeof(buf));
            attributes = GetFileAttributes(buf);
            KELTO_CHECK(attributes != 0xFFFFFFFF);
            // The folder meant is the missing parent.
            --depth;
            // path_sep[1] still marks the parent's last component at the same place.
            std::memcpy(buf, parent.c_str(), parent.size() + 1);
        } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            // A missing name without a dot is a folder yet to be made; with a dot it is
            // a new file in its parent.
            if (lastName.find('.') == std::string::npos) {
                depth = 0;
                std::memcpy(buf, resolved.c_str(), resolved.size() + 1);
            }
        }
        // Otherwise the parent is a file and stays; its folder is found below.
    }

    if (path_sep[depth] != nullptr && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        // A file: go to its folder. A file directly in a root keeps the root's separator.
        buf[Util::PathRules::FolderLength(buf, static_cast<size_t>(path_sep[depth] - buf))] = '\0';
        ++depth;
        const std::string folder(buf);
        result = Resolve(folder, buf, sizeof(buf), path_sep[depth]);
        KELTO_CHECK(result != 0 && result < sizeof(buf));
        attributes = GetFileAttributes(buf);
        KELTO_CHECK(attributes != 0xFFFFFFFF && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    }

    if (path_sep[depth] == nullptr) {
        m_isRoot = true;
        m_name = buf;
        m_path = buf;
    } else {
        m_isRoot = false;
        m_name = path_sep[depth];
        m_path = std::string(buf) + Util::PathRules::Separator;
        m_parent = std::string(buf, static_cast<size_t>(path_sep[depth] - buf));
    }
}

} // namespace Kelto::Vize
