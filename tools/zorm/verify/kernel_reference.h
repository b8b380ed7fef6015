// What the programs' kernel gives at a size, for checking a file's Quality
// column: the kernel's widths for each program of the table
// (core/element_types.h), a whole sweep's from one pass (sweep_widths.h)
// within the memory this machine can give.
#pragma once

#include "core/element_types.h"

#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace zorm {

struct ReferenceQuality {
    bool computed = false;          // false when the pass's memory could not be had
    double quality = 0.0;           // quality_improvement of the kernel's bracket width
    std::uint64_t bytes_needed = 0; // what a pass up to this size needs
};

// The qualities computed so far, kept across files: the kernel is
// deterministic, so each program and size is computed once.
struct KernelReference {
    // A bound of the caller's on top of the machine's own (tests and fuzzing).
    std::uint64_t work_bytes_limit = UINT64_MAX;
    std::map<std::pair<std::string_view, std::int32_t>, ReferenceQuality> known;
};

// Computes every size not yet known, each below the program's grid width, in
// one pass up to the largest of them whose memory this machine can give (the
// memory available is read once per process); larger sizes are left not
// computed, with what they would need, rather than the process killed.
void compute_qualities(KernelReference& reference, const ProgramFacts& program, std::vector<std::int32_t> sizes);

const ReferenceQuality& reference_quality(const KernelReference& reference, const ProgramFacts& program,
                                          std::int32_t size);

} // namespace zorm
