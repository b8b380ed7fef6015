// The program's entry: runs the phases of a benchmark once each, in order,
// and returns the exit status. Each program instantiates it for its Element.
#pragma once

#include "driver/calibration.h"
#include "driver/probe.h"
#include "driver/report.h"
#include "driver/startup.h"
#include "driver/sweep.h"
#include "timing/clock.h"

template <ElementType Element>
int run_analyzer(int argc, char** argv)
{
    print_banner();
    const int csv_mode = read_output_mode(argc, argv);
    std::FILE* results_file = open_results(csv_mode);
    if (results_file == nullptr)
        return 1;
    const double timer_resolution = measure_timer_resolution();
    const Grid<Element> grid = probe_arithmetic<Element>();
    // The calibration is silent for seconds: show what has been found so far.
    std::fflush(stdout);

    RunStatus status = 0;
    Element last_result = 0;
    const char* program_name = argc > 0 ? argv[0] : "";
    const Calibration calibration = calibrate_workload(grid, program_name, status, last_result);
    if (calibration.calib_time == 0.0)
        return close_results(results_file) ? 0 : 1;

    Sample samples[sample_capacity];
    const Index sample_count = sweep_sizes(samples, grid, calibration, timer_resolution, status, last_result);
    return report_samples(samples, sample_count, csv_mode, results_file, grid, calibration, timer_resolution, status,
                          last_result);
}
