/*
 * Declares the options of the plot and net commands and pairs each command with a handler: parsing
 * fills storage that the handler shares, and the handler passes it to plot_command or net_command,
 * which check the values and do the work.
 */
#include "tools/zorm/draw/plot_command_line.h"

#include "tools/zorm/draw/plot_commands.h"

#include <memory>

namespace zorm {

namespace {

constexpr const char* data_files_description = "RESULTS files, result.json files or the folders holding them";

} // namespace

Command register_plot(CLI::App& parent)
{
    // The options write into these fields at parsing, after this function has returned, so the
    // handler holds the pointer too and keeps them alive.
    const auto plot = std::make_shared<PlotRequest>();
    CLI::App* command =
        add_command(parent, "plot", "Draw the QUIPS curves of RESULTS and result.json files",
                    "Draws the QUIPS curves of data files with gnuplot (Debian: gnuplot-nox): one for a RESULTS "
                    "file, one for each run of a result.json that holds data lines, named after its program and run. " +
                        reading_limits(),
                    plot_exit_meanings);
    add_described_option(command, "-o", plot->output, "PICTURE",
                         "The picture: a name ending in .png or .svg (default quips.png)");
    // Kept as text for plot_command to split: 800x600 gives width 800 and height 600, each held to
    // 16 to 20000, and an empty text leaves Picture's own size.
    add_described_option(command, "--size", plot->size, "WIDTHxHEIGHT",
                         "The picture's size in pixels, WIDTHxHEIGHT (default 1024x768)");
    add_described_option(command, "files", plot->paths, "FILE", data_files_description);
    return {command, [plot](const CommandWords&) { return plot_command(*plot); }};
}

Command register_net(CLI::App& parent)
{
    const auto paths = std::make_shared<std::vector<std::string>>();
    CLI::App* command =
        add_command(parent, "net", "Print the net QUIPS of RESULTS and result.json files",
                    "Prints the net QUIPS of data files (of each run of a result.json), recomputed from their lines, "
                    "and how far the program's own figure can lie from it. " +
                        reading_limits(),
                    net_exit_meanings);
    add_described_option(command, "files", *paths, "FILE", data_files_description);
    // Captures the pointer by value, so the list outlives this function; net_command answers an
    // empty one with the usage line.
    return {command, [paths](const CommandWords&) { return net_command(*paths); }};
}

} // namespace zorm
