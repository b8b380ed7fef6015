// The second pass: makes the times monotone from the largest size down,
// writes the data lines and folds the QUIPS curve into the net QUIPS.
#pragma once

#include "driver/startup.h"
#include "driver/sweep.h"

#include <cstdio>

template <ElementType Element>
void write_data_line(std::FILE* results_file, int csv_mode, const Sample& sample)
{
    const char* format = csv_mode == 1 ? "%12.10lf,%10.0lf,%12.0lf,%12.0lf,%10lld\n"
                                       : "%12.10lf %10.0lf %12.0lf %12.0lf %10lld\n";
    const long long memory = static_cast<long long>(sample.subintervals) * bytes_per_subinterval<Element>;
    std::fprintf(results_file, format, sample.time, sample.quips, sample.time * sample.quips,
                 static_cast<double>(sample.subintervals), memory);
}

// Returns the program's exit status: 0 when every line reached the data file.
template <ElementType Element>
int report_samples(Sample* samples, Index sample_count, int csv_mode, std::FILE* results_file,
                   const Grid<Element>& grid, const Calibration& calibration, double timer_resolution,
                   RunStatus& status, Element& last_result)
{
    constexpr Index most_tries = 999;
    if (sample_count == 0) {
        std::printf("\nNo problem size could be timed: RESULTS holds no data line\n");
        close_results(results_file);
        return 1;
    }

    std::printf("\nDone with first pass. Now computing net QUIPS\n");
    const Index largest = sample_count - 1;
    write_data_line<Element>(results_file, csv_mode, samples[largest]);
    double net_quips = samples[largest].quips;

    for (Index k = largest - 1; k >= 0; --k) {
        Sample& sample = samples[k];
        const Sample& larger = samples[k + 1];
        bool timing_failed = false;
        for (Index tries = 0; larger.time < sample.time && tries < most_tries; ++tries) {
            std::printf("#");
            const double time = time_size(sample.subintervals, grid, calibration, timer_resolution, status, last_result);
            // A failed timing has no time and no bracket: keep the values
            // the sample has and stop re-timing it.
            if (status != 0) {
                timing_failed = true;
                break;
            }
            sample.time = time;
            sample.quips = quality_improvement(last_result, grid.max_whole) / time;
        }
        if (larger.time < sample.time) {
            std::printf(" Forcing a time for %d subintervals\n", sample.subintervals);
            const double quality =
                timing_failed ? sample.time * sample.quips : quality_improvement(last_result, grid.max_whole);
            sample.time = larger.time;
            sample.quips = quality / sample.time;
        }
        write_data_line<Element>(results_file, csv_mode, sample);
        net_quips = (sample.quips - (sample.quips / larger.time) * sample.time) + net_quips;
    }

    std::printf("\nFinished with %lf net QUIPs\n", net_quips);
    return close_results(results_file) ? 0 : 1;
}
