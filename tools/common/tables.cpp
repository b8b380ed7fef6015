/*
 * Builds CSV and Markdown text in memory. csv_record only joins its fields, so they must have gone
 * through csv_text or exact_number before; markdown_table escapes each cell itself and takes raw
 * text.
 */
#include "tools/common/tables.h"

#include "tools/common/text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace zorm {

std::string csv_text(std::string_view text)
{
    std::string field = shown_text(text);
    if (!field.empty() && std::string_view("=+-@").find(field.front()) != std::string_view::npos)
        field.insert(0, 1, '\'');
    // Decided after the apostrophe is in place, so that it ends up inside the quotes: =a,b becomes
    // '=a,b and then "'=a,b". Line breaks need no test here because shown_text has already escaped
    // them.
    const bool quoted = field.find_first_of(",\"") != std::string::npos ||
                        (!field.empty() && (field.front() == ' ' || field.back() == ' '));
    if (!quoted)
        return field;
    std::string enclosed = "\"";
    for (const char c : field)
        enclosed += c == '"' ? std::string("\"\"") : std::string(1, c);
    return enclosed + "\"";
}

std::string exact_number(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? "nan" : value < 0.0 ? "-inf" : "inf";
    // Room for the largest double written out in full, 309 digits and a sign.
    char digits[400];
    // Given no precision, to_chars writes the fewest digits that read back as the same double, so
    // 0.0062 stays "0.0062".
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
    if (error != std::errc())
        return "nan";
    return std::string(digits, end);
}

std::string csv_record(const TableRow& fields)
{
    return joined(fields, ",") + "\r\n";
}

std::string markdown_table(const TableRow& header, const std::vector<TableRow>& rows)
{
    const auto line = [&header](const TableRow& cells) {
        std::string text = "|";
        // The header's length sets the number of columns: cells of a row beyond it are not
        // written.
        for (std::size_t i = 0; i < header.size(); ++i) {
            text += ' ';
            if (i < cells.size())
                text += markdown_cell(cells[i]);
            text += " |";
        }
        return text + "\n";
    };
    std::string table = line(header) + "|";
    for (std::size_t i = 0; i < header.size(); ++i)
        table += "---|";
    table += "\n";
    for (const TableRow& row : rows)
        table += line(row);
    return table;
}

} // namespace zorm
