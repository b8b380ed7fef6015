/*
 * Runs the kernel for chosen programs and sizes and keeps the quality it reaches in
 * KernelReference::known. compute_qualities drops sizes that are out of range or known, sorts the
 * rest largest first and hands them to compute_for of the matching element type, which reuses one
 * set of arrays. reference_quality only looks up, so compute_qualities has to come first.
 */
#include "tools/zorm/kernel_reference.h"

#include "core/kernel.h"
#include "driver/sweep.h"
#include "platform/platform.h"

#include <algorithm>
#include <functional>

namespace {

// Must agree with what WorkArrays::obtain requests: one interval, two errors and two slots each.
// For an 8-byte element that is the interval plus 16 + 8 bytes.
template <ElementType Element>
constexpr std::uint64_t allocated_bytes_per_subinterval =
    sizeof(Interval<Element>) + 2 * sizeof(Element) + 2 * sizeof(Index);

// The kernel's three arrays for up to `capacity` subintervals, all requested
// before any is tested, as the trial runner does.
template <ElementType Element>
struct WorkArrays {
    Index capacity = 0;
    Interval<Element>* intervals = nullptr;
    Element* errors = nullptr;
    Index* slots = nullptr;

    // Call it only when nothing is held, since it overwrites the pointers.
    bool obtain(Index size)
    {
        const auto count = static_cast<std::size_t>(size);
        intervals = static_cast<Interval<Element>*>(platform_allocate(count * sizeof(Interval<Element>)));
        errors = static_cast<Element*>(platform_allocate(2 * count * sizeof(Element)));
        slots = static_cast<Index*>(platform_allocate(2 * count * sizeof(Index)));
        // Set before the test, because release works out the sizes to give back from it.
        capacity = size;
        if (intervals != nullptr && errors != nullptr && slots != nullptr)
            return true;
        release();
        return false;
    }
    void release()
    {
        const auto count = static_cast<std::size_t>(capacity);
        platform_release(intervals, count * sizeof(Interval<Element>));
        platform_release(errors, 2 * count * sizeof(Element));
        platform_release(slots, 2 * count * sizeof(Index));
        *this = {};
    }
};

template <ElementType Element>
void compute_for(KernelReference& reference, std::string_view program, const std::vector<Index>& largest_first)
{
    const ElementRow<Element>& row = element_row<Element>;
    WorkArrays<Element> arrays;
    for (const Index size : largest_first) {
        // Made before the memory check, so a size that is refused stays known with its
        // bytes_needed but not computed, and later calls skip it.
        ReferenceQuality& entry = reference.known[{program, size}];
        entry.bytes_needed = static_cast<std::uint64_t>(size) * allocated_bytes_per_subinterval<Element>;
        // Once a size is obtained, the smaller ones after it fit and skip both tests. At 40 bytes
        // each and a limit of 65536, size 2000 (80000 bytes) is passed over and 1000 (40000)
        // obtained.
        if (arrays.capacity < size &&
            (entry.bytes_needed > reference.work_bytes_limit || !arrays.obtain(size)))
            continue;
        RunStatus status = RunStatus::valid;
        const Element width =
            integrate(row.grid_width, row.grid_height, row.max_whole, size, arrays.intervals, arrays.errors,
                      arrays.slots, status);
        entry.quality = quality_improvement(width, row.max_whole);
        entry.computed = true;
    }
    arrays.release();
}

} // namespace

const std::vector<ProgramFacts>& program_facts()
{
    // Built on the first call and unchanged afterwards, so the pointers find_program returns stay
    // valid.
    static const std::vector<ProgramFacts> facts = [] {
        std::vector<ProgramFacts> table;
        for_each_element_type([&]<typename Element>() {
            const ElementRow<Element>& row = element_row<Element>;
            table.push_back({row.program, row.bytes_per_subinterval, allocated_bytes_per_subinterval<Element>,
                             static_cast<double>(row.grid_width)});
        });
        return table;
    }();
    return facts;
}

const ProgramFacts* find_program(std::string_view program)
{
    for (const ProgramFacts& facts : program_facts())
        if (facts.program == program)
            return &facts;
    return nullptr;
}

void compute_qualities(KernelReference& reference, const ProgramFacts& program, std::vector<std::int32_t> sizes)
{
    std::erase_if(sizes, [&](std::int32_t size) {
        // The grid width itself is already too large: sizes run from 1 to just below it.
        return size < 1 || !(size < program.grid_width) || reference.known.contains({program.program, size});
    });
    // Largest first for the arrays' sake, and sorted so that unique finds the duplicates: 5, 9, 5
    // becomes 9, 5.
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    if (sizes.empty())
        return;
    for_each_element_type([&]<typename Element>() {
        if (element_row<Element>.program == program.program)
            compute_for<Element>(reference, program.program, sizes);
    });
}

const ReferenceQuality& reference_quality(const KernelReference& reference, const ProgramFacts& program,
                                          std::int32_t size)
{
    // Static, because a reference to it is returned.
    static const ReferenceQuality not_computed{};
    const auto found = reference.known.find({program.program, size});
    return found == reference.known.end() ? not_computed : found->second;
}
