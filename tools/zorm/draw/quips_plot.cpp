#include "tools/zorm/draw/quips_plot.h"

#include <cstdio>

namespace zorm {

std::string curve_title(const Curve& curve)
{
    char figure[64];
    std::snprintf(figure, sizeof figure, "%.0lf", curve.net_quips);
    return curve.label + ": " + figure + " net QUIPS";
}

std::string plot_script(const std::vector<Curve>& curves, const Picture& picture)
{
    const char* terminal = picture.format == PictureFormat::svg ? "svg" : "pngcairo";
    std::string script = "set terminal " + std::string(terminal) + " size " + std::to_string(picture.width) + "," +
                         std::to_string(picture.height) + " noenhanced font 'sans,10'\n";
    // Without "set output" gnuplot writes the picture to its standard output.
    script += "set title 'QUIPS against memory'\n"
              "set xlabel 'Memory (bytes, logarithmic scale)'\n"
              "set ylabel 'QUIPS'\n"
              "set logscale x 10\n"
              "set format x '%.0s %cB'\n"
              "set format y '%.0s %c'\n"
              "set yrange [0:*]\n"
              "set grid\n"
              "set key top right box opaque\n";
    char row[96];
    for (std::size_t i = 0; i < curves.size(); ++i) {
        script += "$curve" + std::to_string(i) + " << EOD\n";
        for (const ResultsLine& line : curves[i].lines) {
            std::snprintf(row, sizeof row, "%.17g %.17g\n", line.memory, line.quips);
            script += row;
        }
        script += "EOD\n";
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
