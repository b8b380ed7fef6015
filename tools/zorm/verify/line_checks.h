// The checks every set of data lines goes through, whether it comes from a
// RESULTS file or from a run in result.json. First those that cost no kernel
// call: whole numbers where the programs print no decimals, the sweep's
// sizes and times that never fall as sizes grow. Only lines that pass them go
// to the kernel, so that a file cannot make verify time sizes no sweep has:
// which program wrote the lines, each line's Quality against the real kernel,
// Memory, Time × QUIPS against the kernel's quality improvement, and the net
// figure.
#pragma once

#include "tools/program_output/results_file.h"
#include "tools/zorm/verify/kernel_reference.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

struct DataLines {
    std::string source;              // the lines as a whole, for messages: "FILE" or "FILE:runs[0].lines"
    std::vector<DataLine> lines;     // largest size first, as printed
    std::vector<std::string> places; // where each line is, for messages: "FILE:LINE"
};

struct UncheckedSize {
    std::int32_t size = 0;
    std::uint64_t bytes_needed = 0;
};

struct LinesVerdict {
    const ProgramFacts* program = nullptr;       // null until the kernel has told which program wrote the lines
    std::vector<std::string_view> also_matching; // programs the lines cannot tell from it
    std::vector<std::string> faults;             // "PLACE: what is wrong"
    std::vector<UncheckedSize> unchecked;        // largest first
    double net_quips = 0.0;
};

// The lines' sizes as the programs count them, 0 where none could time it.
std::vector<std::int32_t> sizes_of(const DataLines& data);

// The lines must have passed check_results (positive times, whole sizes in
// falling order). Returns "PLACE: what is wrong" for each fault, in the
// order of the lines.
std::vector<std::string> check_lines_before_kernel(const DataLines& data);

// The lines must have passed check_lines_before_kernel too.
LinesVerdict check_lines_with_kernel(const DataLines& data, KernelReference& reference);

// One line of the verdict's figures: "analyzer-f64, 77 sizes from 2 to
// 61712389", without the program before the kernel has named it.
std::string describe_lines(const DataLines& data, const LinesVerdict& verdict);
// "Quality not checked at 4 sizes from 493 to 977838543: ..." or empty.
std::string describe_unchecked(const LinesVerdict& verdict);

} // namespace zorm
