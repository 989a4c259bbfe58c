#pragma once

#include <QFont>
#include <QString>

#include <array>

// The widths of number texts ("1079.5", "-1.23457e+06", "nan") in one font, as
// QFontMetrics::horizontalAdvance gives them, without shaping each text.
//
// Shaping a short text costs thousands of instructions, and the camera tree measures
// a label per camera. A shaped text's width is the sum of its glyphs' advances, where
// a glyph's advance depends on its character and, through kerning and the engine's
// rounding, on the character after it. So the table holds, for every pair of the
// characters that numbers are written with, what the first adds when the second
// follows, and for every character what it adds last; a text of these characters is
// then measured by adding up the table. The table is checked against shaped texts
// when it is made; a font it does not fit (a ligature, kerning over more than a pair)
// and any text with another character are measured by shaping.
class NumberWidths
{
public:
    explicit NumberWidths(const QFont& font);

    int Width(const QString& text) const;
    // False when the font did not pass the check: every text is shaped.
    bool UsesTable() const { return m_usable; }

private:
    // The characters of numbers as the tree writes them: digits, sign, point, exponent,
    // "nan" and "inf".
    static constexpr char Characters[] = "0123456789.-+eainf";
    static constexpr int CharCount = sizeof Characters - 1;
    int SlotOf(char16_t c) const { return c < 128 ? m_slot[c] : -1; }
    // Advances in 1/64 pixel, the engine's own fixed point, so that sums are exact.
    int Shaped64(const QString& text) const;
    int TableWidth64(const QString& text, bool& known) const;

    QFont m_font;
    std::array<std::array<int, CharCount>, CharCount> m_pair{}; // [first][next]
    std::array<int, CharCount> m_last{};
    std::array<signed char, 128> m_slot{};
    bool m_usable = false;
};
