// What zorm run tells as it goes: the line that starts each run, the status
// while it goes on, the line that ends it, and the summary at the end.
#pragma once

#include "tools/zorm/result/records.h"
#include "tools/zorm/run/estimate.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zorm {

// A net figure as the programs print it, "-" without one.
std::string figure_text(const std::optional<double>& net_quips);

// "analyzer-f64 run 2 of 3", or of an interleaved result "analyzer-f64 side
// B, block 2 of 6"; without a repeat "analyzer-f64 run 2", "analyzer-f64 side
// B, block 2".
std::string run_name(const std::string& program, std::optional<Side> side, int run, int repeat = 0);
std::string run_name(const RunRecord& record);

// "analyzer-f64 run 1 of 3 completed: 150.2 s, peak 5.12 GiB, 824.2 M net QUIPS"
std::string run_ending(const RunRecord& record, int repeat);

// "0:02:31"
std::string elapsed_text(double seconds);

// Where a run stands, as its status line and the line that starts it tell
// it (the kernel's status word is another thing: RunStatus, core/element.h).
struct StatusLine {
    std::string program;
    int run = 1;
    int repeat = 1;
    std::optional<int> cpu; // none: unpinned
    RunProgress progress;
    int expected_sizes = 0;
    double elapsed = 0.0; // seconds since the run started
    TimeLeft left;
    bool runs_after = false;  // other runs follow this one
    std::optional<Side> side; // interleaved: its side; its run is its block
};

// "analyzer-f64, run 2 of 3, on CPU 5, ~77 sizes (0:02:31 elapsed); estimate 0:02:31 for this run,
// 0:05:02 in all"
std::string run_beginning(const StatusLine& status, double elapsed_in_all);

// "analyzer-f64 run 2 of 3: size 31 of ~77, 0:01:12 in; estimate 0:01:30 left, 0:04:00+ in all"
std::string status_text(const StatusLine& status);

// The same within width characters, the least useful parts left out or
// shortened first: the time the run has gone on, then the long words
// ("analyzer-f64 2/3: size 31/~77; ~0:01:30 left, ~0:04:00+ in all"), the
// time left in this run, where it stands, which run it is, the program; the
// time left in all stays longest ("~0:04:00+ in all").
std::string fitted_status_text(const StatusLine& status, std::size_t width);

// The summary at the end: per program (and side) its runs, median, spread,
// wall time, peak and notes; the statistics of its counted runs; and, while
// a program has fewer counted runs than a comparison needs, how to get
// enough.
std::string summary_text(const std::vector<ProgramSummary>& programs);

} // namespace zorm
