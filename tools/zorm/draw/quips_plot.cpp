#include "tools/zorm/draw/quips_plot.h"

#include "tools/common/text.h"

#include <algorithm>

namespace zorm {

Curve run_curve(const RunRecord& run)
{
    Curve curve{run.program + " run " + std::to_string(run.run), 0.0, run.lines, NetFigure::recomputed,
                run.console.memory_limited};
    if (run.console.net_quips) {
        curve.net_quips = *run.console.net_quips;
        curve.figure = NetFigure::final_line;
    } else if (!run.lines.empty()) {
        curve.net_quips = net_quips(run.lines);
    }
    return curve;
}

std::string curve_title(const Curve& curve)
{
    return curve.label + ": " + whole_figure(curve.net_quips) + " net QUIPS" +
           (curve.figure == NetFigure::final_line ? " (final line)" : " (recomputed from the data lines)");
}

namespace {

// A line's point: its Memory against its QUIPS.
std::pair<double, double> point_of(const DataLine& line)
{
    return {static_cast<double>(line.bytes), line.quips};
}

// The largest size's line, where a memory-limited sweep stopped.
const DataLine& largest_size_line(const Curve& curve)
{
    return *std::max_element(curve.lines.begin(), curve.lines.end(),
                             [](const DataLine& a, const DataLine& b) { return a.bytes < b.bytes; });
}

std::vector<std::pair<double, double>> memory_limit_points(const std::vector<Curve>& curves)
{
    std::vector<std::pair<double, double>> points;
    for (const Curve& curve : curves)
        if (curve.memory_limited && !curve.lines.empty())
            points.push_back(point_of(largest_size_line(curve)));
    return points;
}

} // namespace

std::string curve_data_blocks(const std::vector<Curve>& curves)
{
    std::string blocks;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        std::vector<std::pair<double, double>> points;
        for (const DataLine& line : curves[i].lines)
            points.push_back(point_of(line));
        blocks += data_block("$curve" + std::to_string(i), points);
    }
    if (const auto limits = memory_limit_points(curves); !limits.empty())
        blocks += data_block("$limits", limits);
    return blocks;
}

std::string curve_plot_command(const std::vector<Curve>& curves)
{
    if (curves.empty())
        return "plot 1/0 notitle\n";
    std::string command = "plot";
    for (std::size_t i = 0; i < curves.size(); ++i)
        command += (i == 0 ? " $curve" : ", \\\n     $curve") + std::to_string(i) +
                   " using 1:2 with linespoints pointtype 7 pointsize 0.6 title " +
                   gnuplot_quoted(curve_title(curves[i]));
    if (!memory_limit_points(curves).empty())
        command += ", \\\n     $limits using 1:2 with points pointtype 6 pointsize 2.5 linecolor rgb 'black' "
                   "title 'memory limited: the sweep ended here'";
    return command + "\n";
}

std::string plot_script(const std::vector<Curve>& curves, const Picture& picture,
                        const std::vector<PictureSource>& sources)
{
    std::vector<double> memory;
    for (const Curve& curve : curves)
        for (const DataLine& line : curve.lines)
            memory.push_back(point_of(line).first);
    std::string script = script_header(picture) + title_command("QUIPS against memory", sources) +
                         "set xlabel 'Memory (bytes, logarithmic scale)'\n"
                         "set ylabel 'QUIPS'\n"
                         "set format y '%.0s %c'\n"
                         "set yrange [0:*]\n" +
                         legend_command(picture) + memory_range_command(memory, sources) + cache_mark_commands(sources);
    return script + curve_data_blocks(curves) + curve_plot_command(curves);
}

} // namespace zorm
