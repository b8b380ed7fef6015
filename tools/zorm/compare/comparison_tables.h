// The comparison as tables: Markdown for pages (zorm compare --format
// markdown) and comma-separated values for spreadsheets (--format csv),
// from the same records as its text and JSON.
#pragma once

#include "tools/zorm/compare/comparison.h"

#include <string>
#include <vector>

namespace zorm {

// The results, the criteria, a table per program and what differs.
std::string comparison_markdown(const std::vector<LoadedResult>& results, const Comparison& comparison);

// One table, a row per program and result, under the names of --json's
// members (docs/compare-format.md); what differs is left to the other forms.
std::string comparison_csv(const std::vector<LoadedResult>& results, const Comparison& comparison);

} // namespace zorm
