#include "tools/zorm/compare/compare.h"

#include "core/element_types.h"
#include "tools/common/files.h"
#include "tools/common/text.h"
#include "tools/zorm/draw/quips_plot.h"
#include "tools/zorm/exit_status.h"
#include "tools/zorm/result/summary.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace zorm {

namespace {

using Json = nlohmann::ordered_json;

std::vector<const RunRecord*> runs_of(const Result& result, std::string_view program)
{
    std::vector<const RunRecord*> runs;
    for (const RunRecord& run : result.runs)
        if (run.program == program)
            runs.push_back(&run);
    return runs;
}

bool in_any(const std::vector<LoadedResult>& results, std::string_view program)
{
    return std::any_of(results.begin(), results.end(),
                       [&](const LoadedResult& loaded) { return !runs_of(loaded.result, program).empty(); });
}

// Distinct texts in the order first met, each with how many runs gave it
// when the runs do not all agree: "memory limited at 300 subintervals (2 runs); ...".
std::string distinct_texts(const std::vector<std::string>& texts)
{
    std::vector<std::pair<std::string, int>> counted;
    for (const std::string& text : texts) {
        const auto found =
            std::find_if(counted.begin(), counted.end(), [&](const auto& entry) { return entry.first == text; });
        if (found == counted.end())
            counted.emplace_back(text, 1);
        else
            ++found->second;
    }
    std::string joined;
    for (const auto& [text, count] : counted)
        joined += (joined.empty() ? "" : "; ") + text +
                  (counted.size() > 1 ? " (" + std::to_string(count) + (count == 1 ? " run)" : " runs)") : "");
    return joined;
}

std::string binary_text(const RunRecord& run)
{
    if (run.binary.sha256.empty())
        return "SHA-256 not recorded";
    return "SHA-256 " + run.binary.sha256 + (run.binary.built_with_zorm ? " (zorm's build)" : " (not zorm's build)");
}

// Where a run's sweep ended: what the figures of runs that stopped at
// different sizes cannot be compared without.
std::string sweep_end_text(const RunRecord& run)
{
    if (run.too_small)
        return "too small: no size timed";
    std::int64_t largest = 0;
    for (const DataLine& line : run.lines)
        largest = std::max(largest, line.subintervals);
    const std::string largest_text = largest > 0 ? "largest size " + std::to_string(largest) : "no data line";
    if (run.memory_limited)
        return "memory limited" +
               (run.memory_limited_at ? " at " + std::to_string(*run.memory_limited_at) + " subintervals"
                                      : std::string()) +
               ", " + largest_text;
    if (run.outcome != Outcome::completed)
        return std::string(outcome_name(run.outcome)) + ", " + largest_text;
    return largest_text;
}

struct Item {
    DifferenceKind kind;
    std::string name;
    std::string text;
};

// The context fields that describe the programs' build.
bool is_build_field(std::string_view name)
{
    return name == "compiler" || name == "compiler_version" || name == "build_type" || name == "compile_flags";
}

// Everything compare sets side by side about one result, each under its kind.
std::vector<Item> items_of(const Result& result)
{
    const RunSettings& settings = result.settings;
    std::vector<Item> items = {
        {DifferenceKind::settings, "memory cap",
         settings.memory_bytes ? format_bytes(static_cast<double>(*settings.memory_bytes)) + " (" +
                                     std::to_string(*settings.memory_bytes) + " bytes)"
                               : "none"},
        {DifferenceKind::settings, "pinning", settings.cpu ? "pinned to one CPU" : "unpinned (--cpu none)"},
        {DifferenceKind::settings, "repeat", std::to_string(settings.repeat)},
        {DifferenceKind::settings, "programs folder", settings.programs_dir.value_or("zorm's own folder, then PATH")},
    };
    for (const std::string_view program : program_names) {
        const std::vector<const RunRecord*> runs = runs_of(result, program);
        if (runs.empty())
            continue;
        std::vector<std::string> binaries, ends;
        for (const RunRecord* run : runs) {
            binaries.push_back(binary_text(*run));
            ends.push_back(sweep_end_text(*run));
        }
        items.push_back({DifferenceKind::binary, std::string(program), distinct_texts(binaries)});
        items.push_back({DifferenceKind::sweep, std::string(program), distinct_texts(ends)});
    }
    items.push_back({DifferenceKind::build, "zorm", result.tool.version + ", revision " + result.tool.revision});
    items.push_back({DifferenceKind::machine, "host", result.host});
    for (const ContextField& field : context_fields(result.context))
        items.push_back({is_build_field(field.name)      ? DifferenceKind::build
                         : field.name == "caches_of_cpu" ? DifferenceKind::incidental
                                                         : DifferenceKind::machine,
                         field.name, field.text});
    for (const Finding& finding : result.environment)
        items.push_back({DifferenceKind::environment, finding.check, finding.finding});
    if (settings.cpu)
        items.push_back({DifferenceKind::incidental, "pinned CPU", std::to_string(*settings.cpu)});
    return items;
}

std::vector<Difference> differences_of(const std::vector<LoadedResult>& results)
{
    std::vector<Difference> rows;
    for (std::size_t r = 0; r < results.size(); ++r) {
        for (const Item& item : items_of(results[r].result)) {
            auto row = std::find_if(rows.begin(), rows.end(), [&](const Difference& difference) {
                return difference.kind == item.kind && difference.name == item.name;
            });
            if (row == rows.end())
                row =
                    rows.insert(rows.end(), {item.kind, item.name, std::vector<std::string>(results.size(), "(none)")});
            row->values[r] = item.text;
        }
    }
    std::erase_if(rows, [](const Difference& row) {
        return std::all_of(row.values.begin(), row.values.end(),
                           [&](const std::string& value) { return value == row.values.front(); });
    });
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Difference& a, const Difference& b) { return a.kind < b.kind; });
    return rows;
}

std::string range_text(const ResultFigures& result)
{
    const ProgramSummary& figures = result.figures;
    if (!result.present)
        return "not run in this result";
    if (!figures.median_net_quips)
        return "no counted run (" + std::to_string(figures.runs) + " runs)";
    std::string text = whole_figure(*figures.median_net_quips) + " net QUIPs, median of " +
                       std::to_string(figures.counted_runs) + " counted of " + std::to_string(figures.runs) + " runs";
    if (figures.counted_runs > 1)
        text += " (" + whole_figure(*figures.min_net_quips) + " to " + whole_figure(*figures.max_net_quips) + ")";
    return text;
}

// Why a program cannot be compared between two results; empty when it can.
std::string not_comparable_reason(const ResultFigures& first, const ResultFigures& other, const std::string& first_name,
                                  const std::string& other_name)
{
    for (const auto& [result, name] : {std::pair{&first, first_name}, std::pair{&other, other_name}}) {
        if (!result->present)
            return "not run in " + name;
        if (result->figures.counted_runs == 0) {
            std::string notes;
            for (const std::string& note : result->figures.notes)
                notes += ", " + note;
            return name + " has no counted run (" + std::to_string(result->figures.runs) + " runs" + notes + ")";
        }
    }
    return {};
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
    text += " from " + std::to_string(result.figures.counted_runs) + " against " + std::to_string(first.counted_runs) +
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

// The counted run whose net figure is nearest the median (the first on a
// tie); null without one.
const RunRecord* median_run(const Result& result, const std::string& program)
{
    const ProgramSummary summary = summarize_programs(result.runs, {program}).front();
    const RunRecord* nearest = nullptr;
    for (const RunRecord& run : result.runs)
        if (run.program == program && run.outcome == Outcome::completed && run.net_quips &&
            (nearest == nullptr || std::fabs(*run.net_quips - *summary.median_net_quips) <
                                       std::fabs(*nearest->net_quips - *summary.median_net_quips)))
            nearest = &run;
    return nearest;
}

// A number of the command line, wholly: no blanks, no trailing text, finite.
std::optional<double> parse_number(const std::string& text)
{
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::string result_name(std::size_t i)
{
    if (i < 26)
        return std::string(1, static_cast<char>('A' + i));
    std::string name = std::to_string(i + 1);
    name.insert(0, 1, 'R');
    return name;
}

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
    if (comparison.same_figures)
        return "no difference: the same figures on both sides";
    if (comparison.verdict == Verdict::no_difference)
        return "no difference larger than " + percent_text(criteria.threshold);
    if (comparison.verdict == Verdict::not_comparable)
        return "not comparable: " + (not_comparable.empty() ? "a figure that is not positive" : not_comparable);
    return std::string(verdict_name(comparison.verdict));
}

std::string_view difference_kind_name(DifferenceKind kind)
{
    switch (kind) {
    case DifferenceKind::settings:
        return "settings";
    case DifferenceKind::binary:
        return "binary";
    case DifferenceKind::build:
        return "build";
    case DifferenceKind::sweep:
        return "sweep";
    case DifferenceKind::machine:
        return "machine";
    case DifferenceKind::environment:
        return "environment";
    case DifferenceKind::incidental:
        return "incidental";
    }
    return "machine";
}

Checked<ComparisonCriteria> comparison_criteria(const CompareOptions& options)
{
    ComparisonCriteria criteria;
    const std::optional<double> alpha = parse_number(options.alpha);
    if (!alpha || !(*alpha > 0.0 && *alpha < 1.0))
        return {.problem = "--alpha " + options.alpha + ": not a number between 0 and 1 (both excluded)"};
    const std::optional<double> threshold = parse_number(options.threshold);
    if (!threshold || *threshold < 0.0)
        return {.problem = "--threshold " + options.threshold + ": not a percentage of 0 or more"};
    criteria.alpha = *alpha;
    criteria.threshold = *threshold / 100.0;
    return {criteria};
}

Comparison compare_results(const std::vector<LoadedResult>& results, const ComparisonCriteria& criteria)
{
    Comparison comparison;
    comparison.criteria = criteria;
    for (const std::string_view name : program_names) {
        const std::string program(name);
        if (!in_any(results, program))
            continue;
        ProgramComparison row{program, {}};
        for (std::size_t r = 0; r < results.size(); ++r) {
            const Result& result = results[r].result;
            ResultFigures figures{summarize_programs(result.runs, {program}).front(),
                                  !runs_of(result, program).empty(),
                                  std::nullopt,
                                  std::nullopt,
                                  {}};
            if (r > 0) {
                const ResultFigures& first = row.results.front();
                if (first.figures.median_net_quips && figures.figures.median_net_quips &&
                    *first.figures.median_net_quips != 0.0)
                    figures.ratio = *figures.figures.median_net_quips / *first.figures.median_net_quips;
                figures.comparison = compare_samples(counted_figures(results.front().result.runs, program),
                                                     counted_figures(result.runs, program), criteria);
                figures.not_comparable = not_comparable_reason(first, figures, result_name(0), result_name(r));
            }
            row.results.push_back(figures);
        }
        comparison.programs.push_back(row);
    }
    comparison.differences = differences_of(results);
    return comparison;
}

std::string comparison_text(const std::vector<LoadedResult>& results, const Comparison& comparison)
{
    std::string text;
    for (std::size_t r = 0; r < results.size(); ++r)
        text += result_name(r) + ": " + shown_text(results[r].path) + " (" + shown_text(results[r].result.host) + ", " +
                shown_text(results[r].result.date) + ")\n";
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

std::string comparison_json(const std::vector<LoadedResult>& results, const Comparison& comparison)
{
    Json document = {{"schema", compare_json_schema},
                     {"alpha", comparison.criteria.alpha},
                     {"threshold_percent", comparison.criteria.threshold * 100.0},
                     {"results", Json::array()},
                     {"programs", Json::array()},
                     {"differences", Json::array()}};
    for (std::size_t r = 0; r < results.size(); ++r)
        document["results"].push_back({{"name", result_name(r)},
                                       {"path", results[r].path},
                                       {"host", results[r].result.host},
                                       {"date", results[r].result.date}});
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
                 {"counted_runs", figures.counted_runs},
                 {"median_net_quips", optional_number(figures.median_net_quips)},
                 {"min_net_quips", optional_number(figures.min_net_quips)},
                 {"max_net_quips", optional_number(figures.max_net_quips)},
                 {"mean_net_quips", optional_number(figures.mean_net_quips)},
                 {"standard_deviation", optional_number(figures.standard_deviation)},
                 {"coefficient_of_variation", optional_number(figures.coefficient_of_variation)},
                 {"median_interval", interval_json(figures.median_interval)},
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

std::string comparison_picture_script(const std::vector<LoadedResult>& results, const Comparison& comparison,
                                      const Picture& picture)
{
    std::vector<Curve> curves;
    std::vector<std::vector<std::pair<double, double>>> ratios; // memory, ratio
    std::vector<std::string> ratio_titles;
    for (const ProgramComparison& program : comparison.programs) {
        const RunRecord* first = median_run(results.front().result, program.program);
        for (std::size_t r = 0; r < results.size(); ++r) {
            const RunRecord* run = median_run(results[r].result, program.program);
            if (run == nullptr)
                continue;
            Curve curve = run_curve(*run);
            curve.label = result_name(r) + " " + curve.label + " (median run)";
            curves.push_back(curve);
            if (r == 0 || first == nullptr)
                continue;
            std::vector<std::pair<double, double>> ratio;
            for (const DataLine& line : run->lines)
                for (const DataLine& base : first->lines)
                    if (base.subintervals == line.subintervals && base.quips > 0.0)
                        ratio.emplace_back(static_cast<double>(line.bytes), line.quips / base.quips);
            ratios.push_back(ratio);
            ratio_titles.push_back(result_name(r) + " / A " + program.program);
        }
    }
    std::vector<PictureSource> sources;
    for (std::size_t r = 0; r < results.size(); ++r)
        sources.push_back(picture_source(results[r].result, result_name(r)));
    std::vector<double> memory;
    for (const Curve& curve : curves)
        for (const ResultsLine& line : curve.lines)
            memory.push_back(line.memory);

    std::string script = script_header(picture) + memory_range_command(memory, sources) + cache_mark_commands(sources) +
                         curve_data_blocks(curves);
    for (std::size_t i = 0; i < ratios.size(); ++i)
        script += data_block("$ratio" + std::to_string(i), ratios[i]);
    script += "set multiplot layout 2,1\n" +
              title_command("QUIPS of each result's median run against memory", sources) +
              "set ylabel 'QUIPS'\nset format y '%.0s %c'\nset yrange [0:*]\n" + legend_command(picture) +
              "unset xlabel\n" + curve_plot_command(curves) +
              "set title 'QUIPS over the first result''s, size by size'\n"
              "set ylabel 'ratio'\nset format y '%g'\nset yrange [*:*]\n"
              "set xlabel 'Memory (bytes, logarithmic scale)'\n";
    if (ratios.empty())
        return script + "plot 1 title 'no second result to compare'\nunset multiplot\n";
    script += "plot";
    for (std::size_t i = 0; i < ratios.size(); ++i)
        script += (i == 0 ? " $ratio" : ", $ratio") + std::to_string(i) +
                  " using 1:2 with linespoints pointtype 7 pointsize 0.5 title " + gnuplot_quoted(ratio_titles[i]);
    return script + "\nunset multiplot\n";
}

CommandOutcome compare_files(const std::vector<std::string>& paths, const CompareOptions& options)
{
    constexpr const char* usage =
        "usage: zorm compare A B [C...] [--alpha P] [--threshold PERCENT] [-o PICTURE.png|PICTURE.svg] [--json]";
    if (paths.size() < 2)
        return {exit_bad_command_line, {}, std::string("zorm compare: name at least two results; ") + usage + "\n"};
    // The picture is 1024 pixels wide like zorm plot's, and higher for its two plots.
    Picture picture{options.picture_path, PictureFormat::png, 1024, 900};
    if (!options.picture_path.empty()) {
        const Checked<PictureFormat> format = picture_format_of(options.picture_path);
        if (!format.value)
            return {exit_bad_command_line, {}, "zorm compare: -o " + format.problem + "; " + usage + "\n"};
        picture.format = *format.value;
    }
    const Checked<ComparisonCriteria> criteria = comparison_criteria(options);
    if (!criteria.value)
        return {exit_bad_command_line, {}, "zorm compare: " + criteria.problem + "; " + usage + "\n"};
    // Refused before any result is read, as a picture that could not be drawn.
    if (!options.picture_path.empty())
        if (const Problem refused = check_replaceable(options.picture_path); !refused.empty())
            return {exit_failed, {}, "zorm compare: " + refused + "\n"};
    ResultsReading reading = read_result_files(paths);
    std::vector<LoadedResult> results = std::move(reading.results);
    CommandOutcome outcome{reading.problems.empty() ? exit_done : exit_failed, {}, reading.problems};
    if (results.size() < 2) {
        outcome.messages += "zorm compare: fewer than two results could be read\n";
        outcome.exit_status = exit_failed;
        return outcome;
    }
    const Comparison comparison = compare_results(results, *criteria.value);
    outcome.text += options.json ? comparison_json(results, comparison) : comparison_text(results, comparison);
    if (!options.picture_path.empty()) {
        if (const Problem problem =
                draw_with_gnuplot(comparison_picture_script(results, comparison, picture), picture.output_path);
            !problem.empty()) {
            outcome.messages += problem + "\n";
            outcome.exit_status = exit_failed;
        }
    }
    return outcome;
}

} // namespace zorm
