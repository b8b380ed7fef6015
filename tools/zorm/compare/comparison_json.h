// The comparison as JSON, zorm compare --json (docs/compare-format.md).
#pragma once

#include "tools/zorm/compare/comparison.h"

#include <string>
#include <vector>

namespace zorm {

// The version of --json's description (docs/compare-format.md).
inline constexpr int compare_json_schema = 1;

std::string comparison_json(const std::vector<LoadedResult>& results, const Comparison& comparison);

} // namespace zorm
