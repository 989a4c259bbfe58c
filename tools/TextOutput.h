#pragma once

// Text that the tool writes: numbers in the classic locale, names made safe for a
// terminal and for JSON, aligned tables, and a checked standard output.

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace Kelto::Util {
class Exception;
}

namespace Kelto::Cli {

// A number as printf's "%g" writes it (six significant digits), in the classic
// locale: 1234.57, 1e+06, nan, inf, -inf.
std::string FormatNumber(double value);

// A JSON value for a number shown with six significant digits; null when it is not
// finite (JSON has no NaN or infinity).
nlohmann::ordered_json JsonNumber(double value);

// A name or a text from a file, for a terminal: every byte of a control character
// (C0 and C1 controls, DEL, the line and paragraph separators, the marks that turn
// the direction of text), of the backslash (except on Windows, where it separates
// folders), and every byte that is not part of valid UTF-8 appears as \xNN; other
// characters stay as they are. Everything the tool prints that came from a file or a
// name goes through here.
std::string Printable(const std::string& bytes);

// Lines of text: each line made printable, the line feeds between them kept.
std::string PrintableLines(const std::string& text);

// The text of one of the library's exceptions with the names and texts it carries
// made printable.
std::string PrintableError(const Util::Exception& error);

// A name as a JSON string: kept when it is valid UTF-8, otherwise each byte taken as
// a Latin-1 character, so that nothing is lost or refused.
std::string JsonText(const std::string& bytes);

// A table of left-aligned text columns, two spaces apart; a cell may be marked as a
// number, which aligns it to the right.
class Table
{
public:
    explicit Table(std::vector<std::string> headings);

    void AddRow(std::vector<std::string> cells);
    void Print(std::ostream& out) const;

    // Columns holding numbers are aligned to the right.
    void SetRightAligned(size_t column, bool right = true);

private:
    std::vector<std::vector<std::string>> m_rows;
    std::vector<bool> m_right;
};

// Writes JSON with two-space indentation and a final line feed.
void PrintJson(std::ostream& out, const nlohmann::ordered_json& value);

// Flushes standard output; throws XFileWrite ("standard output") when anything
// written to it was lost (a full disk, a closed pipe).
void FinishOutput();

} // namespace Kelto::Cli
