/*
 * Writes either the summaries or the runs as one CSV table, a header record first, turning each
 * typed cell into a field's text.
 */
#include "tools/common/tables.h"
#include "tools/common/text.h"
#include "tools/zorm/export/exporters.h"

namespace zorm {

namespace {

// Only texts go through csv_text. A list becomes a single field joined by "; ", and a cell without
// a value becomes an empty field, which keeps it apart from 0 and false.
std::string csv_field(const CellValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return csv_text(*text);
    if (const auto* number = std::get_if<double>(&value))
        return exact_number(*number);
    if (const auto* count = std::get_if<std::int64_t>(&value))
        return std::to_string(*count);
    if (const auto* truth = std::get_if<bool>(&value))
        return *truth ? "true" : "false";
    if (const auto* texts = std::get_if<std::vector<std::string>>(&value))
        return csv_text(joined(*texts, "; "));
    return {};
}

} // namespace

std::string csv_export(const ExportRows& rows)
{
    // A CSV file holds one table: a spreadsheet reads its first row as the header.
    const std::vector<FlatRow> table = rows.with_runs ? flat_runs(rows) : flat_summaries(rows);
    // The header and the rows are chosen by the same flag and must keep the same column order,
    // since fields are matched to names by position alone.
    std::string text = csv_record(rows.with_runs ? flat_run_names() : flat_summary_names());
    for (const FlatRow& row : table) {
        TableRow fields;
        for (const Cell& cell : row)
            fields.push_back(csv_field(cell.value));
        text += csv_record(fields);
    }
    return text;
}

} // namespace zorm
