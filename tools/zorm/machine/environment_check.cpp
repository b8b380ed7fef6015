/*
 * Collects texts and figures from /proc and /sys and turns them into findings about what may
 * disturb or limit a measurement. gather_environment does the reading and fills an
 * EnvironmentTexts; environment_findings passes that to one check after another, each appending to
 * the same list, so findings come out in the order of the calls. The small parsers between them
 * return none or an empty list for malformed text, and the checks then stay silent on that point
 * instead of failing.
 */
#include "tools/zorm/machine/environment_check.h"

#include "core/element_types.h"
#include "platform/linux/memory_budget.h"
#include "tools/common/files.h"
#include "tools/common/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <unistd.h>

namespace zorm {

namespace {

// Accepts the text only if the number fills it entirely. from_chars skips no leading blanks and
// takes no plus sign, so callers trim first where blanks can occur.
template <typename Number>
std::optional<Number> parse_number(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::string percent(double fraction)
{
    return std::to_string(static_cast<int>(std::lround(fraction * 100.0))) + " %";
}

// Looks only at the first line that starts with "flags" and compares whole words, so a longer flag
// containing "hypervisor" does not match. Text without such a line gives false.
bool has_hypervisor_flag(std::string_view cpuinfo)
{
    std::istringstream lines{std::string(cpuinfo)};
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.starts_with("flags"))
            continue;
        // Without a colon the substring starts at the line's end, which is legal and yields no
        // words.
        std::istringstream words(line.substr(line.find(':') == std::string::npos ? line.size() : line.find(':') + 1));
        std::string word;
        while (words >> word)
            if (word == "hypervisor")
                return true;
        return false;
    }
    return false;
}

std::string cpu_name(const std::optional<int>& cpu)
{
    return cpu ? "CPU " + std::to_string(*cpu) : std::string("the CPUs");
}

// The three conditions are tested independently, so one machine can get several findings. A
// governor or boost file that could not be read adds none.
void check_frequency(const EnvironmentTexts& texts, std::vector<Finding>& findings)
{
    if (!texts.frequency_visible) {
        findings.push_back({"frequency",
                            "the frequency of " + cpu_name(texts.cpu) +
                                " is not visible (no cpufreq), as in most virtual machines: changes of the clock "
                                "during a run go unseen",
                            "repeat the runs (--repeat) and read their spread"});
    }
    if (texts.governor && trimmed(*texts.governor) != "performance") {
        findings.push_back({"governor",
                            "the frequency governor of " + cpu_name(texts.cpu) + " is \"" +
                                std::string(trimmed(*texts.governor)) +
                                "\", not \"performance\": the clock may change while a run goes on",
                            "set it to performance (cpupower frequency-set -g performance) while measuring"});
    }
    // The two files have opposite senses: "1" in boost means on, while "0" in no_turbo means on.
    // If both say so, the advice names the boost file.
    const bool boost_on = texts.cpufreq_boost && trimmed(*texts.cpufreq_boost) == "1";
    const bool turbo_on = texts.intel_no_turbo && trimmed(*texts.intel_no_turbo) == "0";
    if (boost_on || turbo_on) {
        findings.push_back({"boost",
                            "turbo/boost is on: the clock rises while the chip is cool and falls as it warms, so "
                            "long and short runs see different clocks",
                            boost_on ? "turn it off (write 0 to /sys/devices/system/cpu/cpufreq/boost) or compare "
                                       "only runs taken alike"
                                     : "turn it off (write 1 to /sys/devices/system/cpu/intel_pstate/no_turbo) or "
                                       "compare only runs taken alike"});
    }
}

// Reports the chosen CPU and its hyper-thread siblings when they were busy during the sample,
// since a sibling's work slows the same core. Unpinned runs have no CPU to look at and are
// skipped.
void check_load(const EnvironmentTexts& texts, std::vector<Finding>& findings)
{
    // A CPU this busy over the sample shares its time with something else.
    constexpr double busy_limit = 0.10;
    if (!texts.cpu)
        return;
    // An empty sibling list, from a file that was unreadable or malformed, falls back to the
    // chosen CPU alone, so that its own load is still checked.
    for (const int cpu : texts.siblings.empty() ? std::vector<int>{*texts.cpu} : texts.siblings) {
        const auto busy = busy_fraction(texts.stat_before, texts.stat_after, cpu);
        // A CPU missing from a snapshot is passed over, not reported as idle or busy; exactly 10 %
        // already counts as busy.
        if (!busy || *busy < busy_limit)
            continue;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f s", texts.sample_seconds);
        const std::string who = cpu == *texts.cpu
                                    ? "CPU " + std::to_string(cpu) + ", where the runs go,"
                                    : "CPU " + std::to_string(cpu) + ", the hyper-thread sibling of CPU " +
                                          std::to_string(*texts.cpu) + ",";
        findings.push_back({"load",
                            who + " was " + percent(*busy) + " busy over a " + seconds +
                                " sample: the runs share its core with other work",
                            "stop the other work, or choose an idle CPU with --cpu"});
    }
}

// Every quota gets its own finding, whatever its size. A quota of 50000 in a period of 100000
// arrives here as 0.5 and is shown as "0.50".
void check_quotas(const EnvironmentTexts& texts, std::vector<Finding>& findings)
{
    for (const CpuQuota& quota : texts.quotas) {
        char cpus[32];
        std::snprintf(cpus, sizeof cpus, "%.2f", quota.cpus);
        findings.push_back({"cpu_quota",
                            "a cgroup CPU quota of " + std::string(cpus) + " CPUs (" + quota.directory +
                                ") can pause a run whenever the group has used its share",
                            "run outside the quota, or raise it while measuring"});
    }
}

// The bytes a program's sweep would reach at its grid width.
double sweep_bytes(const ProgramFacts& program)
{
    // Both factors are converted before multiplying, so that a wide grid cannot overflow an
    // integer product.
    return static_cast<double>(program.grid_width) * static_cast<double>(program.bytes_per_subinterval);
}

// The program to be run whose sweep reaches the most bytes, if any is.
const ProgramFacts* largest_sweep(const std::vector<std::string>& programs)
{
    const ProgramFacts* largest = nullptr;
    for (const std::string& name : programs) {
        // Names for which program_named returns null are skipped; of two equal sweeps the first
        // stays.
        const ProgramFacts* program = program_named(name);
        if (program != nullptr && (largest == nullptr || sweep_bytes(*program) > sweep_bytes(*largest)))
            largest = program;
    }
    return largest;
}

// Compares the largest sweep with the smaller of the available memory and the --memory cap. Only
// the largest program is named, even if others would not fit either. When the available memory is
// unknown nothing is reported, even with a cap.
void check_memory(const EnvironmentTexts& texts, std::vector<Finding>& findings)
{
    const ProgramFacts* program = largest_sweep(texts.programs);
    if (program == nullptr || !texts.available_memory)
        return;
    const double wanted = sweep_bytes(*program);
    double usable = static_cast<double>(*texts.available_memory);
    std::string what = format_bytes(usable) + " are available";
    // The cap matters only when it is the tighter limit: with 16 GiB available and a cap of 4 GiB,
    // a sweep of 8 GiB is reported and the text blames --memory, not the free memory.
    if (texts.memory_cap && static_cast<double>(*texts.memory_cap) < usable) {
        usable = static_cast<double>(*texts.memory_cap);
        what = "--memory allows " + format_bytes(usable);
    }
    if (usable >= wanted)
        return;
    findings.push_back({"memory",
                        std::string(program->program) + " sweeps up to " + format_bytes(wanted) + " (its grid width, " +
                            std::to_string(program->grid_width) + " subintervals of " +
                            std::to_string(program->bytes_per_subinterval) + " bytes) and " + what +
                            ": its run will be memory limited, and its figure depends on the memory free at the time",
                        "compare " + std::string(program->program) +
                            " only between runs with the same memory; close other programs for a larger sweep"});
}

} // namespace

// Gives one entry for each readable "cpuN" line, in the order of the text. CPUs that are offline
// have no line, so an entry's position is not its CPU number; look entries up by their cpu field.
std::vector<CpuTimes> parse_proc_stat(std::string_view proc_stat)
{
    std::vector<CpuTimes> times;
    std::istringstream lines{std::string(proc_stat)};
    std::string line;
    while (std::getline(lines, line)) {
        // "cpu" alone is the sum of all; "cpuN" one CPU.
        if (!line.starts_with("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        std::istringstream fields(line.substr(3));
        CpuTimes entry;
        if (!(fields >> entry.cpu))
            continue;
        std::uint64_t value = 0;
        int column = 0;
        bool complete = true;
        // user nice system idle iowait irq softirq steal; guest time is
        // already counted in user and nice.
        for (; column < 8; ++column) {
            if (!(fields >> value)) {
                // A failure at column 4 or later means user, nice, system and idle were read,
                // which is enough; the columns that are absent count as 0. A shorter line is
                // dropped.
                complete = column >= 4;
                break;
            }
            entry.total += value;
            // Columns 3 and 4 are idle and iowait. The values 100 0 50 800 40 0 10 0 give a total
            // of 1000 and 160 busy.
            if (column != 3 && column != 4)
                entry.busy += value;
            if (column == 7)
                entry.steal = value;
        }
        if (complete)
            times.push_back(entry);
    }
    return times;
}

// Divides the growth of busy by the growth of total for one CPU. Counters that went backwards also
// give none, because the unsigned subtraction would wrap to a huge value.
std::optional<double> busy_fraction(const std::vector<CpuTimes>& before, const std::vector<CpuTimes>& after, int cpu)
{
    const auto find = [cpu](const std::vector<CpuTimes>& times) {
        return std::find_if(times.begin(), times.end(), [cpu](const CpuTimes& t) { return t.cpu == cpu; });
    };
    const auto first = find(before);
    const auto second = find(after);
    if (first == before.end() || second == after.end() || second->total < first->total || second->busy < first->busy)
        return std::nullopt;
    const std::uint64_t total = second->total - first->total;
    // No tick passed between the samples, so there is nothing to divide by; the CPU was found, so
    // the answer is 0 and not none.
    if (total == 0)
        return 0.0;
    // Total can grow by less than busy if the idle or iowait count fell meanwhile, hence the upper
    // bound of 1.
    return std::min(1.0, static_cast<double>(second->busy - first->busy) / static_cast<double>(total));
}

// Cuts the list at its commas and expands each range: "0-3,8" gives 0, 1, 2, 3, 8. One bad part
// discards the whole list, so a caller never sees half of it. Order and duplicates are kept as
// written.
std::vector<int> parse_cpu_list(std::string_view list)
{
    std::vector<int> cpus;
    list = trimmed(list);
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view part = list.substr(0, comma);
        // The rest after a final comma is empty and ends the loop, so "0-3," is accepted, while
        // "0,,1" has an empty part in the middle and is refused.
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        const std::size_t dash = part.find('-');
        const auto first = parse_number<int>(part.substr(0, dash));
        // A part without a dash is a range of one. In "3-" the text after the dash is empty, which
        // parse_number refuses.
        const auto last = dash == std::string_view::npos ? first : parse_number<int>(part.substr(dash + 1));
        // A range far longer than any machine has is a malformed list.
        if (!first || !last || *first < 0 || *last < *first || *last - *first > 65536)
            return {};
        for (int cpu = *first; cpu <= *last; ++cpu)
            cpus.push_back(cpu);
    }
    return cpus;
}

std::optional<std::string> bracketed_choice(std::string_view text)
{
    const std::size_t open = text.find('[');
    // If there is no opening bracket, open is npos and this search finds nothing either; the test
    // below then refuses the text, along with an empty "[]".
    const std::size_t close = text.find(']', open);
    if (open == std::string_view::npos || close == std::string_view::npos || close == open + 1)
        return std::nullopt;
    return std::string(text.substr(open + 1, close - open - 1));
}

// Divides quota by period: "50000 100000" gives 0.5 CPUs. None stands for no limit ("max") and for
// text that is empty or malformed alike, so callers can pass an unreadable file as "".
std::optional<double> cgroup_v2_quota(std::string_view cpu_max)
{
    const std::string_view text = trimmed(cpu_max);
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos || text.substr(0, blank) == "max")
        return std::nullopt;
    const auto quota = parse_number<std::uint64_t>(text.substr(0, blank));
    const auto period = parse_number<std::uint64_t>(trimmed(text.substr(blank + 1)));
    // The period is the divisor and must not be 0.
    if (!quota || !period || *period == 0)
        return std::nullopt;
    return static_cast<double>(*quota) / static_cast<double>(*period);
}

std::optional<double> cgroup_v1_quota(std::string_view cfs_quota_us, std::string_view cfs_period_us)
{
    // Parsed as signed, unlike in v2, because -1 is how this file says that there is no quota; an
    // unsigned parse would not tell it from malformed text.
    const auto quota = parse_number<std::int64_t>(trimmed(cfs_quota_us));
    const auto period = parse_number<std::int64_t>(trimmed(cfs_period_us));
    if (!quota || !period || *quota <= 0 || *period <= 0)
        return std::nullopt;
    return static_cast<double>(*quota) / static_cast<double>(*period);
}

std::vector<Finding> environment_findings(const EnvironmentTexts& texts)
{
    std::vector<Finding> findings;
    check_frequency(texts, findings);
    check_load(texts, findings);
    check_quotas(texts, findings);
    if (has_hypervisor_flag(texts.cpuinfo))
        findings.push_back({"hypervisor",
                            "the processor reports a hypervisor: this is a virtual machine, whose virtual CPUs may "
                            "share physical cores with other guests, invisibly",
                            "expect a larger spread: repeat the runs (--repeat) and compare medians"});
    if (texts.transparent_hugepages) {
        if (const auto mode = bracketed_choice(*texts.transparent_hugepages))
            findings.push_back(
                {"transparent_hugepages",
                 "transparent huge pages: " + *mode +
                     (*mode == "always" ? ": large work arrays get huge pages, which changes their timing"
                                        : ": large work arrays get small pages unless the kernel is asked"),
                 "compare only with results taken under the same mode"});
    }
    check_memory(texts, findings);
    return findings;
}

namespace {

std::string cpu_directory(int cpu)
{
    return "/sys/devices/system/cpu/cpu" + std::to_string(cpu);
}

} // namespace

// A CPU whose file cannot be read gets no entry, while one whose list is malformed gets an empty
// vector; callers must expect both.
std::map<int, std::vector<int>> read_siblings(const std::vector<int>& cpus)
{
    std::map<int, std::vector<int>> siblings;
    for (const int cpu : cpus)
        if (const auto list = read_whole_file(cpu_directory(cpu) + "/topology/thread_siblings_list").value)
            siblings[cpu] = parse_cpu_list(*list);
    return siblings;
}

// Does the file reading for the check; an unreadable file leaves its field absent, empty or false
// instead of stopping the run. The load sample is not taken here but comes from the caller.
EnvironmentTexts gather_environment(std::optional<int> cpu, const StatSample& sample,
                                    std::optional<std::int64_t> memory_cap, const std::vector<std::string>& programs)
{
    EnvironmentTexts texts;
    texts.cpu = cpu;
    // Without a chosen CPU, the frequency files of CPU 0 stand for the machine.
    const std::string directory = cpu_directory(cpu.value_or(0));
    texts.governor = read_whole_file(directory + "/cpufreq/scaling_governor").value;
    // Only asks whether the file may be read; the frequency itself is not used.
    texts.frequency_visible = ::access((directory + "/cpufreq/scaling_cur_freq").c_str(), R_OK) == 0;
    texts.cpufreq_boost = read_whole_file("/sys/devices/system/cpu/cpufreq/boost").value;
    texts.intel_no_turbo = read_whole_file("/sys/devices/system/cpu/intel_pstate/no_turbo").value;
    texts.cpuinfo = read_whole_file("/proc/cpuinfo").value.value_or("");
    // front and back need at least one snapshot. With exactly one, both are the same, and
    // busy_fraction gives 0 for its CPUs.
    if (!sample.snapshots.empty()) {
        texts.stat_before = sample.snapshots.front();
        texts.stat_after = sample.snapshots.back();
    }
    texts.sample_seconds = sample.seconds;
    if (cpu) {
        const auto siblings = read_siblings({*cpu});
        if (const auto found = siblings.find(*cpu); found != siblings.end())
            texts.siblings = found->second;
    }
    const std::string proc_cgroup = read_whole_file("/proc/self/cgroup").value.value_or("");
    const std::string mountinfo = read_whole_file("/proc/self/mountinfo").value.value_or("");
    // The two cgroup versions keep the quota in different files, so each group is read by its own
    // version; groups without a quota add nothing to the list.
    for (const Cgroup& cgroup : controller_cgroups(proc_cgroup, mountinfo, "cpu")) {
        std::optional<double> quota;
        if (cgroup.version == 2) {
            quota = cgroup_v2_quota(read_whole_file(cgroup.directory + "/cpu.max").value.value_or(""));
        } else {
            quota = cgroup_v1_quota(read_whole_file(cgroup.directory + "/cpu.cfs_quota_us").value.value_or(""),
                                    read_whole_file(cgroup.directory + "/cpu.cfs_period_us").value.value_or(""));
        }
        if (quota)
            texts.quotas.push_back({cgroup.directory, *quota});
    }
    texts.transparent_hugepages = read_whole_file("/sys/kernel/mm/transparent_hugepage/enabled").value;
    texts.available_memory = meminfo_available_bytes(read_whole_file("/proc/meminfo").value.value_or(""));
    texts.memory_cap = memory_cap;
    texts.programs = programs;
    return texts;
}

} // namespace zorm
