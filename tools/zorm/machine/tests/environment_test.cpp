// The environment check and the context against fixed /proc and /sys texts.
#include "core/element_types.h"
#include "tools/zorm/machine/environment_check.h"
#include "tools/zorm/machine/system_context.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zorm {

namespace {

// Feeds fixed kernel texts to the parsers, the environment check and the context builders, and
// compares what comes out with exact values, so nothing depends on the machine running the tests.
// The two stat texts below are the start and end of one load sample; they are parsed into the
// baseline machine, which should draw no finding. Each table case then changes a fresh copy of
// that baseline and expects just the findings its change causes. The later tests cover the
// processor name, single fields, topology and the text written for people.
const char* const stat_before = "cpu  400 0 200 10000 0 0 0 0 0 0\n"
                                "cpu0 100 0 50 2500 0 0 0 0 0 0\n"
                                "cpu1 100 0 50 2500 0 0 0 0 0 0\n"
                                "cpu2 100 0 50 2500 0 0 0 0 0 0\n"
                                "cpu3 100 0 50 2500 0 0 0 0 0 0\n"
                                "intr 12345 0 0\nctxt 999\n";
// Over the sample: cpu0 half busy, cpu1 idle, cpu2 idle but its sibling cpu3 all busy.
const char* const stat_after = "cpu  700 0 200 10300 0 0 0 0 0 0\n"
                               "cpu0 150 0 50 2550 0 0 0 0 0 0\n"
                               "cpu1 100 0 50 2600 0 0 0 0 0 0\n"
                               "cpu2 100 0 50 2600 0 0 0 0 0 0\n"
                               "cpu3 200 0 50 2500 0 0 0 0 0 0\n";

// Keeps the findings' order and any duplicates, so comparing its result with a list checks the
// order in which findings are reported as well as which ones appear.
std::vector<std::string> checks(const std::vector<Finding>& findings)
{
    std::vector<std::string> names;
    for (const Finding& finding : findings)
        names.push_back(finding.check);
    return names;
}

// The pointer leads into the caller's vector, so it holds only while that vector lives and is not
// changed; null means that no finding has this check name.
const Finding* find_check(const std::vector<Finding>& findings, const std::string& check)
{
    const auto found =
        std::find_if(findings.begin(), findings.end(), [&](const Finding& f) { return f.check == check; });
    return found == findings.end() ? nullptr : &*found;
}

// A machine that disturbs nothing: the baseline each case changes.
EnvironmentTexts quiet_machine()
{
    // Fields not set here, such as the quotas, the memory cap and the huge page text, keep their
    // defaults, and the quiet case relies on those defaults giving no finding.
    EnvironmentTexts texts;
    // CPU 1 is chosen because it stays idle over the sample: its 100 new ticks are all idle ones.
    // CPU 0 or CPU 3 would bring a load finding into every case.
    texts.cpu = 1;
    texts.governor = "performance\n";
    texts.frequency_visible = true;
    texts.cpufreq_boost = "0\n";
    texts.cpuinfo = "processor\t: 0\nmodel name\t: Test CPU\nflags\t\t: fpu sse2 avx2\n";
    texts.stat_before = parse_proc_stat(stat_before);
    texts.stat_after = parse_proc_stat(stat_after);
    texts.sample_seconds = 0.25;
    texts.siblings = {1};
    // 200 GiB lies well above the 84 GiB that the largest sweep needs, so the baseline can run
    // every program without a memory finding.
    texts.available_memory = std::uint64_t{200} << 30;
    texts.programs.assign(program_names.begin(), program_names.end());
    return texts;
}

} // namespace

// The fraction is the growth in busy ticks over the growth in total ticks. CPU 0 goes from 150
// busy of 2650 to 200 of 2750, which is 50 / 100 = 0.5.
TEST(ProcStat, PerCpuBusyFractions)
{
    const auto before = parse_proc_stat(stat_before);
    const auto after = parse_proc_stat(stat_after);
    // Four entries from five cpu lines: the summary line without a number must be left out, or it
    // would be taken for a CPU.
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(before[2].cpu, 2);
    EXPECT_EQ(before[2].busy, 150u);
    EXPECT_EQ(before[2].total, 2650u);
    // The fallback of -1 is no possible fraction, so a missing value fails the comparison instead
    // of passing for an idle CPU.
    EXPECT_DOUBLE_EQ(busy_fraction(before, after, 0).value_or(-1), 0.5);
    EXPECT_DOUBLE_EQ(busy_fraction(before, after, 1).value_or(-1), 0.0);
    EXPECT_DOUBLE_EQ(busy_fraction(before, after, 3).value_or(-1), 1.0);
    EXPECT_EQ(busy_fraction(before, after, 7), std::nullopt);
}

TEST(KernelTexts, CpuListsBracketsAndQuotas)
{
    EXPECT_EQ(parse_cpu_list("0-3,8,10-11\n"), (std::vector<int>{0, 1, 2, 3, 8, 10, 11}));
    EXPECT_EQ(parse_cpu_list("5"), std::vector<int>{5});
    // A reversed range, a word and an absurdly long range all give an empty list. Refusing the
    // last one also avoids building a vector of a billion numbers.
    EXPECT_TRUE(parse_cpu_list("3-1").empty());
    EXPECT_TRUE(parse_cpu_list("a").empty());
    EXPECT_TRUE(parse_cpu_list("0-999999999").empty());
    EXPECT_EQ(bracketed_choice("always [madvise] never\n"), "madvise");
    EXPECT_EQ(bracketed_choice("[always] madvise never"), "always");
    EXPECT_EQ(bracketed_choice("always madvise never"), std::nullopt);
    EXPECT_EQ(cgroup_v2_quota("max 100000\n"), std::nullopt);
    // A quota is the allowed time divided by the period: 50000 / 100000 is half a CPU. The
    // expected values are exact in binary, so plain equality is enough.
    EXPECT_EQ(cgroup_v2_quota("50000 100000\n"), 0.5);
    EXPECT_EQ(cgroup_v2_quota("200000 100000"), 2.0);
    // A period of zero must give no quota, since it would otherwise be a division by zero.
    EXPECT_EQ(cgroup_v2_quota("50000 0"), std::nullopt);
    EXPECT_EQ(cgroup_v2_quota(""), std::nullopt);
    // Version 1 of cgroups writes -1 for no limit, where version 2 writes the word max; both must
    // come out as no quota.
    EXPECT_EQ(cgroup_v1_quota("-1\n", "100000\n"), std::nullopt);
    EXPECT_EQ(cgroup_v1_quota("150000\n", "100000\n"), 1.5);
    EXPECT_EQ(cgroup_v1_quota("", "100000"), std::nullopt);
}

// The change is a plain function pointer, so the lambdas in the table cannot capture anything;
// whatever a case needs has to be written inside its lambda.
struct FindingCase {
    const char* name;
    void (*change)(EnvironmentTexts&);
    std::vector<std::string> checks;
    std::string part; // a part of the first finding's text
};

TEST(EnvironmentFindings, EachConditionGivesItsFinding)
{
    const FindingCase cases[] = {
        {"quiet machine", [](EnvironmentTexts&) {}, {}, ""},
        {"powersave governor",
         [](EnvironmentTexts& t) { t.governor = "powersave\n"; },
         {"governor"},
         "the frequency governor of CPU 1 is \"powersave\", not \"performance\""},
        {"boost on", [](EnvironmentTexts& t) { t.cpufreq_boost = "1\n"; }, {"boost"}, "turbo/boost is on"},
        {"intel turbo on",
         [](EnvironmentTexts& t) {
             // The other boost source is cleared so that this one alone decides. Its sense is
             // inverted: 0 in a "no turbo" setting means that turbo is on.
             t.cpufreq_boost.reset();
             t.intel_no_turbo = "0\n";
         },
         {"boost"},
         "turbo/boost is on"},
        {"frequency not visible",
         [](EnvironmentTexts& t) {
             t.frequency_visible = false;
             t.governor.reset();
             t.cpufreq_boost.reset();
         },
         {"frequency"},
         "the frequency of CPU 1 is not visible"},
        {"load on the chosen CPU",
         [](EnvironmentTexts& t) {
             // The sibling list moves together with the CPU, as it includes the CPU itself. CPU 0
             // gained 50 busy ticks out of 100, hence the 50 % in the text.
             t.cpu = 0;
             t.siblings = {0};
         },
         {"load"},
         "CPU 0, where the runs go, was 50 % busy over a 0.25 s sample"},
        {"load on its sibling",
         [](EnvironmentTexts& t) {
             // CPU 2 itself is idle over the sample, so the finding can come only from CPU 3,
             // whose 100 new ticks are all busy.
             t.cpu = 2;
             t.siblings = {2, 3};
         },
         {"load"},
         "CPU 3, the hyper-thread sibling of CPU 2, was 100 % busy"},
        {"unpinned: no load check",
         [](EnvironmentTexts& t) {
             // CPUs 0 and 3 are still busy in the sample, yet without a chosen CPU there is none
             // to hold their load against.
             t.cpu.reset();
             t.siblings = {};
         },
         {},
         ""},
        {"cgroup quota",
         [](EnvironmentTexts& t) {
             t.quotas = {{"/sys/fs/cgroup/bench", 0.5}};
         },
         {"cpu_quota"},
         "a cgroup CPU quota of 0.50 CPUs (/sys/fs/cgroup/bench)"},
        {"hypervisor",
         [](EnvironmentTexts& t) { t.cpuinfo = "model name\t: Test CPU\nflags\t\t: fpu sse2 hypervisor avx2\n"; },
         {"hypervisor"},
         "the processor reports a hypervisor"},
        {"hypervisor only in another word",
         [](EnvironmentTexts& t) { t.cpuinfo = "flags\t\t: fpu nohypervisor\nbugs\t\t: hypervisor\n"; },
         {},
         ""},
        {"huge pages always",
         [](EnvironmentTexts& t) { t.transparent_hugepages = "[always] madvise never\n"; },
         {"transparent_hugepages"},
         "transparent huge pages: always: large work arrays get huge pages"},
        {"little memory",
         [](EnvironmentTexts& t) { t.available_memory = std::uint64_t{20} << 30; },
         {"memory"},
         "analyzer-i64 sweeps up to 84.0 GiB (its grid width, 1073741824 subintervals of 84 bytes) and 20.0 GiB are available"},
        {"memory capped",
         [](EnvironmentTexts& t) { t.memory_cap = 204800000; },
         {"memory"},
         "and --memory allows 195 MiB: its run will be memory limited"},
        {"little memory, no analyzer-i64",
         [](EnvironmentTexts& t) {
             // The same 20 GiB that falls short for analyzer-i64 is enough here, because
             // analyzer-f64 needs 67108864 * 84 bytes, which is 5.25 GiB.
             t.available_memory = std::uint64_t{20} << 30;
             t.programs = {"analyzer-f64", "analyzer-i16"};
         },
         {},
         ""},
        {"too little memory for analyzer-f64, the largest sweep run",
         [](EnvironmentTexts& t) {
             // 4 GiB is below the 5.25 GiB of analyzer-f64. That program stands in the middle of
             // the list, so the largest sweep must be found by size and not by position.
             t.available_memory = std::uint64_t{4} << 30;
             t.programs = {"analyzer-i16", "analyzer-f64", "analyzer-f32"};
         },
         {"memory"},
         "analyzer-f64 sweeps up to 5.25 GiB (its grid width, 67108864 subintervals of 84 bytes) and 4.00 GiB are available"},
        {"little memory, only small sweeps",
         [](EnvironmentTexts& t) {
             t.available_memory = std::uint64_t{1} << 20;
             t.programs = {"analyzer-i16", "analyzer-f32"};
         },
         {},
         ""},
    };
    for (const FindingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a new baseline, so one case's change cannot leak into the next.
        EnvironmentTexts texts = quiet_machine();
        c.change(texts);
        const std::vector<Finding> findings = environment_findings(texts);
        EXPECT_EQ(checks(findings), c.checks);
        // A failed EXPECT does not end the test, so this also keeps front() from being called on
        // an empty vector, which would be undefined.
        if (findings.empty())
            continue;
        EXPECT_NE(findings.front().finding.find(c.part), std::string::npos) << findings.front().finding;
        EXPECT_FALSE(findings.front().advice.empty());
        EXPECT_EQ(findings.front().finding.find('\n'), std::string::npos);
    }
}

// Fixes the order of the findings when many apply at once. No frequency finding is expected, as
// the baseline's frequency stays visible. Several texts lack their final newline here, so the
// check must accept them with or without it.
TEST(EnvironmentFindings, AMachineWithEverythingAgainstItListsItAll)
{
    EnvironmentTexts texts = quiet_machine();
    texts.governor = "schedutil";
    texts.cpufreq_boost = "1";
    texts.cpu = 0;
    texts.siblings = {0};
    texts.quotas = {{"/a", 1.0}};
    texts.cpuinfo = "flags : hypervisor\n";
    texts.transparent_hugepages = "always [madvise] never";
    // 1 GiB; the shift is done in int, where 2^30 still fits but 2^31 would not, so larger sizes
    // need the 64-bit form used in the table.
    texts.available_memory = 1 << 30;
    const auto findings = environment_findings(texts);
    EXPECT_EQ(checks(findings), (std::vector<std::string>{"governor", "boost", "load", "cpu_quota", "hypervisor",
                                                          "transparent_hugepages", "memory"}));
    EXPECT_NE(find_check(findings, "transparent_hugepages"), nullptr);
}

TEST(SystemContext, ProcessorNameOnEachArchitecture)
{
    // The device tree model is a string_view because such a text can end in a NUL: the board case
    // passes 30 characters and the NUL, 31 in all, and expects the name without it.
    struct Case {
        const char* machine;
        const char* cpuinfo;
        std::string_view device_tree_model;
        const char* name;
    };
    // Several cases offer more than one source to fix which wins: the board name beats the arm64
    // part numbers and the riscv64 isa, but uarch beats the board name.
    const Case cases[] = {
        {"x86-64", "processor\t: 0\nmodel name\t: AMD EPYC 7B12\nflags\t\t: fpu\n", "", "AMD EPYC 7B12"},
        {"arm64 server", "processor\t: 0\nBogoMIPS\t: 243.75\nCPU implementer\t: 0x41\nCPU part\t: 0xd0c\n", "",
         "CPU implementer 0x41, part 0xd0c"},
        {"arm64 board", "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0xd08\n",
         std::string_view("Raspberry Pi 4 Model B Rev 1.4\0", 31), "Raspberry Pi 4 Model B Rev 1.4"},
        {"riscv64 with uarch", "processor\t: 0\nhart\t\t: 1\nisa\t\t: rv64imafdc\nuarch\t\t: sifive,u74-mc\n",
         "StarFive VisionFive 2 v1.3B", "sifive,u74-mc"},
        {"riscv64 board", "processor\t: 0\nisa\t\t: rv64imafdc\n", "StarFive VisionFive 2 v1.3B",
         "StarFive VisionFive 2 v1.3B"},
        {"riscv64 alone", "processor\t: 0\nisa\t\t: rv64imafdc_zicsr\n", "", "rv64imafdc_zicsr"},
        {"s390x",
         "vendor_id       : IBM/S390\n# processors    : 2\n"
         "processor 0: version = FF,  identification = 0133E8,  machine = 8561\n",
         "", "IBM/S390"},
        {"nothing known", "processor\t: 0\n", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(processor_name(c.cpuinfo, c.device_tree_model), c.name) << c.machine;
}

TEST(SystemContext, FieldsFromFixedTexts)
{
    const char* cpuinfo = "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC 7B12\n"
                          "cpu MHz\t\t: 2249.998\nflags\t\t: fpu\n\nprocessor\t: 1\nmodel name\t: AMD EPYC 7B12\n";
    EXPECT_EQ(cpuinfo_field(cpuinfo, "model name"), "AMD EPYC 7B12");
    EXPECT_EQ(cpuinfo_field(cpuinfo, "cpu MHz"), "2249.998");
    EXPECT_EQ(cpuinfo_field(cpuinfo, "bogomips"), "");
    // The two blocks differ in model and flags, so a lookup that ignored the CPU number would be
    // noticed.
    const char* two_cpus = "processor\t: 0\nmodel name\t: Big\nflags\t\t: fpu avx512f\n\n"
                           "processor\t: 1\nmodel name\t: Little\nflags\t\t: fpu\n\n";
    EXPECT_EQ(cpuinfo_field(cpuinfo_of_cpu(two_cpus, 1), "model name"), "Little");
    EXPECT_EQ(cpuinfo_field(cpuinfo_of_cpu(two_cpus, 0), "flags"), "fpu avx512f");
    EXPECT_EQ(cpuinfo_field(cpuinfo_of_cpu(two_cpus, 7), "model name"), "Big") << "no such block: the first";
    // The limit is given in kHz and shown in MHz: 3300000 / 1000 = 3300. The current clock is
    // copied as the kernel wrote it.
    EXPECT_EQ(clock_text(cpuinfo, "3300000\n"), "now 2249.998 MHz, at most 3300 MHz");
    EXPECT_EQ(clock_text(cpuinfo, ""), "now 2249.998 MHz");
    EXPECT_EQ(clock_text("", ""), "not shown by the kernel");
    // NAME stands first in this text, so the choice of PRETTY_NAME must not depend on the order of
    // the lines.
    EXPECT_EQ(os_release_name("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(os_release_name("NAME=Alpine\n"), "Alpine");
    EXPECT_EQ(os_release_name(""), "");

    Context context;
    // The CPU count has to be set before the topology is worked out. Two distinct package ids make
    // 2 sockets, and 16 CPUs / 2 sockets / 2 threads leaves 4 cores in each.
    context.logical_cpus = 16;
    set_topology(context, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}, 2);
    EXPECT_EQ(context.sockets, 2);
    EXPECT_EQ(context.threads_per_core, 2);
    EXPECT_EQ(context.cores_per_socket, 4);
}

// system.txt is for people: cache sizes and memory in binary units, as
// zorm writes every byte count, where the kernel writes "48K".
TEST(SystemText, SizesInBinaryUnits)
{
    Result result;
    // 1024K must move up to 1 MiB, while a size that cannot be read as a number, such as x, is
    // shown unchanged.
    result.context.caches = {
        {1, "Data", "48K"}, {1, "Instruction", "32K"}, {2, "Unified", "1024K"}, {3, "Unified", "x"}};
    result.context.memory_bytes = 25270329344;
    const std::string text = system_text(result);
    // The newlines around each expected piece tie it to a whole line, so extra text before or
    // after it would fail the search.
    for (const char* line : {"\n  L1 Data: 48 KiB\n", "\n  L1 Instruction: 32 KiB\n", "\n  L2 Unified: 1 MiB\n",
                             "\n  L3 Unified: x\n", "\nMemory:      23.5 GiB (25270329344 bytes)\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
    EXPECT_EQ(text.find("48K"), std::string::npos) << text;
}

} // namespace zorm
