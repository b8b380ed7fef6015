// What else the machine did during a run, from scripted /proc/stat and
// /proc/loadavg texts read through the reader, never this machine's own.
#include "tools/zorm/machine/disturbance.h"

#include <gtest/gtest.h>

#include <map>

namespace zorm {

namespace {

// A reader that answers from fixed texts; a path it lacks cannot be read.
SystemFileReader scripted(std::map<std::string, std::string> files)
{
    return [files = std::move(files)](const std::string& path) -> std::optional<std::string> {
        const auto found = files.find(path);
        if (found == files.end())
            return std::nullopt;
        return found->second;
    };
}

// /proc/stat of two CPUs: user, system, idle and steal ticks of each
// ("cpuN user nice system idle iowait irq softirq steal guest guest_nice").
std::string proc_stat(int user0, int idle0, int steal0, int user1, int idle1)
{
    const auto line = [](int cpu, int user, int idle, int steal) {
        return "cpu" + std::to_string(cpu) + " " + std::to_string(user) + " 0 0 " + std::to_string(idle) + " 0 0 0 " +
               std::to_string(steal) + " 0 0\n";
    };
    return "cpu  0 0 0 0 0 0 0 0 0 0\n" + line(0, user0, idle0, steal0) + line(1, user1, idle1, 0) + "intr 5\n";
}

MachineCounters counters(const std::string& stat, const std::string& loadavg = "0.50 0.40 0.30 1/200 12345\n")
{
    return read_counters(scripted({{"/proc/stat", stat}, {"/proc/loadavg", loadavg}}));
}

} // namespace

TEST(Disturbance, TheCountersAreReadThroughTheReader)
{
    const MachineCounters read = counters(proc_stat(100, 900, 5, 0, 1000), "1.25 1.00 0.75 2/300 999\n");
    ASSERT_EQ(read.cpus.size(), 2u);
    EXPECT_EQ(read.cpus[0].busy, 105u);
    EXPECT_EQ(read.cpus[0].steal, 5u);
    EXPECT_EQ(read.cpus[0].total, 1005u);
    EXPECT_EQ(read.load, 1.25);
    const MachineCounters unreadable = read_counters(scripted({}));
    EXPECT_TRUE(unreadable.cpus.empty());
    EXPECT_EQ(unreadable.load, std::nullopt);
    EXPECT_EQ(measure_disturbance(unreadable, read, 0, 1.0, 100.0), std::nullopt);
    for (const char* bad : {"", "-1 0 0", "x 1 2", "1.5x 2"})
        EXPECT_EQ(load_average(bad), std::nullopt) << bad;
}

struct DisturbanceCase {
    const char* name;
    std::string end; // /proc/stat at the run's end; at its start every counter is 0
    std::optional<int> cpu;
    double own_seconds;
    std::optional<double> cpu_share;
    double machine_share;
    double steal_share;
    bool disturbed;
    std::string reason;
};

// 100 ticks a second; every run spans 10 s (1000 ticks per CPU).
TEST(Disturbance, OthersShareOfTheRunsCpuAndOfTheMachine)
{
    const DisturbanceCase cases[] = {
        {"alone on its CPU", proc_stat(1000, 0, 0, 0, 1000), 0, 10.0, 0.0, 0.0, 0.0, false, ""},
        {"a little others' work is housekeeping", proc_stat(1000, 0, 0, 30, 970), 0, 9.7, 0.03, 0.03, 0.0, false, ""},
        {"others took a fifth of its CPU", proc_stat(1000, 0, 0, 0, 1000), 0, 8.0, 0.2, 0.1, 0.0, true,
         "other work took 20 % of CPU 0 while the run went on"},
        {"the hypervisor's steal", proc_stat(900, 0, 100, 0, 1000), 0, 9.0, 0.1, 0.05, 0.1, true,
         "the hypervisor took 10 % of CPU 0 while the run went on (steal time)"},
        {"a busy other CPU does not disturb a pinned run", proc_stat(1000, 0, 0, 1000, 0), 0, 10.0, 0.0, 0.5, 0.0,
         false, ""},
        {"unpinned, with a CPU left idle", proc_stat(1000, 0, 0, 0, 1000), std::nullopt, 9.0, std::nullopt, 0.05, 0.0,
         false, ""},
        {"unpinned, on a machine others kept busy", proc_stat(1000, 0, 0, 1000, 0), std::nullopt, 8.0, std::nullopt,
         0.6, 0.0, true, "other work left 0.80 of the machine's 2 CPUs idle, less than the one the run needs"},
    };
    const MachineCounters start = counters(proc_stat(0, 0, 0, 0, 0), "0.50 0.40 0.30 1/200 12345\n");
    for (const DisturbanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Disturbance> measured =
            measure_disturbance(start, counters(c.end, "2.50 1.00 0.50 3/200 12399\n"), c.cpu, c.own_seconds, 100.0);
        ASSERT_TRUE(measured);
        EXPECT_DOUBLE_EQ(measured->seconds, 10.0);
        EXPECT_EQ(measured->cpu_share.has_value(), c.cpu_share.has_value());
        if (c.cpu_share && measured->cpu_share) {
            EXPECT_NEAR(*measured->cpu_share, *c.cpu_share, 1e-12);
        }
        EXPECT_NEAR(measured->machine_share, c.machine_share, 1e-12);
        EXPECT_NEAR(measured->steal_share, c.steal_share, 1e-12);
        EXPECT_EQ(measured->disturbed, c.disturbed);
        EXPECT_EQ(measured->reason, c.reason);
        EXPECT_EQ(measured->load_at_start, 0.5);
        EXPECT_EQ(measured->load_at_end, 2.5);
    }
}

// A run of a fraction of a second spans a few ticks, which rounding alone
// can fill: it is not marked for less than least_disturbing_seconds of others' work.
TEST(Disturbance, AShortRunIsNotMarkedByTheTicksRounding)
{
    const MachineCounters start = counters(proc_stat(0, 0, 0, 0, 0));
    const MachineCounters end = counters(proc_stat(2, 0, 0, 2, 0));
    const std::optional<Disturbance> pinned = measure_disturbance(start, end, 0, 0.005, 100.0);
    ASSERT_TRUE(pinned);
    EXPECT_GT(*pinned->cpu_share, disturbance_limit);
    EXPECT_FALSE(pinned->disturbed);
    const std::optional<Disturbance> unpinned = measure_disturbance(start, end, std::nullopt, 0.005, 100.0);
    ASSERT_TRUE(unpinned);
    EXPECT_FALSE(unpinned->disturbed);
}

} // namespace zorm
