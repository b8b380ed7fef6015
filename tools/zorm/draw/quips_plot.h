// The QUIPS curves of data files against memory, as a gnuplot script.
#pragma once

#include "tools/program_output/results_file.h"
#include "tools/zorm/draw/gnuplot.h"
#include "tools/zorm/draw/picture_marks.h"
#include "tools/zorm/result/records.h"

#include <string>
#include <vector>

namespace zorm {

// Which net figure a curve's legend shows: the one the program printed on
// its final line, or the one recomputed from the data lines, which agrees
// with it to about five significant digits.
enum class NetFigure { final_line, recomputed };

struct Curve {
    std::string label;
    double net_quips = 0.0;
    std::vector<DataLine> lines; // largest size first, as printed
    NetFigure figure = NetFigure::recomputed;
    bool memory_limited = false; // the sweep ended at its largest size because memory ran out
};

// A run of result.json as a curve, "analyzer-f64 run 1", with the figure of
// its final line where it printed one. Its lines must have passed
// check_results, as verify and zorm run's reader see to.
Curve run_curve(const RunRecord& run);

std::string curve_title(const Curve& curve);

// The curves on one axis; the title names the sources, their caches are
// marked, and so is each memory-limited run's last point.
std::string plot_script(const std::vector<Curve>& curves, const Picture& picture,
                        const std::vector<PictureSource>& sources);

// The curves' points as inline data blocks $curve0, $curve1, ..., with the
// memory-limited curves' last points in $limits; and the plot command that
// draws them, each curve titled by curve_title and the limits as circles.
std::string curve_data_blocks(const std::vector<Curve>& curves);
std::string curve_plot_command(const std::vector<Curve>& curves);

} // namespace zorm
