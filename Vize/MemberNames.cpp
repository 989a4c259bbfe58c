#include "Vize/MemberNames.h"

#include "Util/Helpers.h"

namespace Kelto::Vize {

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
    }
    return std::string();
}

std::string MemberNameSet::Take(const std::string& name)
{
    const auto [earlier, isNew] = m_names.emplace(Util::ToLower(name), name);
    return isNew ? std::string() : earlier->second;
}

} // namespace Kelto::Vize
