// The arithmetic probe's seven lines and grid, in every build.
#include "driver/probe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

template <typename Element>
struct Probed {
    std::string lines;
    Grid<Element> grid;
};

template <typename Element>
Probed<Element> probe()
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    const Grid<Element> grid = probe_arithmetic<Element>();
    std::fflush(stdout);
    return {testing::internal::GetCapturedStdout(), grid};
}

std::string expected_lines(int apparent_bits, const char* associative, int usable_bits, const char* usable,
                           const char* width, const char* height)
{
    return "Apparent number of bits of accuracy: " + std::to_string(apparent_bits) +
           "\n"
           "Maximum associative whole number:    " +
           associative +
           "\n"
           "Maximum number of bits of index:     30\n"
           "Maximum representable index:         1073741824\n"
           "\n"
           "Index-limited data accuracy:         " +
           std::to_string(usable_bits) +
           " bits\n"
           "Maximum usable whole number:         " +
           usable + "\nGrid: " + width + " wide by " + height + " high.\n";
}

TEST(Probe, SixtyFourBitIntegersAreLimitedByTheIndex)
{
    const auto probed = probe<std::int64_t>();
    EXPECT_EQ(probed.lines, expected_lines(63, "9223372036854775808", 60, "1152921504606846976", "1073741824",
                                           "1073741824"));
    EXPECT_EQ(probed.grid.grid_width, 1073741824);
    EXPECT_EQ(probed.grid.grid_height, 1073741824);
    EXPECT_EQ(probed.grid.max_whole, 1152921504606846975);
}

TEST(Probe, DoublePrecisionHasFiftyThreeBits)
{
    const auto probed = probe<double>();
    EXPECT_EQ(probed.lines, expected_lines(53, "9007199254740991", 53, "9007199254740991", "67108864", "134217728"));
    EXPECT_EQ(probed.grid.max_whole, 9007199254740991.0);
}

TEST(Probe, SinglePrecisionIsRoundedToItsOwnTwentyFourBits)
{
    const auto probed = probe<float>();
    EXPECT_EQ(probed.lines, expected_lines(24, "16777215", 24, "16777215", "4096", "4096"));
    EXPECT_EQ(probed.grid.grid_width, 4096.0f);
    EXPECT_EQ(probed.grid.max_whole, 16777215.0f);
}

TEST(Probe, SixteenBitIntegersGiveAGridTwiceAsHighAsWide)
{
    const auto probed = probe<std::int16_t>();
    EXPECT_EQ(probed.lines, expected_lines(15, "32767", 15, "32767", "128", "256"));
    EXPECT_EQ(probed.grid.grid_width, 128);
    EXPECT_EQ(probed.grid.grid_height, 256);
    EXPECT_EQ(probed.grid.max_whole, 32767);
}

TEST(Probe, ThirtyTwoBitIntegers)
{
    const auto probed = probe<std::int32_t>();
    EXPECT_EQ(probed.lines, expected_lines(31, "2147483647", 31, "2147483647", "32768", "65536"));
    EXPECT_EQ(probed.grid.max_whole, 2147483647);
}

} // namespace
