#include "Vistrel/Numbers.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace Vistrel {

namespace {

#ifdef _WIN32

// Windows' C library has locale handles of its own kind, and no per-thread switch.
_locale_t ClassicLocale()
{
    static const _locale_t classic = _create_locale(LC_ALL, "C");
    return classic;
}

#else

// The classic locale as a handle, made once for the whole run.
locale_t ClassicLocale()
{
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

#endif

} // namespace

std::string FormatNumber(double value, int precision)
{
    precision = std::clamp(precision, 1, 40);
    char buffer[400];
    // to_chars writes exactly what printf's "%.*g" writes in the classic locale,
    // whatever the locale of the program.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                                       precision);
    if (written.ec != std::errc())
        return std::string();
    return std::string(buffer, written.ptr);
}

bool ScanNumber(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const double scanned =
#ifdef _WIN32
        _strtod_l(begin, &end, ClassicLocale());
#else
        strtod_l(begin, &end, ClassicLocale());
#endif
    if (end == begin)
        return false;
    value = scanned;
    return true;
}

float ToFloat(double value)
{
    if (std::isfinite(value) && std::fabs(value) > double(FLT_MAX)) {
        // Halfway between the largest float and the next power of two rounds to even,
        // which is the infinity.
        const double halfway = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
        const float magnitude = std::fabs(value) < halfway ? FLT_MAX : INFINITY;
        return std::copysign(magnitude, float(value > 0 ? 1 : -1));
    }
    return static_cast<float>(value);
}

} // namespace Vistrel
