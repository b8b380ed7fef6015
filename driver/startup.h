// The program's start: banner, output mode and the data file.
#pragma once

#include "driver/results_format.h"

#include <cstdio>

namespace zorm {

void print_banner();

// CSV mode when the first argument is exactly "-csv", else column mode;
// prints the mode line. Further arguments are ignored.
OutputMode read_output_mode(int argc, char** argv);

// Creates or empties the data file and writes the header of the mode. On
// failure prints why and returns nullptr: the run must end with
// exit_results_incomplete.
std::FILE* open_results(OutputMode mode);

// Closes the data file; false (with a message) when anything written to it
// was lost, so that a full disk never passes for a complete run.
bool close_results(std::FILE* results_file);

} // namespace zorm
