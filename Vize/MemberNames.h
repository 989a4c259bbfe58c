#pragma once

#include <map>
#include <string>

namespace Kelto::Vize {

// The rules for names that pass between a folder and an archive in both directions:
// the builder keeps out of an archive every file whose name breaks them, and
// extraction refuses an archive member whose name breaks them, so that every archive
// the builder writes can be extracted again.

// Why name may not stand as a file name inside one folder on every system, in
// words that follow "the name" ("holds a backslash"); empty when it may. Refused
// are the empty name, "." and "..", names holding a slash, a backslash, a colon, a
// control character (0x00 to 0x1F, 0x7F) or one of <>"|?*, names ending in a dot or
// a space, and the names of Windows devices (CON, PRN, AUX, NUL, COM1..COM9,
// LPT1..LPT9, with any extension and in any case). The same rules hold on every
// platform, so that an archive extracts alike wherever it is opened.
std::string MemberNameRefusal(const std::string& name);

// The names taken so far, compared without regard to ASCII case, as file names on
// the game's own system are: a second name that equals an earlier one ignoring case
// would overwrite the first when extracted there.
class MemberNameSet
{
public:
    // Takes name when no earlier name equals it ignoring case and returns an empty
    // string; otherwise returns the earlier name as it was taken, and takes nothing.
    std::string Take(const std::string& name);

private:
    std::map<std::string, std::string> m_names; // lower-cased name -> name as taken
};

} // namespace Kelto::Vize
