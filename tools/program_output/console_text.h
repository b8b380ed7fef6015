// What a program's console says about its run: the output mode, the final
// line and its figure, the lines that say the run was limited, and how often
// the second pass had to re-time a size; while it runs, where its banner and
// probe end and how many sizes its sweep has reached. The lines are read by the formats
// the programs print them with (driver/console_lines.h); a console cut short
// by a crash yields what it holds so far.
#pragma once

#include "driver/results_format.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

// What the findings keep of a console, so that one that floods (a program
// printing limit lines without end) cannot make its record larger than
// zorm reads: at most kept_limit_lines limit lines, more than a real run
// prints (a forced time at each size it stores, and one line of each other
// kind), the rest only counted; and of each line kept, at most
// kept_line_bytes, cut where no UTF-8 character is cut in two.
inline constexpr std::size_t kept_limit_lines = 256;
inline constexpr std::size_t kept_line_bytes = 256;

struct ConsoleFindings {
    std::optional<OutputMode> mode;
    std::optional<std::string> final_line;
    std::optional<double> net_quips; // the final line's figure, as printed
    std::vector<std::string> limit_lines;
    int limit_lines_left_out = 0; // beyond kept_limit_lines
    bool memory_limited = false;
    std::optional<std::int64_t> memory_limited_at; // the size whose arrays could not be had
    bool too_small = false;
    int retimings = 0;
    int forced_times = 0;

    bool operator==(const ConsoleFindings&) const = default;
};

ConsoleFindings read_console(std::string_view console);

// Where the banner and the probe end: just past the grid line, the probe's
// last; 0 while the console does not hold that line whole.
std::size_t banner_and_probe_end(std::string_view console);

// How far a run has come, from its console so far: the sweep prints one mark
// per size as it times it, on a line of its own after the calibration.
enum class RunPhase { starting, calibrating, sweeping, second_pass };
struct RunProgress {
    RunPhase phase = RunPhase::starting;
    int sizes_timed = 0; // the sweep's marks so far, the size being timed included
};
RunProgress run_progress(std::string_view console);

} // namespace zorm
