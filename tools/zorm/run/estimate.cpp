#include "tools/zorm/run/estimate.h"

#include "driver/run_values.h"
#include "driver/sweep.h"
#include "platform/linux/memory_budget.h"
#include "timing/work_arrays.h"
#include "tools/zorm/run/run_plan.h"

#include <algorithm>

namespace zorm {

namespace {

// The bytes the trial runner requests for n subintervals of the element
// type; 0 when they do not fit the size type.
template <ElementType Element>
std::uint64_t work_block_bytes(Index subintervals)
{
    return work_array_layout(entry_bytes_of<Element>, subintervals).block_bytes;
}

bool fits(std::uint64_t block_bytes, const WorkMemory& memory)
{
    if (block_bytes == 0)
        return false;
    if (memory.memory_cap && block_bytes + static_cast<std::uint64_t>(program_footprint_bytes) >
                                 static_cast<std::uint64_t>(*memory.memory_cap))
        return false;
    return !memory.available || request_fits(block_bytes, 0, *memory.available);
}

// The mean wall time of the completed runs of program before runs[current].
std::optional<double> known_duration(const std::vector<PlannedRun>& runs, std::size_t current,
                                     const std::string& program)
{
    double sum = 0.0;
    int count = 0;
    for (std::size_t i = 0; i < current && i < runs.size(); ++i)
        if (runs[i].program == program && runs[i].completed && runs[i].wall_seconds) {
            sum += *runs[i].wall_seconds;
            ++count;
        }
    if (count == 0)
        return std::nullopt;
    return sum / count;
}

} // namespace

int expected_sweep_sizes(const ProgramFacts& program, const WorkMemory& memory)
{
    int sizes = 0;
    visit_element_type_of(program, [&]<typename Element>() {
        for (Index n = 2; n < program.grid_width && sizes < sample_capacity; n = next_sweep_size(n)) {
            ++sizes;
            // A size whose arrays cannot be had is still timed, and ends the sweep.
            if (!fits(work_block_bytes<Element>(n), memory))
                break;
        }
    });
    return sizes;
}

TimeLeft estimate_time_left(const std::vector<PlannedRun>& runs, std::size_t current, double elapsed,
                            const RunProgress& progress, int expected_sizes)
{
    TimeLeft left;
    if (current >= runs.size())
        return {std::nullopt, 0.0, true};
    const std::string& program = runs[current].program;
    if (const std::optional<double> duration = known_duration(runs, current, program))
        left.this_run = std::max(*duration - elapsed, 0.0);
    else if (progress.phase == RunPhase::sweeping && progress.sizes_timed > 0)
        left.this_run = elapsed / progress.sizes_timed * std::max(expected_sizes - progress.sizes_timed, 0);
    // The current program's runs to come take as long as this one will.
    const std::optional<double> this_program =
        left.this_run ? std::optional<double>(elapsed + *left.this_run) : std::nullopt;

    left.all = left.this_run.value_or(0.0);
    left.all_known = left.this_run.has_value();
    for (std::size_t i = current + 1; i < runs.size(); ++i) {
        std::optional<double> duration = known_duration(runs, current, runs[i].program);
        if (!duration && runs[i].program == program)
            duration = this_program;
        left.all += duration.value_or(0.0);
        left.all_known = left.all_known && duration.has_value();
    }
    return left;
}

} // namespace zorm
