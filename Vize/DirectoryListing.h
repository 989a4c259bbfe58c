#pragma once

#include "Vize/PathName.h"

#include <vector>

namespace Kelto::Vize {

// A snapshot of a folder's entries, each with its full path and a flag telling
// folders from files, in the order the system reports them. "." and ".." are left
// out; hidden entries are included; nothing is sorted. A folder that cannot be read
// lists as empty, without an error.
class DirectoryListing
{
public:
    // Copies the folder and reads it.
    explicit DirectoryListing(const PathName& folder);

    // Reads the folder again.
    void Refresh();

    unsigned Count() const { return static_cast<unsigned>(m_entries.size()); }
    // The full path of entry index, 0 to Count() - 1.
    const PathName& EntryPath(unsigned index) const;
    // True when entry index is a folder.
    bool IsDirectory(unsigned index) const;

    const PathName& Folder() const { return m_folder; }

private:
    struct Entry
    {
        PathName path;
        bool directory = false;
    };

    PathName m_folder;
    std::vector<Entry> m_entries;
};

} // namespace Kelto::Vize
