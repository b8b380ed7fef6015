#include "tools/zorm/run/progress.h"

#include "tools/common/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zorm {

std::string figure_text(const std::optional<double>& net_quips)
{
    return net_quips ? prefixed_figure(*net_quips) : "-";
}

std::string run_name(const std::string& program, std::optional<Side> side, int run, int repeat)
{
    const std::string of = repeat > 0 ? " of " + std::to_string(repeat) : std::string();
    if (side)
        return program + " side " + name_of(*side) + ", block " + std::to_string(run) + of;
    return program + " run " + std::to_string(run) + of;
}

std::string run_name(const RunRecord& record)
{
    return run_name(record.program, record.side, record.run);
}

std::string run_ending(const RunRecord& record, int repeat)
{
    std::string line = run_name(record.program, record.side, record.run, repeat) + " " + outcome_name(record.outcome);
    if (record.signal)
        line += " (signal " + std::to_string(*record.signal) + ", " + strsignal(*record.signal) + ")";
    else if (record.exit_status && *record.exit_status != 0)
        line += " (exit status " + std::to_string(*record.exit_status) + ")";
    line += ": " + decimal_figure(record.wall_seconds, 1) + " s, peak " +
            format_bytes(static_cast<double>(record.peak_rss_bytes));
    line += record.console.net_quips ? ", " + figure_text(record.console.net_quips) + " net QUIPS" : ", no net figure";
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

std::string phase_text(const StatusLine& status, bool short_form)
{
    const RunProgress& progress = status.progress;
    switch (progress.phase) {
    case RunPhase::starting:
        return "starting";
    case RunPhase::calibrating:
        return "calibrating";
    case RunPhase::sweeping:
        return "size " + std::to_string(progress.sizes_timed) + (short_form ? "/~" : " of ~") +
               std::to_string(std::max(status.expected_sizes, progress.sizes_timed));
    case RunPhase::second_pass:
        return short_form ? std::string("second pass")
                          : "second pass after " + std::to_string(progress.sizes_timed) + " sizes";
    }
    return {};
}

// A program's name in the summary, with its side in an interleaved result:
// "analyzer-f64 B".
std::string summary_name(const ProgramSummary& summary)
{
    return summary.program + (summary.side ? std::string(" ") + name_of(*summary.side) : std::string());
}

// The parts of a status line, each as the line tells it in full and in
// short, from the least useful to the most: how long the run has gone on,
// where it stands, which run it is and of which program, the time left in
// it, and last the time left in all (the run's own where no other follows).
struct StatusParts {
    std::string program;
    std::string run; // "run 2 of 3", short "2/3"
    std::string run_short;
    std::string phase;
    std::string phase_short;
    std::string elapsed;     // "0:01:12 in"
    std::string estimate;    // "; estimate 0:01:30 left, 0:04:00+ in all", as status_text has it
    std::string left_short;  // "~0:01:30 left"; empty where the total is this run's
    std::string total_short; // "~0:04:00+ in all", "~0:01:30 left", "no estimate yet"
    bool estimated = true;   // false: no time is known, and where the run stands outlasts saying so
};

StatusParts status_parts(const StatusLine& status)
{
    const TimeLeft& left = status.left;
    // An interleaved run names its side and block: "side B, block 2 of 6", short "B 2/6".
    const std::string side = status.side ? std::string(name_of(*status.side)) : std::string();
    StatusParts parts{status.program,
                      (status.side ? "side " + side + ", block " : std::string("run ")) + std::to_string(status.run) +
                          " of " + std::to_string(status.repeat),
                      (status.side ? side + " " : std::string()) + std::to_string(status.run) + "/" +
                          std::to_string(status.repeat),
                      phase_text(status, false),
                      phase_text(status, true),
                      elapsed_text(status.elapsed) + " in",
                      estimate_text(status, "left"),
                      {},
                      {},
                      left.this_run || (status.runs_after && left.all > 0.0)};
    const std::string this_run =
        left.this_run ? std::string("~").append(elapsed_text(*left.this_run)) + " left" : "no estimate yet";
    if (status.runs_after && (left.this_run || left.all > 0.0)) {
        parts.left_short = left.this_run ? this_run : std::string();
        parts.total_short = std::string("~").append(elapsed_text(left.all)) + (left.all_known ? "" : "+") + " in all";
    } else {
        parts.total_short = this_run;
    }
    return parts;
}

// The status line in the given form: 0 in full, each further one leaving out
// or shortening the next least useful part; past the last, the total alone
// (where the run stands, without any estimate).
std::string status_form(const StatusParts& parts, int form)
{
    const std::string left = parts.left_short.empty() ? parts.total_short : parts.left_short + ", " + parts.total_short;
    const std::string& last = parts.estimated ? parts.total_short : parts.phase_short;
    switch (form) {
    case 0:
        return parts.program + " " + parts.run + ": " + parts.phase + ", " + parts.elapsed + parts.estimate;
    case 1:
        return parts.program + " " + parts.run + ": " + parts.phase + parts.estimate;
    case 2:
        return parts.program + " " + parts.run_short + ": " + parts.phase_short + "; " + left;
    case 3:
        return parts.program + " " + parts.run_short + ": " + parts.phase_short +
               (parts.estimated ? "; " + parts.total_short : std::string());
    case 4:
        return parts.program + " " + parts.run_short + ": " + last;
    case 5:
        return parts.program + ": " + last;
    default:
        return last;
    }
}

constexpr int status_forms = 7;

// "analyzer-f64: 5 counted runs, median 824.2 M, mean 824.0 M ± 1.200 M (CV
// 0.15 %), 822.0 M to 826.0 M; interval of the median: needs 6 runs"; a
// single run shows its figure alone.
std::string statistics_line(const ProgramSummary& summary)
{
    const SampleSummary& sample = summary.sample;
    std::string line = summary_name(summary) + ": " + std::to_string(sample.count) +
                       (sample.count == 1 ? " counted run" : " counted runs");
    if (!sample.median)
        return line;
    line += ", median " + prefixed_figure(*sample.median);
    if (sample.count > 1) {
        line += ", mean " + prefixed_figure(*sample.mean);
        if (sample.standard_deviation)
            line += " ± " + prefixed_figure(*sample.standard_deviation);
        if (sample.coefficient_of_variation)
            line += " (CV " + percent_figure(*sample.coefficient_of_variation * 100.0) + ")";
        line += ", " + prefixed_figure(*sample.min) + " to " + prefixed_figure(*sample.max);
    }
    line += "; interval of the median: ";
    if (sample.median_interval)
        return line + prefixed_figure(sample.median_interval->low) + " to " +
               prefixed_figure(sample.median_interval->high) + " (" +
               confidence_text(sample.median_interval->confidence, median_interval_level) + ")";
    return line + "needs " + std::to_string(sample.median_interval_count) + " runs";
}

} // namespace

std::string run_beginning(const StatusLine& status, double elapsed_in_all)
{
    const std::string which =
        status.side ? std::string(" side ") + name_of(*status.side) + ", block " : std::string(", run ");
    return status.program + which + std::to_string(status.run) + " of " + std::to_string(status.repeat) +
           (status.cpu ? ", on CPU " + std::to_string(*status.cpu) : std::string(", unpinned")) + ", ~" +
           std::to_string(status.expected_sizes) + " sizes (" + elapsed_text(elapsed_in_all) + " elapsed)" +
           estimate_text(status, "for this run");
}

std::string status_text(const StatusLine& status)
{
    return status_form(status_parts(status), 0);
}

std::string fitted_status_text(const StatusLine& status, std::size_t width)
{
    const StatusParts parts = status_parts(status);
    for (int form = 0; form < status_forms; ++form)
        if (std::string text = status_form(parts, form); text.size() <= width)
            return text;
    return status_form(parts, status_forms - 1).substr(0, width);
}

std::string summary_text(const std::vector<ProgramSummary>& programs)
{
    char row[512];
    std::snprintf(row, sizeof row, "\n%-14s %5s %18s %8s %10s %10s  %s\n", "program", "runs", "median net QUIPS",
                  "spread", "wall time", "peak", "notes");
    std::string text = row;
    for (const ProgramSummary& summary : programs) {
        const std::string name = summary_name(summary);
        // A single run has no spread.
        const std::string spread =
            summary.sample.count > 1 && summary.spread_percent ? percent_figure(*summary.spread_percent) : "-";
        const std::string wall = decimal_figure(summary.wall_seconds, 1) + " s";
        std::string notes;
        for (const std::string& note : summary.notes)
            notes += (notes.empty() ? "" : ", ") + note;
        const std::string runs = std::to_string(summary.sample.count) + "/" + std::to_string(summary.runs);
        std::snprintf(row, sizeof row, "%-14s %5s %18s %8s %10s %10s  ", name.c_str(), runs.c_str(),
                      figure_text(summary.sample.median).c_str(), spread.c_str(), wall.c_str(),
                      format_bytes(static_cast<double>(summary.peak_rss_bytes)).c_str());
        text += row + notes + "\n";
    }
    text += "(runs: counted/all; only completed runs with a net figure count)\n\nNet QUIPS of the counted runs:\n";
    for (const ProgramSummary& summary : programs)
        text += "  " + statistics_line(summary) + "\n";

    // A program that cannot be timed here gains nothing from more runs.
    const int needed = runs_to_reach_alpha(ComparisonCriteria{}.alpha);
    // The sides of an interleaved result are compared by block: the blocks
    // they need are told below the figures (run_findings.h).
    const bool too_few = std::any_of(programs.begin(), programs.end(), [&](const ProgramSummary& summary) {
        return !summary.side && summary.sample.count > 0 && summary.sample.count < needed;
    });
    if (too_few)
        text += "\nTo compare this result with another, each side needs at least " + std::to_string(needed) +
                " counted runs per program: with fewer, no difference can reach p < " +
                significant_figure(ComparisonCriteria{}.alpha) + ". Run zorm run --repeat " + std::to_string(needed) +
                " (or more) on each machine, then zorm compare.\n";
    return text;
}

} // namespace zorm
