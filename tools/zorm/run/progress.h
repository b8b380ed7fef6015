// What zorm run tells as it goes: its own lines ("zorm: ..."), the line that
// ends each run, and the summary at the end.
#pragma once

#include "tools/zorm/result/records.h"

#include <optional>
#include <string>
#include <vector>

namespace zorm {

// One line of zorm's own, after whatever the programs printed.
void say(const std::string& line);

// A net figure as the programs print it, "-" without one.
std::string figure_text(const std::optional<double>& net_quips);

// "analyzer-f64 run 1 of 3 completed: 150.2 s, peak 5.50 GB, ... net QUIPs"
std::string run_ending(const RunRecord& record, int repeat);

// "0:02:31"
std::string elapsed_text(double seconds);

// The summary at the end: per program its runs, median, spread, wall time,
// peak and notes; the statistics of its counted runs; and, while a program
// has fewer counted runs than a comparison needs, how to get enough.
std::string summary_text(const std::vector<ProgramSummary>& programs);
void print_summary(const std::vector<ProgramSummary>& programs);

} // namespace zorm
