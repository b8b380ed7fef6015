// The checks every set of data lines goes through, whether it comes from a
// RESULTS file or from a run in result.json: which program wrote it, each
// line's Quality against the real kernel, Memory, the sweep's sizes, the
// order of the times, Time × QUIPS against Quality, and the net figure.
#pragma once

#include "tools/results/results_file.h"
#include "tools/zorm/check/kernel_reference.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

struct DataLines {
    std::vector<ResultsLine> lines; // largest size first, as printed
    std::vector<std::string> places; // where each line is, for messages: "FILE:LINE"
};

struct UncheckedSize {
    std::int32_t size = 0;
    std::uint64_t bytes_needed = 0;
};

struct LinesVerdict {
    const ProgramFacts* program = nullptr; // null when no program could have written the lines
    std::vector<std::string_view> also_matching; // programs the lines cannot tell from it
    std::vector<std::string> faults;              // "PLACE: what is wrong"
    std::vector<UncheckedSize> unchecked;         // largest first
    double net_quips = 0.0;
};

// The lines must have passed check_results (positive times, whole sizes in
// falling order).
LinesVerdict check_data_lines(const DataLines& data, KernelReference& reference);

// One line of the verdict's figures: "analyzer-f64, 77 sizes from 2 to 61712389".
std::string describe_lines(const DataLines& data, const LinesVerdict& verdict);
// "; Quality not checked at 4 sizes from 493 to 977838543: ..." or empty.
std::string describe_unchecked(const LinesVerdict& verdict);

} // namespace zorm
