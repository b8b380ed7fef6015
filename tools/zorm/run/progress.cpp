#include "tools/zorm/run/progress.h"

#include "core/clock_kinds.h"
#include "tools/common/files.h"
#include "tools/common/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace zorm {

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
    line += ": " + decimal_figure(record.wall_seconds, 1) + " s, peak " +
            format_bytes(static_cast<double>(record.peak_rss_bytes));
    line += record.console.net_quips ? ", " + figure_text(record.console.net_quips) + " net QUIPs" : ", no net figure";
    return line;
}

std::string elapsed_text(double seconds)
{
    const long whole = static_cast<long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

namespace {

// "; estimate 0:01:30 left, 0:04:00+ in all": the time left in this run
// (for, before it starts), then in all runs where others follow; "+" where
// some run has no estimate yet, so that the sum is a least.
std::string estimate_text(const StatusLine& status, const char* this_run_word)
{
    const TimeLeft& left = status.left;
    std::string text = left.this_run ? "; estimate " + elapsed_text(*left.this_run) + " " + this_run_word
                                     : std::string("; no estimate yet");
    if (status.runs_after && (left.this_run || left.all > 0.0))
        text += std::string(left.this_run ? ", " : " for this run, ") + elapsed_text(left.all) +
                (left.all_known ? "" : "+") + " in all";
    return text;
}

std::string phase_text(const StatusLine& status)
{
    const RunProgress& progress = status.progress;
    switch (progress.phase) {
    case RunPhase::starting:
        return "starting";
    case RunPhase::calibrating:
        return "calibrating";
    case RunPhase::sweeping:
        return "size " + std::to_string(progress.sizes_timed) + " of ~" +
               std::to_string(std::max(status.expected_sizes, progress.sizes_timed));
    case RunPhase::second_pass:
        return "second pass after " + std::to_string(progress.sizes_timed) + " sizes";
    }
    return {};
}

// "analyzer-f64: 5 counted runs, median 824249250, mean 824000000 ± 1200000
// (CV 0.15 %), 822000000 to 826000000; 95 % interval of the median: needs 6 runs"
std::string statistics_line(const ProgramSummary& summary)
{
    std::string line = summary.program + ": " + std::to_string(summary.sample.count) +
                       (summary.sample.count == 1 ? " counted run" : " counted runs");
    if (!summary.sample.median)
        return line;
    line += ", median " + whole_figure(*summary.sample.median) + ", mean " + whole_figure(*summary.sample.mean);
    if (summary.sample.standard_deviation)
        line += " ± " + whole_figure(*summary.sample.standard_deviation);
    if (summary.sample.coefficient_of_variation)
        line += " (CV " + decimal_figure(*summary.sample.coefficient_of_variation * 100.0, 2) + " %)";
    if (summary.sample.count > 1)
        line += ", " + whole_figure(*summary.sample.min) + " to " + whole_figure(*summary.sample.max);
    line += "; 95 % interval of the median: ";
    if (summary.sample.median_interval)
        return line + whole_figure(summary.sample.median_interval->low) + " to " +
               whole_figure(summary.sample.median_interval->high);
    return line + "needs " + std::to_string(summary.sample.median_interval_count) + " runs";
}

} // namespace

std::string run_beginning(const StatusLine& status, double elapsed_in_all)
{
    return status.program + ", run " + std::to_string(status.run) + " of " + std::to_string(status.repeat) +
           (status.cpu ? ", on CPU " + std::to_string(*status.cpu) : std::string(", unpinned")) + ", ~" +
           std::to_string(status.expected_sizes) + " sizes (" + elapsed_text(elapsed_in_all) + " elapsed)" +
           estimate_text(status, "for this run");
}

std::string status_text(const StatusLine& status)
{
    return status.program + " run " + std::to_string(status.run) + " of " + std::to_string(status.repeat) + ": " +
           phase_text(status) + ", " + elapsed_text(status.elapsed) + " in" + estimate_text(status, "left");
}

std::string summary_text(const std::vector<ProgramSummary>& programs)
{
    // As wide as the longest name of a program, a fine-clock build's among them.
    int name_width = 14;
    for (const ProgramSummary& summary : programs)
        name_width = std::max(name_width, static_cast<int>(summary.program.size()));
    char row[512];
    std::snprintf(row, sizeof row, "\n%-*s %5s %18s %8s %10s %10s  %s\n", name_width, "program", "runs",
                  "median net QUIPS", "spread", "wall time", "peak", "notes");
    std::string text = row;
    for (const ProgramSummary& summary : programs) {
        const std::string spread = summary.spread_percent ? decimal_figure(*summary.spread_percent, 2) + " %" : "-";
        const std::string wall = decimal_figure(summary.wall_seconds, 1) + " s";
        std::string notes;
        for (const std::string& note : summary.notes)
            notes += (notes.empty() ? "" : ", ") + note;
        const std::string runs = std::to_string(summary.sample.count) + "/" + std::to_string(summary.runs);
        std::snprintf(row, sizeof row, "%-*s %5s %18s %8s %10s %10s  ", name_width, summary.program.c_str(),
                      runs.c_str(), figure_text(summary.sample.median).c_str(), spread.c_str(), wall.c_str(),
                      format_bytes(static_cast<double>(summary.peak_rss_bytes)).c_str());
        text += row + notes + "\n";
    }
    text += "(runs: counted/all; only completed runs with a net figure count)\n";
    for (const ProgramSummary& summary : programs)
        if (const std::string clock = clock_phrase(program_build_of(summary.program).clock); !clock.empty()) {
            text += "(" + clock + ": these figures compare with " + clock + " figures of the same program alone)\n";
            break;
        }
    text += "\nNet QUIPS of the counted runs:\n";
    for (const ProgramSummary& summary : programs)
        text += "  " + statistics_line(summary) + "\n";

    // A program that cannot be timed here gains nothing from more runs.
    const int needed = runs_to_reach_alpha(ComparisonCriteria{}.alpha);
    const bool too_few = std::any_of(programs.begin(), programs.end(), [&](const ProgramSummary& summary) {
        return summary.sample.count > 0 && summary.sample.count < needed;
    });
    if (too_few)
        text += "\nTo compare this result with another, each side needs at least " + std::to_string(needed) +
                " counted runs per program: with fewer, no difference can reach p < " +
                significant_figure(ComparisonCriteria{}.alpha) + ". Run zorm run --repeat " + std::to_string(needed) +
                " (or more) on each machine, then zorm compare.\n";
    return text;
}

void print_summary(const std::vector<ProgramSummary>& programs)
{
    std::fflush(stdout);
    write_all(STDOUT_FILENO, summary_text(programs));
}

} // namespace zorm
