#include "Util/Helpers.h"

#include "Util/Platform.h"

#include <cmath>

namespace Kelto::Util {

const double Pi = std::acos(-1.0);

bool FileExists(const std::string& path)
{
    bool isDirectory = false;
    return Platform::GetAttributes(path, isDirectory) && !isDirectory;
}

std::string ToLower(const std::string& text, const std::locale& locale)
{
    std::string result(text);
    for (char& c : result)
        c = std::tolower(c, locale);
    return result;
}

int CompareNoCase(const std::string& a, const std::string& b, const std::locale& locale)
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        const auto ca = static_cast<signed char>(std::tolower(a[i], locale));
        const auto cb = static_cast<signed char>(std::tolower(b[i], locale));
        if (ca != cb)
            return ca - cb;
    }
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
