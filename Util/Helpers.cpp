/*
 * Small helpers for file checks, case-insensitive text and angle conversion; the text functions
 * work byte by byte through a locale's ctype facet.
 */
#include "Util/Helpers.h"

#include "Util/Platform.h"

#include <cmath>
#include <locale>

namespace Kelto::Util {

const double Pi = std::acos(-1.0);

bool FileExists(const std::string& path)
{
    bool isDirectory = false;
    return Platform::GetAttributes(path, isDirectory) && !isDirectory;
}

std::string ToLower(const std::string& text, const std::locale& locale)
{
    // The facet is looked up once, not for every character as std::tolower(c, locale) does.
    const auto& ctype = std::use_facet<std::ctype<char>>(locale);
    std::string result(text);
    ctype.tolower(result.data(), result.data() + result.size());
    return result;
}

int CompareNoCase(const std::string& a, const std::string& b, const std::locale& locale)
{
    const auto& ctype = std::use_facet<std::ctype<char>>(locale);
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        // Signed bytes put values from 0x80 up before ASCII: in the classic locale 0xE9 counts as
        // -23 and sorts ahead of 'a', which is 97.
        const auto ca = static_cast<signed char>(ctype.tolower(a[i]));
        const auto cb = static_cast<signed char>(ctype.tolower(b[i]));
        if (ca != cb)
            return ca - cb;
    }
    // Reached when the common part matches: "AB" against "abcd" gives 2 - 4 = -2.
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

double DegToRad(double x)
{
    return (Pi * x) / 180.0;
}

double RadToDeg(double x)
{
    return (x / Pi) * 180.0;
}

} // namespace Kelto::Util
