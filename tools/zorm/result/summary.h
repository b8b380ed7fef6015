// The figures per program that result.json holds beside its runs: computed
// by zorm run when it writes them, and again by verify and compare from the
// runs, so that what is written can be checked.
#pragma once

#include "tools/zorm/result/records.h"

#include <string>
#include <vector>

namespace zorm {

// Per program, in the order given: the runs, the median, extremes and spread
// of the net figures of its completed runs, its wall time, peak and notes.
std::vector<ProgramSummary> summarize_programs(const std::vector<RunRecord>& runs,
                                               const std::vector<std::string>& programs);

} // namespace zorm
