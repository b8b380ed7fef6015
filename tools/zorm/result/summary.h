// The figures per program that result.json holds beside its runs: computed
// by zorm run when it writes them, and again by verify and compare from the
// runs, so that what is written can be checked. An interleaved result has
// them per program and side.
#pragma once

#include "tools/zorm/result/records.h"
#include "tools/zorm/result/result_json.h"

#include <optional>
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

// The net figures that count for a program (of one side, in an interleaved
// result): those of its completed runs, in the order they ran. An
// interrupted or failed run never counts.
std::vector<double> counted_figures(const std::vector<RunRecord>& runs, const std::string& program,
                                    std::optional<Side> side = std::nullopt);

// The programs the runs ran, in the order they first name them: the order
// zorm run ran them in.
std::vector<std::string> programs_of(const std::vector<RunRecord>& runs);

// Whether a run's figure counts: a completed run with a net figure.
bool counts(const RunRecord& run);

// Per program, in the order given, and per side within it: the runs, the
// statistics of its counted figures (tools/zorm/statistics), its wall time,
// peak and notes.
std::vector<ProgramSummary> summarize_programs(const std::vector<RunRecord>& runs,
                                               const std::vector<std::string>& programs,
                                               const std::vector<std::optional<Side>>& sides = {std::nullopt});
// Those of a result's programs, as zorm run writes them.
std::vector<ProgramSummary> summarize_result(const Result& result);

// The blocks of an interleaved result in which both sides of a program have
// a counted figure, in block order, from the runs of its two sides (as
// side_result gives them): the first side's figures and the second's, pair
// by pair.
struct BlockPairs {
    std::vector<int> blocks;
    std::vector<double> first;
    std::vector<double> second;
};
BlockPairs block_pairs(const std::vector<RunRecord>& first, const std::vector<RunRecord>& second,
                       const std::string& program);

// One side of an interleaved result as a result of its own: its runs (their
// side left out, their blocks kept), the programs' folder and build facts
// of that side, and its figures.
Result side_result(const Result& result, Side side);

// The results with each interleaved one in its place as its two sides, A
// then B: what compare and the report set side by side.
std::vector<LoadedResult> split_sides(std::vector<LoadedResult> results);
// Whether split_sides sets the result out as its two sides.
bool stands_as_two_sides(const LoadedResult& loaded);

} // namespace zorm
