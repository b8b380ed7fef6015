// The exporters of zorm export, one per format, each in a unit of its own
// (export_csv.cpp, export_markdown.cpp, export_bmf.cpp, export_json.cpp),
// all writing the rows of export_rows.h. docs/export-formats.md describes
// what each writes.
#pragma once

#include "tools/zorm/export/export_rows.h"

#include <array>
#include <string>
#include <utility>

namespace zorm {

enum class ExportFormat { csv, markdown, bmf, json };

// The formats under the names --format takes, in the order its help lists them.
inline constexpr std::array<std::pair<ExportFormat, const char*>, 4> export_format_names = {
    {{ExportFormat::csv, "csv"},
     {ExportFormat::markdown, "markdown"},
     {ExportFormat::bmf, "bmf"},
     {ExportFormat::json, "json"}}};

// Comma-separated values (RFC 4180) with a header row, for spreadsheets: one
// table, the summaries or, with runs asked for, the runs.
std::string csv_export(const ExportRows& rows);

// Markdown tables for pages: the results, the summaries, with runs asked for the runs.
std::string markdown_export(const ExportRows& rows);

// The Bencher Metric Format, for continuous-benchmarking services: per
// program a measure "net-quips" of its median, with the median's interval
// as its lower and upper values where there is one. Summaries only.
std::string bmf_export(const ExportRows& rows);

// The summaries (and the runs) as JSON, docs/export-formats.schema.json.
inline constexpr int export_json_schema = 1;
std::string json_export(const ExportRows& rows);

} // namespace zorm
