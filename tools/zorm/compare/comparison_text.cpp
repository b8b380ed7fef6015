#include "tools/zorm/compare/comparison_text.h"

#include "tools/common/text.h"

namespace zorm {

namespace {

std::string range_text(const ResultFigures& result)
{
    const ProgramSummary& figures = result.figures;
    if (!result.present)
        return "not run in this result";
    if (!figures.sample.median)
        return "no counted run (" + std::to_string(figures.runs) + " runs)";
    std::string text = whole_figure(*figures.sample.median) + " net QUIPs, median of " +
                       std::to_string(figures.sample.count) + " counted of " + std::to_string(figures.runs) + " runs";
    if (figures.sample.count > 1)
        text += " (" + whole_figure(*figures.sample.min) + " to " + whole_figure(*figures.sample.max) + ")";
    return text;
}

// The lines under a result's row that say how sure its verdict is.
std::string confidence_lines(const ResultFigures& result, const ProgramSummary& first,
                             const ComparisonCriteria& criteria)
{
    const SampleComparison& comparison = *result.comparison;
    if (comparison.verdict == Verdict::not_comparable)
        return {};
    const std::string level = percent_text(1.0 - criteria.alpha);
    std::string text = "     ratio " + ratio_text(comparison.ratio.ratio);
    if (comparison.ratio.interval)
        text += ", " + level + " interval " + ratio_text(comparison.ratio.interval->low) + " to " +
                ratio_text(comparison.ratio.interval->high);
    else
        text += ", no " + level + " interval";
    text += " from " + std::to_string(result.figures.sample.count) + " against " + std::to_string(first.sample.count) +
            " runs; p = " + significant_figure(comparison.test.p, 2) +
            (comparison.test.exact ? " (exact Mann-Whitney U)\n" : " (Mann-Whitney U, normal approximation)\n");
    if (comparison.verdict != Verdict::inconclusive)
        return text;
    text += "     p < " + significant_figure(criteria.alpha) + " needs at least " +
            std::to_string(comparison.runs_to_reach_alpha) + " runs per side; ";
    if (!comparison.difference_in_sight)
        return text + "no difference larger than " + percent_text(criteria.threshold) +
               " is in sight: the interval holds 1 and lies within ±" +
               percent_text(thresholds_in_sight * criteria.threshold) + "\n";
    if (!comparison.runs_to_resolve)
        return text + "with one run per side the spread, and so the runs a difference of this size needs, is unknown\n";
    const std::string runs = std::to_string(*comparison.runs_to_resolve);
    if (*comparison.runs_to_resolve >= most_runs_estimated)
        return text + "a difference this close to the threshold needs " + runs + " or more runs per side to resolve\n";
    return text + "about " + runs + " runs per side would resolve a difference of this size (zorm run --repeat " +
           runs + ")\n";
}

} // namespace

std::string percent_text(double fraction)
{
    return significant_figure(fraction * 100.0) + " %";
}

std::string verdict_label(const ResultFigures& result, const ComparisonCriteria& criteria)
{
    return verdict_label(*result.comparison, criteria, result.not_comparable);
}

std::string ratio_text(double ratio)
{
    return decimal_figure(ratio, 4);
}

std::string criteria_text(const ComparisonCriteria& criteria)
{
    return "Each against A: faster or slower only when p < " + significant_figure(criteria.alpha) + " and the whole " +
           percent_text(1.0 - criteria.alpha) + " interval of the ratio lies beyond ±" +
           percent_text(criteria.threshold);
}

std::string verdict_label(const SampleComparison& comparison, const ComparisonCriteria& criteria,
                          const std::string& not_comparable)
{
    if (comparison.verdict == Verdict::not_comparable)
        return "not comparable: " + (not_comparable.empty() ? "a figure that is not positive" : not_comparable);
    if (comparison.same_figures)
        return "no difference: the same figures on both sides";
    if (comparison.verdict == Verdict::no_difference)
        return "no difference larger than " + percent_text(criteria.threshold);
    return std::string(verdict_name(comparison.verdict));
}

std::string not_verified_text(const std::vector<std::string>& faults)
{
    return "not verified: " + faults.front() +
           (faults.size() == 1 ? ""
                               : "; " + std::to_string(faults.size()) + " faults in all, as zorm verify names them");
}

std::string comparison_text(const std::vector<LoadedResult>& results, const Comparison& comparison)
{
    std::string text;
    for (std::size_t r = 0; r < results.size(); ++r) {
        text += result_name(r) + ": " + shown_text(results[r].path) + " (" + shown_text(results[r].result.host) + ", " +
                shown_text(results[r].result.date) + ")\n";
        if (r < comparison.faults.size() && !comparison.faults[r].empty())
            text += "   " + shown_text(not_verified_text(comparison.faults[r])) + "\n";
    }
    text += criteria_text(comparison.criteria) + "\n";
    for (const ProgramComparison& program : comparison.programs) {
        text += "\n" + program.program + "\n";
        for (std::size_t r = 0; r < program.results.size(); ++r) {
            const ResultFigures& result = program.results[r];
            text += "  " + result_name(r) + "  " + range_text(result);
            if (result.ratio)
                text += ", " + decimal_figure(*result.ratio, 3) + " × A";
            if (result.comparison)
                text += ": " + verdict_label(result, comparison.criteria) + "\n" +
                        confidence_lines(result, program.results.front().figures, comparison.criteria);
            else
                text += "\n";
        }
    }
    text += comparison.differences.empty() ? "\nNothing else differs.\n" : "\nWhat differs, most likely cause first:\n";
    for (const Difference& row : comparison.differences) {
        text += "  " + std::string(difference_kind_name(row.kind)) + ": " + shown_text(row.name) + "\n";
        for (std::size_t r = 0; r < row.values.size(); ++r)
            text += "    " + result_name(r) + ": " + shown_text(row.values[r]) + "\n";
    }
    return text;
}

} // namespace zorm
