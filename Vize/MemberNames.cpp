#include "Vize/MemberNames.h"

#include "Util/Helpers.h"

namespace Kelto::Vize {

namespace {

// CON, PRN, AUX, NUL, COM1..COM9 and LPT1..LPT9 name devices on Windows, whatever
// extension follows them ("nul.trk" is NUL there too), whatever spaces end the stem
// ("aux .3do") and whatever their case.
bool IsReservedDeviceName(const std::string& name)
{
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    stem = Util::ToLower(stem);
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul")
        return true;
    return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0)
        && stem[3] >= '1' && stem[3] <= '9';
}

} // namespace

std::string MemberNameRefusal(const std::string& name)
{
    if (name.empty())
        return "is empty";
    if (name == "." || name == "..")
        return "stands for a folder";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/')
            return "holds a slash";
        if (c == '\\')
            return "holds a backslash";
        if (c == ':')
            return "holds a colon";
        if (byte < 0x20 || byte == 0x7F)
            return "holds a control character";
        if (c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*')
            return "holds a character Windows forbids in file names";
    }
    if (name.back() == '.' || name.back() == ' ')
        return "ends in a dot or a space, which Windows drops";
    if (IsReservedDeviceName(name))
        return "is a device on Windows";
    return std::string();
}

std::string MemberNameSet::Take(const std::string& name)
{
    const auto [earlier, isNew] = m_names.emplace(Util::ToLower(name), name);
    return isNew ? std::string() : earlier->second;
}

} // namespace Kelto::Vize
