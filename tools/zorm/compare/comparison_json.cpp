#include "tools/zorm/compare/comparison_json.h"

#include <nlohmann/json.hpp>

namespace zorm {

namespace {

using Json = nlohmann::ordered_json;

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

Json comparison_json_of(const ResultFigures& result)
{
    if (!result.comparison)
        return nullptr;
    const SampleComparison& comparison = *result.comparison;
    if (comparison.verdict == Verdict::not_comparable)
        return nullptr;
    return {{"ratio_of_medians", comparison.ratio_of_medians},
            {"ratio", comparison.ratio.ratio},
            {"ratio_interval", interval_json(comparison.ratio.interval)},
            {"p", comparison.test.p},
            {"exact", comparison.test.exact},
            {"same_figures", comparison.same_figures},
            {"u", comparison.test.u},
            {"runs_to_reach_alpha", comparison.runs_to_reach_alpha},
            {"runs_to_resolve", comparison.runs_to_resolve ? Json(*comparison.runs_to_resolve) : Json(nullptr)}};
}

} // namespace

std::string comparison_json(const std::vector<LoadedResult>& results, const Comparison& comparison)
{
    Json document = {{"schema", compare_json_schema},
                     {"alpha", comparison.criteria.alpha},
                     {"threshold_percent", comparison.criteria.threshold * 100.0},
                     {"results", Json::array()},
                     {"programs", Json::array()},
                     {"differences", Json::array()}};
    for (std::size_t r = 0; r < results.size(); ++r) {
        const std::vector<std::string> faults =
            r < comparison.faults.size() ? comparison.faults[r] : std::vector<std::string>{};
        document["results"].push_back({{"name", result_name(r)},
                                       {"path", results[r].path},
                                       {"host", results[r].result.host},
                                       {"date", results[r].result.date},
                                       {"verified", faults.empty()},
                                       {"faults", faults}});
    }
    for (const ProgramComparison& program : comparison.programs) {
        Json rows = Json::array();
        for (std::size_t r = 0; r < program.results.size(); ++r) {
            const ResultFigures& result = program.results[r];
            const ProgramSummary& figures = result.figures;
            const bool compared = result.comparison.has_value();
            const bool not_comparable = compared && result.comparison->verdict == Verdict::not_comparable;
            rows.push_back(
                {{"name", result_name(r)},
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
                 {"verdict", compared ? Json(std::string(verdict_name(result.comparison->verdict))) : Json(nullptr)},
                 {"not_comparable", not_comparable ? Json(result.not_comparable) : Json(nullptr)},
                 {"statistics", comparison_json_of(result)}});
        }
        document["programs"].push_back({{"program", program.program}, {"results", rows}});
    }
    for (const Difference& row : comparison.differences)
        document["differences"].push_back(
            {{"kind", std::string(difference_kind_name(row.kind))}, {"name", row.name}, {"values", row.values}});
    // Replacement, not an exception, for text that is not UTF-8: it came from
    // the files. ASCII only, every other character escaped, so that no control
    // character (C1 ones included) reaches a terminal that shows it.
    return document.dump(2, ' ', true, Json::error_handler_t::replace) + "\n";
}

} // namespace zorm
