// The fine clock, driven by a substitute nanosecond counter: timing/clock.cpp
// compiled as the fine-clock programs compile it. And the reading of a
// counter with a frequency of its own as nanoseconds.
#include "platform/platform.h"
#include "tests/support/scripted_counter.h"
#include "timing/clock.h"

#include <gtest/gtest.h>

namespace zorm {

namespace {

ScriptedCounter nanoseconds;

} // namespace

std::uint64_t platform_fine_tick_count()
{
    return nanoseconds.read();
}

namespace {

constexpr std::uint64_t one_second = 1000000000u;
constexpr std::uint64_t one_year = 365ull * 24 * 3600 * one_second;

TEST(FineClock, ReadsNanosecondsAsSeconds)
{
    struct Case {
        std::uint64_t nanoseconds;
        double seconds;
    };
    for (const Case& c : {Case{0, 0.0}, Case{1, 1e-9}, Case{1500, 1.5e-6}, Case{one_second, 1.0},
                          Case{86400 * one_second + 123, 86400.000000123}}) {
        nanoseconds.script({c.nanoseconds});
        EXPECT_DOUBLE_EQ(now_seconds(), c.seconds) << c.nanoseconds << " ns";
        EXPECT_EQ(now_seconds(), static_cast<double>(c.nanoseconds) / 1e9) << "the count's nearest double in seconds";
    }
}

// A year after boot a double still tells readings 100 ns apart.
TEST(FineClock, ReadingsAYearAfterStartStaySubMicrosecond)
{
    nanoseconds.script({one_year, one_year + 100});
    const double first = now_seconds();
    EXPECT_NEAR(now_seconds() - first, 1e-7, 1e-8);
}

TEST(FineClock, ResolutionIsTheFirstStepOfTheCounter)
{
    struct Case {
        std::vector<std::uint64_t> nanoseconds;
        double resolution;
        double within; // what the readings' doubles can hold at that count
    };
    const Case cases[] = {
        {{5000, 5000, 5000, 5100}, 1e-7, 1e-15},                  // a 10 MHz performance counter
        {{7, 7, 30, 400}, 2.3e-8, 1e-15},                         // back-to-back readings of the monotonic clock
        {{one_year, one_year, one_year + 40}, 4e-8, 4e-9},        // a year after boot
        {{3 * one_second, 3 * one_second + 1}, 1e-9, 1e-15},      // one nanosecond
        {{10, 10, 10, 10, 10, 10, 10, 10, 1000010}, 1e-3, 1e-15}, // a counter that steps in milliseconds
    };
    for (const Case& c : cases) {
        nanoseconds.script(c.nanoseconds);
        const double resolution = measure_timer_resolution();
        EXPECT_NEAR(resolution, c.resolution, c.within) << c.nanoseconds.front() << " ns";
        EXPECT_GT(resolution, 0.0);
    }
}

TEST(FineClock, ResolutionWaitsForTheCounterToMove)
{
    nanoseconds.script({900, 900, 900, 900, 900, 900, 900, 900, 900, 900, 1000});
    EXPECT_DOUBLE_EQ(measure_timer_resolution(), 1e-7);
    EXPECT_EQ(nanoseconds.counts_read, nanoseconds.counts.size()) << "every reading up to the change was taken";
}

TEST(FineCounter, CountsOfItsOwnFrequencyReadAsNanoseconds)
{
    struct Case {
        std::uint64_t count;
        std::uint64_t frequency;
        std::uint64_t nanoseconds;
    };
    const Case cases[] = {
        {0, 10000000, 0},
        {1, 10000000, 100},
        {12345678901, 10000000, 1234567890100},
        {24000001, 24000000, 1000000041},                            // the rest truncated: 41.67 ns
        {3579545, 3579545, one_second},                              // the ACPI timer's frequency
        {9000000000000000001u, 3000000000, 3000000000 * one_second}, // count × 10⁹ would overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(counter_nanoseconds(c.count, c.frequency), c.nanoseconds)
            << c.count << " at " << c.frequency << " Hz";
}

} // namespace

} // namespace zorm
