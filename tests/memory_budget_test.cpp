// The Linux allocation layer's decision, on fixed kernel figures.
#include "platform/linux/memory_budget.h"

#include <gtest/gtest.h>

namespace zorm {

namespace {

// Both units start from a 64-bit one, so products such as 16 * GiB, which exceed 32 bits, do not
// overflow.
constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
constexpr std::uint64_t GiB = std::uint64_t{1} << 30;

TEST(MemoryBudget, ReadsAvailableMemoryFromMeminfo)
{
    // The figure is in units of 1024 bytes. MemFree stands before it with a different number, so
    // taking the wrong line would show.
    const char* meminfo = "MemTotal:       24608296 kB\n"
                          "MemFree:        23917296 kB\n"
                          "MemAvailable:   23817568 kB\n"
                          "Buffers:           10600 kB\n";
    EXPECT_EQ(meminfo_available_bytes(meminfo), std::uint64_t{23817568} * 1024);
    EXPECT_EQ(meminfo_available_bytes("MemTotal: 1 kB\nMemFree: 1 kB\n"), std::nullopt) << "old kernels lack it";
    EXPECT_EQ(meminfo_available_bytes("MemAvailable: lots kB\n"), std::nullopt);
    EXPECT_EQ(meminfo_available_bytes(""), std::nullopt);
}

TEST(MemoryBudget, ReadsLimitsAndStatistics)
{
    EXPECT_EQ(cgroup_limit_bytes("1073741824\n"), GiB);
    EXPECT_EQ(cgroup_limit_bytes("max\n"), std::nullopt);
    // This is 2^63 - 4096, which version 1 control groups report when no limit is set. It is read
    // as an ordinary, very large limit, unlike "max", which gives no value.
    EXPECT_EQ(cgroup_limit_bytes("9223372036854771712\n"), std::uint64_t{9223372036854771712u});
    EXPECT_EQ(cgroup_limit_bytes(""), std::nullopt);
    // The names contain one another: "inactive_file" ends "total_inactive_file", and "active_file"
    // ends both. A search for the bare text would find a wrong line, so the whole name must match.
    const char* stat = "cache 4096\nrss 8192\ninactive_file 1000\ntotal_inactive_file 3000\n";
    EXPECT_EQ(memory_stat_value(stat, "inactive_file"), 1000u);
    EXPECT_EQ(memory_stat_value(stat, "total_inactive_file"), 3000u);
    EXPECT_EQ(memory_stat_value(stat, "active_file"), std::nullopt);
}

TEST(MemoryBudget, FindsTheCgroupDirectoriesFromTheMountTable)
{
    struct Case {
        const char* name;
        const char* proc_self_cgroup;
        const char* mountinfo;
        std::vector<std::string> directories;
        int version;
    };
    // The group's path, less the mount's root, is appended to the mount point, and the parents
    // follow up to the mount point itself. With root /docker/42 and path /docker/42 nothing is
    // left to append, so one directory results.
    const Case cases[] = {
        {"v1, nested",
         "5:devices:/\n4:memory:/process_api/abc\n3:cpu,cpuacct:/\n",
         "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
         "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
         "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n",
         {"/sys/fs/cgroup/memory/process_api/abc", "/sys/fs/cgroup/memory/process_api", "/sys/fs/cgroup/memory"},
         1},
        {"v2, unified",
         "0::/user.slice/session-1.scope\n",
         "30 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 rw\n",
         {"/sys/fs/cgroup/user.slice/session-1.scope", "/sys/fs/cgroup/user.slice", "/sys/fs/cgroup"},
         2},
        {"v2 inside a container whose mount root is its own cgroup",
         "0::/docker/42\n",
         "30 23 0:26 /docker/42 /sys/fs/cgroup ro,relatime - cgroup2 cgroup2 rw\n",
         {"/sys/fs/cgroup"},
         2},
        {"v2 at the root", "0::/\n", "30 23 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", {"/sys/fs/cgroup"}, 2},
    };
    for (const Case& c : cases) {
        const auto cgroups = memory_cgroups(c.proc_self_cgroup, c.mountinfo);
        std::vector<std::string> directories;
        for (const auto& cgroup : cgroups) {
            directories.push_back(cgroup.directory);
            EXPECT_EQ(cgroup.version, c.version) << c.name;
        }
        // The order counts: the group's own directory comes first and the mount point last. This
        // comparison also catches an empty result, for which the version check above never runs.
        EXPECT_EQ(directories, c.directories) << c.name;
    }
    EXPECT_TRUE(memory_cgroups("4:memory:/a\n", "33 32 0:30 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n").empty())
        << "no memory controller mounted";
    // "/dockerx/1" begins with the text "/docker" but is not below that directory, so the root has
    // to match whole path components.
    EXPECT_TRUE(
        memory_cgroups("0::/dockerx/1\n", "30 23 0:26 /docker /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n").empty())
        << "a cgroup outside the mount's root";
    EXPECT_TRUE(memory_cgroups("", "").empty());
}

TEST(MemoryBudget, HeadroomIsTheLimitLessWhatCannotBeReclaimed)
{
    // Inactive file pages count as reclaimable: 1024 - (300 - 100) = 824 MiB. When their number is
    // unknown they count as zero, which leaves 724.
    EXPECT_EQ(cgroup_headroom(GiB, 300 * MiB, 100 * MiB), 824 * MiB);
    EXPECT_EQ(cgroup_headroom(GiB, 300 * MiB, std::nullopt), 724 * MiB);
    // Usage above the limit gives zero; a plain unsigned subtraction would wrap round to a huge
    // headroom.
    EXPECT_EQ(cgroup_headroom(GiB, 2 * GiB, 0), 0u) << "over the limit already";
    EXPECT_EQ(cgroup_headroom(GiB, 100, 500), GiB) << "more inactive pages than usage";
    EXPECT_EQ(cgroup_headroom(std::nullopt, 300 * MiB, 0), std::nullopt) << "no limit";
    EXPECT_EQ(cgroup_headroom(GiB, std::nullopt, 0), std::nullopt);
}

TEST(MemoryBudget, TheArraysOfOneTimingMustFitTogether)
{
    const std::uint64_t available = 16 * GiB;
    // A sixteenth and a further 32 MiB are held back: 16384 - 1024 - 32 = 15328 MiB. Exactly this
    // much fits, and one byte more does not.
    const std::uint64_t usable = available - available / 16 - 32 * MiB;
    EXPECT_TRUE(request_fits(usable, 0, available));
    EXPECT_FALSE(request_fits(usable + 1, 0, available));
    // Three arrays, each alone well within the figures, together not.
    const std::uint64_t third = usable / 3 + 1;
    EXPECT_TRUE(request_fits(third, 0, available));
    EXPECT_TRUE(request_fits(third, third, available));
    EXPECT_FALSE(request_fits(third, 2 * third, available));
    // What is already taken exceeds the usable amount by itself, so subtracting it without a check
    // would wrap and let the request through.
    EXPECT_FALSE(request_fits(1, usable + 1, available));
    // The margin would be 1 + 32 = 33 MiB, more than the 16 available, so even one byte is
    // refused.
    EXPECT_FALSE(request_fits(1, 0, 16 * MiB)) << "nothing beyond the margin";
    EXPECT_FALSE(request_fits(UINT64_MAX, 0, UINT64_MAX));
}

} // namespace

} // namespace zorm
