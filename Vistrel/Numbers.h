#pragma once

// Numbers as the editor shows and stores them: formatted like printf's "%.*g" and
// scanned like scanf's "%lf", always with the classic "C" locale's decimal point,
// whatever locale the process runs under. No Qt here, so the fuzzers can drive it.

#include <string>

namespace Vistrel {

// value as "%.*g" writes it, with precision significant digits (6 unless given):
// plain notation unless the exponent is below -4 or not below the precision, no
// trailing zeros, no trailing point. The precision is kept within 1 to 40.
std::string FormatNumber(double value, int precision = 6);

// Scans one number from the start of text, as "%lf" does: leading white space is
// skipped and whatever follows the number is ignored. False when text does not
// begin with a number (after the blanks); value is then left as it was.
bool ScanNumber(const std::string& text, double& value);

// value rounded to single precision as IEEE 754 rounds it: a finite value beyond the
// largest float becomes that float or an infinity, never undefined behaviour.
float ToFloat(double value);

} // namespace Vistrel
