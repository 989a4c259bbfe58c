#pragma once

// The few rules of path text that differ between the platforms, in one place:
//
// |                         | POSIX                 | Windows                                  |
// |-------------------------|-----------------------|------------------------------------------|
// | separator               | "/"                   | "\" ("/" accepted on input)              |
// | a root                  | "/"                   | "D:\" and "\\server\share\"              |
// | trailing separator kept | only on the root "/"  | when the text is exactly three long      |
// | cache keys              | as they stand         | lower-cased with the classic locale      |

#include <string>

namespace Kelto::Util::PathRules {

#ifdef _WIN32
constexpr char Separator = '\\';
// The platform ignores the case of file names: two texts that differ only in case name
// one file, so the registry keys them alike.
constexpr bool NamesIgnoreCase = true;

inline bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// A single trailing separator is dropped unless the text is exactly three characters
// long (a drive root such as D:\).
inline void DropTrailingSeparator(std::string& text)
{
    if (!text.empty() && IsSeparator(text.back()) && text.size() != 3)
        text.pop_back();
}

// True when the text names a place without the current folder: a drive and a
// separator (D:\), or a UNC path (\\server\share).
inline bool IsAbsolute(const std::string& text)
{
    if (text.size() >= 3 && text[1] == ':' && IsSeparator(text[2]))
        return true;
    return text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1]);
}

// Where the folder of a file ends, given where the file's last component begins in its
// full path: the separator after a drive (D:\file.cam) stays with the root.
inline size_t FolderLength(const std::string& fullPath, size_t lastComponent)
{
    if (lastComponent > 2 && fullPath[lastComponent - 2] == ':')
        return lastComponent;
    return lastComponent - 1;
}
#else
constexpr char Separator = '/';
// Two folders that differ only in case are two tracks.
constexpr bool NamesIgnoreCase = false;

inline bool IsSeparator(char c)
{
    return c == '/';
}

// A single trailing separator is dropped unless the text is the root "/".
inline void DropTrailingSeparator(std::string& text)
{
    if (!text.empty() && text.back() == '/' && text != "/")
        text.pop_back();
}

inline bool IsAbsolute(const std::string& text)
{
    return !text.empty() && text.front() == '/';
}

// Where the folder of a file ends: a file directly in the root keeps the root's "/".
inline size_t FolderLength(const std::string& /*fullPath*/, size_t lastComponent)
{
    return lastComponent == 1 ? 1 : lastComponent - 1;
}
#endif

// True when name is a single component: no separator of the platform in it.
inline bool IsPlainName(const std::string& name)
{
    for (const char c : name) {
        if (IsSeparator(c))
            return false;
    }
    return true;
}

} // namespace Kelto::Util::PathRules
