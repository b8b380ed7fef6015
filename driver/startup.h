// The program's start: banner, output mode and the data file.
#pragma once

#include <cstdio>

inline constexpr const char* results_name = "RESULTS";

void print_banner();

// 1 (CSV mode) when the first argument is exactly "-csv", else 0 (column
// mode); prints the mode line. Further arguments are ignored.
int read_output_mode(int argc, char** argv);

// Creates or empties the data file and writes the header of the mode. On
// failure prints why and returns nullptr: the run must end with status 1.
std::FILE* open_results(int csv_mode);

// Closes the data file; false (with a message) when anything written to it
// was lost, so that a full disk never passes for a complete run.
bool close_results(std::FILE* results_file);
