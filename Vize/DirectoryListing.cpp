/*
 * Reads a folder into memory, so that lookups by index use the snapshot and miss later disk
 * changes until Refresh runs again.
 */
#include "Vize/DirectoryListing.h"

#include "Util/Assert.h"
#include "Util/Platform.h"

namespace Kelto::Vize {

DirectoryListing::DirectoryListing(const PathName& folder)
    : m_folder(folder)
{
    Refresh();
}

void DirectoryListing::Refresh()
{
    // Without this a second read would append duplicates; references obtained from EntryPath end
    // here.
    m_entries.clear();
    const std::string& prefix = m_folder.AsDirectory();
    // The empty path stands for the current folder, as its entries' paths do.
    for (const auto& entry : Util::Platform::ListDirectory(prefix.empty() ? "." : prefix))
        m_entries.push_back(Entry{PathName(prefix + entry.name), entry.isDirectory});
}

const PathName& DirectoryListing::EntryPath(unsigned index) const
{
    // An index equal to Count() already fails, so an empty listing accepts none.
    KELTO_CHECK(index < m_entries.size());
    return m_entries[index].path;
}

bool DirectoryListing::IsDirectory(unsigned index) const
{
    KELTO_CHECK(index < m_entries.size());
    return m_entries[index].directory;
}

} // namespace Kelto::Vize
