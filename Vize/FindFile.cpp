/*
 * Tests the name as spelled first, and lists the folder only when that fails, so an exact match
 * costs no scan.
 */
#include "Vize/FindFile.h"

#include "Util/Helpers.h"
#include "Util/PathRules.h"
#include "Util/Platform.h"

namespace Kelto::Vize {

std::string FindFile(const std::string& folderPath, const std::string& name)
{
    // Joined to an empty name, the path would be the folder's own.
    if (name.empty())
        return std::string();
    std::string exact = folderPath + name;
    if (Util::FileExists(exact))
        return exact;
    // Only a plain name is looked for among the folder's entries.
    if (!Util::PathRules::IsPlainName(name))
        return std::string();
    for (const auto& entry : Util::Platform::ListDirectory(folderPath)) {
        if (entry.isDirectory || Util::CompareNoCase(entry.name, name) != 0)
            continue;
        std::string found = folderPath + entry.name;
        // A match that fails here doesn't end the search; a later entry may differ only in case.
        if (Util::FileExists(found))
            return found;
    }
    return std::string();
}

} // namespace Kelto::Vize
