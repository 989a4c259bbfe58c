#include "Vistrel/NumberWidths.h"

#include <QFontMetricsF>

#include <cmath>

NumberWidths::NumberWidths(const QFont& font)
    : m_font(font)
{
    m_slot.fill(-1);
    for (int slot = 0; slot < CharCount; ++slot)
        m_slot[static_cast<unsigned char>(Characters[slot])] = static_cast<signed char>(slot);
    for (int last = 0; last < CharCount; ++last)
        m_last[last] = Shaped64(QString(QChar(Characters[last])));
    for (int first = 0; first < CharCount; ++first) {
        for (int next = 0; next < CharCount; ++next) {
            const QString pair = QString(QChar(Characters[first])) + QChar(Characters[next]);
            m_pair[first][next] = Shaped64(pair) - m_last[next];
        }
    }
    // Texts of three characters and more, as the tree has them, must come out as
    // shaped; else the font does more than pairs and every text is shaped.
    m_usable = true;
    for (const char* sample : {"-1.23457e+06", "1079.5", "0.000123456", "-987654", "1e-05", "-nan", "inf",
                               "10.01", "77.7", "3.14159", "2.5e+30", "-0.5"}) {
        const QString text = QString::fromLatin1(sample);
        bool known = false;
        if (TableWidth64(text, known) != Shaped64(text) || !known) {
            m_usable = false;
            break;
        }
    }
}

int NumberWidths::Shaped64(const QString& text) const
{
    // The fixed-point width as a real: a whole multiple of 1/64, exact in a double.
    return int(std::lround(QFontMetricsF(m_font).horizontalAdvance(text) * 64));
}

int NumberWidths::TableWidth64(const QString& text, bool& known) const
{
    known = false;
    int width = 0;
    int previous = -1;
    for (const QChar c : text) {
        const int slot = SlotOf(c.unicode());
        if (slot < 0)
            return 0;
        if (previous >= 0)
            width += m_pair[previous][slot];
        previous = slot;
    }
    if (previous >= 0)
        width += m_last[previous];
    known = true;
    return width;
}

int NumberWidths::Width(const QString& text) const
{
    bool known = false;
    const int width64 = m_usable ? TableWidth64(text, known) : 0;
    // Rounded as QFontMetrics rounds its fixed-point width: halves up.
    if (known)
        return int(std::floor((width64 + 32) / 64.0));
    return QFontMetrics(m_font).horizontalAdvance(text);
}
