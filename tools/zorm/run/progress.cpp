#include "tools/zorm/run/progress.h"

#include "tools/common/files.h"
#include "tools/common/text.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace zorm {

void say(const std::string& line)
{
    std::fflush(stdout);
    const std::string text = "zorm: " + line + "\n";
    write_all(STDOUT_FILENO, text);
}

std::string figure_text(const std::optional<double>& net_quips)
{
    return net_quips ? six_decimal_figure(*net_quips) : "-";
}

std::string run_ending(const RunRecord& record, int repeat)
{
    std::string line = record.program + " run " + std::to_string(record.run) + " of " + std::to_string(repeat) + " " +
                       outcome_name(record.outcome);
    if (record.signal)
        line += " (signal " + std::to_string(*record.signal) + ", " + strsignal(*record.signal) + ")";
    else if (record.exit_status && *record.exit_status != 0)
        line += " (exit status " + std::to_string(*record.exit_status) + ")";
    line += ": " + decimal_figure(record.wall_seconds, 1) + " s, peak " + format_bytes(static_cast<double>(record.peak_rss_bytes));
    line += record.net_quips ? ", " + figure_text(record.net_quips) + " net QUIPs" : ", no net figure";
    return line;
}

std::string elapsed_text(double seconds)
{
    const long whole = static_cast<long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

void print_summary(const std::vector<ProgramSummary>& programs)
{
    std::printf("\n%-14s %5s %18s %8s %10s %10s  %s\n", "program", "runs", "median net QUIPS", "spread", "wall time",
                "peak", "notes");
    for (const ProgramSummary& summary : programs) {
        const std::string spread = summary.spread_percent ? decimal_figure(*summary.spread_percent, 2) + " %" : "-";
        const std::string wall = decimal_figure(summary.wall_seconds, 1) + " s";
        std::string notes;
        for (const std::string& note : summary.notes)
            notes += (notes.empty() ? "" : ", ") + note;
        const std::string runs = std::to_string(summary.counted_runs) + "/" + std::to_string(summary.runs);
        std::printf("%-14s %5s %18s %8s %10s %10s  %s\n", summary.program.c_str(), runs.c_str(),
                    figure_text(summary.median_net_quips).c_str(), spread.c_str(), wall.c_str(),
                    format_bytes(static_cast<double>(summary.peak_rss_bytes)).c_str(), notes.c_str());
    }
    std::printf("(runs: counted/all; only completed runs with a net figure count)\n");
    std::fflush(stdout);
}

} // namespace zorm
