#include "driver/report.h"

#include "driver/console_lines.h"
#include "driver/net_quips.h"
#include "driver/startup.h"
#include "driver/sweep.h"

#include <cstdint>

namespace zorm {

namespace {

// Re-times a sample that is slower than the next larger one until it is not,
// at most 999 times, each re-timing shown by a "#" at once. Returns the
// quality of the values the sample then holds: its last re-timing's, or, when
// a re-timing failed (it has no time and no bracket), the values it had.
template <ElementType Element>
double retime_sample(Sample& sample, const Sample& larger, const Grid<Element>& grid, const Calibration& calibration,
                     double timer_resolution)
{
    constexpr Index most_tries = 999;
    double quality = sample.time * sample.quips;
    for (Index tries = 0; larger.time < sample.time && tries < most_tries; ++tries) {
        std::printf("#");
        std::fflush(stdout);
        const Timing<Element> timing = time_size(sample.subintervals, grid, calibration, timer_resolution);
        if (timing.status != RunStatus::valid)
            return sample.time * sample.quips;
        sample.time = timing.time_per_call;
        quality = quality_improvement(timing.bracket_width, grid.max_whole);
        sample.quips = quality / sample.time;
    }
    return quality;
}

// The last resort for a sample that stays slower: the larger one's time,
// with the sample's quality kept.
void force_time(Sample& sample, const Sample& larger, double quality)
{
    std::printf(forced_time_format, sample.subintervals);
    sample.time = larger.time;
    sample.quips = quality / sample.time;
}

void write_data_line(std::FILE* results_file, OutputMode mode, const Sample& sample, std::int64_t bytes_per_subinterval)
{
    const long long memory = static_cast<long long>(sample.subintervals) * bytes_per_subinterval;
    std::fprintf(results_file, data_line_format(mode), sample.time, sample.quips, sample.time * sample.quips,
                 static_cast<double>(sample.subintervals), memory);
}

} // namespace

template <ElementType Element>
ExitStatus report_samples(Sample* samples, Index sample_count, OutputMode mode, std::FILE* results_file,
                          const Grid<Element>& grid, const Calibration& calibration, double timer_resolution)
{
    if (sample_count == 0) {
        std::printf(nothing_timed_format, results_name);
        close_results(results_file);
        return exit_results_incomplete;
    }

    std::fputs(second_pass_line, stdout);
    const Index largest = sample_count - 1;
    write_data_line(results_file, mode, samples[largest], bytes_per_subinterval<Element>);
    double net_quips = samples[largest].quips;

    for (Index k = largest - 1; k >= 0; --k) {
        Sample& sample = samples[k];
        const Sample& larger = samples[k + 1];
        const double quality = retime_sample(sample, larger, grid, calibration, timer_resolution);
        if (larger.time < sample.time)
            force_time(sample, larger, quality);
        write_data_line(results_file, mode, sample, bytes_per_subinterval<Element>);
        net_quips = add_net_quips_share(net_quips, sample.quips, sample.time, larger.time);
    }

    std::printf(final_line_format, net_quips);
    return close_results(results_file) ? exit_completed : exit_results_incomplete;
}

FOR_EACH_ELEMENT_TYPE(INSTANTIATE_REPORT_SAMPLES)

} // namespace zorm
