// zorm plot and zorm net: draw the QUIPS curves of data files, or print their
// net QUIPS. They end with plot_exit_meanings and net_exit_meanings
// (tools/zorm/exit_status.h).
#pragma once

#include "tools/zorm/command.h"
#include "tools/zorm/draw/quips_plot.h"

#include <string>
#include <vector>

namespace zorm {

struct PlotRequest {
    std::string output = "quips.png";
    std::string size; // WIDTHxHEIGHT; empty: the default size
    std::vector<std::string> paths;
};

struct PictureSize {
    int width = 0;
    int height = 0;
};

// WIDTHxHEIGHT, each 16 to 20000 pixels.
Checked<PictureSize> parse_picture_size(const std::string& text);

// The script zorm plot hands gnuplot for the files named, and what it told
// of them on the way (one line each, "zorm plot: ..."); no script when a
// file was bad or none held a data line.
struct FilesPlot {
    std::string script;
    std::string messages;
    bool some_left_out = false; // files or runs holding no data line, left out
};
FilesPlot files_plot(const std::vector<std::string>& paths, const Picture& picture);

CommandOutcome plot_command(const PlotRequest& request);
CommandOutcome net_command(const std::vector<std::string>& paths);

} // namespace zorm
