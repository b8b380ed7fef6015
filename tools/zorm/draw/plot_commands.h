// zorm plot and zorm net: draw the QUIPS curves of data files, or print their
// net QUIPS. Exit status: 0 done; 1 bad input (nothing drawn or printed);
// 2 bad command line; 3 gnuplot missing or the picture not written;
// 4 done, but files holding only the header (runs that ended early) were left out.
#pragma once

#include "tools/zorm/draw/quips_plot.h"

#include <string>
#include <vector>

namespace zorm {

inline constexpr int plot_exit_done = 0;
inline constexpr int plot_exit_bad_input = 1;
inline constexpr int plot_exit_usage = 2;
inline constexpr int plot_exit_not_drawn = 3;
inline constexpr int plot_exit_some_left_out = 4;

struct PlotRequest {
    std::string output = "quips.png";
    std::string size; // WIDTHxHEIGHT; empty: the default size
    std::vector<std::string> paths;
};

// WIDTHxHEIGHT, each 16 to 20000 pixels.
bool parse_picture_size(const std::string& text, int& width, int& height);

int plot_command(const PlotRequest& request);
int net_command(const std::vector<std::string>& paths);

} // namespace zorm
