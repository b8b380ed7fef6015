#include "tools/zorm/verify/run_facts.h"

#include "core/element_types.h"
#include "core/kernel.h"
#include "driver/run_values.h"
#include "driver/sweep.h"
#include "tools/common/text.h"
#include "tools/zorm/result/fields.h"
#include "tools/zorm/verify/run_checks.h"

#include <algorithm>
#include <optional>

namespace zorm {

namespace {

// The sweep ends once a call takes this long, or once the latest QUIPS is at
// most this share of the peak.
constexpr double time_limit_seconds = 100.0;
constexpr double quips_floor = 0.1;

// The largest page a swapped-out page can come back as: one major fault
// brings back at most this much.
constexpr double largest_page_bytes = 65536.0;

// The room the two clocks and the accounting leave: zorm's wall time and the
// program's own clock are read apart, and the kernel's CPU accounting is
// its own.
double clock_room(double seconds)
{
    return 0.01 + 0.01 * seconds;
}

// The size whose work arrays could not be had, as the memory line names it;
// a file written before memory_limited_at was recorded has it only there.
std::optional<std::int64_t> memory_limited_at(const RunRecord& run)
{
    if (run.console.memory_limited_at)
        return run.console.memory_limited_at;
    std::string lines;
    for (const std::string& line : run.console.limit_lines)
        lines += line + "\n";
    return read_console(lines).memory_limited_at;
}

// The bytes of n Intervals of the program's element type.
double interval_array_bytes(const ProgramFacts& program, std::int64_t subintervals)
{
    double bytes = 0.0;
    visit_element_type_of(program, [&]<typename Element>() {
        bytes = static_cast<double>(sizeof(Interval<Element>)) * static_cast<double>(subintervals);
    });
    return bytes;
}

std::string seconds_text(double seconds)
{
    return significant_figure(seconds) + " s";
}

} // namespace

std::vector<std::string> check_sweep_end(const LoadedResult& loaded, std::size_t i)
{
    const RunRecord& run = loaded.result.runs[i];
    const ProgramFacts* program = program_named(run.program);
    if (program == nullptr || run.lines.empty())
        return {};
    const DataLine& largest = run.lines.front();
    const std::int64_t next = next_sweep_size(static_cast<Index>(largest.subintervals));
    // The largest size is never timed again, so its line holds the sweep's
    // own time and QUIPS; a smaller one re-timed holds higher QUIPS than the
    // sweep saw, so the peak the sweep saw is at most the highest printed.
    double peak = 0.0;
    for (const DataLine& line : run.lines)
        peak = std::max(peak, line.quips + quips_half_unit(line));
    const std::optional<std::int64_t> memory_at = memory_limited_at(run);
    const bool explained = next >= program->grid_width ||
                           largest.time + time_half_unit(largest) >= time_limit_seconds ||
                           largest.quips - quips_half_unit(largest) <= quips_floor * peak || memory_at == next ||
                           run.lines.size() >= static_cast<std::size_t>(sample_capacity);
    if (explained)
        return {};
    return {run_place(loaded, i) + "." + field_name(&RunRecord::lines) + ": the sweep ends at " +
            std::to_string(largest.subintervals) +
            " subintervals for none of the reasons a sweep ends: the next size, " + std::to_string(next) +
            ", is below " + run.program + "'s grid width " + std::to_string(program->grid_width) +
            "; the time there, " + decimal_figure(largest.time, 10) + " s, is below " +
            whole_figure(time_limit_seconds) + " s; its QUIPS " + whole_figure(largest.quips) +
            " are above a tenth of the peak " + whole_figure(peak) + "; and " +
            (memory_at ? "the memory line names " + std::to_string(*memory_at) + ", not " + std::to_string(next)
                       : std::string("no memory line names " + std::to_string(next)))};
}

std::vector<std::string> check_cpu_time(const LoadedResult& loaded, std::size_t i)
{
    const RunRecord& run = loaded.result.runs[i];
    const double used = run.usage.user_seconds + run.usage.system_seconds;
    const int cpus = run.cpu ? 1 : std::max(1, loaded.result.context.logical_cpus);
    const double most = run.wall_seconds * cpus;
    if (used <= most + clock_room(most))
        return {};
    return {run_place(loaded, i) + "." + field_name(&RunRecord::usage) + ": " + seconds_text(used) +
            " of user and system time, more than its wall time " + seconds_text(run.wall_seconds) + " on " +
            (cpus == 1 ? std::string("the one CPU it ") + (run.cpu ? "was pinned to" : "had")
                       : std::to_string(cpus) + " CPUs") +
            " gives a program of one thread"};
}

std::vector<std::string> check_run_costs(const LoadedResult& loaded, std::size_t i)
{
    const RunRecord& run = loaded.result.runs[i];
    if (run.lines.empty())
        return {};
    const std::string place = run_place(loaded, i) + ".";
    std::vector<std::string> faults;
    double timed = 0.0;
    for (const DataLine& line : run.lines)
        timed += 3.0 * std::max(0.0, line.time - time_half_unit(line));
    if (run.wall_seconds + clock_room(timed) < timed)
        faults.push_back(place + field_name(&RunRecord::wall_seconds) + ": " + seconds_text(run.wall_seconds) +
                         ", but its " + std::to_string(run.lines.size()) +
                         " sizes, each timed in three trials of at least one call, take at least " +
                         seconds_text(timed));

    const ProgramFacts* program = program_named(run.program);
    if (program == nullptr)
        return faults;
    const std::int64_t largest = run.lines.front().subintervals;
    const double written = interval_array_bytes(*program, largest);
    const double resident =
        written - largest_page_bytes * static_cast<double>(std::max<std::int64_t>(0, run.usage.major_page_faults));
    if (static_cast<double>(run.peak_rss_bytes) < resident)
        faults.push_back(place + field_name(&RunRecord::peak_rss_bytes) + ": " + std::to_string(run.peak_rss_bytes) +
                         " bytes, but every call at " + std::to_string(largest) + " subintervals writes all of its " +
                         whole_figure(written) + "-byte interval array" +
                         (run.usage.major_page_faults > 0
                              ? ", of which " + std::to_string(run.usage.major_page_faults) +
                                    " major page faults can have brought back no more than " +
                                    whole_figure(written - resident) + " bytes"
                              : std::string()));
    return faults;
}

} // namespace zorm
