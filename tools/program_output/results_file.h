// Reading a benchmark data file: its header tells column mode from CSV mode,
// then one line per problem size, largest first. Net QUIPS is folded from the
// lines exactly as the benchmark folds it from its samples.
#pragma once

#include "driver/results_format.h"
#include "tools/common/problem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorm {

// The file's mode, as the programs write it.
using ResultsMode = OutputMode;

// One data line as printed, the one record of it that the data-file reader,
// result.json (a run's "lines") and everything reading either share: Time,
// QUIPS and Quality as figures, Integ and Memory as the whole numbers they
// are. The decimals Time and QUIPS were printed with tell how far they may
// lie from the values the program held: the format's on every line a
// program prints, and so on every line result.json holds, which records the
// values alone; others only in a file written by hand.
struct DataLine {
    double time = 0.0;
    double quips = 0.0;
    double quality = 0.0;
    std::int64_t subintervals = 0; // Integ
    std::int64_t bytes = 0;        // Memory
    int time_decimals = results_decimals[0];
    int quips_decimals = results_decimals[1];

    bool operator==(const DataLine&) const = default;
};

// Half a unit of the last digit printed of Time and of QUIPS.
double time_half_unit(const DataLine& line);
double quips_half_unit(const DataLine& line);

struct ResultsFile {
    std::string path;
    std::string label;
    ResultsMode mode = ResultsMode::column;
    std::vector<DataLine> lines;
    // The line of the file that lines[0] stands on: the second, below the
    // header; 1 for lines that stand alone, as a run's in result.json.
    int first_line_number = 2;
};

// The number messages give the line lines[index] of the file.
int line_number(const ResultsFile& results, std::size_t index);

// The longest line the reader takes: a run's lines hold well under a hundred
// bytes, and a line of millions of fields would take many times its size
// once split.
inline constexpr std::size_t results_line_limit = 4096;

// The file's lines as printed; the problem names the line and field that
// cannot be read, or an Integ or Memory beyond what 64 bits hold. One that
// is not a whole number of at least 1 is held as 0, no size; check_results
// then checks what the numbers must be, line by line, and refuses it.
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
double net_quips(const std::vector<DataLine>& lines);

// How far the program's own net QUIPS may lie from net_quips() of the printed
// lines, given that every printed Time and QUIPS is rounded to its last digit.
double net_quips_rounding_bound(const std::vector<DataLine>& lines);

} // namespace zorm
