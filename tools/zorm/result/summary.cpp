#include "tools/zorm/result/summary.h"

#include <algorithm>
#include <map>

namespace zorm {

namespace {

std::string runs_text(int count)
{
    return std::to_string(count) + (count == 1 ? " run" : " runs");
}

std::vector<std::string> program_notes(const std::vector<const RunRecord*>& runs)
{
    int too_small = 0, memory_limited = 0, forced = 0, retimings = 0, failed = 0, interrupted = 0, timed_out = 0;
    int disturbed = 0;
    for (const RunRecord* run : runs) {
        too_small += run->console.too_small;
        memory_limited += run->console.memory_limited;
        forced += run->console.forced_times;
        retimings += run->console.retimings;
        failed += run->outcome == Outcome::failed;
        interrupted += run->outcome == Outcome::interrupted;
        timed_out += run->outcome == Outcome::timed_out;
        // Only a figure that counts can be moved by the disturbance.
        disturbed += counts(*run) && run->disturbance && run->disturbance->disturbed;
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
    if (disturbed > 0)
        notes.push_back(runs_text(disturbed) + " disturbed by other work");
    if (failed > 0)
        notes.push_back(std::to_string(failed) + " failed");
    if (interrupted > 0)
        notes.push_back(std::to_string(interrupted) + " interrupted");
    if (timed_out > 0)
        notes.push_back(std::to_string(timed_out) + " timed out");
    return notes;
}

} // namespace

bool counts(const RunRecord& run)
{
    return run.outcome == Outcome::completed && run.console.net_quips.has_value();
}

std::vector<double> counted_figures(const std::vector<RunRecord>& runs, const std::string& program,
                                    std::optional<Side> side)
{
    std::vector<double> figures;
    for (const RunRecord& run : runs)
        if (run.program == program && run.side == side && counts(run))
            figures.push_back(*run.console.net_quips);
    return figures;
}

std::vector<ProgramSummary> summarize_programs(const std::vector<RunRecord>& runs,
                                               const std::vector<std::string>& programs,
                                               const std::vector<std::optional<Side>>& sides)
{
    std::vector<ProgramSummary> summaries;
    for (const std::string& program : programs) {
        for (const std::optional<Side>& side : sides) {
            ProgramSummary summary;
            summary.program = program;
            summary.side = side;
            std::vector<const RunRecord*> own;
            for (const RunRecord& run : runs) {
                if (run.program != program || run.side != side)
                    continue;
                own.push_back(&run);
                summary.wall_seconds += run.wall_seconds;
                summary.peak_rss_bytes = std::max(summary.peak_rss_bytes, run.peak_rss_bytes);
            }
            summary.runs = static_cast<int>(own.size());
            summary.sample = summarize_sample(counted_figures(runs, program, side));
            const SampleSummary& sample = summary.sample;
            if (sample.median && *sample.median != 0.0)
                summary.spread_percent = (*sample.max - *sample.min) / *sample.median * 100.0;
            summary.notes = program_notes(own);
            summaries.push_back(summary);
        }
    }
    return summaries;
}

std::vector<ProgramSummary> summarize_result(const Result& result)
{
    return summarize_programs(result.runs, result.settings.programs, sides_of(result.settings));
}

BlockPairs block_pairs(const std::vector<RunRecord>& runs, const std::string& program)
{
    std::map<int, std::pair<std::optional<double>, std::optional<double>>> by_block;
    for (const RunRecord& run : runs) {
        if (run.program != program || !run.block || !run.side || !counts(run))
            continue;
        auto& pair = by_block[*run.block];
        (*run.side == Side::a ? pair.first : pair.second) = run.console.net_quips;
    }
    BlockPairs pairs;
    for (const auto& [block, figures] : by_block) {
        if (!figures.first || !figures.second)
            continue;
        pairs.blocks.push_back(block);
        pairs.a.push_back(*figures.first);
        pairs.b.push_back(*figures.second);
    }
    return pairs;
}

Result side_result(const Result& result, Side side)
{
    Result one = result;
    one.runs.clear();
    for (const RunRecord& run : result.runs) {
        if (run.side != side)
            continue;
        one.runs.push_back(run);
        one.runs.back().side.reset();
    }
    if (result.settings.interleaved && side == Side::b)
        one.settings.programs_dir = result.settings.interleaved->against;
    one.settings.interleaved.reset();
    const auto facts = std::find_if(result.sides.begin(), result.sides.end(),
                                    [&](const SideFacts& candidate) { return candidate.side == side; });
    if (facts != result.sides.end()) {
        one.context.compiler = facts->compiler;
        one.context.compiler_version = facts->compiler_version;
        one.context.build_type = facts->build_type;
        one.context.compile_flags = facts->compile_flags;
    }
    one.sides.clear();
    one.programs = summarize_result(one);
    return one;
}

} // namespace zorm
