// The figures per program that result.json holds beside its runs: computed
// by zorm run when it writes them, and again by verify and compare from the
// runs, so that what is written can be checked.
#pragma once

#include "tools/zorm/result/records.h"

#include <string>
#include <vector>

namespace zorm {

// Whether a run's record shows its whole measurement: the net figure of its
// final line with the data lines it folds from (within their printed
// digits), or "too small" and no line at all. A program that exited with 0
// completed only then: zorm run records the outcome by this rule, and
// verify checks it by the same.
bool shows_whole_measurement(const RunRecord& run);

// Whether the run's net figure is the fold of its data lines within their
// printed digits; false without either.
bool net_figure_folds(const RunRecord& run);

// The net figures that count for a program: those of its completed runs, in
// the order they ran. An interrupted or failed run never counts.
std::vector<double> counted_figures(const std::vector<RunRecord>& runs, const std::string& program);

// Per program, in the order given: the runs, the statistics of its counted
// figures (tools/zorm/statistics), its wall time, peak and notes.
std::vector<ProgramSummary> summarize_programs(const std::vector<RunRecord>& runs,
                                               const std::vector<std::string>& programs);

} // namespace zorm
