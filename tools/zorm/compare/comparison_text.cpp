/*
 * Words a comparison for a terminal and supplies the phrases that the tables reuse.
 * comparison_text lists the results and criteria, then gives each program a row per result, with
 * lines on confidence, advice and disturbance beneath it, and ends with what else differs. The
 * helpers for those lines bring their own indentation and newline or return nothing, so the caller
 * can append them unconditionally. Advice takes two steps: runs_advice reduces a judgement of
 * either design to a RunsAdvice, which advice_phrases or runs_needed_cell then words at length or
 * briefly.
 */
#include "tools/zorm/compare/comparison_text.h"

#include <algorithm>

namespace zorm {

namespace {

std::string range_text(const ResultFigures& result)
{
    const ProgramSummary& figures = result.figures;
    // The order of the tests matters: a program that was not run is told apart from one that ran
    // without a counted run, and only after both is the median certain to be there to read.
    if (!result.present)
        return "not run in this result";
    if (!figures.sample.median)
        return "no counted run (" + std::to_string(figures.runs) + " runs)";
    std::string text = prefixed_figure(*figures.sample.median) + " net QUIPS, median of " +
                       std::to_string(figures.sample.count) + " counted of " + std::to_string(figures.runs) + " runs";
    if (figures.sample.count > 1)
        text += " (" + prefixed_figure(*figures.sample.min) + " to " + prefixed_figure(*figures.sample.max) + ")";
    return text;
}

// A line under a result's row, or nothing for nothing.
std::string indented_line(const std::string& text)
{
    // Five spaces set the line under the text of its row, which starts with two spaces, a
    // one-letter name and two more spaces.
    return text.empty() ? text : "     " + text + "\n";
}

// What the estimate and the test rest on: "from 5 against 5 runs; p = 0.0079
// (exact Mann-Whitney U); separate results, independent samples".
std::string test_text(const Judgement& judgement, const ResultFigures& result, const ProgramSummary& first)
{
    // An interleaved design is counted in blocks, since its ratio is paired; separate results are
    // counted per side, this result first and A second, so 6 runs of B and 5 of A read "from 6
    // against 5 runs".
    const bool paired = judgement.design == Design::interleaved;
    const std::string counted = paired ? std::to_string(judgement.blocks) + " blocks"
                                       : std::to_string(result.figures.sample.count) + " against " +
                                             std::to_string(first.sample.count) + " runs";
    const std::string test = paired ? "Wilcoxon signed-rank" : "Mann-Whitney U";
    return " from " + counted + "; " + p_value_text(judgement.p) +
           (judgement.exact ? " (exact " + test + ")" : " (" + test + ", normal approximation)") + "; " +
           std::string(design_text(judgement.design)) + "\n";
}

// The lines under a result's row that say how sure its verdict is, and for
// an inconclusive one what would settle it.
std::string confidence_lines(const ResultFigures& result, const ProgramSummary& first,
                             const ComparisonCriteria& criteria)
{
    const Judgement judgement = judgement_of(result);
    // The label in the row already says why nothing could be compared, and there is no estimate to
    // back up.
    if (judgement.verdict == Verdict::not_comparable)
        return {};
    std::string text = std::string("     ") + (judgement.design == Design::interleaved ? "paired ratio " : "ratio ") +
                       ratio_text(judgement.ratio.ratio);
    if (judgement.ratio.interval)
        text += ", interval " + ratio_interval_text(*judgement.ratio.interval, criteria);
    else
        text += ", no " + percent_text(1.0 - criteria.alpha) + " interval";
    text += test_text(judgement, result, first);
    if (judgement.verdict != Verdict::inconclusive)
        return text;
    // The counts go in as A's first, then this result's. Advice may come back empty, and then the
    // text ends with the test's line.
    const std::vector<std::string> advice =
        advice_phrases(runs_advice(judgement, first.sample.count, result.figures.sample.count), criteria);
    return advice.empty() ? text : text + "     " + joined(advice, "; ") + "\n";
}

// "at the runs' spread of 5.7 % (standard deviation) and the 5 % threshold".
std::string resting_on(const RunsAdvice& advice, const ComparisonCriteria& criteria)
{
    // Reads log_spread without a test, so a caller must have checked that it is set. The spread is
    // a standard deviation of logarithms, which for small values is close to a relative spread:
    // 0.057 is shown as 5.7 %.
    return "at the observed spread of " + percent_figure(*advice.log_spread * 100.0) +
           " (standard deviation) and the " + percent_text(criteria.threshold) + " threshold";
}

} // namespace

std::string disturbance_note(const ResultFigures& result, const ResultFigures& first, const std::string& name)
{
    // Compares whether there was disturbance, not how much: with 1 disturbed run on one side and 5
    // on the other, neither side is singled out and no note appears.
    if ((result.disturbed_runs > 0) == (first.disturbed_runs > 0))
        return {};
    const bool this_one = result.disturbed_runs > 0;
    const int count = this_one ? result.disturbed_runs : first.disturbed_runs;
    // The disturbed side is named first with its count, so the two names swap places when it is A
    // that was disturbed.
    return (this_one ? name : result_name(0)) + " had " + std::to_string(count) +
           (count == 1 ? " counted run" : " counted runs") + " disturbed by other work and " +
           (this_one ? result_name(0) : name) + " none: the difference may be the disturbance's";
}

std::string verdict_label(const ResultFigures& result, const ComparisonCriteria& criteria)
{
    const Judgement judgement = judgement_of(result);
    return verdict_label(judgement.verdict, judgement.same_figures, criteria, result.not_comparable);
}

std::string ratio_text(double ratio)
{
    return decimal_figure(ratio, 4);
}

std::string ratio_interval_text(const ConfidenceInterval& interval, const ComparisonCriteria& criteria)
{
    return ratio_text(interval.low) + " to " + ratio_text(interval.high) + " (" +
           confidence_text(interval.confidence, 1.0 - criteria.alpha) + ")";
}

std::string criteria_text(const ComparisonCriteria& criteria)
{
    return "Each against A: faster or slower only when p < " + significant_figure(criteria.alpha) +
           " and the whole interval of the ratio (at least " + percent_text(1.0 - criteria.alpha) +
           " confidence) lies beyond ±" + percent_text(criteria.threshold);
}

std::string verdict_label(const SampleComparison& comparison, const ComparisonCriteria& criteria,
                          const std::string& not_comparable)
{
    return verdict_label(comparison.verdict, comparison.same_figures, criteria, not_comparable);
}

std::string verdict_label(Verdict verdict, bool same_figures, const ComparisonCriteria& criteria,
                          const std::string& not_comparable)
{
    // Comes before the verdict is looked at, so identical figures get this wording whatever the
    // verdict says.
    if (same_figures)
        return "no difference: the same figures on both sides";
    if (verdict == Verdict::no_difference)
        return "no difference larger than " + percent_text(criteria.threshold);
    // The reason is optional; without one the label falls back to the figure that is not positive,
    // so that the colon is never left with nothing after it.
    if (verdict == Verdict::not_comparable)
        return "not comparable: " + (not_comparable.empty() ? "a figure that is not positive" : not_comparable);
    return std::string(verdict_name(verdict));
}

ComparisonCriteria criteria_of(const Comparison& comparison, const ProgramComparison& program)
{
    // Works on a copy and replaces the threshold alone: alpha, and with it the confidence asked
    // for, stays the same for all programs.
    ComparisonCriteria criteria = comparison.criteria;
    criteria.threshold = program.threshold.threshold;
    return criteria;
}

std::string result_heading(const LoadedResult& loaded)
{
    std::string heading = shown_text(loaded.path);
    // Both sides of an interleaved result can share a path, host and date, so the side and its
    // programs folder are what tell their headings apart.
    if (loaded.side)
        heading += ", side " + std::string(name_of(*loaded.side)) + " (" +
                   shown_text(loaded.result.settings.programs_dir.value_or("zorm's own folder, then PATH")) + ")";
    return heading + " (" + shown_text(loaded.result.host) + ", " + shown_text(loaded.result.date) + ")";
}

std::string threshold_line(const ProgramComparison& program)
{
    // The newline is added only to a real line, so a program without a noise floor leaves no blank
    // line under its name.
    if (program.threshold.from.empty())
        return {};
    return "  " + program.threshold.from + "\n";
}

RunsAdvice runs_advice(const SampleComparison& comparison, int first_count, int second_count)
{
    return runs_advice(judgement_of(comparison), first_count, second_count);
}

RunsAdvice runs_advice(const Judgement& judgement, int first_count, int second_count)
{
    RunsAdvice advice;
    const bool paired = judgement.design == Design::interleaved;
    // The smaller side limits what the test can show: 4 runs against 7 count as 4. For paired runs
    // the two counts are ignored and the number of blocks is used.
    advice.fewest = paired ? judgement.blocks : std::min(first_count, second_count);
    advice.to_reach_alpha = judgement.to_reach_alpha;
    advice.to_resolve = judgement.to_resolve;
    advice.log_spread = judgement.log_spread;
    advice.difference_in_sight = judgement.difference_in_sight;
    if (paired)
        advice.unit = "blocks";
    return advice;
}

std::vector<std::string> advice_phrases(const RunsAdvice& advice, const ComparisonCriteria& criteria)
{
    std::vector<std::string> phrases;
    // Stands apart from the chain below, so this phrase can be followed by one about resolving the
    // difference.
    if (advice.fewest < advice.to_reach_alpha)
        phrases.push_back("p < " + significant_figure(criteria.alpha) + " needs at least " +
                          std::to_string(advice.to_reach_alpha) + " " + advice.unit);
    // The first case that fits wins. With no difference in sight, more runs are not suggested;
    // next, a missing estimate or spread is caught, which makes the reads of both in the later
    // cases valid. If the runs already reach an estimate below most_runs_estimated, no phrase is
    // added.
    if (!advice.difference_in_sight) {
        phrases.push_back("no difference larger than " + percent_text(criteria.threshold) +
                          " is in sight: the interval holds 1 and lies within ±" +
                          percent_text(thresholds_in_sight * criteria.threshold));
    } else if (!advice.to_resolve || !advice.log_spread) {
        phrases.push_back("the spread, and so the " + advice.unit +
                          " a difference of this size needs, is unknown from single runs");
    } else if (*advice.to_resolve >= most_runs_estimated) {
        // An estimate at or above most_runs_estimated is worded as a lower bound, and no command
        // is suggested for it.
        phrases.push_back("a difference this close to the threshold needs " + std::to_string(*advice.to_resolve) +
                          " or more " + advice.unit + " to resolve, " + resting_on(advice, criteria));
    } else if (*advice.to_resolve > advice.fewest) {
        // The count appears in the sentence and again in the command: with 5 runs per side and an
        // estimate of 98, it ends in "zorm run --repeat 98".
        const std::string count = std::to_string(*advice.to_resolve);
        phrases.push_back("about " + count + " " + advice.unit + " would resolve a difference of this size, " +
                          resting_on(advice, criteria) + " (" + advice.more + " " + count + ")");
    }
    return phrases;
}

std::string runs_needed_cell(const RunsAdvice& advice, const ComparisonCriteria& criteria)
{
    // Up to two parts share the cell. With 3 runs per side, 4 needed to reach an alpha of 0.05 and
    // an estimate of 98 below most_runs_estimated, it reads "at least 4 runs per side for p <
    // 0.05; about 98 runs per side" and then the spread and threshold.
    std::vector<std::string> parts;
    if (advice.fewest < advice.to_reach_alpha)
        parts.push_back("at least " + std::to_string(advice.to_reach_alpha) + " " + advice.unit + " for p < " +
                        significant_figure(criteria.alpha));
    if (!advice.difference_in_sight)
        parts.push_back("none more: no difference larger than " + percent_text(criteria.threshold) + " in sight");
    else if (!advice.to_resolve || !advice.log_spread)
        parts.push_back("unknown: single runs show no spread");
    else if (*advice.to_resolve > advice.fewest)
        parts.push_back((*advice.to_resolve >= most_runs_estimated
                             ? std::to_string(*advice.to_resolve) + " or more "
                             : "about " + std::to_string(*advice.to_resolve) + " ") +
                        advice.unit + " (spread " + percent_figure(*advice.log_spread * 100.0) + ", threshold " +
                        percent_text(criteria.threshold) + ")");
    return parts.empty() ? "–" : joined(parts, "; ");
}

std::string comparison_text(const std::vector<LoadedResult>& results, const Comparison& comparison)
{
    std::string text;
    for (std::size_t r = 0; r < results.size(); ++r)
        text += result_name(r) + ": " + result_heading(results[r]) + "\n";
    text += criteria_text(comparison.criteria) + "\n";
    for (const ProgramComparison& program : comparison.programs) {
        const ComparisonCriteria criteria = criteria_of(comparison, program);
        text += "\n" + program.program + "\n" + threshold_line(program);
        for (std::size_t r = 0; r < program.results.size(); ++r) {
            const ResultFigures& result = program.results[r];
            text += "  " + result_name(r) + "  " + range_text(result);
            if (result.ratio)
                text += ", " + ratio_text(*result.ratio) + " × A";
            // The verdict closes the row with its own newline before the lines beneath it are
            // added; a result without a comparison needs just the newline. The first entry of
            // program.results serves as the baseline for the counts and for the disturbance.
            if (result.comparison)
                text += ": " + verdict_label(result, criteria) + "\n" +
                        confidence_lines(result, program.results.front().figures, criteria) +
                        indented_line(disturbance_note(result, program.results.front(), result_name(r)));
            else
                text += "\n";
        }
    }
    text += comparison.differences.empty() ? "\nNothing else differs.\n" : "\nWhat differs, most likely cause first:\n";
    // Uses the label and shown texts of a difference, where the Markdown table takes its name and
    // values. Each text goes through shown_text by itself, as this output is not escaped as a
    // whole at the end.
    for (const Difference& row : comparison.differences) {
        text += "  " + std::string(difference_kind_name(row.kind)) + ": " + shown_text(row.label) + "\n";
        for (std::size_t r = 0; r < row.shown.size(); ++r)
            text += "    " + result_name(r) + ": " + shown_text(row.shown[r]) + "\n";
    }
    return text;
}

} // namespace zorm
