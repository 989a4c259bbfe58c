#pragma once

#include <string>

namespace Kelto::Vize {

// Finds the file name in the folder whose path (ending in "/") is folderPath, the way
// track folders copied from a system that ignores letter case need: an exact match
// first, otherwise the first entry of the folder, in listing order, that is not a
// folder and whose name equals name ignoring ASCII case (only for a name without "/").
// Returns the found file's full path under its name on disk, or the empty string when
// there is none.
std::string FindFile(const std::string& folderPath, const std::string& name);

} // namespace Kelto::Vize
