// What a program's console says about its run: the output mode, the final
// line and its figure, the lines that say the run was limited, and how often
// the second pass had to re-time a size. The lines are read by the formats
// the programs print them with (driver/console_lines.h); a console cut short
// by a crash yields what it holds so far.
#pragma once

#include "driver/results_format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

struct ConsoleFindings {
    std::optional<OutputMode> mode;
    std::optional<std::string> final_line;
    std::optional<double> net_quips; // the final line's figure, as printed
    std::vector<std::string> limit_lines;
    bool memory_limited = false;
    std::optional<std::int64_t> memory_limited_at; // the size whose arrays could not be had
    bool too_small = false;
    int retimings = 0;
    int forced_times = 0;
};

ConsoleFindings read_console(std::string_view console);

} // namespace zorm
