// The CPU chosen for the runs from samples of /proc/stat, and chosen again
// after a run whose CPU others took.
#include "tools/zorm/run/cpu_choice.h"

#include <gtest/gtest.h>

namespace zorm {

TEST(CpuChoice, TheIdlestCpuCountingItsSiblings)
{
    // Over the sample: cpu0 half busy, cpu1 and cpu2 idle, cpu3 all busy.
    const std::vector<CpuTimes> before = {{0, 150, 2650, 0}, {1, 150, 2650, 0}, {2, 150, 2650, 0}, {3, 150, 2650, 0}};
    const std::vector<CpuTimes> after = {{0, 200, 2750, 0}, {1, 150, 2750, 0}, {2, 150, 2750, 0}, {3, 250, 2750, 0}};

    const std::map<int, std::vector<int>> siblings = {{0, {0, 1}}, {1, {0, 1}}, {2, {2, 3}}, {3, {2, 3}}};
    // cpu1 is idle but shares its core with busy cpu0; cpu2 shares with cpu3.
    EXPECT_EQ(pick_idle_cpu({0, 1, 2, 3}, {before, after}, {}), 2);
    EXPECT_EQ(pick_idle_cpu({0, 1, 2, 3}, {before, after}, {{2, {2, 3}}, {3, {2, 3}}}), 1);
    EXPECT_EQ(pick_idle_cpu({0, 3}, {before, after}, siblings), 0);
    EXPECT_EQ(pick_idle_cpu({9}, {before, after}, siblings), std::nullopt);
}

TEST(CpuChoice, ACpuIsJudgedByItsBusiestStep)
{
    // cpu1 idle for three steps and all busy in one; cpu0 0.4 busy throughout.
    const std::vector<std::vector<CpuTimes>> steps = {{{0, 0, 0, 0}, {1, 0, 0, 0}},
                                                      {{0, 40, 100, 0}, {1, 0, 100, 0}},
                                                      {{0, 80, 200, 0}, {1, 0, 200, 0}},
                                                      {{0, 120, 300, 0}, {1, 100, 300, 0}},
                                                      {{0, 160, 400, 0}, {1, 100, 400, 0}}};
    EXPECT_EQ(pick_idle_cpu({0, 1}, steps, {}), 0);
    // Its first and last snapshot alone would have shown it the idler.
    EXPECT_EQ(pick_idle_cpu({0, 1}, {steps.front(), steps.back()}, {}), 1);
}

TEST(CpuChoice, ARunWhoseCpuOthersTookMovesToTheIdlestOverThatRun)
{
    const double ticks = clock_ticks_per_second();
    const auto busy = [&](double seconds) { return static_cast<std::uint64_t>(seconds * ticks); };
    // Over a 10 s run on cpu2, whose own time was 8 s: cpu2 all busy (2 s of
    // it others'), cpu1 idle, cpu3 half busy.
    const MachineCounters start{{{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}, 1.0};
    const MachineCounters end{{{1, 0, busy(10), 0}, {2, busy(10), busy(10), 0}, {3, busy(5), busy(10), 0}}, 2.0};
    EXPECT_EQ(choose_cpu_again({1, 2, 3}, start, end, 2, 8.0, {}), 1);
    // With cpu1 not allowed, cpu2's others (a fifth) are fewer than cpu3's: it stays.
    EXPECT_EQ(choose_cpu_again({2, 3}, start, end, 2, 8.0, {}), std::nullopt);
}

} // namespace zorm
