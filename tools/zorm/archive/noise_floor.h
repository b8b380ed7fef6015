// A noise floor from history: how far one host's results of a program have
// varied from one to the next, under the same settings. Where the host has
// A/A interleaved results (the same build on both sides), from how far their
// two sides lay apart; else from the medians of its results of one build, one
// after the other. archive check and compare --archive judge with the larger
// of the threshold and the floor, and say which; archive floor shows each
// host's (docs/statistics.md, "The noise floor").
#pragma once

#include "tools/common/problem.h"
#include "tools/zorm/archive/store.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/statistics/statistics.h"

#include <optional>
#include <string>
#include <vector>

namespace zorm {

// The settings under which figures are comparable, as the floor groups them:
// "memory cap 134217728 bytes, pinned".
std::string floor_settings(const RunSettings& settings);

// The floor rests on this many of a host's newest results, so that it tells
// the host as it is now.
inline constexpr int floor_results = 20;
// ... and on at least this many values (A/A results, or changes between
// results): one or two say little of a spread.
inline constexpr int least_floor_values = 3;

enum class FloorBasis {
    none,                // too little history
    same_build_results,  // A/A interleaved results
    consecutive_results, // the medians of results of one build, one after the other
};

struct NoiseFloor {
    FloorBasis basis = FloorBasis::none;
    // exp(the median of |log ratio|) − 1 of the values: a typical change
    // from one result to the next, as a fraction of the figure.
    std::optional<double> fraction;
    int values = 0; // the A/A results or the changes it rests on
};

// The floor of one host's, program's and settings' points, oldest first:
// its newest floor_results points, by their A/A results where it has at
// least least_floor_values, else by the changes between consecutive results
// of one build.
NoiseFloor noise_floor(const std::vector<FloorPoint>& points);

// "the median gap between the sides of its 4 A/A interleaved results", "the
// median change between 12 of its consecutive results of one build", or
// why there is none.
std::string floor_basis_text(const NoiseFloor& floor);

// The threshold to judge with: the larger of the criteria's and the floor,
// saying which (comparison.h's ProgramThreshold: from is empty for the
// criteria's).
struct FloorChoice {
    double threshold = 0.0;
    bool floor_used = false;
    std::string said; // "threshold 2.4 %: the noise floor of host node7 (...), above --threshold 1 %"
};
FloorChoice choose_threshold(double threshold, const NoiseFloor& floor, const std::string& host);

// Per program of the results, the floor of their host and settings in the
// archive at path, when the results all share one host and settings; none
// when path is empty. The archive must exist.
struct ResultsFloor {
    std::string program;
    NoiseFloor floor;
    std::string host;
};
Checked<std::vector<ResultsFloor>> floors_of_results(const std::string& path, const std::vector<LoadedResult>& results);

// What the store keeps of a result for the floor, per program (the rows of
// floor_points): the median of side A's counted runs, and the sides' ratio of
// an A/A result.
std::vector<FloorPoint> floor_facts(const Result& result);

} // namespace zorm
