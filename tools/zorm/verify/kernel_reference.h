// What the real kernel gives at a size, for checking a file's Quality column:
// the kernel of each program of the table (core/element_types.h) run on work
// arrays obtained and placed as the trial runner obtains and places them.
#pragma once

#include "core/element_types.h"

#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace zorm {

struct ReferenceQuality {
    bool computed = false;          // false when the work arrays could not be had
    double quality = 0.0;           // quality_improvement of the kernel's bracket width
    std::uint64_t bytes_needed = 0; // the work arrays' block at this size
};

// The qualities computed so far, kept across files: the kernel is
// deterministic, so each program and size is run once.
struct KernelReference {
    // A bound of the caller's on top of the machine's own (tests and fuzzing).
    std::uint64_t work_bytes_limit = UINT64_MAX;
    std::map<std::pair<std::string_view, std::int32_t>, ReferenceQuality> known;
};

// Runs the kernel at every size not yet known, each below the program's grid
// width. The arrays are requested once, for the largest size they can be had
// for, through the programs' own allocation rule, so that a size this machine
// cannot back is refused (and reported) rather than the process killed.
void compute_qualities(KernelReference& reference, const ProgramFacts& program, std::vector<std::int32_t> sizes);

const ReferenceQuality& reference_quality(const KernelReference& reference, const ProgramFacts& program,
                                          std::int32_t size);

} // namespace zorm
