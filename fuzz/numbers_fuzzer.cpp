// The editor's number formatting and scanning (the form's fields, the stored default
// values) on arbitrary text and values, under a comma-decimal locale.
//
// The run sets the process locale to German, as Qt does on a German desktop. Scanning
// must still read every number that sscanf's "%lf" reads in the classic locale, with
// the same value bit for bit, and "1234,57" is 1234. Formatting must give the
// classic locale's text; with 17 digits it reads back to the same double, and the
// six digits that the form shows stay the same after a value was committed as a float
// and shown again.

#include "fuzz/FuzzSupport.h"

#include "Vistrel/Numbers.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <locale.h>

namespace {

locale_t Classic()
{
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

// What sscanf's "%lf" makes of text in the classic locale. Like a C string, the text
// ends at its first zero byte.
bool ScanReference(const std::string& text, double& value)
{
    const locale_t previous = uselocale(Classic());
    const bool scanned = std::sscanf(text.c_str(), "%lf", &value) == 1;
    uselocale(previous);
    return scanned;
}

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

template <class T>
T Load(const uint8_t* data, size_t size)
{
    T value{};
    std::memcpy(&value, data, std::min(size, sizeof value));
    return value;
}

void CheckScan(const std::string& text)
{
    double expected = -1.25;
    double value = -1.25;
    const bool expectedScanned = ScanReference(text, expected);
    const bool scanned = Vistrel::ScanNumber(text, value);
    // Every text that "%lf" reads, the scanner reads too. The other way round C
    // libraries differ: glibc's "%lf" consumes "0x" or "infin" and then gives up
    // where strtod reads the number in front (0, inf), as other libraries' "%lf" do;
    // the scanner reads those.
    if (expectedScanned && !scanned) {
        std::fprintf(stderr, "ScanNumber(\"%s\") reads no number, sscanf %%lf reads %.17g\n", text.c_str(),
                     expected);
        std::abort();
    }
    // NaNs compare by being NaN: "%lf" and the scanner may pick different payloads.
    if (expectedScanned)
        FUZZ_CHECK(SameBits(value, expected) || (std::isnan(value) && std::isnan(expected)));
    if (!scanned)
        FUZZ_CHECK(SameBits(value, -1.25)); // left as it was
}

void CheckFormat(double value)
{
    for (int precision : {6, 17}) {
        const std::string text = Vistrel::FormatNumber(value, precision);
        FUZZ_CHECK(!text.empty() && text.find(',') == std::string::npos);
        char expected[64];
        const locale_t previous = uselocale(Classic());
        std::snprintf(expected, sizeof expected, "%.*g", precision, value);
        uselocale(previous);
        FUZZ_CHECK(text == expected);
    }
    if (std::isfinite(value)) {
        double back = 0;
        FUZZ_CHECK(Vistrel::ScanNumber(Vistrel::FormatNumber(value, 17), back));
        FUZZ_CHECK(SameBits(back, value)
                   || (value == 0 && back == 0 && std::signbit(value) == std::signbit(back)));
    }
}

// A float shown with six digits, committed (scanned and stored as a float) and shown
// again shows the same text. Below the normal range a float has fewer digits than
// six, so only normal values are held to this.
void CheckFormShowsStable(float value)
{
    if (!std::isnormal(value))
        return;
    const std::string shown = Vistrel::FormatNumber(value);
    double scanned = 0;
    FUZZ_CHECK(Vistrel::ScanNumber(shown, scanned));
    const float committed = static_cast<float>(scanned);
    FUZZ_CHECK(Vistrel::FormatNumber(committed) == shown);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A comma-decimal locale when the machine has one (scripts/deps.sh makes it).
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        std::setlocale(LC_ALL, "de_DE.utf8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The text as a field holds it: at most 399 characters.
    const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 399));
    CheckScan(text);
    CheckFormat(Load<double>(data, size));
    CheckFormShowsStable(Load<float>(data, size));
    return 0;
}
