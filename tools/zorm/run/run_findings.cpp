/*
 * Composes the findings below the summary from a Result: drift, disturbed runs and block ratios.
 * Each helper returns either empty text or a section that starts with a line break and its
 * heading, so findings_text can simply join them. The drift test and the block hint both take
 * their alpha from a default ComparisonCriteria.
 */
#include "tools/zorm/run/run_findings.h"

#include "tools/common/text.h"
#include "tools/zorm/result/findings.h"
#include "tools/zorm/result/summary.h"
#include "tools/zorm/run/progress.h"

#include <algorithm>

namespace zorm {

namespace {

std::string program_label(const ProgramSummary& summary)
{
    return summary.program + (summary.side ? std::string(" side ") + name_of(*summary.side) : std::string());
}

std::string drift_lines(const Result& result, double alpha)
{
    std::string lines;
    for (const ProgramSummary& summary : result.programs) {
        const TrendTest trend = drift_of(result.runs, summary.program, summary.side, alpha);
        if (trend.trend)
            lines += "  " + program_label(summary) + ": " + drift_text(trend, result.settings.interleaved.has_value()) +
                     "\n";
    }
    return lines.empty()
               ? lines
               : "\nDrift across the runs' order (trend test, p < " + significant_figure(alpha) + "):\n" + lines;
}

std::string disturbance_lines(const Result& result)
{
    std::string lines;
    // Lists the runs program by program, and side by side within it, not in the order they ran.
    // The reason is read without a test, so disturbed_runs must return just runs that carry a
    // disturbance.
    for (const ProgramSummary& summary : result.programs)
        for (const RunRecord* run : disturbed_runs(result.runs, summary.program, summary.side))
            lines += "  " + run_name(*run) + ": " + run->disturbance->reason + "\n";
    return lines.empty() ? lines : "\nRuns disturbed by other work (more than a twentieth of their CPU):\n" + lines;
}

// Whether both sides ran the very same executable of the program in every
// run: an A/A run, whose sides differ by the machine's noise alone.
bool same_binaries(const Result& result, const std::string& program)
{
    // Holds the hash of the previous matching run; comparing neighbours is enough to prove all
    // equal. One missing hash makes the answer no, and so does a program without runs.
    std::string sha256;
    for (const RunRecord& run : result.runs) {
        if (run.program != program)
            continue;
        if (run.binary.sha256.empty() || (!sha256.empty() && run.binary.sha256 != sha256))
            return false;
        sha256 = run.binary.sha256;
    }
    return !sha256.empty();
}

std::string block_lines(const Result& result)
{
    if (!result.settings.interleaved)
        return {};
    std::string lines;
    // Follows from alpha alone, so a stricter alpha raises the number of blocks the hint asks for.
    const int needed = blocks_to_reach_alpha(ComparisonCriteria{}.alpha);
    const Result a = side_result(result, Side::a);
    const Result b = side_result(result, Side::b);
    for (const std::string& program : result.settings.programs) {
        const BlockPairs pairs = block_pairs(a.runs, b.runs, program);
        // A program without a complete pair has no ratio, and no median to take.
        if (pairs.blocks.empty())
            continue;
        std::vector<double> ratios;
        std::string shown;
        for (std::size_t i = 0; i < pairs.blocks.size(); ++i) {
            // B divided by A: 2.0 for A and 2.1 for B show as 1.050, and equal figures as 1.000.
            ratios.push_back(pairs.second[i] / pairs.first[i]);
            if (!shown.empty())
                shown += ' ';
            shown += decimal_figure(ratios.back(), 3);
        }
        lines += "  " + program + ": " + shown + " (" + std::to_string(ratios.size()) +
                 (ratios.size() == 1 ? " block" : " blocks") + "), median " + decimal_figure(median_of(ratios), 3) +
                 (same_binaries(result, program) ? "; A/A: the same program on both sides, so this is the noise" : "") +
                 "\n";
        // One repeat makes one block, so the number of blocks needed is also the --repeat to
        // suggest.
        if (static_cast<int>(ratios.size()) < needed)
            lines += "    the paired test needs at least " + std::to_string(needed) + " blocks to reach p < " +
                     significant_figure(ComparisonCriteria{}.alpha) + " (zorm run --repeat " + std::to_string(needed) +
                     ")\n";
    }
    return lines.empty() ? lines
                         : "\nB over A, block by block (zorm compare on this result judges them paired):\n" + lines;
}

} // namespace

std::string findings_text(const Result& result)
{
    return drift_lines(result, ComparisonCriteria{}.alpha) + disturbance_lines(result) + block_lines(result);
}

} // namespace zorm
