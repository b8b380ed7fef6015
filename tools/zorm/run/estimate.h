// What zorm run can tell of the runs ahead: how many sizes a program's sweep
// will reach in the memory it may use, and how long the runs still to come
// should take, from the runs that have ended and the one going on. Both are
// estimates and are shown as such: a sweep can end sooner (a call of 100 s,
// QUIPS fallen to a tenth of its peak), and the memory free can change.
#pragma once

#include "core/element_types.h"
#include "tools/program_output/console_text.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorm {

// The memory a run's work arrays may take.
struct WorkMemory {
    std::optional<std::uint64_t> available; // the machine's available memory; none: unknown
    std::optional<std::int64_t> memory_cap; // --memory, of which a program's footprint is not for its arrays
};

// The sizes a program's sweep times, one mark on its console each: from 2 by
// the sweep's steps, below the grid width and within the sample table, up to
// the first whose work arrays do not fit the memory by the programs' own
// rule (that one is tried, and ends the sweep).
int expected_sweep_sizes(const ProgramFacts& program, const WorkMemory& memory);

// One run of the plan, in the order they run.
struct PlannedRun {
    std::string program;
    std::optional<double> wall_seconds; // once it has ended
    bool completed = false;             // ended with exit status 0, not interrupted
};

struct TimeLeft {
    std::optional<double> this_run; // none: nothing to go by yet
    double all = 0.0;               // this run's and every later run's, as far as they are known
    bool all_known = false;         // false: some run has no estimate yet, and all is a least
};

// The time left from elapsed seconds into runs[current]: a program's run
// takes as long as its completed runs took on average; before one has
// completed, the current run's sweep goes on at the pace of its sizes so far
// and its later runs take as long as it will in all.
TimeLeft estimate_time_left(const std::vector<PlannedRun>& runs, std::size_t current, double elapsed,
                            const RunProgress& progress, int expected_sizes);

} // namespace zorm
