// Numbers as the editor shows and stores them: "%.*g" with six significant digits and
// "%lf" scanning, always with a point.

#include "Vistrel/Numbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

using Vistrel::FormatNumber;
using Vistrel::ScanNumber;
using Vistrel::ToFloat;

// The exponent form starts where the decimal exponent is below -4 or reaches the precision: 123456
// has exponent 5 and stays plain, 1234567 has 6 and becomes 1.23457e+06. Trailing zeros are
// dropped, so 89.99999999 rounds to 90.
TEST(Numbers, FormatsWithSixSignificantDigits)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        {500, "500"},        {1234.5678, "1234.57"},
        {-300, "-300"},      {0.1f, "0.1"},
        {0.07f, "0.07"},     {1.3612566, "1.36126"},
        {-0.125, "-0.125"},  {0, "0"},
        {123456, "123456"},  {1234567, "1.23457e+06"},
        {0.0001, "0.0001"},  {0.00001, "1e-05"},
        {89.99999999, "90"}, {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber(c.value), c.text) << c.value;
    EXPECT_EQ(FormatNumber(1.0 / 3.0, 3), "0.333");
}

TEST(Numbers, ScansTheNumberAtTheStartAndIgnoresTheRest)
{
    const struct
    {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"12", true, 12}, {"12abc", true, 12}, {"   7.5", true, 7.5}, {"\t-3e2 metres", true, -300},
        {"+4", true, 4},  {"1,5", true, 1},    {".25", true, 0.25},   {"1234.57", true, 1234.57},
        {"", false, 0},   {"   ", false, 0},   {"abc", false, 0},     {"x12", false, 0},
        {"-", false, 0},  {".", false, 0},
    };
    for (const auto& c : cases) {
        // A marker that no case expects as its result: a failed scan must leave it untouched, and
        // a successful one must overwrite it.
        double value = -1;
        EXPECT_EQ(ScanNumber(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -1) << c.text;
    }
}

TEST(Numbers, RoundsToFloatWithoutOverflowing)
{
    EXPECT_EQ(ToFloat(0.1), 0.1f);
    // 1e300 and -1e39 lie beyond the float range of about 3.4e38, where C++ does not define a bare
    // cast; the result must be the infinity of the same sign.
    EXPECT_EQ(ToFloat(1e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ(ToFloat(-1e39), -std::numeric_limits<float>::infinity());
    // Just above the largest float, below the halfway point: the largest float.
    EXPECT_EQ(ToFloat(double(FLT_MAX) * (1 + 1e-9)), FLT_MAX);
    // NaN compares unequal even to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(ToFloat(std::nan(""))));
}
