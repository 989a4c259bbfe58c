/*
 * Turns numbers, names and tables into what the tool writes to a terminal or as JSON. Terminal
 * text goes through Printable, which walks the bytes one UTF-8 sequence at a time and escapes what
 * must not reach the screen; PrintableLines and PrintableError are built on it. JSON text goes
 * through JsonText, which uses the same decoder only to decide whether the bytes can stay as they
 * are. A Table gathers its rows first and measures them when it prints. FinishOutput belongs after
 * the last write, since only then can it report lost output.
 */
#include "tools/TextOutput.h"

#include "Util/Exception.h"
#include "Util/PathRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <locale>
#include <sstream>

namespace Kelto::Cli {

std::string FormatNumber(double value)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(6);
    text << value;
    return text.str();
}

nlohmann::ordered_json JsonNumber(double value)
{
    if (!std::isfinite(value))
        return nullptr;
    // The detour through text drops digits beyond the sixth: a float 0.1 widened to 0.10000000149
    // becomes "0.1" and is read back as the double that JSON writes as 0.1.
    const std::string text = FormatNumber(value);
    double rounded = 0;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return rounded;
}

namespace {

// The length of the UTF-8 sequence of one character that begins at bytes[i] and
// the character; 0 when no valid sequence begins there.
size_t Utf8Sequence(const std::string& bytes, size_t i, uint32_t& point)
{
    // The index must lie inside the string. The character may be half built when 0 is returned, so
    // callers look at it only after a length other than 0.
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t length;
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        point = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    // Each further byte must look like 10xxxxxx and adds six bits: C3 A9 starts with 3 and ends as
    // (3 << 6) | 0x29 = 0xE9.
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        point = (point << 6) | (next & 0x3F);
    }
    // Indexed by length, so only entries 2 to 4 are used. This refuses characters written longer
    // than needed: C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach.
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

// Characters that act on a terminal or on how the text around them reads instead of
// showing: the C0 and C1 controls, DEL, the line and paragraph separators and the
// marks that turn the direction of text.
bool IsControl(uint32_t point)
{
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x200E || point == 0x200F
        || (point >= 0x2028 && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

bool IsValidUtf8(const std::string& bytes)
{
    uint32_t point = 0;
    for (size_t i = 0, length = 0; i < bytes.size(); i += length) {
        length = Utf8Sequence(bytes, i, point);
        if (length == 0)
            return false;
    }
    return true;
}

void AppendEscaped(std::string& text, const std::string& bytes, size_t from, size_t length)
{
    for (size_t k = from; k < from + length; ++k) {
        char escaped[8];
        // The cast keeps a byte above 0x7F from being sign-extended into a longer number. Four
        // characters and the terminator fit the buffer.
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(bytes[k]));
        text += escaped;
    }
}

// Where the backslash separates folders (Windows) no name holds one, and every path
// shows it: it stays as it is there. Elsewhere it is escaped like a control, so that
// no name can print as an escape it does not hold.
constexpr bool BackslashSeparates = Util::PathRules::Separator == '\\';

} // namespace

std::string Printable(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        uint32_t point = 0;
        const size_t length = Utf8Sequence(bytes, i, point);
        if (length == 0) {
            // Only one byte is given up, so a good character right after a broken one survives: C3
            // 41 prints as \xC3A.
            AppendEscaped(text, bytes, i, 1);
            ++i;
        } else if (IsControl(point) || (point == '\\' && !BackslashSeparates)) {
            AppendEscaped(text, bytes, i, length);
            i += length;
        } else {
            text.append(bytes, i, length);
            i += length;
        }
    }
    return text;
}

std::string PrintableLines(const std::string& text)
{
    std::string result;
    size_t start = 0;
    while (start <= text.size()) {
        // Without a further line feed, find gives npos and the minimum turns it into the end of
        // the text. A text ending in a line feed takes one more round with an empty piece, which
        // adds nothing.
        const size_t end = std::min(text.find('\n', start), text.size());
        result += Printable(text.substr(start, end - start));
        if (end == text.size())
            break;
        result += '\n';
        start = end + 1;
    }
    return result;
}

std::string PrintableError(const Util::Exception& error)
{
    // The library's own wording, with the names and texts it carries made printable.
    if (const auto* open = dynamic_cast<const Util::XFileOpen*>(&error))
        return Util::XFileOpen(Printable(open->GetName()), Printable(open->GetReason())).GetText();
    if (const auto* read = dynamic_cast<const Util::XFileRead*>(&error))
        return Util::XFileRead(Printable(read->GetName())).GetText();
    if (const auto* write = dynamic_cast<const Util::XFileWrite*>(&error))
        return Util::XFileWrite(Printable(write->GetName())).GetText();
    if (const auto* seek = dynamic_cast<const Util::XFileSeek*>(&error))
        return Util::XFileSeek(Printable(seek->GetName())).GetText();
    if (const auto* format = dynamic_cast<const Util::XFileFormat*>(&error))
        return Util::XFileFormat(Printable(format->GetName()), Printable(format->GetMessage())).GetText();
    // Other exceptions offer no separate name here, so a line feed inside a name stays a line
    // break. The cases above avoid that by escaping each part before the wording is put round it.
    return PrintableLines(error.GetText());
}

// The choice covers the whole string: one bad byte makes every byte a character of its own. The
// JSON library throws on invalid UTF-8 when it writes, so names must pass here first.
std::string JsonText(const std::string& bytes)
{
    if (IsValidUtf8(bytes))
        return bytes;
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // Two bytes are enough for 0x80 to 0xFF: E9 becomes C3 A9.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

Table::Table(std::vector<std::string> headings)
    : m_right(headings.size(), false)
{
    // The headings are row 0 and fix the number of columns. They are moved only here, after
    // m_right has taken its size from them.
    m_rows.push_back(std::move(headings));
}

void Table::AddRow(std::vector<std::string> cells)
{
    // Short rows gain empty cells and surplus cells are dropped, so Print can index widths and
    // m_right by any cell's column.
    cells.resize(m_rows.front().size());
    m_rows.push_back(std::move(cells));
}

void Table::SetRightAligned(size_t column, bool right)
{
    // A column beyond the headings throws std::out_of_range.
    m_right.at(column) = right;
}

void Table::Print(std::ostream& out) const
{
    std::vector<size_t> widths(m_rows.front().size(), 0);
    for (const auto& row : m_rows)
        for (size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    for (const auto& row : m_rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            // The width is the largest in its column, so the subtraction cannot go below zero.
            const std::string padding(widths[c] - row[c].size(), ' ');
            if (c > 0)
                line += "  ";
            line += m_right[c] ? padding + row[c] : row[c] + padding;
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out << line << '\n';
    }
}

void PrintJson(std::ostream& out, const nlohmann::ordered_json& value)
{
    out << value.dump(2) << '\n';
}

void FinishOutput()
{
    std::cout.flush();
    // The C stream is flushed after std::cout has handed over its text; ferror also reports a
    // write that failed earlier.
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout))
        throw Util::XFileWrite("standard output");
}

} // namespace Kelto::Cli
