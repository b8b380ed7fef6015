/*
 * Fills a cache of kernel qualities keyed by program and size, which reference_quality then only
 * reads, so compute_qualities must run first for the sizes of interest. New sizes are filtered,
 * sorted and handed to one pass for the program's element type. If that pass cannot be had, the
 * largest size is dropped and the rest are tried again.
 */
#include "tools/zorm/verify/kernel_reference.h"

#include "driver/sweep.h"
#include "platform/linux/memory_budget.h"
#include "tools/zorm/verify/sweep_widths.h"

#include <algorithm>
#include <optional>

namespace zorm {

namespace {

// What this machine can give a pass, read once: the passes free what they
// take, so the figure holds for the whole of a verify.
std::uint64_t machine_memory()
{
    static const std::uint64_t available = available_memory_bytes();
    return available;
}

// From the largest size down, until a pass's memory can be had.
template <ElementType Element>
void compute_for(KernelReference& reference, std::string_view program, std::vector<Index> rising_sizes)
{
    const ElementRow<Element>& row = element_row<Element>;
    while (!rising_sizes.empty()) {
        // Creates the entry before trying, so a size that is refused stays known as not computed,
        // with the bytes it would need.
        ReferenceQuality& largest = reference.known[{program, rising_sizes.back()}];
        largest.bytes_needed = sweep_pass_bytes(rising_sizes.back());
        const bool may_have = largest.bytes_needed <= reference.work_bytes_limit &&
                              request_fits(largest.bytes_needed, 0, machine_memory());
        // Empty either because the limits forbid the pass or because the pass itself gave nothing;
        // both lead to a smaller try.
        if (const std::optional<std::vector<Element>> widths =
                may_have ? sweep_bracket_widths<Element>(rising_sizes) : std::nullopt) {
            for (std::size_t i = 0; i < rising_sizes.size(); ++i) {
                ReferenceQuality& entry = reference.known[{program, rising_sizes[i]}];
                entry.bytes_needed = sweep_pass_bytes(rising_sizes[i]);
                entry.quality = quality_improvement((*widths)[i], row.max_whole);
                entry.computed = true;
            }
            return;
        }
        // With sizes 4, 16 and 64, a refusal at 64 leaves a pass over 4 and 16.
        rising_sizes.pop_back();
    }
}

} // namespace

void compute_qualities(KernelReference& reference, const ProgramFacts& program, std::vector<std::int32_t> sizes)
{
    // Refused sizes count as known too, so they are not tried again with this reference.
    std::erase_if(sizes, [&](std::int32_t size) {
        return size < 1 || !(size < program.grid_width) || reference.known.contains({program.program, size});
    });
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    if (sizes.empty())
        return;
    visit_element_type_of(program,
                          [&]<typename Element>() { compute_for<Element>(reference, program.program, sizes); });
}

const ReferenceQuality& reference_quality(const KernelReference& reference, const ProgramFacts& program,
                                          std::int32_t size)
{
    // Static, so that the reference returned for an unknown size stays valid after the call.
    static const ReferenceQuality not_computed{};
    const auto found = reference.known.find({program.program, size});
    return found == reference.known.end() ? not_computed : found->second;
}

} // namespace zorm
