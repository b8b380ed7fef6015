// The QUIPS curves of data files against memory, as a gnuplot script.
#pragma once

#include "tools/program_output/results_file.h"
#include "tools/zorm/draw/gnuplot.h"
#include "tools/zorm/draw/picture_marks.h"
#include "tools/zorm/result/records.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

// Which net figure a curve's legend shows: the one the program printed on
// its final line, the figure of the run wherever zorm shows it, or, for a
// data file without one, the one recomputed from the data lines, which
// agrees with it to about five significant digits and says so.
enum class NetFigure { final_line, recomputed };

struct Curve {
    std::string label;
    double net_quips = 0.0;
    std::vector<DataLine> lines; // largest size first, as printed
    NetFigure figure = NetFigure::recomputed;
    bool memory_limited = false; // the sweep ended at its largest size because memory ran out
    // The curves of one family (a program's runs in one result, or the
    // curves of one result in a comparison) share a colour family and, in a
    // folded legend, one entry named so; empty: a family of its own.
    std::string family;
};

// A run of result.json as a curve, "analyzer-f64 run 1", of the family of
// its program's runs, with the figure of its final line where it printed
// one. Its lines must have passed check_results, as verify and zorm run's
// reader see to.
Curve run_curve(const RunRecord& run);

std::string curve_title(const Curve& curve);

// The curves on one axis; the title names the sources and what held their
// runs, their caches are marked, and so is each memory-limited run's last
// point.
std::string plot_script(const std::vector<Curve>& curves, const Picture& picture,
                        const std::vector<PictureSource>& sources);

// The runs of a result that hold data lines, or those of one program, as
// curves (run_curve).
std::vector<Curve> result_curves(const Result& result, std::string_view program = {});

// The picture of a result's runs, or of one program's (zorm run's
// quips.png, the report's pictures): plot_script of result_curves, the
// machine and conditions named as the source says.
std::string result_picture_script(const Result& result, const Picture& picture, const PictureSource& source,
                                  std::string_view program = {});

// What the curves' points span: their memory and their QUIPS.
std::vector<double> curve_memory(const std::vector<Curve>& curves);
std::vector<double> curve_quips(const std::vector<Curve>& curves);

// Each curve's colour, "#1f77b4": a hue per family, in the order the
// families come, and a shade of it per curve of the family.
std::vector<std::string> curve_colours(const std::vector<Curve>& curves);
// The colour of a family's member, of how many, by the same rule.
std::string family_colour(std::size_t family, std::size_t member, std::size_t members);

// The legend's layout for the curves in a plot of plot_height pixels.
Legend curve_legend(const std::vector<Curve>& curves, const Picture& picture, int plot_height);

// The curves' points as inline data blocks $curve0, $curve1, ..., with the
// memory-limited curves' last points in $limits; and the plot command that
// draws them, each curve in its colour and titled by curve_title, or, in a
// folded legend, each family's first curve titled for the family and the
// others untitled, and the limits as circles.
std::string curve_data_blocks(const std::vector<Curve>& curves);
std::string curve_plot_command(const std::vector<Curve>& curves, bool folded);

} // namespace zorm
