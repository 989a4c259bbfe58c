#pragma once

#include <cstddef>
#include <string>

namespace Kelto::Vize {

// A file-system path resolved once, at construction, to an absolute path, with its
// usual pieces kept ready so that sibling paths can be built by concatenation.
//
// Resolution is lexical: the text is made absolute against the current folder and
// ".", ".." and repeated separators are folded, without looking at the disk and
// without following symbolic links. The root "/" is the only path without a last
// component.
class PathName
{
public:
    // The path of the empty text: every piece empty, not the root.
    PathName();
    // Resolves text. A single trailing "/" is dropped first unless the text is "/".
    // Throws XAssertion "result != 0" when no path can be formed from the text and
    // "result < sizeof(buf)" when the resolved path is too long.
    explicit PathName(const std::string& text);

    // The absolute path.
    const std::string& FullName() const { return m_fullName; }
    // The full name followed by one "/" (the full name itself for the root).
    const std::string& AsDirectory() const { return m_asDirectory; }
    // The last component without its extension; the full name for the root.
    const std::string& BaseName() const { return m_baseName; }
    // The text after the last dot of the last component, without the dot.
    const std::string& Extension() const { return m_extension; }
    // The folder holding the last component, ending in "/"; empty for the root.
    const std::string& Directory() const { return m_directory; }
    // The last component, extension included; the full name for the root.
    const std::string& FileName() const { return m_fileName; }
    // True for the root "/", the one path without a last component.
    bool IsRoot() const { return m_isRoot; }

    friend bool operator==(const PathName& a, const PathName& b);
    friend bool operator!=(const PathName& a, const PathName& b) { return !(a == b); }

private:
    std::string m_fullName;
    std::string m_asDirectory;
    std::string m_baseName;
    std::string m_extension;
    std::string m_directory;
    std::string m_fileName;
    std::string m_stemPath; // directory followed by base name
    bool m_isRoot = false;
};

// Resolves text into buf (size characters) in the way PathName does: returns 0 when no
// path can be formed, a value of size or more when the result does not fit (buf is then
// left empty), otherwise the length of the text written to buf, which ends in a zero.
// lastComponent receives where the last component begins, NoComponent for the root.
size_t ResolvePath(const std::string& text, char* buf, size_t size, size_t& lastComponent);

} // namespace Kelto::Vize
