// Reading a benchmark data file: its header tells column mode from CSV mode,
// then one line per problem size, largest first. Net QUIPS is folded from the
// lines exactly as the benchmark folds it from its samples.
#pragma once

#include "driver/results_format.h"
#include "tools/common/problem.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zorm {

// The file's mode, as the programs write it.
using ResultsMode = OutputMode;

// One data line as printed; the half units say how far the printed Time and
// QUIPS may lie from the values the program held (half the last digit shown).
struct ResultsLine {
    double time = 0.0;
    double quips = 0.0;
    double quality = 0.0;
    double integ = 0.0;
    double memory = 0.0;
    double time_half_unit = 0.0;
    double quips_half_unit = 0.0;
    int line_number = 0;
};

struct ResultsFile {
    std::string path;
    std::string label;
    ResultsMode mode = ResultsMode::column;
    std::vector<ResultsLine> lines;
};

// The longest line the reader takes: a run's lines hold well under a hundred
// bytes, and a line of millions of fields would take many times its size
// once split.
inline constexpr std::size_t results_line_limit = 4096;

// The file's lines as printed; the problem names the line and field that
// cannot be read. check_results then checks what the numbers must be.
Checked<ResultsFile> parse_results(const std::string& path, const std::string& text);
// The file at path, read whole and parsed.
Checked<ResultsFile> read_results_file(const std::string& path);
Problem check_results(const ResultsFile& results);

// The name a curve is shown under: for a file called RESULTS (each program
// runs in its own folder) the folder's name, or "analyzer-f64 run 1" in zorm
// run's layout, <program>/<run>/RESULTS; else the file's name.
std::string curve_label(const std::string& path);

// The net QUIPS of the lines, folded from the largest size down as the
// programs fold their samples (driver/net_quips.h).
double net_quips(const std::vector<ResultsLine>& lines);

// How far the program's own net QUIPS may lie from net_quips() of the printed
// lines, given that every printed Time and QUIPS is rounded to its last digit.
double net_quips_rounding_bound(const std::vector<ResultsLine>& lines);

} // namespace zorm
