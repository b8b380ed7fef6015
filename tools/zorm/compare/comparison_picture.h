// The comparison as a picture, drawn by gnuplot.
#pragma once

#include "tools/zorm/compare/comparison.h"
#include "tools/zorm/draw/gnuplot.h"

#include <string>
#include <vector>

namespace zorm {

// A gnuplot script: QUIPS of each result's median run against memory, and
// below it each result's QUIPS over the first's, size by size, on the same axis.
std::string comparison_picture_script(const std::vector<LoadedResult>& results, const Comparison& comparison,
                                      const Picture& picture);

} // namespace zorm
