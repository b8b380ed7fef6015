// The arithmetic probe's seven lines and grid, in every build, against the
// table of element types.
#include "driver/probe.h"

#include "tests/support/element_test_types.h"
#include "tests/support/probe_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace zorm {

namespace {

// The printed text and the returned grid of one run, kept together so that a test can compare both
// without probing twice.
template <typename Element>
struct Probed {
    std::string lines;
    Grid<Element> grid;
};

template <typename Element>
Probed<Element> probe()
{
    // Text still buffered from earlier output would otherwise be written during the capture and
    // appear among the probe's lines.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    // The probe must run in a statement of its own, between the start of the capture and the call
    // that ends it and hands over the text.
    const Grid<Element> grid = probe_arithmetic<Element>();
    std::fflush(stdout);
    return {testing::internal::GetCapturedStdout(), grid};
}

template <typename Element>
struct ProbeTest : testing::Test {
};
TYPED_TEST_SUITE(ProbeTest, ElementTestTypes);

TYPED_TEST(ProbeTest, PrintsWhatTheTableListsAndReturnsItsGrid)
{
    const auto probed = probe<TypeParam>();
    EXPECT_EQ(probed.lines, probe_lines<TypeParam>());
    // The grid is compared apart from the text, since correct lines would not show that the
    // returned values are the printed ones.
    EXPECT_EQ(probed.grid.grid_width, element_row<TypeParam>.grid_width);
    EXPECT_EQ(probed.grid.grid_height, element_row<TypeParam>.grid_height);
    EXPECT_EQ(probed.grid.max_whole, element_row<TypeParam>.max_whole);
}

// The grid's three values belong together: the largest usable whole number
// is one less than the number of grid squares.
TYPED_TEST(ProbeTest, TableGridHoldsMaxWholePlusOneSquares)
{
    const auto& row = element_row<TypeParam>;
    // The product is taken in long double because it can exceed the element type: 32768 * 65536 =
    // 2^31 is one more than the largest 32-bit integer.
    EXPECT_EQ(static_cast<long double>(row.grid_width) * static_cast<long double>(row.grid_height),
              static_cast<long double>(row.max_whole) + 1.0L);
}

// The table itself, pinned to the figures each program has always printed.
TEST(Probe, SixtyFourBitIntegersAreLimitedByTheIndex)
{
    // An index of 30 bits in each direction reaches 2^30 * 2^30 = 2^60 squares, so 60 of the 63
    // bits are usable. The whole numbers appear as 2^63 and 2^60, one above the largest values of
    // 63 and 60 bits, because a double cannot hold those exactly.
    EXPECT_EQ(probe_lines<std::int64_t>(), "Apparent number of bits of accuracy: 63\n"
                                           "Maximum associative whole number:    9223372036854775808\n"
                                           "Maximum number of bits of index:     30\n"
                                           "Maximum representable index:         1073741824\n"
                                           "\n"
                                           "Index-limited data accuracy:         60 bits\n"
                                           "Maximum usable whole number:         1152921504606846976\n"
                                           "Grid: 1073741824 wide by 1073741824 high.\n");
}

TEST(Probe, GridsOfTheOtherTypes)
{
    // The bits of accuracy are divided between width and height, and an odd one goes to the
    // height: 53 = 26 + 27 gives 2^26 by 2^27.
    EXPECT_TRUE(probe_lines<double>().ends_with(
        "accuracy:         53 bits\nMaximum usable whole number:         9007199254740991\n"
        "Grid: 67108864 wide by 134217728 high.\n"));
    EXPECT_TRUE(probe_lines<float>().starts_with("Apparent number of bits of accuracy: 24\n"
                                                 "Maximum associative whole number:    16777215\n"));
    // An even number of bits gives a square grid: 24 = 12 + 12, so 4096 each way.
    EXPECT_TRUE(probe_lines<float>().ends_with("Grid: 4096 wide by 4096 high.\n"));
    EXPECT_TRUE(probe_lines<std::int16_t>().starts_with("Apparent number of bits of accuracy: 15\n"
                                                        "Maximum associative whole number:    32767\n"));
    // Here 15 = 7 + 8, which gives 128 by 256.
    EXPECT_TRUE(probe_lines<std::int16_t>().ends_with(
        "accuracy:         15 bits\nMaximum usable whole number:         32767\nGrid: 128 wide by 256 high.\n"));
    EXPECT_TRUE(probe_lines<std::int32_t>().starts_with("Apparent number of bits of accuracy: 31\n"
                                                        "Maximum associative whole number:    2147483647\n"));
    EXPECT_TRUE(probe_lines<std::int32_t>().ends_with(
        "accuracy:         31 bits\nMaximum usable whole number:         2147483647\n"
        "Grid: 32768 wide by 65536 high.\n"));
}

} // namespace

} // namespace zorm
