// Drawing the QUIPS curves with gnuplot: the script holds the data inline, and
// gnuplot writes the picture to its standard output, which goes to a temporary
// file that replaces the requested one only once gnuplot has succeeded.
#pragma once

#include "tools/plot/results_file.h"

#include <string>
#include <string_view>
#include <vector>

enum class PictureFormat { png, svg };

struct Curve {
    std::string label;
    double net_quips = 0.0;
    std::vector<ResultsLine> lines;
};

struct Picture {
    std::string output_path;
    PictureFormat format = PictureFormat::png;
    int width = 1024;
    int height = 768;
};

enum class DrawOutcome { drawn, gnuplot_missing, failed };

// A gnuplot single-quoted string: nothing in it is special but the quote,
// which is doubled; control characters would end the command, so they become '?'.
std::string gnuplot_quoted(std::string_view text);

std::string curve_title(const Curve& curve);
std::string plot_script(const std::vector<Curve>& curves, const Picture& picture);
DrawOutcome draw_with_gnuplot(const std::string& script, const std::string& output_path, std::string& message);
