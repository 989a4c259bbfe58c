// The tree's label widths added up from a table of character pairs must be the widths
// that shaping each text gives, in every font, or come from shaping.

#include "Vistrel/NumberWidths.h"

#include <QApplication>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Gives 3009 texts: 3000 random ones and the nine special values below. The fixed seed makes a
// rerun of the same build compare the same texts, so a reported mismatch can be reproduced.
std::vector<QString> NumberTexts()
{
    std::vector<QString> texts;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 3000; ++i) {
        // Spread over many magnitudes and both signs, as longitudes and anything a
        // hostile file holds come.
        const double magnitude = std::pow(10.0, unit(random) * 44 - 22);
        const double value = (random() % 3 == 0 ? -1 : 1) * magnitude * unit(random);
        char text[32];
        // to_chars writes no terminating zero, so the length has to come from end.ptr. General
        // format with precision 6 turns 1234567 into 1.23457e+06.
        const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
        texts.push_back(QString::fromLatin1(text, int(end.ptr - text)));
    }
    // Edge cases the random values hardly reach: texts made of letters, a signed zero, a
    // three-digit exponent, and 999999.5, which rounds up to seven digits and so becomes 1e+06
    // while 123456 stays plain.
    for (double special : {std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 0.0, -0.0, 1e-300, 123456.0, 999999.5}) {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, special, std::chars_format::general, 6);
        texts.push_back(QString::fromLatin1(text, int(end.ptr - text)));
    }
    return texts;
}

// Gives 50 fonts: five families in five sizes, each plain and bold. The bold one is also italic at
// the odd sizes, so 10 is the one size tested in upright bold.
std::vector<QFont> Fonts()
{
    std::vector<QFont> fonts;
    for (const char* family : {"", "DejaVu Sans", "Liberation Sans", "DejaVu Serif", "Nimbus Roman"}) {
        for (int size : {7, 9, 10, 13, 17}) {
            QFont font = QApplication::font();
            if (*family)
                font.setFamily(QString::fromLatin1(family));
            font.setPointSize(size);
            fonts.push_back(font);
            font.setBold(true);
            font.setItalic(size % 2 == 1);
            fonts.push_back(font);
        }
    }
    return fonts;
}

} // namespace

TEST(NumberWidths, AddsUpToTheShapedWidthInEveryFont)
{
    const std::vector<QString> texts = NumberTexts();
    int usingTable = 0;
    for (const QFont& font : Fonts()) {
        const NumberWidths widths(font);
        const QFontMetrics metrics(font);
        usingTable += widths.UsesTable();
        int wrong = 0;
        for (const QString& text : texts) {
            // The count rises only on a mismatch, as && skips it otherwise, so each font reports
            // at most its first three instead of up to 3009.
            if (widths.Width(text) != metrics.horizontalAdvance(text) && ++wrong <= 3)
                ADD_FAILURE() << font.toString().toStdString() << ": \"" << text.toStdString() << "\" "
                              << widths.Width(text) << " against " << metrics.horizontalAdvance(text);
        }
    }
    // Else the comparison above proved nothing of the table.
    EXPECT_GT(usingTable, 0);
}

// The comma in 1,5 is a character that to_chars never writes, though the rest of that text looks
// like a number.
TEST(NumberWidths, TextsWithOtherCharactersAreShaped)
{
    const QFont font = QApplication::font();
    const NumberWidths widths(font);
    const QFontMetrics metrics(font);
    for (const QString& text : {QStringLiteral("pit"), QStringLiteral("unknown"), QStringLiteral("1,5"),
                                QStringLiteral("Wé 12"), QString()})
        EXPECT_EQ(widths.Width(text), metrics.horizontalAdvance(text)) << text.toStdString();
}
