#include "tools/zorm/draw/quips_plot.h"

#include "tools/common/text.h"

namespace zorm {

std::string curve_title(const Curve& curve)
{
    return curve.label + ": " + whole_figure(curve.net_quips) + " net QUIPS";
}

std::string plot_script(const std::vector<Curve>& curves, const Picture& picture)
{
    std::string script = script_header(picture) +
                         "set title 'QUIPS against memory'\n"
                         "set xlabel 'Memory (bytes, logarithmic scale)'\n"
                         "set ylabel 'QUIPS'\n"
                         "set format y '%.0s %c'\n"
                         "set yrange [0:*]\n"
                         "set key top right box opaque\n";
    for (std::size_t i = 0; i < curves.size(); ++i) {
        std::vector<std::pair<double, double>> points;
        for (const ResultsLine& line : curves[i].lines)
            points.emplace_back(line.memory, line.quips);
        script += data_block("$curve" + std::to_string(i), points);
    }
    script += "plot";
    for (std::size_t i = 0; i < curves.size(); ++i) {
        script += (i == 0 ? " " : ", \\\n     ");
        script += "$curve" + std::to_string(i) + " using 1:2 with linespoints pointtype 7 pointsize 0.6 title " +
                  gnuplot_quoted(curve_title(curves[i]));
    }
    return script + "\n";
}

} // namespace zorm
