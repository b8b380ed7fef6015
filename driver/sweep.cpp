/*
 * Times the kernel at growing sizes and turns each valid timing into a sample. time_size takes its
 * repetition count from the calibration, and the sweep divides the quality of the bracket by the
 * time it returns.
 */
#include "driver/sweep.h"

#include "driver/console_lines.h"

#include <cstdio>

namespace zorm {

template <ElementType Element>
Timing<Element> time_size(Index n, const Grid<Element>& grid, const Calibration& calibration, double timer_resolution)
{
    Timing<Element> timing = run_trials(repetitions_for(n, calibration), grid, n);
    // The callers divide by this time, so a zero must not reach them. The status passes through
    // unchanged.
    if (timing.time_per_call == 0.0)
        timing.time_per_call = timer_resolution;
    return timing;
}

template <ElementType Element>
Index sweep_sizes(Sample* samples, const Grid<Element>& grid, const Calibration& calibration, double timer_resolution)
{
    constexpr double time_limit = 100.0;
    constexpr double quips_floor = 0.1;
    Index n = 2;
    double last_time = 0.0;
    double peak_quips = 0.0;
    double quips_ratio = 1.0;
    Index sample_count = 0;
    RunStatus status = RunStatus::valid;

    while (last_time < time_limit && !arith::index_reaches(n, grid.grid_width) && quips_ratio > quips_floor) {
        std::printf(".");
        std::fflush(stdout);
        const Timing<Element> timing = time_size(n, grid, calibration, timer_resolution);
        last_time = timing.time_per_call;
        status = timing.status;
        if (status != RunStatus::valid)
            break;
        const double quips = quality_improvement(timing.bracket_width, grid.max_whole) / last_time;
        samples[sample_count] = {last_time, quips, n};
        if (!(quips < peak_quips))
            peak_quips = quips;
        // A sample at or below a tenth of the peak is still stored, then ends the sweep: with a
        // peak of 1000, a size at 90 gives 0.09.
        quips_ratio = quips / peak_quips;
        sample_count += 1;

        n = next_sweep_size(n);
        if (sample_count >= sample_capacity)
            break;
    }

    // A failed timing leaves the loop before n moves on, so n is the size that failed and the last
    // sample is the largest one timed.
    if (quips_ratio > quips_floor && status == RunStatus::no_work_arrays && sample_count > 0) {
        const long long largest_bytes =
            static_cast<long long>(samples[sample_count - 1].subintervals) * bytes_per_subinterval<Element>;
        std::printf(memory_limited_format, n, largest_bytes);
    }
    return sample_count;
}

FOR_EACH_ELEMENT_TYPE(INSTANTIATE_SWEEP)

} // namespace zorm
