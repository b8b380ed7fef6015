// The console lines that tell what became of a run, as the programs print
// them: the output mode, the grid, the limits met, the second pass and the
// net figure.
// zorm reads a run's console by these same formats (tools/program_output/
// console_text.cpp takes each line's fixed text from them), so a line
// reworded here is reworded for both. Line breaks and blanks around a line
// are part of its format; a format without a conversion is printed as it is.
#pragma once

namespace zorm {

inline constexpr const char* original_mode_line = "Using original output mode\n";
inline constexpr const char* csv_mode_line = "Using CSV output mode\n";

// The probe's last line, the grid's width and height: the banner and the
// probe end with it, and the calibration starts.
inline constexpr const char* grid_line_format = "Grid: %.0lf wide by %.0lf high.\n";

// The calibration, stopped short of half a second (the threshold in seconds).
inline constexpr const char* precision_not_sufficient_format =
    "Precision is not sufficient for > %3.1lf second runs.\n";
inline constexpr const char* memory_not_sufficient_format = "Memory is not sufficient for > %3.1lf second runs.\n";
// The program's name: no size could be timed at all, and the run ends.
inline constexpr const char* too_small_format = "Data type for %s is too small\n";

// The sweep's end by memory: the size that failed and the bytes of the largest size timed.
inline constexpr const char* memory_limited_format = "\nThis run was memory limited at %d subintervals -> %lld bytes\n";
// The data file's name: the sweep stored no sample.
inline constexpr const char* nothing_timed_format = "\nNo problem size could be timed: %s holds no data line\n";

// The second pass begins; its re-timings are the "#" marks after this line.
inline constexpr const char* second_pass_line = "\nDone with first pass. Now computing net QUIPS\n";
// A size that never settled, after the marks of its re-timings.
inline constexpr const char* forced_time_format = " Forcing a time for %d subintervals\n";
// The run's last line: its net QUIPS.
inline constexpr const char* final_line_format = "\nFinished with %lf net QUIPs\n";

} // namespace zorm
