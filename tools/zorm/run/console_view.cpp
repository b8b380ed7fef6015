#include "tools/zorm/run/console_view.h"

#include "tools/common/files.h"
#include "tools/common/text.h"
#include "tools/program_output/console_text.h"

#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zorm {

namespace {

// A plain status line comes at every this many sizes.
constexpr int plain_status_sizes = 10;

void erase_status(ConsoleView& view)
{
    if (view.status.empty())
        return;
    // Blanks over the line, between returns to its start.
    std::string erase(view.status.size() + 2, ' ');
    erase.front() = '\r';
    erase.back() = '\r';
    write_all(view.fd, erase);
    view.status.clear();
}

// The status within the terminal's width, short of its last column, so that
// the terminal never wraps it and a carriage return goes back to its start.
std::string fitted(const ConsoleView& view, const StatusLine& status)
{
    return fitted_status_text(status, view.settings.width > 1 ? view.settings.width - 1 : 1);
}

void draw_status(ConsoleView& view, const std::string& text)
{
    view.status = text;
    write_all(view.fd, view.status);
}

// Text above the status line, which stays where it was.
void put_above_status(ConsoleView& view, std::string_view text)
{
    const std::string status = view.status;
    erase_status(view);
    write_all(view.fd, text);
    if (!status.empty())
        draw_status(view, status);
}

} // namespace

ViewSettings view_settings(bool quiet)
{
    ViewSettings settings;
    settings.quiet = quiet;
    settings.terminal = ::isatty(STDERR_FILENO) == 1;
    winsize size{};
    if (settings.terminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        settings.width = size.ws_col;
    return settings;
}

void show_line(ConsoleView& view, const std::string& line)
{
    std::fflush(stdout);
    put_above_status(view, "zorm run: " + shown_text(line) + "\n");
}

void show_console(ConsoleView& view, std::string_view text)
{
    if (view.settings.quiet)
        return;
    // Only what came can hold a new line break: a console without any (a
    // flood of marks) is not searched again from its start.
    const std::size_t break_in_text = text.rfind('\n');
    const std::size_t last_break =
        break_in_text == std::string_view::npos ? std::string::npos : view.held.size() + break_in_text;
    view.held += text;
    if (last_break == std::string::npos)
        return;
    // Whole lines, so that no character is cut in two by the escaping.
    put_above_status(view, shown_lines(std::string_view(view.held).substr(0, last_break + 1)));
    view.held.erase(0, last_break + 1);
}

void end_console(ConsoleView& view)
{
    erase_status(view);
    if (!view.settings.quiet && !view.held.empty())
        write_all(view.fd, shown_lines(view.held) + "\n");
    view.held.clear();
    view.reported_sizes = 0;
}

void show_status(ConsoleView& view, const StatusLine& status)
{
    if (view.settings.quiet)
        return;
    if (view.settings.terminal) {
        const std::string text = fitted(view, status);
        if (text != view.status) {
            erase_status(view);
            draw_status(view, text);
        }
        return;
    }
    // A line for every tenth size, also when the console brought several at
    // once or the sweep's end with them.
    for (int size = (view.reported_sizes / plain_status_sizes + 1) * plain_status_sizes;
         size <= status.progress.sizes_timed; size += plain_status_sizes) {
        StatusLine at_size = status;
        at_size.progress = {RunPhase::sweeping, size};
        write_all(view.fd, "zorm run: " + status_text(at_size) + "\n");
        view.reported_sizes = size;
    }
}

void clear_status(ConsoleView& view)
{
    erase_status(view);
}

std::string_view take_shown(RunConsole& console, std::string_view chunk)
{
    console.text += chunk;
    if (!console.head_settled) {
        if (console.first_head.empty()) {
            console.head_settled = true;
        } else {
            const std::size_t head_end = banner_and_probe_end(console.text);
            if (head_end == 0)
                return {};
            console.head_settled = true;
            if (console.text.compare(0, head_end, console.first_head) == 0)
                console.shown = head_end;
        }
    }
    const std::string_view shown = std::string_view(console.text).substr(console.shown);
    console.shown = console.text.size();
    return shown;
}

std::string_view take_rest(RunConsole& console)
{
    console.head_settled = true;
    const std::string_view rest = std::string_view(console.text).substr(console.shown);
    console.shown = console.text.size();
    return rest;
}

} // namespace zorm
