#include "tools/zorm/verify/kernel_reference.h"

#include "core/kernel.h"
#include "driver/sweep.h"
#include "timing/work_arrays.h"

#include <algorithm>
#include <functional>

namespace zorm {

namespace {

template <ElementType Element>
void compute_for(KernelReference& reference, std::string_view program, const std::vector<Index>& largest_first)
{
    const ElementRow<Element>& row = element_row<Element>;
    // Obtained once, for the largest size they can be had for, and reused by
    // every smaller size.
    WorkArrays<Element> arrays{};
    Index capacity = 0;
    for (const Index size : largest_first) {
        ReferenceQuality& entry = reference.known[{program, size}];
        entry.bytes_needed = work_array_layout(entry_bytes_of<Element>, size).block_bytes;
        if (capacity < size) {
            if (entry.bytes_needed > reference.work_bytes_limit)
                continue;
            arrays = allocate_work_arrays<Element>(size);
            if (arrays.block == nullptr)
                continue;
            capacity = size;
        }
        RunStatus status = RunStatus::valid;
        const Element width = integrate(row.grid_width, row.grid_height, row.max_whole, size, arrays.intervals,
                                        arrays.errors, arrays.slots, status);
        entry.quality = quality_improvement(width, row.max_whole);
        entry.computed = true;
    }
    if (arrays.block != nullptr)
        release_work_arrays(arrays);
}

} // namespace

void compute_qualities(KernelReference& reference, const ProgramFacts& program, std::vector<std::int32_t> sizes)
{
    std::erase_if(sizes, [&](std::int32_t size) {
        return size < 1 || !(size < program.grid_width) || reference.known.contains({program.program, size});
    });
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    if (sizes.empty())
        return;
    visit_element_type_of(program,
                          [&]<typename Element>() { compute_for<Element>(reference, program.program, sizes); });
}

const ReferenceQuality& reference_quality(const KernelReference& reference, const ProgramFacts& program,
                                          std::int32_t size)
{
    static const ReferenceQuality not_computed{};
    const auto found = reference.known.find({program.program, size});
    return found == reference.known.end() ? not_computed : found->second;
}

} // namespace zorm
