/*
 * Renders the export as a Markdown page for people: a table of results, one of program summaries
 * and, on request, one of single runs. Each row is built as a list of cell texts with rounded or
 * prefixed figures, and the finished page is escaped as a whole at the end.
 */
#include "tools/common/tables.h"
#include "tools/common/text.h"
#include "tools/zorm/export/exporters.h"

namespace zorm {

namespace {

std::string seconds_text(double seconds)
{
    return decimal_figure(seconds, 1) + " s";
}

// Without an interval the cell tells why: it is empty when no run was counted, and otherwise names
// the number of runs an interval needs.
std::string interval_text(const SampleSummary& sample)
{
    if (sample.median_interval)
        return prefixed_figure(sample.median_interval->low) + " to " + prefixed_figure(sample.median_interval->high);
    if (sample.count == 0)
        return {};
    return "needs " + std::to_string(sample.median_interval_count) + " runs";
}

// "95 % interval of the median", at the level the summaries compute it.
std::string interval_label()
{
    return level_text(median_interval_level) + " interval of the median";
}

// The cells follow the header of the Programs table in markdown_export by position, so a column is
// added or moved in both places.
TableRow summary_row(const ExportRows& rows, const SummaryRow& row)
{
    const ProgramSummary& summary = row.summary;
    const SampleSummary& sample = summary.sample;
    // Shows counted runs against all runs, as in "4 of 5" when one of five does not count.
    return {rows.results[row.result].name, summary.program,
            std::to_string(sample.count) + " of " + std::to_string(summary.runs),
            sample.median ? prefixed_figure(*sample.median) : std::string(), interval_text(sample),
            // One run has no spread.
            sample.count > 1 && summary.spread_percent ? percent_figure(*summary.spread_percent) : std::string(),
            seconds_text(summary.wall_seconds), format_bytes(static_cast<double>(summary.peak_rss_bytes)),
            joined(summary.notes, ", ")};
}

// Gathers what is worth telling about a run in a fixed order. Counts of zero are left out, so a
// run without findings gives an empty cell.
std::string run_notes(const RunRecord& run)
{
    const ConsoleFindings& console = run.console;
    std::vector<std::string> notes;
    // The limit is noted even where the subinterval count at which it struck is not known.
    if (console.memory_limited)
        notes.push_back(console.memory_limited_at
                            ? "memory limited at " + std::to_string(*console.memory_limited_at) + " subintervals"
                            : "memory limited");
    if (console.too_small)
        notes.push_back("too small");
    if (console.retimings > 0)
        notes.push_back(std::to_string(console.retimings) + " re-timings");
    if (console.forced_times > 0)
        notes.push_back(std::to_string(console.forced_times) + " forced times");
    // A disturbance record alone is not enough: it must also say that the run was disturbed.
    if (run.disturbance && run.disturbance->disturbed)
        notes.push_back("disturbed: " + run.disturbance->reason);
    return joined(notes, ", ");
}

// Matches the header of the Runs table by position. A run without a net QUIPS figure keeps its row
// with that cell empty.
TableRow run_row(const ExportRows& rows, const RunRow& row)
{
    const RunRecord& run = row.run;
    // The CPU is tested for presence, not for its value, so CPU 0 prints as "0" and only a run
    // without one reads "unpinned".
    return {rows.results[row.result].name,
            run.program,
            std::to_string(run.run),
            outcome_name(run.outcome),
            run.console.net_quips ? prefixed_figure(*run.console.net_quips) : std::string(),
            seconds_text(run.wall_seconds),
            format_bytes(static_cast<double>(run.peak_rss_bytes)),
            run.cpu ? std::to_string(*run.cpu) : std::string("unpinned"),
            run_notes(run)};
}

} // namespace

std::string markdown_export(const ExportRows& rows)
{
    std::vector<TableRow> results;
    for (const ExportedResult& result : rows.results)
        results.push_back({result.name, result.path, result.side, result.host, result.date});
    std::vector<TableRow> summaries;
    for (const SummaryRow& row : rows.summaries)
        summaries.push_back(summary_row(rows, row));
    // Each heading after the first starts with a line break, which leaves the blank line that ends
    // the table before it.
    std::string text = "### Results\n\n" + markdown_table({"result", "file", "side", "host", "date"}, results) +
                       "\n### Programs\n\n" +
                       markdown_table({"result", "program", "counted runs", "median net QUIPS", interval_label(),
                                       "spread", "wall time", "peak memory", "notes"},
                                      summaries);
    // When runs are asked for but there are none, the heading and the table's header are still
    // written.
    if (rows.with_runs) {
        std::vector<TableRow> runs;
        for (const RunRow& row : rows.runs)
            runs.push_back(run_row(rows, row));
        text += "\n### Runs\n\n" + markdown_table({"result", "program", "run", "outcome", "net QUIPS", "wall time",
                                                   "peak memory", "CPU", "notes"},
                                                  runs);
    }
    // A text from a file may hold what markdown_cell leaves (C1 controls,
    // bytes that are not UTF-8): escaped here, so the page is text only.
    return shown_lines(text);
}

} // namespace zorm
