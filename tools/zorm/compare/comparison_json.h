// The comparison as JSON, zorm compare --json (docs/compare-format.md).
#pragma once

#include "tools/zorm/compare/comparison.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zorm {

// The version of --json's description (docs/compare-format.md).
inline constexpr int compare_json_schema = 1;

// The settings in which a result differs from the first, as --json and the
// archive's check --json list them: [{"setting", "first", "this"}, ...].
nlohmann::ordered_json settings_differences_json(const std::vector<SettingDifference>& differences);

std::string comparison_json(const std::vector<LoadedResult>& results, const Comparison& comparison);

} // namespace zorm
