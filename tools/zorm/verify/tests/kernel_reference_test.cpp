#include "tools/zorm/verify/kernel_reference.h"

#include "core/element.h"
#include "driver/sweep.h"
#include "tools/zorm/verify/sweep_widths.h"

#include <gtest/gtest.h>

namespace zorm {

// The qualities come from the real kernel: at the sizes the table knows
// results for, they are quality_improvement of those results.
TEST(KernelReference, GivesTheKernelsKnownResults)
{
    KernelReference reference;
    for_each_element_type([&]<typename Element>() {
        const ElementRow<Element>& row = element_row<Element>;
        const ProgramFacts* program = program_named(row.program);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->bytes_per_subinterval, row.bytes_per_subinterval);
        std::vector<std::int32_t> sizes;
        for (const KnownResult<Element>& known : row.known_results)
            sizes.push_back(known.n);
        compute_qualities(reference, *program, sizes);
        for (const KnownResult<Element>& known : row.known_results) {
            const ReferenceQuality& quality = reference_quality(reference, *program, known.n);
            if (!(known.n < program->grid_width)) {
                EXPECT_FALSE(quality.computed) << row.program << " at " << known.n;
                continue;
            }
            ASSERT_TRUE(quality.computed) << row.program << " at " << known.n;
            EXPECT_EQ(quality.quality, quality_improvement(known.width, row.max_whole)) << row.program;
        }
    });
}

// A size whose pass is refused memory is left not computed, with what it
// needs; the smaller sizes still come from one pass up to the largest of them.
TEST(KernelReference, RefusedMemoryLeavesTheSizeNotComputed)
{
    KernelReference reference;
    reference.work_bytes_limit = sweep_pass_bytes(100);
    const ProgramFacts& f64 = *program_named(element_row<double>.program);
    compute_qualities(reference, f64, {1000, 100, 10});
    EXPECT_FALSE(reference_quality(reference, f64, 1000).computed);
    EXPECT_EQ(reference_quality(reference, f64, 1000).bytes_needed, sweep_pass_bytes(1000));
    EXPECT_TRUE(reference_quality(reference, f64, 100).computed);
    EXPECT_TRUE(reference_quality(reference, f64, 10).computed);
}

} // namespace zorm
