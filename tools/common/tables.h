// Tables for other programs and pages: records of comma-separated values
// (RFC 4180) for spreadsheets, and Markdown tables for pages people read.
// Both take their cells as text, each escaped by one rule of its form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorm {

// A row of cells, as the header and every row of a table are given.
using TableRow = std::vector<std::string>;

// A text as a CSV field: its control characters escaped as shown_text does
// (a line break becomes "\n", so every record is one line); a text that a
// spreadsheet would take for a formula (one starting with "=", "+", "-" or
// "@") preceded by an apostrophe, which spreadsheets show as text; and, where
// it holds a comma, a double quote or a leading or trailing blank, enclosed
// in double quotes with each of its own doubled.
std::string csv_text(std::string_view text);

// A number as a CSV field or a JSON number: every digit that tells the
// double apart from its neighbours, in fixed notation ("805000000",
// "1000906354.9628925", "0.0062"), never rounded for show.
std::string exact_number(double value);

// One CSV record: the fields, already written as fields (csv_text,
// exact_number, a whole number), between commas, and the CRLF that ends a
// record.
std::string csv_record(const TableRow& fields);

// A Markdown table: the header, its rule and a line per row, every cell
// escaped by markdown_cell; a row shorter than the header is filled with
// empty cells.
std::string markdown_table(const TableRow& header, const std::vector<TableRow>& rows);

} // namespace zorm
