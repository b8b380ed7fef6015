/*
 * Runs one benchmark from banner to report. The timer resolution and the probed grid are found
 * first, since calibration, sweep and report build on them.
 */
#include "driver/analyzer.h"

#include "driver/calibration.h"
#include "driver/probe.h"
#include "driver/report.h"
#include "driver/startup.h"
#include "driver/sweep.h"
#include "timing/clock.h"

namespace zorm {

template <ElementType Element>
int run_analyzer(int argc, char** argv)
{
    print_banner();
    const OutputMode mode = read_output_mode(argc, argv);
    std::FILE* results_file = open_results(mode);
    // The results file is opened before any measuring, so a failure here ends the run early.
    if (results_file == nullptr)
        return exit_results_incomplete;
    const double timer_resolution = measure_timer_resolution();
    const Grid<Element> grid = probe_arithmetic<Element>();
    // The calibration is silent for seconds: show what has been found so far.
    std::fflush(stdout);

    const char* program_name = argc > 0 ? argv[0] : "";
    const Calibration calibration = calibrate_workload(grid, program_name);
    // A calibration time of exactly zero skips sweep and report; the exit status then depends on
    // whether the file closes properly.
    if (calibration.calib_time == 0.0)
        return close_results(results_file) ? exit_completed : exit_results_incomplete;

    Sample samples[sample_capacity];
    const Index sample_count = sweep_sizes(samples, grid, calibration, timer_resolution);
    return report_samples(samples, sample_count, mode, results_file, grid, calibration, timer_resolution);
}

FOR_EACH_ELEMENT_TYPE(INSTANTIATE_RUN_ANALYZER)

} // namespace zorm
