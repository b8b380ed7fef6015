/*
 * Builds one gnuplot script of two stacked plots over a shared memory axis: QUIPS curves above,
 * ratios to the first result below. median_curves picks one run per program and result and gathers
 * curves and ratios into a MedianCurves, which the later steps only read. gnuplot keeps settings
 * from one plot to the next, so the order of the set commands matters, and the data blocks come
 * before the plot commands that name them.
 */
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
    // The first completed run with a net figure is taken without reading the median; a later one
    // replaces it only when strictly nearer. Were the median 25, runs of 20 and 30 would tie and
    // the earlier would stay. The pointer points into result.runs, so the result must outlive it.
    for (const RunRecord& run : result.runs)
        if (run.program == program && run.outcome == Outcome::completed && run.console.net_quips &&
            (nearest == nullptr || std::fabs(*run.console.net_quips - *summary.sample.median) <
                                       std::fabs(*nearest->console.net_quips - *summary.sample.median)))
            nearest = &run;
    return nearest;
}

// Each result's median run of each program as a curve, of the result's
// family, and each later result's QUIPS over the first's at the sizes both
// timed, in the colour of its curve.
struct MedianCurves {
    std::vector<Curve> curves;
    // The three ratio vectors run in step: entry i of each describes the same ratio, so they are
    // pushed together.
    std::vector<std::vector<std::pair<double, double>>> ratios; // memory, ratio
    std::vector<std::string> ratio_titles;
    std::vector<std::size_t> ratio_curves; // the curve each ratio belongs to
};

MedianCurves median_curves(const std::vector<LoadedResult>& results, const Comparison& comparison)
{
    MedianCurves drawn;
    for (const ProgramComparison& program : comparison.programs) {
        const RunRecord* first = median_run(results.front().result, program.program);
        for (std::size_t r = 0; r < results.size(); ++r) {
            const RunRecord* run = median_run(results[r].result, program.program);
            if (run == nullptr)
                continue;
            Curve curve = run_curve(*run);
            curve.label = result_name(r) + " " + curve.label + " (median run)";
            curve.family = result_name(r) + " (median runs)";
            drawn.curves.push_back(curve);
            if (r == 0 || first == nullptr)
                continue;
            std::vector<std::pair<double, double>> ratio;
            // Sizes match by equal subintervals and are placed at the later run's bytes; a size
            // only one run has gives no point. 3.0e6 QUIPS over 2.0e6 plots 1.5, and a base of
            // zero is skipped before the division.
            for (const DataLine& line : run->lines)
                for (const DataLine& base : first->lines)
                    if (base.subintervals == line.subintervals && base.quips > 0.0)
                        ratio.emplace_back(static_cast<double>(line.bytes), line.quips / base.quips);
            drawn.ratios.push_back(ratio);
            drawn.ratio_titles.push_back(result_name(r) + " / A " + program.program);
            // The index is that of the curve just pushed, not r, since earlier programs and
            // skipped results shift it: two results with two programs, all run, give curves 0 to 3
            // and ratios pointing at 1 and 3.
            drawn.ratio_curves.push_back(drawn.curves.size() - 1);
        }
    }
    return drawn;
}

std::string ratio_plot(const MedianCurves& drawn)
{
    std::vector<double> values;
    for (const auto& ratio : drawn.ratios)
        for (const auto& point : ratio)
            values.push_back(point.second);
    std::string script = "set title 'QUIPS over the first result''s, size by size'\n" +
                         axis_commands(value_axis(values, {false, false}, "ratio to A"), 'y');
    // A plot command needs something to draw, so without ratios a constant line at 1 fills the
    // lower half.
    if (drawn.ratios.empty())
        return script + "plot 1 title 'no second result to compare'\n";
    const std::vector<std::string> colours = curve_colours(drawn.curves);
    script += "plot";
    for (std::size_t i = 0; i < drawn.ratios.size(); ++i)
        script += (i == 0 ? " $ratio" : ", $ratio") + std::to_string(i) +
                  " using 1:2 with linespoints pointtype 7 pointsize 0.5 linecolor rgb '" +
                  colours[drawn.ratio_curves[i]] + "' title " + gnuplot_quoted(drawn.ratio_titles[i]);
    return script + "\n";
}

} // namespace

std::string comparison_picture_script(const std::vector<LoadedResult>& results, const Comparison& comparison,
                                      const Picture& picture)
{
    const MedianCurves drawn = median_curves(results, comparison);
    std::vector<PictureSource> sources;
    for (std::size_t r = 0; r < results.size(); ++r)
        sources.push_back(picture_source(results[r].result, result_name(r)));
    // Each of the two plots takes half the picture.
    const Legend legend = curve_legend(drawn.curves, picture, picture.height / 2);
    const Axis memory = memory_axis_of(curve_memory(drawn.curves), sources);
    std::string script = script_header(picture) + axis_commands(memory, 'x') + cache_mark_commands(sources) +
                         curve_data_blocks(drawn.curves);
    for (std::size_t i = 0; i < drawn.ratios.size(); ++i)
        script += data_block("$ratio" + std::to_string(i), drawn.ratios[i]);
    // The memory range set above holds for both plots, but its title is blanked for the upper one
    // and set again for the lower, so it appears once, at the bottom.
    return script + "set multiplot layout 2,1\n" +
           title_command("QUIPS of each result's median run against memory", sources) +
           axis_commands(value_axis(curve_quips(drawn.curves), {}, "QUIPS"), 'y') + legend.command + "set xlabel ''\n" +
           curve_plot_command(drawn.curves, legend.folded) + "set xlabel " + gnuplot_quoted(memory.title) + "\n" +
           ratio_plot(drawn) + "unset multiplot\n";
}

} // namespace zorm
