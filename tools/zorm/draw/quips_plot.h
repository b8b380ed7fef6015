// The QUIPS curves of data files against memory, as a gnuplot script.
#pragma once

#include "tools/results/results_file.h"
#include "tools/zorm/draw/gnuplot.h"

#include <string>
#include <vector>

namespace zorm {

struct Curve {
    std::string label;
    double net_quips = 0.0;
    std::vector<ResultsLine> lines;
};

std::string curve_title(const Curve& curve);
std::string plot_script(const std::vector<Curve>& curves, const Picture& picture);

} // namespace zorm
