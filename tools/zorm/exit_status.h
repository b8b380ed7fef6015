// zorm's exit statuses: each one's name, and what it means for each
// subcommand, which that subcommand's help prints (docs/zorm.md and the
// subcommand's manual page give the same tables).
#pragma once

#include <csignal>
#include <string_view>

namespace zorm {

inline constexpr int exit_done = 0;
// A run failed, or a file was bad, unreadable or not valid, or could not be
// written (standard output too).
inline constexpr int exit_failed = 1;
// Refused before anything was read or run, with one line on standard error.
inline constexpr int exit_bad_command_line = 2;
inline constexpr int exit_not_drawn = 3;
// verify: valid wherever the kernel could be run on this machine.
inline constexpr int exit_valid_as_far_as_checked = 3;
inline constexpr int exit_some_left_out = 4;

// Ended by a stop signal: 128 plus its number, as a shell reports it.
constexpr int exit_interrupted_by(int signal_number)
{
    return 128 + signal_number;
}

struct ExitMeaning {
    int status;
    std::string_view meaning;
};

inline constexpr ExitMeaning run_exit_meanings[] = {
    {exit_done, "all runs completed"},
    {exit_failed, "a run failed or a file could not be written"},
    {exit_bad_command_line, "bad command line"},
    {exit_interrupted_by(SIGINT), "interrupted by SIGINT"},
    {exit_interrupted_by(SIGTERM), "interrupted by SIGTERM"},
};

inline constexpr ExitMeaning plot_exit_meanings[] = {
    {exit_done, "drawn"},
    {exit_failed, "bad input, or a picture name that is not a regular file"},
    {exit_bad_command_line, "bad command line"},
    {exit_not_drawn, "gnuplot missing or the picture not written"},
    {exit_some_left_out, "drawn but files holding only the header left out"},
};

inline constexpr ExitMeaning net_exit_meanings[] = {
    {exit_done, "every net QUIPS printed"},
    {exit_failed, "bad input"},
    {exit_bad_command_line, "bad command line"},
    {exit_some_left_out, "printed but files holding only the header left out"},
};

inline constexpr ExitMeaning verify_exit_meanings[] = {
    {exit_done, "every file valid"},
    {exit_failed, "any file not valid or unreadable"},
    {exit_bad_command_line, "bad command line"},
    {exit_valid_as_far_as_checked,
     "every file valid, some only as far as checked (sizes this machine cannot back; 1 with --require-all)"},
};

inline constexpr ExitMeaning compare_exit_meanings[] = {
    {exit_done, "compared"},
    {exit_failed, "a result unreadable or not verified, the archive unusable or the picture not drawn"},
    {exit_bad_command_line, "bad command line (no result, or one that is not interleaved, a picture named neither "
                            ".png nor .svg, an --alpha outside (0, 1) or a --threshold that is no percentage of 0 or "
                            "more)"},
};

inline constexpr ExitMeaning report_exit_meanings[] = {
    {exit_done, "report written"},
    {exit_failed, "a result unreadable, or the report not written"},
    {exit_bad_command_line, "bad command line"},
    {exit_not_drawn, "written, but a picture could not be drawn (gnuplot missing or failed)"},
};

inline constexpr ExitMeaning export_exit_meanings[] = {
    {exit_done, "exported"},
    {exit_failed, "a result unreadable (nothing is written then) or the file not written"},
    {exit_bad_command_line, "bad command line"},
};

// zorm archive as a whole, and its subcommands: add, check, check-store, and
// the queries (list, show, export, trend, hosts, floor).
inline constexpr ExitMeaning archive_exit_meanings[] = {
    {exit_done, "done"},
    {exit_failed, "a result refused or unreadable, a regression found, the archive unusable (not an archive, "
                  "damaged, from a newer zorm, read-only, the file system full) or the picture not drawn"},
    {exit_bad_command_line, "bad command line"},
};

inline constexpr ExitMeaning archive_add_exit_meanings[] = {
    {exit_done, "every result kept, or kept already"},
    {exit_failed, "a result refused or unreadable (the others still kept), or the archive unusable"},
    {exit_bad_command_line, "bad command line"},
};

inline constexpr ExitMeaning archive_check_exit_meanings[] = {
    {exit_done, "no regression found"},
    {exit_failed, "a regression found, or the archive unusable"},
    {exit_bad_command_line, "bad command line"},
};

inline constexpr ExitMeaning archive_check_store_exit_meanings[] = {
    {exit_done, "the archive is sound"},
    {exit_failed, "the archive damaged, or unusable"},
    {exit_bad_command_line, "bad command line"},
};

inline constexpr ExitMeaning archive_query_exit_meanings[] = {
    {exit_done, "done"},
    {exit_failed, "the archive unusable, no result of that number, or the picture not drawn"},
    {exit_bad_command_line, "bad command line (for trend, a picture named neither .png nor .svg)"},
};

} // namespace zorm
