// What zorm run shows while it runs, all on standard error, which standard
// output's summary and nothing else leaves free for the results: zorm's own
// lines, the programs' consoles line by line as they come, and the status
// of the run going on. On a terminal the status is one line under the
// console, rewritten in place; elsewhere (a file, a pipe) it comes as a plain
// line every tenth size. Quiet shows zorm's own lines alone.
#pragma once

#include "tools/zorm/run/progress.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace zorm {

struct ViewSettings {
    bool quiet = false;
    bool terminal = false;  // standard error is a terminal
    std::size_t width = 80; // its columns
};

// The settings for standard error as it is.
ViewSettings view_settings(bool quiet);

struct ConsoleView {
    ViewSettings settings;
    int fd = 2;             // where it goes: standard error
    std::string status;     // the status line as it stands on the terminal; empty when none does
    std::string held;       // the console's line in progress, shown once it is whole
    int reported_sizes = 0; // the last size a plain status line told of
};

// One of zorm's own lines, "zorm run: ...", shown in every mode.
void show_line(ConsoleView& view, const std::string& line);

// A run's console as it comes: every line once it is whole, with what a
// terminal would obey in it escaped (shown_lines).
void show_console(ConsoleView& view, std::string_view text);

// The end of a run's console: what is left of its last line, ended.
void end_console(ConsoleView& view);

// The run's status: the status line redrawn on a terminal, a plain line at
// every tenth size elsewhere.
void show_status(ConsoleView& view, const StatusLine& status);

// The status line taken away, before what follows the runs.
void clear_status(ConsoleView& view);

// One run's console as it comes, and what of it is to be shown: from the
// second run of a program on, its banner and probe are left out when they
// are the same as its first run's (console.txt keeps everything).
struct RunConsole {
    std::string text;       // everything so far
    std::string first_head; // the banner and probe of the program's first run; empty: show them
    std::size_t shown = 0;  // how much of text has been passed on or left out
    bool head_settled = false;
};

// Adds what came and returns the part of the console that is now to be shown.
std::string_view take_shown(RunConsole& console, std::string_view chunk);

// What is left to show once the program has ended.
std::string_view take_rest(RunConsole& console);

} // namespace zorm
