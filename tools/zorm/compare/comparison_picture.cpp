#include "tools/zorm/compare/comparison_picture.h"

#include "tools/zorm/draw/quips_plot.h"
#include "tools/zorm/result/summary.h"

#include <cmath>
#include <utility>

namespace zorm {

namespace {

// The counted run whose net figure is nearest the median (the first on a
// tie); null without one.
const RunRecord* median_run(const Result& result, const std::string& program)
{
    const ProgramSummary summary = summarize_programs(result.runs, {program}).front();
    const RunRecord* nearest = nullptr;
    for (const RunRecord& run : result.runs)
        if (run.program == program && run.outcome == Outcome::completed && run.console.net_quips &&
            (nearest == nullptr || std::fabs(*run.console.net_quips - *summary.sample.median) <
                                       std::fabs(*nearest->console.net_quips - *summary.sample.median)))
            nearest = &run;
    return nearest;
}

} // namespace

std::string comparison_picture_script(const std::vector<LoadedResult>& results, const Comparison& comparison,
                                      const Picture& picture)
{
    std::vector<Curve> curves;
    std::vector<std::vector<std::pair<double, double>>> ratios; // memory, ratio
    std::vector<std::string> ratio_titles;
    for (const ProgramComparison& program : comparison.programs) {
        const RunRecord* first = median_run(results.front().result, program.results.front().program);
        for (std::size_t r = 0; r < results.size(); ++r) {
            const RunRecord* run = median_run(results[r].result, program.results[r].program);
            if (run == nullptr)
                continue;
            Curve curve = run_curve(*run);
            curve.label = result_name(r) + " " + curve.label + " (median run)";
            curves.push_back(curve);
            // Results of other measuring settings are drawn, but not set against A.
            if (r == 0 || first == nullptr || kept_apart(program.results[r], comparison))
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
        for (const DataLine& line : curve.lines)
            memory.push_back(static_cast<double>(line.bytes));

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

} // namespace zorm
