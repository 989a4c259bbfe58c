#pragma once

#include <string>

namespace Kelto::Vize {

// The folder a path stands for: the folder itself, the folder holding a file, or the
// folder a path that does not exist yet is meant to be. It is the key by which a
// track's file factory is found, and facets keep a copy to find the track's files.
//
// | The text names                                             | Folder meant            |
// |------------------------------------------------------------|-------------------------|
// | an existing folder                                         | that folder             |
// | an existing file                                           | the folder holding it   |
// | the root "/"                                               | the root                |
// | a missing entry without a dot, inside an existing folder   | the entry, as a folder  |
// | a missing entry with a dot, inside an existing folder      | the folder holding it   |
// | a missing entry inside a missing folder whose parent exists| the missing folder      |
// | a missing entry two levels below anything existing         | assertion failure       |
class VizeDirectory
{
public:
    // The current folder (the text ".").
    VizeDirectory();
    // The folder that path stands for. Throws XAssertion when there is none.
    explicit VizeDirectory(const std::string& path);

    // True for the root "/".
    bool IsRoot() const { return m_isRoot; }
    // The folder's own name, its last component; "/" for the root.
    const std::string& Name() const { return m_name; }
    // The folder's absolute path followed by "/"; "/" for the root.
    const std::string& Path() const { return m_path; }
    // The parent folder's absolute path followed by "/"; empty for the root.
    const std::string& Parent() const { return m_parent; }

    friend bool operator==(const VizeDirectory& a, const VizeDirectory& b)
    {
        return a.m_isRoot == b.m_isRoot && a.m_name == b.m_name && a.m_path == b.m_path
            && a.m_parent == b.m_parent;
    }
    friend bool operator!=(const VizeDirectory& a, const VizeDirectory& b) { return !(a == b); }

private:
    bool m_isRoot = false;
    std::string m_name;
    std::string m_path;
    std::string m_parent;
};

} // namespace Kelto::Vize
