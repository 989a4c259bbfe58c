/*
 * Turns path text into an absolute path and cuts it into pieces once, at construction. The
 * constructor resolves into a buffer of MaxPath characters through ResolvePath, which tells
 * failure by its return value; the constructor turns that into assertions. Where the last
 * component begins then decides between the ordinary split and the root case.
 */
#include "Vize/PathName.h"

#include "Util/Assert.h"
#include "Util/PathRules.h"
#include "Util/Platform.h"

#include <cstring>

namespace Kelto::Vize {

namespace Platform = Util::Platform;

size_t ResolvePath(const std::string& text, char* buf, size_t size, size_t& lastComponent)
{
    lastComponent = Platform::NoComponent;
    if (size > 0)
        buf[0] = '\0';
    std::string resolved;
    size_t last = Platform::NoComponent;
    if (!Platform::FullPath(text, resolved, last)) {
        // The platform reports both failures alike. Folding only ever shortens a path,
        // so the unfolded absolute text tells whether the length was the cause.
        if (text.empty() || text.find('\0') != std::string::npos)
            return 0;
        size_t length = text.size();
        // The joining separator counts too: "a/b" under a 10-character current folder gives 3 + 10
        // + 1 = 14.
        if (!Util::PathRules::IsAbsolute(text))
            length += Platform::CurrentDirectory().size() + 1;
        return length >= Platform::MaxPath ? length + 1 : 0;
    }
    // The closing zero needs a place as well: an 8-character path does not fit size 8, and 9 is
    // returned.
    if (resolved.size() >= size)
        return resolved.size() + 1;
    std::memcpy(buf, resolved.c_str(), resolved.size() + 1);
    lastComponent = last;
    return resolved.size();
}

PathName::PathName() = default;

PathName::PathName(const std::string& text)
{
    if (text.empty())
        return;

    std::string copy(text);
    Util::PathRules::DropTrailingSeparator(copy);

    char buf[Platform::MaxPath];
    size_t lastComponent = Platform::NoComponent;
    const size_t result = ResolvePath(copy, buf, sizeof(buf), lastComponent);
    // Zero has to be ruled out by itself, since it would pass the size check that follows.
    KELTO_CHECK(result != 0);
    KELTO_CHECK(result < sizeof(buf));

    m_fullName.assign(buf, result);
    if (lastComponent != Platform::NoComponent) {
        m_asDirectory = m_fullName + Util::PathRules::Separator;
        m_fileName = m_fullName.substr(lastComponent);
        // The last dot splits: "a.b.trk" gives "a.b" and "trk", and ".trk" gives an empty base
        // name.
        const size_t dot = m_fileName.rfind('.');
        if (dot != std::string::npos) {
            m_baseName = m_fileName.substr(0, dot);
            m_extension = m_fileName.substr(dot + 1);
        } else {
            m_baseName = m_fileName;
        }
        // The separator before the last component stays with the directory.
        m_directory = m_fullName.substr(0, lastComponent);
        m_stemPath = m_directory + m_baseName;
        m_isRoot = false;
    } else {
        m_asDirectory = m_fullName;
        m_fileName = m_fullName;
        m_baseName = m_fullName;
        m_stemPath = m_fullName;
        m_isRoot = true;
    }
}

bool operator==(const PathName& a, const PathName& b)
{
    // Letter case counts here, unlike in MemberNameSet.
    return a.m_fullName == b.m_fullName && a.m_asDirectory == b.m_asDirectory && a.m_baseName == b.m_baseName
        && a.m_extension == b.m_extension && a.m_directory == b.m_directory && a.m_fileName == b.m_fileName
        && a.m_stemPath == b.m_stemPath && a.m_isRoot == b.m_isRoot;
}

} // namespace Kelto::Vize
