/*
 * Makes one report from result files: a page with its pictures inline, or Markdown tables with at
 * most one picture written beside them. report_files checks the options and the output path, reads
 * the results and passes them to judged_results, which verifies them whole and compares them split
 * into sides. Both kinds of report then go through report_view, which builds one nested mustache
 * object, and rendered, which fills a template with it. Verdicts and program pictures are indexed
 * by result, the comparison by column, and the two orders must not be mixed. Problems gather in a
 * CommandOutcome along the way.
 */
#include "tools/zorm/report/report.h"

#include "driver/results_format.h"
#include "tools/common/files.h"
#include "tools/common/text.h"
#include "tools/zorm/command_line.h"
#include "tools/zorm/compare/compare.h"
#include "tools/zorm/compare/comparison.h"
#include "tools/zorm/compare/comparison_picture.h"
#include "tools/zorm/compare/comparison_text.h"
#include "tools/zorm/draw/quips_plot.h"
#include "tools/zorm/exit_status.h"
#include "tools/zorm/report/report_templates.h"
#include "tools/zorm/result/fields.h"
#include "tools/zorm/result/findings.h"
#include "tools/zorm/result/summary.h"
#include "tools/zorm/verify/run_checks.h"
#include "tools/zorm/verify/verify.h"

#include <kainjow/mustache.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <set>

namespace zorm {

namespace {

using Object = kainjow::mustache::object;
using List = kainjow::mustache::list;

// Appended after "; " to the messages that refuse a command line, so it carries no line break of
// its own.
constexpr const char* usage =
    "usage: zorm report RESULT... [--alpha P] [--threshold PERCENT] [-o report.html] [--markdown [-o PICTURE.png|PICTURE.svg]]";

// The page's pictures are as wide as zorm plot's; the comparison is higher
// for its two plots.
constexpr int picture_width = 1024;
constexpr int picture_height = 640;
constexpr int comparison_height = 900;

// A picture drawn for the page, or why it is missing.
struct DrawnPicture {
    // Empty when the picture could not be drawn or none was asked for.
    std::string svg; // as an element of the page
    Problem problem;
};

// One program's runs of a result, drawn.
struct ProgramPicture {
    std::string program;
    // Set when at least one of the program's curves is memory limited, not necessarily all of
    // them.
    bool memory_limited = false;
    DrawnPicture picture;
};

// A Markdown report passes an empty one to report_view, so readers of it must not count on an
// entry for each result.
struct ReportPictures {
    // The outer index is the result's. The inner list leaves out programs without curves, so its
    // index is not the program's place in the settings.
    std::vector<std::vector<ProgramPicture>> programs; // per result
    // Stays empty, with no problem either, when there is a single column. One interleaved result
    // has two columns and so does get this picture.
    DrawnPicture comparison;                           // for several results
};

// Runs the script through gnuplot and makes the output fit to stand in a page beside others. The
// prefix must differ from picture to picture: ids are shared by the whole page, and two pictures
// defining the same id would have their references resolve to the first one's definition.
DrawnPicture draw_svg(const std::string& script, const std::string& prefix)
{
    const Checked<std::string> drawn = picture_from_gnuplot(script);
    if (!drawn.value)
        return {{}, drawn.problem};
    const std::string svg = inline_svg(*drawn.value, prefix);
    // inline_svg returns an empty string when it finds no svg element, which is told apart here
    // from gnuplot itself failing.
    if (svg.empty())
        return {{}, "gnuplot's picture holds no SVG"};
    return {svg, {}};
}

// columns: the results with each interleaved one as its two sides, which
// the comparison sets side by side.
ReportPictures draw_pictures(const std::vector<LoadedResult>& results, const std::vector<LoadedResult>& columns,
                             const Comparison& comparison)
{
    ReportPictures pictures;
    int drawn = 0;
    // One counter runs through every picture of the page. A result with two programs and a
    // comparison gets "picture1-", "picture2-" and "picture3-"; a picture that fails to draw still
    // uses up its number, which does no harm as the prefixes need only be distinct.
    const auto next_prefix = [&] { return "picture" + std::to_string(++drawn) + "-"; };
    for (std::size_t r = 0; r < results.size(); ++r) {
        const Result& result = results[r].result;
        const PictureSource source = picture_source(result, results.size() > 1 ? result_name(r) : "");
        std::vector<ProgramPicture> programs;
        for (const std::string& program : result.settings.programs) {
            const std::vector<Curve> curves = result_curves(result, program);
            // A program with nothing to plot gets neither a picture nor a problem, so it does not
            // change the exit status.
            if (curves.empty())
                continue;
            // The path stays empty because the picture is returned as text for the page and not
            // kept as a file of its own.
            const Picture picture{"", PictureFormat::svg, picture_width, picture_height};
            ProgramPicture drawn_program{
                program,
                std::any_of(curves.begin(), curves.end(), [](const Curve& curve) { return curve.memory_limited; }),
                draw_svg(result_picture_script(result, picture, source, program), next_prefix())};
            programs.push_back(drawn_program);
        }
        // Added even when no program had curves, so that index r still finds the pictures of
        // results[r].
        pictures.programs.push_back(programs);
    }
    // Columns are counted, not results: a single interleaved result is compared too, side against
    // side.
    if (columns.size() > 1)
        pictures.comparison =
            draw_svg(comparison_picture_script(columns, comparison,
                                               Picture{"", PictureFormat::svg, picture_width, comparison_height}),
                     next_prefix());
    return pictures;
}

// Names the caches that cache_marks gives a label for, in its order; the text is never empty, so a
// sentence built around it still reads.
std::string caches_text(const Context& context)
{
    std::vector<std::string> labels;
    for (const CacheMark& mark : cache_marks(context.caches))
        labels.push_back(mark.label);
    return labels.empty() ? "none known" : joined(labels, ", ");
}

// What a result is called in headings: its host and date, after its name
// among several.
std::string result_heading(const LoadedResult& loaded, const std::string& name)
{
    return (name.empty() ? "" : name + ": ") + loaded.result.host + ", " + loaded.result.date;
}

// Titles the report by the results as they were named, not by columns, so a lone interleaved
// result keeps the title of a single one although its report holds a comparison. Hosts are listed
// once per result: two results of one host name it twice.
std::string report_title(const std::vector<LoadedResult>& results)
{
    if (results.size() == 1)
        return "ZORM result: " + results.front().result.host + ", " + results.front().result.context.processor + ", " +
               results.front().result.date;
    std::vector<std::string> hosts;
    hosts.reserve(results.size());
    for (const LoadedResult& loaded : results)
        hosts.push_back(loaded.result.host);
    return "ZORM comparison of " + std::to_string(results.size()) + " results: " + joined(hosts, ", ");
}

// The interval of a program's median as the tables show it: "1.000 G –
// 1.001 G (96.9 %)", with the confidence it reaches.
std::string median_interval_cell(const SampleSummary& sample)
{
    // Three cases: the interval with its confidence; a dash when no run counted; else the number
    // of counted runs an interval would need. The order matters for the last two, since a sample
    // without counted runs has no interval either.
    if (sample.median_interval)
        return prefixed_figure(sample.median_interval->low) + " – " + prefixed_figure(sample.median_interval->high) +
               " (" + level_text(sample.median_interval->confidence) + ")";
    if (sample.count == 0)
        return "–";
    return "needs " + std::to_string(sample.median_interval_count) + " counted runs";
}

// The figures of a program's runs as the tables show them; a single run
// has no spread.
Object summary_cells(const ProgramSummary& figures)
{
    // Also the start of a comparison row, which replaces some of these cells. Spread and range
    // need more than one counted run, and reading min and max relies on both being set from two
    // counted runs on. "counted" reads like "5 of 6" when one of six runs was left out of the
    // sample.
    const SampleSummary& sample = figures.sample;
    Object cells{
        {"program", figures.program + (figures.side ? std::string(" side ") + name_of(*figures.side) : "")},
        {"median", sample.median ? prefixed_figure(*sample.median) : "none"},
        {"spread", sample.count > 1 && figures.spread_percent ? percent_figure(*figures.spread_percent) : "–"},
        {"range", sample.count > 1 ? prefixed_figure(*sample.min) + " – " + prefixed_figure(*sample.max) : "–"},
        {"interval", median_interval_cell(sample)},
        {"counted", std::to_string(sample.count) + " of " + std::to_string(figures.runs)},
        {"notes", figures.notes.empty() ? "–" : joined(figures.notes, ", ")}};
    return cells;
}

List text_rows(const std::vector<ContextField>& fields)
{
    List rows;
    for (const ContextField& field : fields)
        rows.push_back(Object{{"name", field.label}, {"text", field.shown}});
    return rows;
}

// What held the runs, as the headline says it: "4 runs per program, memory
// capped at 512 MiB, pinned to CPU 5", and ", fine clock" for the fine one.
std::string run_conditions_text(const RunSettings& settings)
{
    // repeat counts blocks when the runs are interleaved and runs per program otherwise, so the
    // same 4 reads "4 blocks interleaving sides A and B" or "4 runs per program".
    const std::string runs =
        settings.interleaved
            ? std::to_string(settings.repeat) + (settings.repeat == 1 ? " block" : " blocks") +
                  " interleaving sides A and B (" + name_of(settings.interleaved->order) + " order)"
            : std::to_string(settings.repeat) + (settings.repeat == 1 ? " run" : " runs") + " per program";
    const std::string clock = clock_phrase(settings.clock);
    return runs + ", " +
           (settings.memory_bytes
                ? "memory capped at " + byte_count_text(static_cast<std::uint64_t>(*settings.memory_bytes))
                : std::string("no memory cap")) +
           ", " + (settings.cpu ? "pinned to CPU " + std::to_string(*settings.cpu) : std::string("unpinned")) +
           (clock.empty() ? clock : ", " + clock);
}

// The state lines, the verification rows and the data lines all name a run through this, so a
// reader can match them. An interleaved run reads like "NAME side B, block 3", since the block
// number alone would not tell the sides apart; any other reads "NAME run 3".
std::string run_label(const RunRecord& run)
{
    if (run.side)
        return run.program + " side " + name_of(*run.side) + ", block " + std::to_string(run.run);
    return run.program + " run " + std::to_string(run.run);
}

// What the runs tell of the machine while they went on: a drift across
// their order, per program (and side), and the counted runs other work
// disturbed, with why.
List state_lines(const Result& result)
{
    List lines;
    for (const ProgramSummary& summary : summarize_result(result)) {
        const std::string name =
            summary.program + (summary.side ? std::string(" side ") + name_of(*summary.side) : std::string());
        // The drift is tested at the default alpha of ComparisonCriteria, not at the report's
        // --alpha, which is for the comparison: changing that option leaves these lines as they
        // are.
        const TrendTest drift = drift_of(result.runs, summary.program, summary.side, ComparisonCriteria{}.alpha);
        if (drift.trend)
            lines.push_back(name + ": " + drift_text(drift, result.settings.interleaved.has_value()));
        for (const RunRecord* run : disturbed_runs(result.runs, summary.program, summary.side))
            lines.push_back(run_label(*run) + " disturbed: " + run->disturbance->reason);
    }
    return lines;
}

// The verification as the page and the Markdown say it.
void add_verification(Object& view, const Result& result, const ResultVerification& verification)
{
    // Fills the verdict keys of the view in place. It needs verification.runs to hold one verdict
    // per run in the order of result.runs, as the two are read by the same index.
    List rows;
    List faults;
    for (std::size_t i = 0; i < verification.runs.size(); ++i) {
        const RunVerdict& run = verification.runs[i];
        const RunRecord& record = result.runs[i];
        std::string said = "valid";
        std::string css = "valid";
        // The first case that fits wins. Faults come first, so that a run with faults is called
        // not valid even when it has no data line; a run without data lines is next, as there is
        // nothing of it the kernel could confirm. "valid" is left for runs that none of the cases
        // catches.
        if (!run.faults.empty()) {
            said = "not valid: " + std::to_string(run.faults.size()) + (run.faults.size() == 1 ? " fault" : " faults");
            css = "not-valid";
        } else if (record.lines.empty()) {
            said = record.console.too_small ? "nothing to check: ended too small, no data line"
                                            : "nothing to check: no data line";
            css = "unchecked";
        } else if (!run.reached_kernel) {
            said = "not run through the kernel: the result has faults found before it";
            css = "unchecked";
        } else if (run.verdict == Validity::valid_as_far_as_checked) {
            said = "valid as far as checked";
            css = "unchecked";
        }
        rows.push_back(Object{{"run", run_label(record)},
                              {"verdict", said},
                              {"verdict_class", css},
                              {"lines", run.lines.empty() ? "–" : run.lines}});
        for (const std::string& fault : run.faults)
            faults.push_back(fault);
    }
    // The result's own faults follow those of its runs, and the headline counts the whole list:
    // two faults in one run and one of the result give "Not valid: 3 faults".
    for (const std::string& fault : verification.result_faults)
        faults.push_back(fault);
    const Validity verdict = verification.file.verdict;
    // Holds for Validity::valid; the two tests below replace it for the other verdicts. It rests
    // on the verdict of the whole file and not on the rows above.
    std::string said = "Valid: every run with data lines agrees with the real kernel, and the figures with the runs.";
    if (verdict == Validity::valid_as_far_as_checked)
        said = "Valid as far as checked: this machine could not back the work arrays of some sizes, whose Quality "
               "was not recomputed.";
    if (verdict == Validity::not_valid)
        said = "Not valid: " + std::to_string(faults.size()) + (faults.size() == 1 ? " fault" : " faults") +
               (verification.file.reached_kernel ? "." : ", found before running the kernel.");
    view["verdict"] = said;
    view["verdict_class"] = verdict == Validity::valid       ? "valid"
                            : verdict == Validity::not_valid ? "not-valid"
                                                             : "unchecked";
    // A mustache section over a list repeats for each item, so text that is to appear once around
    // the list needs a flag of its own. any_state, any_findings and any_limit_lines are there for
    // the same reason.
    view["any_faults"] = !faults.empty();
    view["faults"] = faults;
    view["verified_runs"] = rows;
}

Object data_lines_view(const RunRecord& run)
{
    List columns;
    for (const std::string_view column : results_columns)
        columns.push_back(std::string(column));
    List lines;
    for (const DataLine& line : run.lines) {
        // The order must be that of results_columns, which heads the table, and of
        // results_decimals, which gives each value its decimals by the same index. The two
        // integers become doubles to fit the array, which is exact up to 2 to the power 53.
        const std::array<double, 5> values = {line.time, line.quips, line.quality,
                                              static_cast<double>(line.subintervals), static_cast<double>(line.bytes)};
        List cells;
        for (std::size_t i = 0; i < values.size(); ++i)
            cells.push_back(decimal_figure(values[i], results_decimals[i]));
        lines.push_back(Object{{"cells", cells}});
    }
    List limit_lines;
    for (const std::string& line : run.console.limit_lines)
        limit_lines.push_back(line);
    Object view{{"label", run_label(run)},
                {"outcome", outcome_name(run.outcome)},
                {"line_count", std::to_string(run.lines.size())},
                {"any_limit_lines", !run.console.limit_lines.empty()},
                {"limit_lines", limit_lines},
                {"columns", columns},
                {"lines", lines}};
    // Left unset when the run printed no final line: mustache takes a missing key as false and
    // skips its section.
    if (run.console.final_line)
        view["final_line"] = *run.console.final_line;
    return view;
}

// Sets a key just for what there is, so a picture that was never asked for leaves neither. The svg
// text is markup, which mustache's escaping form of a variable would turn into visible text.
void add_picture(Object& view, const DrawnPicture& picture)
{
    if (!picture.svg.empty())
        view["picture"] = picture.svg;
    if (!picture.problem.empty())
        view["picture_problem"] = picture.problem;
}

Object result_view(const LoadedResult& loaded, const std::string& name, const ResultVerification& verification,
                   const std::vector<ProgramPicture>& pictures)
{
    const Result& result = loaded.result;
    // A lone result has an empty name, and the anchor falls back to "1" so that links to it still
    // have a target. The "name" key is then left out altogether.
    Object view{{"path", loaded.path},
                {"anchor", name.empty() ? "1" : name},
                {"heading", result_heading(loaded, name)},
                {"host", result.host},
                {"processor", result.context.processor},
                {"date", result.date},
                {"tool_version", result.tool.version},
                {"tool_revision", result.tool.revision},
                {"conditions", run_conditions_text(result.settings)},
                {"interrupted", result.interrupted}};
    if (!name.empty())
        view["name"] = name;
    List programs;
    for (const ProgramSummary& summary : summarize_result(result))
        programs.push_back(summary_cells(summary));
    view["programs"] = programs;
    const List state = state_lines(result);
    view["any_state"] = !state.empty();
    view["state"] = state;

    List picture_views;
    for (const ProgramPicture& picture : pictures) {
        Object picture_view{{"program", picture.program},
                            {"caches", caches_text(result.context)},
                            {"memory_limited", picture.memory_limited}};
        add_picture(picture_view, picture.picture);
        picture_views.push_back(picture_view);
    }
    view["pictures"] = picture_views;
    add_verification(view, result, verification);

    // Host and date are members of the result and not of its context, so they are put in front by
    // hand. The tool's line goes last, after the context's own fields.
    std::vector<ContextField> context = {
        {field_name(&Result::host), field_label(&Result::host), result.host, result.host},
        {field_name(&Result::date), field_label(&Result::date), result.date, result.date}};
    for (const ContextField& field : context_fields(result.context))
        context.push_back(field);
    const std::string tool = result.tool.name + " " + result.tool.version + ", revision " + result.tool.revision;
    context.push_back({"zorm", "zorm", tool, tool});
    view["context"] = text_rows(context);
    view["settings"] = text_rows(settings_fields(result.settings));
    List findings;
    for (const Finding& finding : result.environment)
        findings.push_back(Object{{"check", finding.check}, {"finding", finding.finding}, {"advice", finding.advice}});
    view["any_findings"] = !result.environment.empty();
    view["findings"] = findings;
    List runs;
    for (const RunRecord& run : result.runs)
        runs.push_back(data_lines_view(run));
    view["runs"] = runs;
    return view;
}

// One result's row of the comparison: its figures, and against A the ratio
// of medians, the estimated ratio with its interval, p, the verdict and, for
// an inconclusive one, the runs that would settle it.
Object comparison_row(const ProgramComparison& program, std::size_t r, const ComparisonCriteria& criteria)
{
    // r is the column's index, and column 0 is A, which the others are compared with.
    // program.results must therefore have an entry for A even when that program was not run there.
    const ResultFigures& result = program.results[r];
    Object row = summary_cells(result.figures);
    // Replaces the name summary_cells gave, which may carry a side; the column's name beside it
    // tells the sides apart.
    row["program"] = result.program;
    row["name"] = result_name(r);
    // Every cell gets a dash first, so that the early returns below still leave a complete row.
    for (const char* cell : {"ratio", "estimate", "p", "verdict", "runs_needed", "design"})
        row[cell] = "–";
    row["has_design"] = false;
    if (!result.present)
        row["median"] = "not run";
    // A is not compared with itself, and a column without a comparison has just its own figures to
    // show.
    if (r == 0 || !result.comparison)
        return row;
    const Judgement judgement = judgement_of(result);
    const std::string verdict = verdict_label(result, criteria);
    const std::string note = disturbance_note(result, program.results.front(), result_name(r));
    // Set here for a result that is not comparable, which returns next without a ratio. Judged
    // rows set it again below, with the remark about different settings between the verdict and
    // the note.
    row["verdict"] = verdict + (note.empty() ? "" : "; " + note);
    if (judgement.verdict == Verdict::not_comparable)
        return row;
    row["verdict"] = verdict + judged_although_text(result.different_settings, result_name(0), result_name(r)) +
                     (note.empty() ? "" : "; " + note);
    row["design"] = std::string(design_text(judgement.design));
    row["has_design"] = true;
    row["ratio"] = ratio_text(result.comparison->ratio_of_medians);
    // There may be an estimate without an interval when the runs are too few; the cell then says
    // so instead of showing a bare ratio.
    const std::optional<ConfidenceInterval>& interval = judgement.ratio.interval;
    row["estimate"] = ratio_text(judgement.ratio.ratio) +
                      (interval ? " (" + ratio_text(interval->low) + " – " + ratio_text(interval->high) + ", " +
                                      level_text(interval->confidence) + ")"
                                : " (no interval: too few runs)");
    row["p"] = p_figure(judgement.p) + (judgement.exact ? "" : " (normal approximation)");
    // Advice on more runs makes sense only while the verdict is open. It starts from the counted
    // runs of A and of this column, not from all the runs made.
    if (judgement.verdict == Verdict::inconclusive)
        row["runs_needed"] = runs_needed_cell(
            runs_advice(judgement, program.results.front().figures.sample.count, result.figures.sample.count),
            criteria);
    return row;
}

// results are the columns here, an interleaved result appearing as its two sides, so that index r
// names the same column in the list, the rows, the faults and the differences.
Object comparison_view(const std::vector<LoadedResult>& results, const Comparison& comparison,
                       const DrawnPicture& picture)
{
    List named;
    std::vector<std::string> caches;
    for (std::size_t r = 0; r < results.size(); ++r) {
        const Result& result = results[r].result;
        named.push_back(
            Object{{"name", result_name(r)},
                   {"path", results[r].path +
                                (results[r].side ? std::string(", side ") + name_of(*results[r].side) : std::string())},
                   {"host", result.host},
                   {"processor", result.context.processor},
                   {"date", result.date}});
        caches.push_back(result_name(r) + ": " + caches_text(result.context));
    }
    List rows;
    // Rows come grouped by program, A first in each group. The criteria are asked for per program,
    // as criteria_of may answer differently from the comparison's own.
    for (const ProgramComparison& program : comparison.programs)
        for (std::size_t r = 0; r < program.results.size(); ++r)
            rows.push_back(comparison_row(program, r, criteria_of(comparison, program)));
    List not_verified;
    for (std::size_t r = 0; r < comparison.faults.size(); ++r)
        if (!comparison.faults[r].empty())
            not_verified.push_back(
                Object{{"name", result_name(r)}, {"fault", not_verified_text(comparison.faults[r])}});
    // With alpha 0.05 the level is that of 1.0 - 0.05 = 0.95, said as "at least" because the
    // interval in a row can reach a higher confidence, which the row shows.
    Object view{{"results", named},
                {"not_verified", not_verified},
                {"rows", rows},
                {"verdict_rule", criteria_text(comparison.criteria) + "."},
                {"interval_level", "at least " + percent_text(1.0 - comparison.criteria.alpha)},
                {"caches", joined(caches, "; ")}};
    add_picture(view, picture);
    // The key is left out when the columns do not differ, and with it the whole table of
    // differences.
    if (!comparison.differences.empty()) {
        List names;
        for (std::size_t r = 0; r < results.size(); ++r)
            names.push_back(result_name(r));
        List difference_rows;
        for (const Difference& difference : comparison.differences) {
            List values;
            for (const std::string& value : difference.shown)
                values.push_back(value);
            difference_rows.push_back(Object{{"kind", std::string(difference_kind_name(difference.kind))},
                                             {"name", difference.label},
                                             {"values", values}});
        }
        view["differences"] = Object{{"names", names}, {"rows", difference_rows}};
    }
    return view;
}

// Everything the templates show, from the results, their verdicts and
// pictures, and the comparison of their columns (the results with each
// interleaved one as its two sides).
Object report_view(const std::vector<LoadedResult>& results, const std::vector<LoadedResult>& columns,
                   const std::vector<ResultVerification>& verdicts, const Comparison& comparison,
                   const ReportPictures& pictures, const std::string& made_by)
{
    // verdicts must hold one entry per result, as it is indexed without a check. Pictures may be
    // fewer: a Markdown report passes none, and such results get an empty list.
    List sources;
    List result_views;
    for (std::size_t r = 0; r < results.size(); ++r) {
        // Mustache knows no position within a list, so "last" is what lets a template put
        // separators between the paths but not after the final one.
        sources.push_back(Object{{"path", results[r].path}, {"last", r + 1 == results.size()}});
        const std::string name = results.size() > 1 ? result_name(r) : "";
        result_views.push_back(
            result_view(results[r], name, verdicts[r],
                        r < pictures.programs.size() ? pictures.programs[r] : std::vector<ProgramPicture>{}));
    }
    Object view{
        {"title", report_title(results)}, {"made_by", made_by}, {"sources", sources}, {"results", result_views}};
    if (columns.size() > 1)
        view["comparison"] = comparison_view(columns, comparison, pictures.comparison);
    return view;
}

// Without an escape handler mustache escapes values for HTML, which suits the page. The Markdown
// tables pass their own, since HTML escapes are not what their cells need.
Checked<std::string> rendered(std::string_view template_text, const Object& view,
                              const std::optional<kainjow::mustache::mustache::escape_handler>& escape)
{
    kainjow::mustache::mustache page{std::string(template_text)};
    if (escape)
        page.set_custom_escape(*escape);
    const std::string text = page.render(view);
    // Asked after rendering, so that an error in parsing the template and one met while rendering
    // both end as a problem and not as a damaged report.
    if (!page.is_valid())
        return {.problem = "the report's template: " + page.error_message()};
    return {text};
}

// One message per distinct reason a picture is missing.
std::string picture_problems(const ReportPictures& pictures)
{
    // When gnuplot cannot run, all pictures tend to fail with the same words; the set says them
    // once. It also sorts the messages, so they do not follow the order of the pictures.
    std::set<std::string> problems;
    for (const std::vector<ProgramPicture>& programs : pictures.programs)
        for (const ProgramPicture& program : programs)
            if (!program.picture.problem.empty())
                problems.insert(program.picture.problem);
    if (!pictures.comparison.problem.empty())
        problems.insert(pictures.comparison.problem);
    std::string messages;
    for (const std::string& problem : problems)
        messages += "zorm report: a picture not drawn: " + problem + "\n";
    return messages;
}

// What a report reads: the results named and, for the verdicts, the files of
// their runs.
std::vector<std::string> files_read(const std::vector<std::string>& named, const std::vector<LoadedResult>& results)
{
    // Used to refuse an output path that is one of these files, which writing the report would
    // destroy.
    std::vector<std::string> files = result_paths(named);
    for (const LoadedResult& loaded : results) {
        const std::vector<std::string> of_runs = files_of_runs(loaded);
        files.insert(files.end(), of_runs.begin(), of_runs.end());
    }
    return files;
}

// The one picture the Markdown refers to: all runs of one result on one axis,
// as zorm run draws them, or the comparison of several.
Problem draw_markdown_picture(const std::vector<LoadedResult>& results, const std::vector<LoadedResult>& columns,
                              const Comparison& comparison, const std::string& path, PictureFormat format)
{
    // The path goes both into the script and to draw_with_gnuplot, and the two must agree. With a
    // single column the first result is taken, so results must not be empty.
    if (columns.size() > 1)
        return draw_with_gnuplot(
            comparison_picture_script(columns, comparison, Picture{path, format, picture_width, comparison_height}),
            path);
    const Result& result = results.front().result;
    return draw_with_gnuplot(
        result_picture_script(result, Picture{path, format, picture_width, picture_height}, picture_source(result)),
        path);
}

} // namespace

std::string inline_svg(std::string_view svg, std::string_view prefix)
{
    // What comes before the element, such as an XML declaration or a document type, has no place
    // in the middle of a page and is dropped.
    const std::size_t start = svg.find("<svg");
    if (start == std::string_view::npos)
        return {};
    // Inside a tag, gnuplot names what it defines with id='...' and refers to
    // it with href='#...' and url(#...); outside tags lies text, where it
    // escapes every '<', so a tag begins at each one.
    constexpr std::array<std::string_view, 5> references = {"id='", "id=\"", "href='#", "href=\"#", "url(#"};
    std::string element;
    // A tenth more than the input is room for the prefixes; it is a guess that saves copying, and
    // the string grows if it falls short.
    element.reserve(svg.size() - start + svg.size() / 10);
    bool in_tag = false;
    for (std::size_t i = start; i < svg.size(); ++i) {
        const char c = svg[i];
        if (c == '<')
            in_tag = true;
        else if (c == '>')
            in_tag = false;
        if (in_tag) {
            // With the prefix "picture2-", id='a' becomes id='picture2-a' and url(#a) becomes
            // url(#picture2-a), so definitions and references keep matching. Near the end of the
            // text substr returns what is left, which then matches no longer name.
            const auto reference = std::find_if(references.begin(), references.end(), [&](std::string_view name) {
                return svg.substr(i, name.size()) == name;
            });
            if (reference != references.end()) {
                element += *reference;
                element += prefix;
                // The loop adds the last step itself: for the four characters of id=' this moves
                // on by 3 and ++i by 1, to the first character of the name, which is copied as it
                // is.
                i += reference->size() - 1;
                continue;
            }
        }
        element += c;
    }
    return element;
}

namespace {

// A picture that could not be drawn fails a report that was otherwise done.
void set_not_drawn(CommandOutcome& outcome)
{
    // Only a status of done is replaced, so a result that could not be read still shows in the
    // exit status after a picture fails too.
    if (outcome.exit_status == exit_done)
        outcome.exit_status = exit_not_drawn;
}

// The results verified as read, an interleaved one whole, then compared as
// their sides, no verdict resting on a result that does not verify.
struct JudgedResults {
    std::vector<ResultVerification> verdicts;
    // As many as the results or more, since an interleaved result gives two; an index into
    // verdicts does not fit here.
    std::vector<LoadedResult> columns;
    Comparison comparison;
};

JudgedResults judged_results(const std::vector<LoadedResult>& results, const ComparisonCriteria& criteria,
                             const ReportOptions& options)
{
    // One reference serves all the results in a single call.
    KernelReference reference;
    JudgedResults judged;
    judged.verdicts = verify_results_by_run(results, reference, VerifyOptions{});
    // One list of faults per result, in their order; faults_of_columns later lays them out by
    // column, as the comparison needs them.
    std::vector<std::vector<std::string>> faults;
    faults.reserve(judged.verdicts.size());
    for (const ResultVerification& verdict : judged.verdicts)
        faults.push_back(faults_of(verdict));
    judged.columns = split_sides(results);
    judged.comparison = compare_results(judged.columns, criteria,
                                        options.allow_different_settings ? DifferentSettings::judged
                                                                         : DifferentSettings::not_comparable);
    // Has to follow compare_results, whose verdicts it withholds, and come before anything is
    // drawn or shown from the comparison.
    withhold_unverified(judged.comparison, faults_of_columns(results, faults));
    return judged;
}

// --markdown: the tables on standard output, and with -o the picture they refer to.
void markdown_report(CommandOutcome& outcome, const std::vector<LoadedResult>& results, const JudgedResults& judged,
                     const ReportOptions& options, const std::optional<PictureFormat>& picture)
{
    Object view = report_view(results, judged.columns, judged.verdicts, judged.comparison, {}, options.made_by);
    if (picture) {
        // A picture that fails does not stop the report: the tables still go to standard output,
        // with a message and the exit status for a picture not drawn.
        if (const Problem problem =
                draw_markdown_picture(results, judged.columns, judged.comparison, options.output, *picture);
            !problem.empty()) {
            outcome.messages += "zorm report: the picture not drawn: " + problem + "\n";
            set_not_drawn(outcome);
        }
        view["picture_path"] = options.output;
    }
    const Checked<std::string> markdown = rendered(report_markdown_template, view, markdown_cell);
    // Overrides a status of not drawn, as without its text there is no report at all; outcome.text
    // stays empty.
    if (!markdown.value) {
        outcome.messages += "zorm report: " + markdown.problem + "\n";
        outcome.exit_status = exit_failed;
        return;
    }
    outcome.text = *markdown.value;
}

// The page, with its pictures, written to output.
void page_report(CommandOutcome& outcome, const std::vector<LoadedResult>& results, const JudgedResults& judged,
                 const ReportOptions& options, const std::string& output)
{
    const ReportPictures pictures = draw_pictures(results, judged.columns, judged.comparison);
    // The page is still written when pictures are missing. Their problems go to the messages here
    // and, through add_picture, into the page as well.
    if (const std::string problems = picture_problems(pictures); !problems.empty()) {
        outcome.messages += problems;
        set_not_drawn(outcome);
    }
    const Checked<std::string> page =
        rendered(report_page_template,
                 report_view(results, judged.columns, judged.verdicts, judged.comparison, pictures, options.made_by),
                 std::nullopt);
    // Nothing is written unless the page rendered, so a template error leaves an earlier report in
    // place. Either failure ends in the same variable and sets exit_failed, even over a status of
    // not drawn.
    const Problem written = page.value ? write_file_atomically(output, *page.value) : page.problem;
    if (!written.empty()) {
        outcome.messages += "zorm report: " + written + "\n";
        outcome.exit_status = exit_failed;
    }
}

} // namespace

// The checks run from cheap to costly: the command line, the output path, then reading, and last
// the verification and drawing. Bad options and an output that is one of the inputs return
// exit_bad_command_line, before anything is drawn or written.
CommandOutcome report_files(const std::vector<std::string>& paths, const ReportOptions& options)
{
    if (paths.empty())
        return {exit_bad_command_line, {}, std::string("zorm report: name at least one result; ") + usage + "\n"};
    // Goes through zorm compare's own options, so alpha and threshold are held to the same rules
    // there and here; the fields left empty have no part in a report.
    const Checked<ComparisonCriteria> criteria = comparison_criteria(CompareOptions{
        .picture_path = {}, .json = false, .alpha = options.alpha, .threshold = options.threshold, .archive = {}});
    if (!criteria.value)
        return {exit_bad_command_line, {}, "zorm report: " + criteria.problem + "; " + usage + "\n"};
    // Holds a format just when Markdown was asked for together with -o, so markdown_report takes
    // its presence as the order to draw.
    std::optional<PictureFormat> markdown_picture;
    if (options.markdown && !options.output.empty()) {
        const Checked<PictureFormat> format = picture_format_of(options.output);
        if (!format.value)
            return {exit_bad_command_line, {}, "zorm report: -o " + format.problem + "; " + usage + "\n"};
        markdown_picture = *format.value;
    }
    // Refused before any result is read, as a report that could not be written.
    const std::string output = options.output.empty() && !options.markdown ? default_report_name : options.output;
    if (!output.empty())
        if (const Problem refused = check_replaceable(output); !refused.empty())
            return {exit_failed, {}, "zorm report: " + refused + "\n"};
    ResultsReading reading = read_result_files(paths);
    std::vector<LoadedResult> results = std::move(reading.results);
    // Some results failing to read does not end the report: it goes on with the others, but the
    // status is exit_failed from here on and no later step turns it back to done.
    CommandOutcome outcome{
        reading.problems.empty() ? exit_done : exit_failed, {}, said_by("zorm report", reading.problems)};
    if (results.empty()) {
        outcome.messages += "zorm report: no result could be read\n";
        return outcome;
    }
    // Has to wait until the results are read, since they tell which files their runs came from; it
    // still comes before the first write.
    if (const Problem refused = check_not_an_input(output, files_read(paths, results)); !refused.empty())
        return {exit_bad_command_line, {}, "zorm report: " + refused + "\n"};
    const JudgedResults judged = judged_results(results, *criteria.value, options);
    if (options.markdown)
        markdown_report(outcome, results, judged, options, markdown_picture);
    else
        page_report(outcome, results, judged, options, output);
    return outcome;
}

} // namespace zorm
