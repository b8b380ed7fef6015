/*
 * Turns a finished comparison into a Markdown page or CSV text. Both forms build rows of cells by
 * position, so a row builder and the header it is printed under must change together. The
 * statistics of a verdict are filled in only where judged holds, and are otherwise left as empty
 * cells so that the columns stay aligned. Markdown shows rounded figures for reading and is
 * escaped as a whole at the end, while CSV writes numbers through exact_number and passes its free
 * texts through csv_text.
 */
#include "tools/zorm/compare/comparison_tables.h"

#include "tools/common/tables.h"
#include "tools/common/text.h"
#include "tools/zorm/compare/comparison_text.h"

namespace zorm {

namespace {

std::string optional_figure(const std::optional<double>& figure)
{
    return figure ? prefixed_figure(*figure) : std::string();
}

// Whether a column has a verdict against the first, and so the figures it rests on.
bool judged(const ResultFigures& result)
{
    // The comparison is tested first because judgement_of needs one; a result without it, or one
    // that could not be compared, counts as not judged.
    return result.comparison && judgement_of(result).verdict != Verdict::not_comparable;
}

// How sure a verdict is, as compare's text says it: the Hodges-Lehmann
// ratio (paired, of an interleaved result's blocks), its interval, p and
// the design it rests on; empty where there is no verdict.
TableRow confidence_cells(const ResultFigures& result, const ComparisonCriteria& criteria)
{
    // Four empty cells, not an empty row: they stand under the last four headings of the program's
    // table.
    if (!judged(result))
        return {"", "", "", ""};
    const Judgement judgement = judgement_of(result);
    const std::optional<ConfidenceInterval>& interval = judgement.ratio.interval;
    // Without an interval the cell still says which confidence was wanted: an alpha of 0.05 gives
    // 1 - 0.05, so a 95 % interval is named as missing.
    return {ratio_text(judgement.ratio.ratio),
            interval ? ratio_interval_text(*interval, criteria)
                     : "no " + percent_text(1.0 - criteria.alpha) + " interval",
            p_figure(judgement.p), std::string(design_text(judgement.design))};
}

TableRow markdown_row(const std::string& name, const ResultFigures& result, const ComparisonCriteria& criteria)
{
    const SampleSummary& sample = result.figures.sample;
    // Six cells here and four from confidence_cells make the ten of the header. A program that was
    // not run says so, while one that ran without a counted run leaves the median empty and shows
    // a count such as "0 of 3". The range needs two counted runs, as a single one would only
    // repeat the median.
    TableRow row = {name,
                    result.present ? optional_figure(sample.median) : "not run",
                    std::to_string(sample.count) + " of " + std::to_string(result.figures.runs),
                    sample.count > 1 ? prefixed_figure(*sample.min) + " to " + prefixed_figure(*sample.max) : "",
                    result.ratio ? ratio_text(*result.ratio) : "",
                    result.comparison ? verdict_label(result, criteria) : ""};
    const TableRow confidence = confidence_cells(result, criteria);
    row.insert(row.end(), confidence.begin(), confidence.end());
    return row;
}

std::string differences_markdown(const Comparison& comparison, std::size_t result_count)
{
    if (comparison.differences.empty())
        return "Nothing else differs.\n";
    // Two fixed columns, then one per result; each row appends difference.values as they stand, so
    // these must hold one entry per result in the same order.
    TableRow header = {"kind", "what"};
    for (std::size_t r = 0; r < result_count; ++r)
        header.push_back(result_name(r));
    std::vector<TableRow> rows;
    for (const Difference& difference : comparison.differences) {
        TableRow row = {std::string(difference_kind_name(difference.kind)), difference.name};
        row.insert(row.end(), difference.values.begin(), difference.values.end());
        rows.push_back(std::move(row));
    }
    return markdown_table(header, rows);
}

std::string optional_number(const std::optional<double>& value)
{
    // An absent value becomes an empty cell, which a spreadsheet can tell from a measured 0.
    return value ? exact_number(*value) : std::string();
}

std::string side_cell(const LoadedResult& loaded)
{
    return loaded.side ? name_of(*loaded.side) : "";
}

TableRow csv_row(const ProgramComparison& program, const std::string& name, const LoadedResult& loaded,
                 const ResultFigures& result)
{
    const SampleSummary& sample = result.figures.sample;
    // These sixteen cells are written for each row, whatever the verdict, in the order of the
    // header in comparison_csv. The verdict and the reason for not_comparable are among them, so a
    // row without statistics still explains itself. The threshold is held as a fraction and
    // written as a percentage: 0.05 becomes 5.
    TableRow row = {csv_text(program.program),
                    csv_text(name),
                    csv_text(loaded.path),
                    csv_text(loaded.result.host),
                    csv_text(loaded.result.date),
                    side_cell(loaded),
                    result.present ? "true" : "false",
                    std::to_string(result.figures.runs),
                    std::to_string(sample.count),
                    optional_number(sample.median),
                    optional_number(sample.min),
                    optional_number(sample.max),
                    optional_number(result.ratio),
                    result.comparison ? csv_text(verdict_name(judgement_of(result).verdict)) : "",
                    csv_text(result.not_comparable),
                    exact_number(program.threshold.threshold * 100.0)};
    // Padding with seven empty strings brings the row to the 23 columns of the header, the same
    // width that the seven statistics below give. A cell added to the statistics needs the 7
    // raised too.
    if (!judged(result)) {
        row.resize(row.size() + 7);
        return row;
    }
    const Judgement judgement = judgement_of(result);
    // The interval may be missing although the verdict has a ratio and a p: then just its two ends
    // and its confidence stay empty.
    const std::optional<ConfidenceInterval>& interval = judgement.ratio.interval;
    const TableRow statistics = {csv_text(design_text(judgement.design)),
                                 exact_number(judgement.ratio.ratio),
                                 interval ? exact_number(interval->low) : "",
                                 interval ? exact_number(interval->high) : "",
                                 interval ? exact_number(interval->confidence) : "",
                                 exact_number(judgement.p),
                                 judgement.exact ? "true" : "false"};
    row.insert(row.end(), statistics.begin(), statistics.end());
    return row;
}

} // namespace

std::string comparison_markdown(const std::vector<LoadedResult>& results, const Comparison& comparison)
{
    std::vector<TableRow> named;
    for (std::size_t r = 0; r < results.size(); ++r)
        named.push_back(
            {result_name(r), results[r].path, side_cell(results[r]), results[r].result.host, results[r].result.date});
    std::string text = "### Results\n\n" + markdown_table({"result", "file", "side", "host", "date"}, named) + "\n" +
                       criteria_text(comparison.criteria) + ".\n";
    const TableRow header = {"result",  "median net QUIPS",     "counted runs",          "range", "× A",
                             "verdict", "Hodges-Lehmann ratio", "interval of the ratio", "p",     "design"};
    for (const ProgramComparison& program : comparison.programs) {
        // The criteria printed above the tables carry the comparison's own threshold; the verdicts
        // below need the program's, which may differ from one program to the next.
        const ComparisonCriteria criteria = criteria_of(comparison, program);
        std::vector<TableRow> rows;
        // The position in program.results gives the result its letter, so both lists must follow
        // the order of the loaded results.
        for (std::size_t r = 0; r < program.results.size(); ++r)
            rows.push_back(markdown_row(result_name(r), program.results[r], criteria));
        // The threshold judged with, where a noise floor from the archive set it.
        const std::string threshold =
            program.threshold.from.empty() ? "" : markdown_cell(program.threshold.from) + "\n\n";
        text += "\n### " + program.program + "\n\n" + threshold + markdown_table(header, rows);
    }
    text += "\n### What differs, most likely cause first\n\n" + differences_markdown(comparison, results.size());
    // A text from a file may hold what markdown_cell leaves (C1 controls,
    // bytes that are not UTF-8): escaped here, so the page is text only.
    return shown_lines(text);
}

std::string comparison_csv(const std::vector<LoadedResult>& results, const Comparison& comparison)
{
    // The names must keep the order of csv_row's cells: sixteen for any row, then the seven
    // statistics from "design" on.
    std::string text = csv_record({"program",
                                   "name",
                                   "path",
                                   "host",
                                   "date",
                                   "side",
                                   "present",
                                   "runs",
                                   "counted_runs",
                                   "median_net_quips",
                                   "min_net_quips",
                                   "max_net_quips",
                                   "ratio_to_first",
                                   "verdict",
                                   "not_comparable",
                                   "threshold_percent",
                                   "design",
                                   "ratio",
                                   "ratio_interval_low",
                                   "ratio_interval_high",
                                   "ratio_interval_confidence",
                                   "p",
                                   "exact"});
    // results[r] supplies path, host and date for the figures at the same index, so
    // program.results must not be longer than results.
    for (const ProgramComparison& program : comparison.programs)
        for (std::size_t r = 0; r < program.results.size(); ++r)
            text += csv_record(csv_row(program, result_name(r), results[r], program.results[r]));
    return text;
}

} // namespace zorm
