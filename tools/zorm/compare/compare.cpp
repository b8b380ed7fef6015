#include "tools/zorm/compare/compare.h"

#include "core/element_types.h"
#include "tools/common/text.h"
#include "tools/zorm/exit_status.h"
#include "tools/zorm/result/summary.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace zorm {

namespace {

// Results are named A, B, C, ... in the order given.
std::string result_name(std::size_t i)
{
    if (i < 26)
        return std::string(1, static_cast<char>('A' + i));
    std::string name = std::to_string(i + 1);
    name.insert(0, 1, 'R');
    return name;
}

bool in_any(const std::vector<LoadedResult>& results, std::string_view program)
{
    for (const LoadedResult& loaded : results)
        for (const RunRecord& run : loaded.result.runs)
            if (run.program == program)
                return true;
    return false;
}

// One line of a result's context for people: the host, zorm's revision, the
// context's fields and the environment's findings.
std::vector<ContextField> context_items(const Result& result)
{
    std::vector<ContextField> items = {{"host", result.host}, {"zorm revision", result.tool.revision}};
    for (const ContextField& field : context_fields(result.context))
        items.push_back(field);
    for (const Finding& finding : result.environment)
        items.push_back({"environment: " + finding.check, finding.finding});
    return items;
}

std::vector<ContextDifference> context_differences(const std::vector<LoadedResult>& results)
{
    std::vector<ContextDifference> rows;
    std::map<std::string, std::size_t> row_of;
    for (std::size_t r = 0; r < results.size(); ++r) {
        for (const ContextField& item : context_items(results[r].result)) {
            const auto [found, added] = row_of.try_emplace(item.name, rows.size());
            if (added)
                rows.push_back({item.name, std::vector<std::string>(results.size(), "(none)")});
            rows[found->second].values[r] = item.text;
        }
    }
    std::erase_if(rows, [](const ContextDifference& row) {
        return std::all_of(row.values.begin(), row.values.end(),
                           [&](const std::string& value) { return value == row.values.front(); });
    });
    return rows;
}

std::string range_text(const ProgramSummary& figures)
{
    if (!figures.median_net_quips)
        return "no counted run (" + std::to_string(figures.runs) + " runs)";
    std::string text = whole_figure(*figures.median_net_quips) + " net QUIPs, median of " +
                       std::to_string(figures.counted_runs) + " counted of " + std::to_string(figures.runs) + " runs";
    if (figures.counted_runs > 1)
        text += " (" + whole_figure(*figures.min_net_quips) + " to " + whole_figure(*figures.max_net_quips) + ")";
    return text;
}

nlohmann::ordered_json optional_number(const std::optional<double>& value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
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

} // namespace

std::string verdict_of(const ProgramSummary& first, const ProgramSummary& other)
{
    if (first.counted_runs < 3 || other.counted_runs < 3)
        return verdict_too_few;
    if (*other.min_net_quips > *first.max_net_quips)
        return "faster";
    if (*other.max_net_quips < *first.min_net_quips)
        return "slower";
    return verdict_within;
}

Comparison compare_results(const std::vector<LoadedResult>& results)
{
    Comparison comparison;
    for (const std::string_view name : program_names) {
        const std::string program(name);
        if (!in_any(results, program))
            continue;
        ProgramComparison row{program, {}};
        for (const LoadedResult& loaded : results) {
            ResultFigures figures{summarize_programs(loaded.result.runs, {program}).front(), std::nullopt, {}};
            if (!row.results.empty()) {
                const ProgramSummary& first = row.results.front().figures;
                if (first.median_net_quips && figures.figures.median_net_quips && *first.median_net_quips != 0.0)
                    figures.ratio = *figures.figures.median_net_quips / *first.median_net_quips;
                figures.verdict = verdict_of(first, figures.figures);
            }
            row.results.push_back(figures);
        }
        comparison.programs.push_back(row);
    }
    comparison.context = context_differences(results);
    return comparison;
}

std::string comparison_text(const std::vector<LoadedResult>& results, const Comparison& comparison)
{
    std::string text;
    for (std::size_t r = 0; r < results.size(); ++r)
        text += result_name(r) + ": " + results[r].path + " (" + results[r].result.host + ", " +
                results[r].result.date + ")\n";
    for (const ProgramComparison& program : comparison.programs) {
        text += "\n" + program.program + "\n";
        for (std::size_t r = 0; r < program.results.size(); ++r) {
            const ResultFigures& result = program.results[r];
            text += "  " + result_name(r) + "  " + range_text(result.figures);
            if (result.ratio)
                text += ", " + decimal_figure(*result.ratio, 3) + " × A";
            if (!result.verdict.empty())
                text += ": " + result.verdict;
            text += "\n";
        }
    }
    text += comparison.context.empty() ? "\nThe context does not differ.\n" : "\nContext that differs:\n";
    for (const ContextDifference& row : comparison.context) {
        text += "  " + row.name + "\n";
        for (std::size_t r = 0; r < row.values.size(); ++r)
            text += "    " + result_name(r) + ": " + row.values[r] + "\n";
    }
    return text;
}

std::string comparison_json(const std::vector<LoadedResult>& results, const Comparison& comparison)
{
    using Json = nlohmann::ordered_json;
    Json document = {{"results", Json::array()}, {"programs", Json::array()}, {"context_differences", Json::array()}};
    for (std::size_t r = 0; r < results.size(); ++r)
        document["results"].push_back({{"name", result_name(r)},
                                       {"path", results[r].path},
                                       {"host", results[r].result.host},
                                       {"date", results[r].result.date}});
    for (const ProgramComparison& program : comparison.programs) {
        Json rows = Json::array();
        for (std::size_t r = 0; r < program.results.size(); ++r) {
            const ResultFigures& result = program.results[r];
            rows.push_back({{"name", result_name(r)},
                               {"runs", result.figures.runs},
                               {"counted_runs", result.figures.counted_runs},
                               {"median_net_quips", optional_number(result.figures.median_net_quips)},
                               {"min_net_quips", optional_number(result.figures.min_net_quips)},
                               {"max_net_quips", optional_number(result.figures.max_net_quips)},
                               {"ratio_to_first", optional_number(result.ratio)},
                               {"verdict", result.verdict.empty() ? Json(nullptr) : Json(result.verdict)}});
        }
        document["programs"].push_back({{"program", program.program}, {"results", rows}});
    }
    for (const ContextDifference& row : comparison.context)
        document["context_differences"].push_back({{"name", row.name}, {"values", row.values}});
    // Replacement, not an exception, for text that is not UTF-8: it came from the files.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string comparison_picture_script(const std::vector<LoadedResult>& results, const Comparison& comparison,
                                      const Picture& picture)
{
    struct Series {
        std::string title;
        std::vector<std::pair<double, double>> points; // memory, value
    };
    std::vector<Series> curves;
    std::vector<Series> ratios;
    for (const ProgramComparison& program : comparison.programs) {
        const RunRecord* first = median_run(results.front().result, program.program);
        for (std::size_t r = 0; r < results.size(); ++r) {
            const RunRecord* run = median_run(results[r].result, program.program);
            if (run == nullptr)
                continue;
            Series curve{result_name(r) + " " + program.program + ": " +
                             whole_figure(*program.results[r].figures.median_net_quips) + " net QUIPs (median run)",
                         {}};
            for (const DataLine& line : run->lines)
                curve.points.emplace_back(static_cast<double>(line.bytes), line.quips);
            curves.push_back(curve);
            if (r == 0 || first == nullptr)
                continue;
            Series ratio{result_name(r) + " / A " + program.program, {}};
            for (const DataLine& line : run->lines)
                for (const DataLine& base : first->lines)
                    if (base.subintervals == line.subintervals && base.quips > 0.0)
                        ratio.points.emplace_back(static_cast<double>(line.bytes), line.quips / base.quips);
            ratios.push_back(ratio);
        }
    }
    double low = 0.0;
    double high = 0.0;
    for (const Series& curve : curves)
        for (const auto& [memory, value] : curve.points)
            if (memory > 0.0) {
                low = low == 0.0 ? memory : std::min(low, memory);
                high = std::max(high, memory);
            }
    if (!(high > low)) {
        low = 1.0;
        high = 10.0;
    }

    std::string script = script_header(picture);
    script += "set xrange [" + gnuplot_number(low) + ":" + gnuplot_number(high) + "]\n";
    for (std::size_t i = 0; i < curves.size(); ++i)
        script += data_block("$curve" + std::to_string(i), curves[i].points);
    for (std::size_t i = 0; i < ratios.size(); ++i)
        script += data_block("$ratio" + std::to_string(i), ratios[i].points);
    const auto plot_line = [](const std::string& prefix, const std::vector<Series>& series) {
        std::string line = "plot";
        for (std::size_t i = 0; i < series.size(); ++i)
            line += (i == 0 ? " " : ", ") + prefix + std::to_string(i) +
                    " using 1:2 with linespoints pointtype 7 pointsize 0.5 title " + gnuplot_quoted(series[i].title);
        return line + "\n";
    };
    script += "set multiplot layout 2,1\n"
              "set title 'QUIPS of each result''s median run against memory'\n"
              "set ylabel 'QUIPS'\nset format y '%.0s %c'\nset yrange [0:*]\nset key top right box opaque\n"
              "unset xlabel\n";
    script += curves.empty() ? "plot 1/0 notitle\n" : plot_line("$curve", curves);
    script += "set title 'QUIPS over the first result''s, size by size'\n"
              "set ylabel 'ratio'\nset format y '%g'\nset yrange [*:*]\n"
              "set xlabel 'Memory (bytes, logarithmic scale)'\n";
    script += ratios.empty() ? "plot 1 title 'no second result to compare'\n" : plot_line("$ratio", ratios);
    return script + "unset multiplot\n";
}

CommandOutcome compare_files(const std::vector<std::string>& paths, const CompareOptions& options)
{
    constexpr const char* usage = "usage: zorm compare A B [C...] [-o PICTURE.png|PICTURE.svg] [--json]";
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
    CommandOutcome outcome;
    std::vector<LoadedResult> results;
    for (const std::string& named : paths) {
        Checked<LoadedResult> reading = read_result_file(named);
        if (reading.value) {
            results.push_back(std::move(*reading.value));
        } else {
            outcome.messages += reading.problem + "\n";
            outcome.exit_status = exit_failed;
        }
    }
    if (results.size() < 2) {
        outcome.messages += "zorm compare: fewer than two results could be read\n";
        outcome.exit_status = exit_failed;
        return outcome;
    }
    const Comparison comparison = compare_results(results);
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
