// The first pass: times the kernel at sizes growing by 1.2589 from 2 and keeps
// one Sample per size that timed successfully. Also the rules the second pass
// times by again.
#pragma once

#include "driver/run_values.h"
#include "timing/trial_runner.h"

#include <cstdio>

// Kernel calls per trial at size n, so that a trial lasts about half a second
// when time per call grows with n; at least 1, at most the largest Index.
inline Index repetitions_for(Index n, const Calibration& calibration)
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
inline Index next_sweep_size(Index n)
{
    constexpr double growth = 1.2589;
    const auto next = static_cast<Index>(static_cast<double>(n) * growth);
    return next > n ? next : n + 1;
}

// (max_whole + 1) / w − 1: how many times finer than the whole grid the
// bracket of width w is, less the one the starting interval already has.
template <ElementType Element>
double quality_improvement(Element bracket_width, Element max_whole)
{
    const double whole = static_cast<double>(max_whole);
    const double width = static_cast<double>(bracket_width);
    return (whole / width - 1.0) + 1.0 / width;
}

// One size timed with its repetition count; a time too short for the clock
// counts as one clock step. Leaves the timing's status and bracket width.
template <ElementType Element>
double time_size(Index n, const Grid<Element>& grid, const Calibration& calibration, double timer_resolution,
                 RunStatus& status, Element& last_result)
{
    const Index repetitions = repetitions_for(n, calibration);
    double time =
        run_trials(repetitions, last_result, grid.grid_width, grid.grid_height, grid.max_whole, n, status);
    if (time == 0.0)
        time = timer_resolution;
    return time;
}

// Fills samples (room for sample_capacity) and returns how many it stored.
template <ElementType Element>
Index sweep_sizes(Sample* samples, const Grid<Element>& grid, const Calibration& calibration,
                  double timer_resolution, RunStatus& status, Element& last_result)
{
    constexpr double time_limit = 100.0;
    constexpr double quips_floor = 0.1;
    Index n = 2;
    double last_time = 0.0;
    double peak_quips = 0.0;
    double quips_ratio = 1.0;
    Index sample_count = 0;

    while (last_time < time_limit && !arith::index_reaches(n, grid.grid_width) && quips_ratio > quips_floor) {
        std::printf(".");
        std::fflush(stdout);
        last_time = time_size(n, grid, calibration, timer_resolution, status, last_result);
        if (status != 0)
            break;
        const double quips = quality_improvement(last_result, grid.max_whole) / last_time;
        samples[sample_count] = {last_time, quips, n};
        if (!(quips < peak_quips))
            peak_quips = quips;
        quips_ratio = quips / peak_quips;
        sample_count += 1;

        n = next_sweep_size(n);
        if (sample_count >= sample_capacity)
            break;
    }

    if (quips_ratio > quips_floor && status == 2 && sample_count > 0) {
        const long long largest_bytes =
            static_cast<long long>(samples[sample_count - 1].subintervals) * bytes_per_subinterval<Element>;
        std::printf("\nThis run was memory limited at %d subintervals -> %lld bytes\n", n, largest_bytes);
    }
    return sample_count;
}
