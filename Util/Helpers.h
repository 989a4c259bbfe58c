#pragma once

#include <cstdint>
#include <locale>
#include <string>

namespace Kelto::Util {

// Four characters to a 32-bit tag, the first character in the top byte. Stored as a
// little-endian word, a tag's letters stand reversed in the file.
constexpr uint32_t MakeTag(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8)
         | uint32_t(uint8_t(d));
}

// True when the path names an existing file system object that is not a folder.
bool FileExists(const std::string& path);

// A copy of text with every character lowered through the locale.
std::string ToLower(const std::string& text, const std::locale& locale = std::locale::classic());

// Compares after lowering both through the locale: the difference of the first
// differing pair (as signed 8-bit values), else the difference of the lengths.
int CompareNoCase(const std::string& a, const std::string& b,
                  const std::locale& locale = std::locale::classic());

extern const double Pi;

double DegToRad(double x);
double RadToDeg(double x);

} // namespace Kelto::Util
