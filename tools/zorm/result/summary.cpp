/*
 * Decides which runs' net figures count, and folds the runs of a result into figures per program,
 * pairs of blocks and single sides. counts is the gate: counted_figures and block_pairs take a net
 * figure only through it, while the wall time, peak and notes in summarize_programs take in every
 * run of the program and side, failed ones too. side_result copies the runs of one side without
 * their side and hands them to summarize_result, so a split-off side is summed up by the same code
 * as a plain result. The functions share no state and work only on the records passed in.
 */
#include "tools/zorm/result/summary.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace zorm {

namespace {

// The notes come in a fixed order, each at most once. Flags and outcome comparisons add 0 or 1 per
// run; the other counters add what each run recorded.
std::vector<std::string> program_notes(const std::vector<const RunRecord*>& runs)
{
    int too_small = 0, memory_limited = 0, forced = 0, retimings = 0, failed = 0, interrupted = 0, timed_out = 0;
    int left_out = 0;
    for (const RunRecord* run : runs) {
        left_out += run->console.limit_lines_left_out;
        too_small += run->console.too_small;
        memory_limited += run->console.memory_limited;
        forced += run->console.forced_times;
        retimings += run->console.retimings;
        failed += run->outcome == Outcome::failed;
        interrupted += run->outcome == Outcome::interrupted;
        timed_out += run->outcome == Outcome::timed_out;
    }
    std::vector<std::string> notes;
    // First, as it qualifies every figure beside it: the fine clock's are
    // compared with fine-clock figures alone.
    const auto other_clock =
        std::find_if(runs.begin(), runs.end(), [](const RunRecord* run) { return run->clock != ClockKind::standard; });
    // The first run that is not on the standard clock gives the phrase.
    if (other_clock != runs.end())
        notes.push_back(clock_phrase((*other_clock)->clock));
    if (too_small > 0)
        notes.push_back("too small");
    if (memory_limited > 0)
        notes.push_back("memory limited");
    if (forced > 0)
        notes.push_back(std::to_string(forced) + " forced times");
    // Re-timings add up over the runs: three runs with 12 each give "disturbed (36 re-timings)".
    if (retimings > 0)
        notes.push_back("disturbed (" + std::to_string(retimings) + " re-timings)");
    if (failed > 0)
        notes.push_back(std::to_string(failed) + " failed");
    if (interrupted > 0)
        notes.push_back(std::to_string(interrupted) + " interrupted");
    if (timed_out > 0)
        notes.push_back(std::to_string(timed_out) + " timed out");
    if (left_out > 0)
        notes.push_back(std::to_string(left_out) + " limit lines in console.txt only");
    return notes;
}

} // namespace

// Both the printed figure and the lines are rounded, so the recomputed figure is held to a
// rounding bound, not to equality. The tests before it keep the absent figure from being
// dereferenced.
bool net_figure_folds(const RunRecord& run)
{
    const std::optional<double>& printed = run.console.net_quips;
    return printed && !run.lines.empty() &&
           std::fabs(*printed - net_quips(run.lines)) <= net_quips_rounding_bound(run.lines);
}

// A run that was too small must have neither lines nor a net figure; either one beside that
// finding makes this false.
bool shows_whole_measurement(const RunRecord& run)
{
    const ConsoleFindings& console = run.console;
    if (console.too_small)
        return run.lines.empty() && !console.net_quips;
    return net_figure_folds(run);
}

// Callers dereference the net figure once this is true, so the has_value test must stay part of
// it.
bool counts(const RunRecord& run)
{
    return run.outcome == Outcome::completed && run.console.net_quips.has_value();
}

// Sides are compared as optionals: without a side given, only runs that have none match, so an
// interleaved result needs its side named.
std::vector<double> counted_figures(const std::vector<RunRecord>& runs, const std::string& program,
                                    std::optional<Side> side)
{
    std::vector<double> figures;
    for (const RunRecord& run : runs)
        if (run.program == program && run.side == side && counts(run))
            figures.push_back(*run.console.net_quips);
    return figures;
}

// A linear search, as a sorted set would lose the order of first appearance.
std::vector<std::string> programs_of(const std::vector<RunRecord>& runs)
{
    std::vector<std::string> programs;
    for (const RunRecord& run : runs)
        if (std::find(programs.begin(), programs.end(), run.program) == programs.end())
            programs.push_back(run.program);
    return programs;
}

// Every pair of program and side gets an entry, even with no run of its own: two programs and two
// sides give four, program by program.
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
            // No counted figure means no median, and a median of 0 would divide by zero; both
            // leave the spread unset. Figures 1, 2 and 3 give (3 - 1) / 2 * 100 = 100.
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

BlockPairs block_pairs(const std::vector<RunRecord>& first, const std::vector<RunRecord>& second,
                       const std::string& program)
{
    const auto by_block = [&](const std::vector<RunRecord>& runs) {
        // Ordered by block, which gives the pairs their order; emplace keeps the first figure if a
        // block comes twice.
        std::map<int, double> figures;
        for (const RunRecord& run : runs)
            if (run.program == program && run.block && counts(run))
                figures.emplace(*run.block, *run.console.net_quips);
        return figures;
    };
    const std::map<int, double> firsts = by_block(first);
    const std::map<int, double> seconds = by_block(second);
    BlockPairs pairs;
    for (const auto& [block, figure] : firsts) {
        const auto other = seconds.find(block);
        // A block counted on one side alone is dropped, which keeps the three lists equally long.
        if (other == seconds.end())
            continue;
        pairs.blocks.push_back(block);
        pairs.first.push_back(figure);
        pairs.second.push_back(other->second);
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
    // The settings hold side A's folder as it is; only side B's has to be put in its place.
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
    // Must come last: summarize_result reads the runs and settings as changed above, and matches
    // runs by a side they no longer have.
    one.programs = summarize_result(one);
    return one;
}

bool stands_as_two_sides(const LoadedResult& loaded)
{
    return loaded.result.settings.interleaved && !loaded.side;
}

std::vector<LoadedResult> split_sides(std::vector<LoadedResult> results)
{
    std::vector<LoadedResult> columns;
    for (LoadedResult& loaded : results) {
        if (!stands_as_two_sides(loaded)) {
            columns.push_back(std::move(loaded));
            continue;
        }
        for (const Side side : {Side::a, Side::b})
            columns.push_back({loaded.path, side_result(loaded.result, side), side});
    }
    return columns;
}

} // namespace zorm
