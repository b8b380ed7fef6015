// The clock, driven by a substitute tick counter.
#include "platform/platform.h"
#include "tests/support/scripted_counter.h"
#include "timing/clock.h"

#include <gtest/gtest.h>

namespace zorm {

namespace {

// Shared by the tests below; each scripts it anew before calling the clock.
ScriptedCounter ticks;

} // namespace

// Stands outside the unnamed namespace to have external linkage, so that the clock's calls link to
// this definition.
std::uint64_t platform_tick_count()
{
    return ticks.read();
}

namespace {

TEST(Clock, ReadsTicksAsWholeMilliseconds)
{
    struct Case {
        std::uint64_t ticks;
        double seconds;
    };
    // The last two counts straddle the 32-bit limit: cut to 32 bits, 4294967296 would read as 0
    // seconds.
    for (const Case& c :
         {Case{0, 0.0}, Case{3000000000u, 3000000.0}, Case{4294967295u, 4294967.295}, Case{4294967296u, 4294967.296}}) {
        ticks.script({c.ticks});
        EXPECT_DOUBLE_EQ(now_seconds(), c.seconds) << c.ticks << " ticks";
        // Compared exactly, since EXPECT_DOUBLE_EQ tolerates 4 units in the last place and could
        // pass a quotient rounded differently from the product.
        EXPECT_EQ(now_seconds(), static_cast<double>(c.ticks) * 0.001) << "count times 0.001, not count / 1000";
    }
}

TEST(Clock, ResolutionIsTheFirstStepOfTheCounter)
{
    struct Case {
        std::vector<std::uint64_t> ticks;
        double resolution;
    };
    // In the first case 516 - 500 = 16 ticks give 0.016; in the last, 8 - 7 ends the measurement
    // before 100 counts.
    const Case cases[] = {
        {{500, 500, 500, 516}, 0.016},
        {{500, 501}, 0.001},
        {{7, 7, 7, 7, 7, 7, 8, 100}, 0.001},
    };
    for (const Case& c : cases) {
        ticks.script(c.ticks);
        const double resolution = measure_timer_resolution();
        EXPECT_DOUBLE_EQ(resolution, c.resolution);
        EXPECT_GT(resolution, 0.0);
    }
}

TEST(Clock, ResolutionWaitsForTheCounterToMove)
{
    ticks.script({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 12});
    EXPECT_DOUBLE_EQ(measure_timer_resolution(), 0.003);
    EXPECT_EQ(ticks.counts_read, ticks.counts.size()) << "every reading up to the change was taken";
}

} // namespace

} // namespace zorm
