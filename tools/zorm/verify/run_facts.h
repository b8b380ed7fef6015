// What a run's data lines prove of the run itself, checked without the
// kernel: that its sweep ended for a reason the programs have, and that the
// run took at least the time and the memory its lines say it used. Each
// fault names its field: "FILE:runs[1].wall_seconds: 0.001 s, but ...".
#pragma once

#include "tools/zorm/result/result_json.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zorm {

// The sweep of runs[i] ends at its largest size because the next size
// reaches its program's grid width, or that size took 100 s or more, or its
// QUIPS fell to a tenth of the peak, or the memory line names the next size
// as the one whose work arrays could not be had, or the sample table is
// full. The kernel never reports exhausted precision (its queue cannot run
// dry), so that ends no sweep. The run's lines must be a sweep's sizes, as
// check_lines_before_kernel sees to.
std::vector<std::string> check_sweep_end(const LoadedResult& loaded, std::size_t i);

// The user and system time of runs[i] against its wall time: the programs
// run one thread, which uses no more CPU time than its wall time on each
// CPU it may use: one when pinned, else the machine's.
std::vector<std::string> check_cpu_time(const LoadedResult& loaded, std::size_t i);

// What the lines of runs[i] cost at the least: each size was timed in three
// trials of at least one call of its time, so the run lasted at least three
// times the sum of its times; and every call of the largest size writes
// every entry of its interval array, which stays resident while the calls
// go on unless pages had to be read back (major faults). The run's lines
// must have passed check_results.
std::vector<std::string> check_run_costs(const LoadedResult& loaded, std::size_t i);

} // namespace zorm
