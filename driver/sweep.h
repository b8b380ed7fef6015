// The first pass: times the kernel at sizes growing by 1.2589 from 2 and keeps
// one Sample per size that timed successfully. Also the rules the second pass
// times by again.
#pragma once

#include "driver/run_values.h"
#include "timing/trial_runner.h"

namespace zorm {

// Kernel calls per trial at size n, so that a trial lasts about half a second
// when time per call grows with n; at least 1, at most the largest Index.
constexpr Index repetitions_for(Index n, const Calibration& calibration)
{
    double calls = static_cast<double>(calibration.calib_count) / (static_cast<double>(n) * calibration.calib_time);
    calls = calls * 0.5;
    if (!(calls > 1.0))
        calls = 1.0;
    constexpr double most_calls = 2147483647.0;
    if (calls >= most_calls)
        return static_cast<Index>(most_calls);
    return static_cast<Index>(calls);
}

// The size after n in the sweep: n × 1.2589 truncated, or n + 1 where that
// does not grow (up to 8), so the sweep runs 2, 3, 4, ..., 8, 10, 12, 15, ...
constexpr Index next_sweep_size(Index n)
{
    constexpr double growth = 1.2589;
    const auto next = static_cast<Index>(static_cast<double>(n) * growth);
    return next > n ? next : n + 1;
}

// (max_whole + 1) / w − 1: how many times finer than the whole grid the
// bracket of width w is, less the one the starting interval already has.
template <ElementType Element>
constexpr double quality_improvement(Element bracket_width, Element max_whole)
{
    const double whole = static_cast<double>(max_whole);
    const double width = static_cast<double>(bracket_width);
    return (whole / width - 1.0) + 1.0 / width;
}

// One size timed with its repetition count; a time too short for the clock
// counts as one clock step.
template <ElementType Element>
Timing<Element> time_size(Index n, const Grid<Element>& grid, const Calibration& calibration, double timer_resolution);

// Fills samples (room for sample_capacity) and returns how many it stored.
template <ElementType Element>
Index sweep_sizes(Sample* samples, const Grid<Element>& grid, const Calibration& calibration, double timer_resolution);

// The definitions are compiled once per element type:
// FOR_EACH_ELEMENT_TYPE(INSTANTIATE_SWEEP) beside them.
#define INSTANTIATE_SWEEP(Element)                                                                                     \
    template Timing<Element> time_size<Element>(Index, const Grid<Element>&, const Calibration&, double);              \
    template Index sweep_sizes<Element>(Sample*, const Grid<Element>&, const Calibration&, double);

} // namespace zorm
