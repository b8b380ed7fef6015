#include "tools/zorm/result/summary.h"

#include <algorithm>

namespace zorm {

namespace {

std::vector<std::string> program_notes(const std::vector<const RunRecord*>& runs)
{
    int too_small = 0, memory_limited = 0, forced = 0, retimings = 0, failed = 0, interrupted = 0;
    for (const RunRecord* run : runs) {
        too_small += run->too_small;
        memory_limited += run->memory_limited;
        forced += run->forced_times;
        retimings += run->retimings;
        failed += run->outcome == Outcome::failed;
        interrupted += run->outcome == Outcome::interrupted;
    }
    std::vector<std::string> notes;
    if (too_small > 0)
        notes.push_back("too small");
    if (memory_limited > 0)
        notes.push_back("memory limited");
    if (forced > 0)
        notes.push_back(std::to_string(forced) + " forced times");
    if (retimings > 0)
        notes.push_back("disturbed (" + std::to_string(retimings) + " re-timings)");
    if (failed > 0)
        notes.push_back(std::to_string(failed) + " failed");
    if (interrupted > 0)
        notes.push_back(std::to_string(interrupted) + " interrupted");
    return notes;
}

} // namespace

std::vector<double> counted_figures(const std::vector<RunRecord>& runs, const std::string& program)
{
    std::vector<double> figures;
    for (const RunRecord& run : runs)
        if (run.program == program && run.outcome == Outcome::completed && run.net_quips)
            figures.push_back(*run.net_quips);
    return figures;
}

std::vector<ProgramSummary> summarize_programs(const std::vector<RunRecord>& runs,
                                               const std::vector<std::string>& programs)
{
    std::vector<ProgramSummary> summaries;
    for (const std::string& program : programs) {
        ProgramSummary summary;
        summary.program = program;
        std::vector<const RunRecord*> own;
        for (const RunRecord& run : runs) {
            if (run.program != program)
                continue;
            own.push_back(&run);
            summary.wall_seconds += run.wall_seconds;
            summary.peak_rss_bytes = std::max(summary.peak_rss_bytes, run.peak_rss_bytes);
        }
        summary.runs = static_cast<int>(own.size());
        const SampleSummary sample = summarize_sample(counted_figures(runs, program));
        summary.counted_runs = sample.count;
        summary.median_interval_runs = sample.median_interval_count;
        if (sample.count > 0) {
            summary.median_net_quips = sample.median;
            summary.min_net_quips = sample.min;
            summary.max_net_quips = sample.max;
            if (sample.median != 0.0)
                summary.spread_percent = (sample.max - sample.min) / sample.median * 100.0;
            summary.mean_net_quips = sample.mean;
            summary.standard_deviation = sample.standard_deviation;
            summary.coefficient_of_variation = sample.coefficient_of_variation;
            summary.median_interval = sample.median_interval;
        }
        summary.notes = program_notes(own);
        summaries.push_back(summary);
    }
    return summaries;
}

} // namespace zorm
