// The plain values the phases of a run hand each other.
#pragma once

#include "core/element.h"

// The integration grid, found by the arithmetic probe and fixed for the run.
template <ElementType Element>
struct Grid {
    Element grid_width;
    Element grid_height;
    Element max_whole;
};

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
