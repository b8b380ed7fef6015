// The figures per program that result.json holds beside its runs: computed
// by zorm run when it writes them, and again by verify and compare from the
// runs, so that what is written can be checked.
#pragma once

#include "tools/zorm/result/records.h"

#include <string>
#include <vector>

namespace zorm {

// The net figures that count for a program: those of its completed runs, in
// the order they ran. An interrupted or failed run never counts.
std::vector<double> counted_figures(const std::vector<RunRecord>& runs, const std::string& program);

// The programs the runs ran, in the order they first name them: the order
// zorm run ran them in.
std::vector<std::string> programs_of(const std::vector<RunRecord>& runs);

// Per program, in the order given: the runs, the statistics of its counted
// figures (tools/zorm/statistics), its wall time, peak and notes.
std::vector<ProgramSummary> summarize_programs(const std::vector<RunRecord>& runs,
                                               const std::vector<std::string>& programs);

} // namespace zorm
