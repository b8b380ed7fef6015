// The one-pass widths against the programs' own kernel, bit for bit: at every
// size of the programs' sweep up to what a unit test affords, and at every
// size where the kernel's rules meet their edge cases.
#include "tools/zorm/verify/sweep_widths.h"

#include "core/element_types.h"
#include "driver/sweep.h"
#include "tests/support/element_test_types.h"
#include "tools/zorm/verify/kernel_calls.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zorm {

namespace {

// Bits, so that a floating width that differs in its last place shows.
template <typename Element>
auto bits_of(Element value)
{
    if constexpr (std::is_floating_point_v<Element>)
        return std::bit_cast<std::conditional_t<sizeof(Element) == 8, std::uint64_t, std::uint32_t>>(value);
    else
        return value;
}

// The programs' kernel at each size and the one pass at all of them,
// compared size by size.
template <typename Element>
void expect_kernel_widths(const std::vector<Index>& rising_sizes)
{
    const std::string_view program = element_row<Element>.program;
    const std::vector<std::optional<Element>> kernel = kernel_widths<Element>(rising_sizes);
    const std::optional<std::vector<Element>> widths = sweep_bracket_widths<Element>(rising_sizes);
    ASSERT_TRUE(widths.has_value()) << program;
    ASSERT_EQ(widths->size(), rising_sizes.size()) << program;
    for (std::size_t i = 0; i < rising_sizes.size(); ++i) {
        ASSERT_TRUE(kernel[i].has_value()) << program << " at " << rising_sizes[i];
        ASSERT_EQ(bits_of((*widths)[i]), bits_of(*kernel[i])) << program << " at " << rising_sizes[i];
    }
}

// The sweep's sizes below the grid width and up to `largest`.
template <typename Element>
std::vector<Index> sweep_sizes_up_to(Index largest)
{
    std::vector<Index> sizes;
    for (Index size = 2; arith::index_reaches(size, element_row<Element>.grid_width) == false && size <= largest;
         size = next_sweep_size(size))
        sizes.push_back(size);
    return sizes;
}

template <typename Element>
struct SweepWidthsTest : testing::Test {
};
TYPED_TEST_SUITE(SweepWidthsTest, ElementTestTypes);

// Up to 2^20 the floating and integer grids have long parted (analyzer-f64's
// coarser grid shows from about 12000 subintervals), and the kernel's calls
// at every size still cost well under a second under the sanitizers.
TYPED_TEST(SweepWidthsTest, MatchesTheKernelAtEverySizeOfTheSweep)
{
    expect_kernel_widths<TypeParam>(sweep_sizes_up_to<TypeParam>(1 << 20));
}

TYPED_TEST(SweepWidthsTest, GivesTheKnownResults)
{
    const ElementRow<TypeParam>& row = element_row<TypeParam>;
    std::vector<Index> sizes; // all below the narrowest grid's width, 128
    for (const KnownResult<TypeParam>& known : row.known_results)
        sizes.push_back(known.n);
    const std::optional<std::vector<TypeParam>> widths = sweep_bracket_widths<TypeParam>(sizes);
    ASSERT_TRUE(widths.has_value());
    for (std::size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(bits_of((*widths)[i]), bits_of(row.known_results[i].width)) << row.program << " at " << sizes[i];
}

// Every size from first to last.
std::vector<Index> every_size(Index first, Index last)
{
    std::vector<Index> sizes(static_cast<std::size_t>(last - first + 1));
    for (std::size_t i = 0; i < sizes.size(); ++i)
        sizes[i] = first + static_cast<Index>(i);
    return sizes;
}

// Where the kernel's rules meet their edge cases: on analyzer-i16's grid the
// 17th split gives both halves the same error, the 64th drops a second half
// whose error is zero, and from there on more are dropped; at the largest
// sizes below the grid width of analyzer-i16 and analyzer-f32 the narrowest
// subintervals have width 1. Every size of analyzer-i16, and the last 200 of
// analyzer-f32, are compared, each of them one pass on its own and all of
// them in one pass together.
TEST(SweepWidths, MatchesTheKernelWhereItsRulesMeetTheirEdgeCases)
{
    expect_kernel_widths<std::int16_t>(every_size(1, 127));
    expect_kernel_widths<float>(every_size(4096 - 200, 4095));
    for (const Index size : {17, 18, 63, 64, 65, 126, 127})
        expect_kernel_widths<std::int16_t>({size});
    for (const Index size : {4094, 4095})
        expect_kernel_widths<float>({size});
}

TEST(SweepWidths, NeedsFourBytesPerSubinterval)
{
    EXPECT_EQ(sweep_pass_bytes(1), 4u);
    EXPECT_EQ(sweep_pass_bytes(1000), 4000u);
    EXPECT_EQ(sweep_pass_bytes(0), 4u) << "the starting interval's entry at least";
}

} // namespace

} // namespace zorm
