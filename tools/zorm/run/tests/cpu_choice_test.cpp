// The CPU chosen for the runs from two samples of /proc/stat.
#include "tools/zorm/run/cpu_choice.h"

#include <gtest/gtest.h>

namespace zorm {

TEST(CpuChoice, TheIdlestCpuCountingItsSiblings)
{
    // Over the sample: cpu0 half busy, cpu1 and cpu2 idle, cpu3 all busy.
    const std::vector<CpuTimes> before = {{0, 150, 2650}, {1, 150, 2650}, {2, 150, 2650}, {3, 150, 2650}};
    const std::vector<CpuTimes> after = {{0, 200, 2750}, {1, 150, 2750}, {2, 150, 2750}, {3, 250, 2750}};

    const std::map<int, std::vector<int>> siblings = {{0, {0, 1}}, {1, {0, 1}}, {2, {2, 3}}, {3, {2, 3}}};
    // cpu1 is idle but shares its core with busy cpu0; cpu2 shares with cpu3.
    EXPECT_EQ(pick_idle_cpu({0, 1, 2, 3}, before, after, {}), 2);
    EXPECT_EQ(pick_idle_cpu({0, 1, 2, 3}, before, after, {{2, {2, 3}}, {3, {2, 3}}}), 1);
    EXPECT_EQ(pick_idle_cpu({0, 3}, before, after, siblings), 0);
    EXPECT_EQ(pick_idle_cpu({9}, before, after, siblings), std::nullopt);
}

} // namespace zorm
