/*
 * Renders a finished comparison as one JSON document, without recomputing any statistics.
 * comparison_json writes the results, then a row per program and result, then the differences; the
 * helpers above it turn each part into a JSON value. A figure that does not exist is written as
 * null under its usual key, so readers find the same keys in each row. The ordered JSON type keeps
 * the keys in the order written here, which makes that order part of the output.
 */
#include "tools/zorm/compare/comparison_json.h"

#include "tools/zorm/result/json_text.h"

#include <nlohmann/json.hpp>

namespace zorm {

namespace {

using Json = nlohmann::ordered_json;

// Null and zero stay apart: a value of 0 is written as a number, and only a missing one becomes
// null.
Json optional_number(const std::optional<double>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json interval_json(const std::optional<ConfidenceInterval>& interval)
{
    if (!interval)
        return nullptr;
    return {{"low", interval->low}, {"high", interval->high}, {"confidence", interval->confidence}};
}

// The statistics of two results compared as independent samples.
Json separate_json(const SampleComparison& comparison)
{
    // The keys and their order match those of paired_json, with null for what only the paired
    // design has. A key added to one must be added to the other, or readers would have to look at
    // the design first.
    return {{"design", std::string(design_text(Design::separate))},
            {"ratio_of_medians", comparison.ratio_of_medians},
            {"ratio", comparison.ratio.ratio},
            {"ratio_interval", interval_json(comparison.ratio.interval)},
            {"p", comparison.test.p},
            {"exact", comparison.test.exact},
            {"same_figures", comparison.same_figures},
            {"u", comparison.test.u},
            {"runs_to_reach_alpha", comparison.runs_to_reach_alpha},
            {"runs_to_resolve", comparison.runs_to_resolve ? Json(*comparison.runs_to_resolve) : Json(nullptr)},
            {"blocks", nullptr},
            {"block_ratios", nullptr},
            {"median_block_ratio", nullptr},
            {"v", nullptr},
            {"ranked_blocks", nullptr},
            {"as_separate_results", nullptr}};
}

// The statistics of side B against side A block by block; beside them what
// the same runs would give as two separate results.
Json paired_json(const PairedComparison& paired, const SampleComparison& separate)
{
    // The nested object has a verdict of its own, because the verdict of the row is the paired one
    // and the two can differ. Its own "as_separate_results" is null, so the nesting ends there.
    Json as_separate = separate_json(separate);
    as_separate["verdict"] = std::string(verdict_name(separate.verdict));
    // The keys named for runs hold blocks in this design: a "runs_to_resolve" of 12 means 12
    // blocks. The ratio of medians comes from the separate comparison, while ratio, interval and p
    // come from the pairs.
    return {{"design", std::string(design_text(Design::interleaved))},
            {"ratio_of_medians", separate.ratio_of_medians},
            {"ratio", paired.ratio.ratio},
            {"ratio_interval", interval_json(paired.ratio.interval)},
            {"p", paired.test.p},
            {"exact", paired.test.exact},
            {"same_figures", paired.same_figures},
            {"u", nullptr},
            {"runs_to_reach_alpha", paired.blocks_to_reach_alpha},
            {"runs_to_resolve", paired.blocks_to_resolve ? Json(*paired.blocks_to_resolve) : Json(nullptr)},
            {"blocks", paired.block_ratios.size()},
            {"block_ratios", paired.block_ratios},
            {"median_block_ratio", paired.median_block_ratio},
            {"v", paired.test.v},
            {"ranked_blocks", paired.test.ranked},
            {"as_separate_results", as_separate}};
}

Json comparison_json_of(const ResultFigures& result)
{
    // The comparison is tested first because judgement_of needs one to read. The first column and
    // columns that are not comparable both get null, so the statistics of an empty sample are not
    // written as if they were findings.
    if (!result.comparison || judgement_of(result).verdict == Verdict::not_comparable)
        return nullptr;
    if (result.paired)
        return paired_json(*result.paired, *result.comparison);
    return separate_json(*result.comparison);
}

Json drift_json(const TrendTest& drift)
{
    return {{"trend", drift.trend},
            {"p", drift.p},
            {"exact", drift.exact},
            {"s", drift.s},
            {"change_percent", optional_number(drift.change_percent)}};
}

} // namespace

// The results must be the ones the comparison was made from, in the same order: columns are
// matched by index alone, and names are derived from it.
std::string comparison_json(const std::vector<LoadedResult>& results, const Comparison& comparison)
{
    // Thresholds are fractions inside the program and percentages in the document: 0.01 is written
    // as 1. alpha stays a fraction.
    Json document = {{"schema", compare_json_schema},
                     {"alpha", comparison.criteria.alpha},
                     {"threshold_percent", comparison.criteria.threshold * 100.0},
                     {"results", Json::array()},
                     {"programs", Json::array()},
                     {"differences", Json::array()}};
    for (std::size_t r = 0; r < results.size(); ++r)
        document["results"].push_back({{"name", result_name(r)},
                                       {"path", results[r].path},
                                       {"side", results[r].side ? Json(name_of(*results[r].side)) : Json(nullptr)},
                                       {"host", results[r].result.host},
                                       {"date", results[r].result.date}});
    for (const ProgramComparison& program : comparison.programs) {
        Json rows = Json::array();
        for (std::size_t r = 0; r < program.results.size(); ++r) {
            const ResultFigures& result = program.results[r];
            const ProgramSummary& figures = result.figures;
            // Tells the baseline from a column that could not be judged. The baseline has a null
            // verdict and a null reason; a column that is not comparable has that verdict and the
            // reason in words; any other compared column has its verdict and a null reason.
            const bool compared = result.comparison.has_value();
            const Verdict verdict = compared ? judgement_of(result).verdict : Verdict::not_comparable;
            const bool not_comparable = compared && verdict == Verdict::not_comparable;
            rows.push_back({{"name", result_name(r)},
                            {"present", result.present},
                            {"runs", figures.runs},
                            {"counted_runs", figures.sample.count},
                            {"median_net_quips", optional_number(figures.sample.median)},
                            {"min_net_quips", optional_number(figures.sample.min)},
                            {"max_net_quips", optional_number(figures.sample.max)},
                            {"mean_net_quips", optional_number(figures.sample.mean)},
                            {"standard_deviation", optional_number(figures.sample.standard_deviation)},
                            {"coefficient_of_variation", optional_number(figures.sample.coefficient_of_variation)},
                            {"median_interval", interval_json(figures.sample.median_interval)},
                            {"ratio_to_first", optional_number(result.ratio)},
                            {"verdict", compared ? Json(std::string(verdict_name(verdict))) : Json(nullptr)},
                            {"not_comparable", not_comparable ? Json(result.not_comparable) : Json(nullptr)},
                            {"statistics", comparison_json_of(result)},
                            {"drift", drift_json(result.drift)},
                            {"disturbed_runs", result.disturbed_runs}});
        }
        // The threshold this program was judged with, which may differ from the one at the top of
        // the document. "threshold_said" is null where no explanation was recorded for it.
        document["programs"].push_back(
            {{"program", program.program},
             {"threshold_percent", program.threshold.threshold * 100.0},
             {"threshold_said", program.threshold.from.empty() ? Json(nullptr) : Json(program.threshold.from)},
             {"results", rows}});
    }
    // Writes name and values, not label and shown, so that readers get the exact texts the
    // difference was decided on and not the rounded ones meant for people.
    for (const Difference& row : comparison.differences)
        document["differences"].push_back(
            {{"kind", std::string(difference_kind_name(row.kind))}, {"name", row.name}, {"values", row.values}});
    return json_document_text(document);
}

} // namespace zorm
