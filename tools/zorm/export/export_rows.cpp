/*
 * Turns loaded results into plain records, and those into flat rows of named cells. export_rows
 * splits interleaved results, then stores summaries and runs with an index into the list of
 * results; flat_summaries and flat_runs follow that index to put the result's own cells at the
 * head of the row. Column names come from the row builders themselves, run on empty records, so
 * names and rows agree by construction. This holds only while a builder pushes the same cells
 * whatever the data, with an empty value for what is absent.
 */
#include "tools/zorm/export/export_rows.h"

#include "tools/zorm/compare/comparison.h"
#include "tools/zorm/result/fields.h"
#include "tools/zorm/result/summary.h"

namespace zorm {

namespace {

// An absent value still yields a cell, holding std::monostate, so that the row keeps its length
// and the columns after it their places.
template <typename Value>
CellValue optional_cell(const std::optional<Value>& value)
{
    if (!value)
        return std::monostate{};
    // Integers of any width go to the one std::int64_t alternative. bool counts as integral too,
    // so an optional truth value would come out as 0 or 1; disturbed is therefore put into its
    // CellValue directly.
    if constexpr (std::is_integral_v<Value>)
        return static_cast<std::int64_t>(*value);
    else
        return *value;
}

CellValue whole(std::int64_t value)
{
    return value;
}

// The five leading cells that summary rows and run rows share. An empty side becomes an empty
// value rather than a text of no characters, which JSON can tell apart.
FlatRow result_cells(const ExportedResult& result)
{
    return {{"result", result.name},
            {"path", result.path},
            {field_name(&RunRecord::side), result.side.empty() ? CellValue(std::monostate{}) : CellValue(result.side)},
            {field_name(&Result::host), result.host},
            {field_name(&Result::date), result.date}};
}

// The median's interval as three cells: "median_interval_low", ...
void add_interval(FlatRow& row, const std::optional<ConfidenceInterval>& interval)
{
    const std::string name = field_name(&ProgramSummary::sample, &SampleSummary::median_interval);
    // Takes the member to read as a pointer, so that one test for a missing interval serves the
    // three cells; without an interval all three are pushed empty.
    const auto part = [&interval](double ConfidenceInterval::*member) {
        return interval ? CellValue((*interval).*member) : CellValue(std::monostate{});
    };
    row.push_back({name + "_" + field_name(&ConfidenceInterval::low), part(&ConfidenceInterval::low)});
    row.push_back({name + "_" + field_name(&ConfidenceInterval::high), part(&ConfidenceInterval::high)});
    row.push_back({name + "_" + field_name(&ConfidenceInterval::confidence), part(&ConfidenceInterval::confidence)});
}

// The order of the cells here is the order of the columns. The interval has to be added between
// spread_percent and wall_seconds by a call, since it makes three cells of one member.
FlatRow summary_cells(const ExportedResult& result, const ProgramSummary& summary)
{
    using Sample = SampleSummary;
    // With two members field_name gives the inner one's name alone: the median's column is
    // "median", with no "sample" before it.
    constexpr auto sample = &ProgramSummary::sample;
    const Sample& figures = summary.sample;
    FlatRow row = result_cells(result);
    const FlatRow own = {
        {field_name(&ProgramSummary::program), summary.program},
        {field_name(&ProgramSummary::runs), whole(summary.runs)},
        {field_name(sample, &Sample::count), whole(figures.count)},
        {field_name(sample, &Sample::median), optional_cell(figures.median)},
        {field_name(sample, &Sample::min), optional_cell(figures.min)},
        {field_name(sample, &Sample::max), optional_cell(figures.max)},
        {field_name(sample, &Sample::mean), optional_cell(figures.mean)},
        {field_name(sample, &Sample::standard_deviation), optional_cell(figures.standard_deviation)},
        {field_name(sample, &Sample::coefficient_of_variation), optional_cell(figures.coefficient_of_variation)},
        {field_name(&ProgramSummary::spread_percent), optional_cell(summary.spread_percent)},
    };
    row.insert(row.end(), own.begin(), own.end());
    add_interval(row, figures.median_interval);
    row.push_back({field_name(&ProgramSummary::wall_seconds), summary.wall_seconds});
    row.push_back({field_name(&ProgramSummary::peak_rss_bytes), whole(summary.peak_rss_bytes)});
    row.push_back({field_name(&ProgramSummary::notes), summary.notes});
    return row;
}

// Builds a run's row as summary_cells does a summary's. The run's data lines are only counted, not
// exported, and members nested in usage and console stand beside the run's own.
FlatRow run_cells(const ExportedResult& result, const RunRecord& run)
{
    using Console = ConsoleFindings;
    constexpr auto console = &RunRecord::console;
    FlatRow row = result_cells(result);
    const FlatRow own = {
        {field_name(&RunRecord::program), run.program},
        {field_name(&RunRecord::run), whole(run.run)},
        {field_name(&RunRecord::block), optional_cell(run.block)},
        {field_name(&RunRecord::folder), run.folder},
        {field_name(&RunRecord::cpu), optional_cell(run.cpu)},
        {field_name(&RunRecord::outcome), std::string(outcome_name(run.outcome))},
        {field_name(&RunRecord::exit_status), optional_cell(run.exit_status)},
        {field_name(&RunRecord::signal), optional_cell(run.signal)},
        {field_name(console, &Console::net_quips), optional_cell(run.console.net_quips)},
        {field_name(&RunRecord::wall_seconds), run.wall_seconds},
        {field_name(&RunRecord::peak_rss_bytes), whole(run.peak_rss_bytes)},
        {field_name(&ResourceUsage::user_seconds), run.usage.user_seconds},
        {field_name(&ResourceUsage::system_seconds), run.usage.system_seconds},
        {field_name(console, &Console::memory_limited), run.console.memory_limited},
        {field_name(console, &Console::memory_limited_at), optional_cell(run.console.memory_limited_at)},
        {field_name(console, &Console::too_small), run.console.too_small},
        {field_name(console, &Console::retimings), whole(run.console.retimings)},
        {field_name(console, &Console::forced_times), whole(run.console.forced_times)},
        {field_name(console, &Console::limit_lines_left_out), whole(run.console.limit_lines_left_out)},
        {"data_lines", whole(static_cast<std::int64_t>(run.lines.size()))},
    };
    row.insert(row.end(), own.begin(), own.end());
    // What else the machine did meanwhile, where the run recorded it.
    const std::optional<Disturbance>& disturbance = run.disturbance;
    row.push_back({field_name(&Disturbance::disturbed),
                   disturbance ? CellValue(disturbance->disturbed) : CellValue(std::monostate{})});
    // Empty in two cases: the run recorded no disturbance, or it recorded one without a share. The
    // prefix makes the column "disturbance_cpu_share", apart from the run's own cpu.
    row.push_back({std::string(field_name(&RunRecord::disturbance)) + "_" + field_name(&Disturbance::cpu_share),
                   disturbance ? optional_cell(disturbance->cpu_share) : CellValue(std::monostate{})});
    return row;
}

std::vector<std::string> names_of(const FlatRow& row)
{
    std::vector<std::string> names;
    for (const Cell& cell : row)
        names.push_back(cell.name);
    return names;
}

} // namespace

ExportRows export_rows(const std::vector<LoadedResult>& read, bool with_runs)
{
    // From here on r counts the split list, not what was read: an interleaved result followed by a
    // plain one gives A and B for the two sides and C for the plain one.
    const std::vector<LoadedResult> results = split_sides(read);
    ExportRows rows;
    rows.with_runs = with_runs;
    for (std::size_t r = 0; r < results.size(); ++r) {
        const Result& result = results[r].result;
        const std::string side = results[r].side ? name_of(*results[r].side) : "";
        rows.results.push_back({result_name(r), results[r].path, side, result.host, result.date});
        // Rows refer to their result by index, not by pointer, because rows.results still grows in
        // this loop and ExportRows can be copied.
        for (ProgramSummary& summary : summarize_programs(result.runs, programs_of(result.runs)))
            rows.summaries.push_back({r, std::move(summary)});
        // Runs are copied whole, since the split list ends with this function. Without them
        // rows.runs stays empty and flat_runs gives no rows.
        if (with_runs)
            for (const RunRecord& run : result.runs)
                rows.runs.push_back({r, run});
    }
    return rows;
}

std::vector<FlatRow> flat_summaries(const ExportRows& rows)
{
    std::vector<FlatRow> flat;
    // The index is not checked: row.result must lie within rows.results, as export_rows leaves it.
    for (const SummaryRow& row : rows.summaries)
        flat.push_back(summary_cells(rows.results[row.result], row.summary));
    return flat;
}

std::vector<FlatRow> flat_runs(const ExportRows& rows)
{
    std::vector<FlatRow> flat;
    for (const RunRow& row : rows.runs)
        flat.push_back(run_cells(rows.results[row.result], row.run));
    return flat;
}

std::vector<std::string> flat_summary_names()
{
    // Default records are enough, because summary_cells pushes its cells for absent values too;
    // the values are thrown away.
    return names_of(summary_cells({}, {}));
}

std::vector<std::string> flat_run_names()
{
    // The default run has no disturbance, yet its two columns are named, since run_cells pushes
    // them either way.
    return names_of(run_cells({}, {}));
}

} // namespace zorm
