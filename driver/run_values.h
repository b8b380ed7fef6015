// The plain values the phases of a run hand each other.
#pragma once

#include "core/grid.h"

namespace zorm {

// The workload that makes one kernel call last about half a second: every
// repetition count of the run is derived from it.
struct Calibration {
    Index calib_count;
    double calib_time; // seconds per call at calib_count; 0.0: nothing measurable
};

// One measured problem size.
struct Sample {
    double time;  // seconds per kernel call
    double quips; // quality improvement per second
    Index subintervals;
};

inline constexpr Index sample_capacity = 200;

// What a program's exit status tells whoever started it.
enum ExitStatus : int {
    // A whole run; also the end after the calibration when the element type
    // yields no measurable time (its message says so).
    exit_completed = 0,
    // RESULTS could not be created or written in full, or no problem size
    // could be timed and it holds no data line.
    exit_results_incomplete = 1,
};

} // namespace zorm
