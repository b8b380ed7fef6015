#include "tools/zorm/result/summary.h"

#include <algorithm>

namespace zorm {

namespace {

std::vector<std::string> program_notes(const std::vector<const RunRecord*>& runs)
{
    int too_small = 0, memory_limited = 0, forced = 0, retimings = 0, failed = 0, interrupted = 0, timed_out = 0;
    for (const RunRecord* run : runs) {
        too_small += run->console.too_small;
        memory_limited += run->console.memory_limited;
        forced += run->console.forced_times;
        retimings += run->console.retimings;
        failed += run->outcome == Outcome::failed;
        interrupted += run->outcome == Outcome::interrupted;
        timed_out += run->outcome == Outcome::timed_out;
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
    if (timed_out > 0)
        notes.push_back(std::to_string(timed_out) + " timed out");
    return notes;
}

} // namespace

std::vector<double> counted_figures(const std::vector<RunRecord>& runs, const std::string& program)
{
    std::vector<double> figures;
    for (const RunRecord& run : runs)
        if (run.program == program && run.outcome == Outcome::completed && run.console.net_quips)
            figures.push_back(*run.console.net_quips);
    return figures;
}

std::vector<std::string> programs_of(const std::vector<RunRecord>& runs)
{
    std::vector<std::string> programs;
    for (const RunRecord& run : runs)
        if (std::find(programs.begin(), programs.end(), run.program) == programs.end())
            programs.push_back(run.program);
    return programs;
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
        summary.sample = summarize_sample(counted_figures(runs, program));
        const SampleSummary& sample = summary.sample;
        if (sample.median && *sample.median != 0.0)
            summary.spread_percent = (*sample.max - *sample.min) / *sample.median * 100.0;
        summary.notes = program_notes(own);
        summaries.push_back(summary);
    }
    return summaries;
}

} // namespace zorm
