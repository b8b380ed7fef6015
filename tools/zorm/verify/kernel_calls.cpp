/*
 * Calls integrate once per size, from the largest size down, while storing each width at its
 * size's place in the input. Going downwards lets one allocation serve all the sizes that get a
 * width.
 */
#include "tools/zorm/verify/kernel_calls.h"

#include "core/element_types.h"
#include "core/kernel.h"
#include "timing/work_arrays.h"

#include <algorithm>
#include <numeric>

namespace zorm {

template <ElementType Element>
std::vector<std::optional<Element>> kernel_widths(const std::vector<Index>& sizes)
{
    const ElementRow<Element>& row = element_row<Element>;
    std::vector<std::size_t> largest_first(sizes.size());
    std::iota(largest_first.begin(), largest_first.end(), std::size_t{0});
    std::stable_sort(largest_first.begin(), largest_first.end(),
                     [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    std::vector<std::optional<Element>> widths(sizes.size());
    WorkArrays<Element> arrays{};
    Index capacity = 0;
    for (const std::size_t i : largest_first) {
        // Capacity stays 0 until a request succeeds. With sizes 8, 100 and 50, if 100 is refused
        // it keeps no width, 50 gets the arrays and 8 reuses them. No later size is larger, so
        // there is at most one block to release.
        if (capacity < sizes[i]) {
            arrays = allocate_work_arrays<Element>(sizes[i]);
            if (arrays.block == nullptr)
                continue;
            capacity = sizes[i];
        }
        RunStatus status = RunStatus::valid;
        widths[i] = integrate(row.grid_width, row.grid_height, row.max_whole, sizes[i], arrays.intervals, arrays.errors,
                              arrays.slots, status);
    }
    if (arrays.block != nullptr)
        release_work_arrays(arrays);
    return widths;
}

FOR_EACH_ELEMENT_TYPE(INSTANTIATE_KERNEL_WIDTHS)

} // namespace zorm
