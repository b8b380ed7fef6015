// The data file's format, written by the programs and read by every tool:
// its name, the two modes, each mode's header and data line, the columns.
// A change of format is an edit here, and the readers follow it.
#pragma once

#include <array>
#include <string_view>

namespace zorm {

inline constexpr const char* results_name = "RESULTS";

// Column mode (the programs call it the "original output mode") aligns the
// fields in columns; CSV mode separates them by commas and keeps their widths.
enum class OutputMode { column, csv };

inline constexpr std::array<std::string_view, 5> results_columns = {"Time", "QUIPS", "Quality", "Integ", "Memory"};

// Decimals each column is printed with: Time to ten, the rest whole.
inline constexpr std::array<int, 5> results_decimals = {10, 0, 0, 0, 0};

constexpr char field_separator(OutputMode mode)
{
    return mode == OutputMode::csv ? ',' : ' ';
}

constexpr const char* results_header(OutputMode mode)
{
    return mode == OutputMode::csv ? "Time,QUIPS,Quality,Integ,Memory\n"
                                   : "Time               QUIPS        Quality      Integ    Memory\n";
}

// Time, QUIPS, Time × QUIPS, subintervals (as a double) and bytes (long long).
constexpr const char* data_line_format(OutputMode mode)
{
    return mode == OutputMode::csv ? "%12.10lf,%10.0lf,%12.0lf,%12.0lf,%10lld\n"
                                   : "%12.10lf %10.0lf %12.0lf %12.0lf %10lld\n";
}

} // namespace zorm
