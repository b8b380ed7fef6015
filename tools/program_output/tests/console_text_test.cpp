/*
 * Feeds made-up console text to read_console, run_progress and banner_and_probe_end and compares
 * the answers with figures that can be counted in the text itself. The first three tests give
 * read_console whole, broken-off and flooded consoles and look at the mode, the limit lines, the
 * re-timings and the final figure. The last test takes a console at successive points of a run and
 * asks which phase it has reached. The tests share no state, so one can be changed without
 * touching the others.
 */
#include "tools/program_output/console_text.h"

#include <gtest/gtest.h>

namespace zorm {

TEST(ConsoleText, AMemoryLimitedRunWithRetimingsAndAForcedTime)
{
    const ConsoleFindings found =
        read_console("Linux build\nUsing original output mode\nGrid: 1073741824 wide by 1073741824 high.\n"
                     "Memory is not sufficient for > 0.5 second runs.\n.....\n"
                     "This run was memory limited at 245651688 subintervals -> 16391088924 bytes\n\n"
                     "Done with first pass. Now computing net QUIPS\n###### Forcing a time for 12 subintervals\n#\n"
                     "Finished with 974026070.925480 net QUIPs\n");
    EXPECT_EQ(found.mode, OutputMode::column);
    EXPECT_EQ(found.final_line, "Finished with 974026070.925480 net QUIPs");
    EXPECT_EQ(found.net_quips, 974026070.925480);
    // Limit lines are kept in console order, and the "###### " printed ahead of the forced time on
    // the same line is not part of the text kept.
    EXPECT_EQ(found.limit_lines,
              (std::vector<std::string>{"Memory is not sufficient for > 0.5 second runs.",
                                        "This run was memory limited at 245651688 subintervals -> 16391088924 bytes",
                                        "Forcing a time for 12 subintervals"}));
    EXPECT_TRUE(found.memory_limited);
    EXPECT_EQ(found.memory_limited_at, 245651688);
    EXPECT_FALSE(found.too_small);
    // Six marks stand before "Forcing" and one on the line after it, 6 + 1 = 7: the message
    // between them does not end the count.
    EXPECT_EQ(found.retimings, 7);
    EXPECT_EQ(found.forced_times, 1);
}

TEST(ConsoleText, TooSmallCsvAndCutShortConsoles)
{
    const ConsoleFindings small = read_console("Using CSV output mode\nData type for analyzer-i16 is too small\n");
    EXPECT_EQ(small.mode, OutputMode::csv);
    EXPECT_TRUE(small.too_small);
    // memory_limited_at is an optional, so this asks that no size was found, not that the size is
    // 0.
    EXPECT_FALSE(small.memory_limited_at);
    EXPECT_EQ(small.final_line, std::nullopt);
    EXPECT_EQ(small.net_quips, std::nullopt);

    // A crash in the middle of the final line leaves no figure.
    const ConsoleFindings cut = read_console("Using original output mode\n...\nDone with first pass. Now computing "
                                             "net QUIPS\n##\nFinished with 1234.5");
    // The text stops after "1234.5", before "net QUIPs" and a line end. Taking it would pass off a
    // figure that may have lost digits.
    EXPECT_EQ(cut.final_line, std::nullopt);
    EXPECT_EQ(cut.retimings, 2);
    const ConsoleFindings garbled = read_console("\nFinished with 12x4 net QUIPs\n");
    // A complete final line is kept as text even when its figure cannot be read, so final_line may
    // be set while net_quips is empty.
    EXPECT_EQ(garbled.final_line, "Finished with 12x4 net QUIPs");
    EXPECT_EQ(garbled.net_quips, std::nullopt);
    // "#" before the second pass is not a re-timing; Windows line ends are read too.
    const ConsoleFindings early =
        read_console("Using original output mode\r\n#..\r\n\r\nFinished with 5.000000 net QUIPs\r\n");
    EXPECT_EQ(early.mode, OutputMode::column);
    EXPECT_EQ(early.retimings, 0);
    EXPECT_EQ(early.net_quips, 5.0);
    EXPECT_EQ(read_console("").mode, std::nullopt);
}

// A console that floods keeps a record of bounded size: the first
// kept_limit_lines limit lines, each cut short where it is longer than a
// line any program prints, the others counted.
TEST(ConsoleText, AFloodOfLimitLinesKeepsABoundedRecord)
{
    std::string console = "Using original output mode\n";
    for (std::size_t i = 0; i < kept_limit_lines + 1000; ++i)
        console += " Forcing a time for " + std::to_string(i) + " subintervals\n";
    // A line longer than any kept, a two-byte character across its cut.
    const std::string long_line =
        "This run was memory limited at " + std::string(kept_line_bytes - 32, '9') + "\xc3\xa9";
    // The long line comes after more limit lines than are kept, so it can affect the counts and
    // flags but not limit_lines.
    console += long_line + "\nFinished with " + std::string(1000, '1') + " net QUIPs\n";
    const ConsoleFindings found = read_console(console);
    ASSERT_EQ(found.limit_lines.size(), kept_limit_lines);
    EXPECT_EQ(found.limit_lines.front(), "Forcing a time for 0 subintervals");
    // The 1000 forced times past the limit and the long line make 1001.
    EXPECT_EQ(found.limit_lines_left_out, 1001);
    EXPECT_EQ(found.forced_times, static_cast<int>(kept_limit_lines) + 1000);
    // The line that says so was left out of limit_lines, so the flag has to be set before or apart
    // from the decision to keep a line.
    EXPECT_TRUE(found.memory_limited);
    ASSERT_TRUE(found.final_line);
    EXPECT_EQ(found.final_line->size(), kept_line_bytes);

    // Read alone, the long line is within the number kept, which lets its cut be looked at.
    const ConsoleFindings cut = read_console(long_line + "\n");
    ASSERT_EQ(cut.limit_lines.size(), 1u);
    // The words up to the digits take 31 bytes and the digits kept_line_bytes - 32, so the
    // two-byte character starts at index kept_line_bytes - 1. A cut at the full limit would split
    // it, so the cut falls one byte earlier.
    EXPECT_EQ(cut.limit_lines.front(), long_line.substr(0, kept_line_bytes - 1));
}

TEST(ConsoleText, ARunsProgressFromItsConsoleSoFar)
{
    // Holds a row of dots ahead of the grid line, which must not be counted as sizes timed.
    const std::string head = "*** The  ZORM  PERFORMANCE ANALYZER ***\n        Version 1.0  June 1994\n....\n"
                             "Using original output mode\nGrid: 128 wide by 256 high.\n";
    struct Case {
        std::string console;
        RunPhase phase;
        int sizes_timed;
        std::size_t probe_end;
    };
    // probe_end is the offset just past the grid line's line end and stays there as the console
    // grows; until that line is complete it is 0. Taking 5 bytes off head leaves the grid line
    // ending in "h", hence still starting. In the last case the two lines take 28 and 25 bytes
    // with their "\r\n", which gives 53.
    const Case cases[] = {
        {"", RunPhase::starting, 0, 0},
        // A line of dots before the grid line is not the sweep's.
        {head.substr(0, head.size() - 5), RunPhase::starting, 0, 0},
        {head, RunPhase::calibrating, 0, head.size()},
        {head + "Memory is not suff", RunPhase::calibrating, 0, head.size()},
        {head + "Memory is not sufficient for > 0.5 second runs.\n", RunPhase::calibrating, 0, head.size()},
        {head + "Memory is not sufficient for > 0.5 second runs.\n...", RunPhase::sweeping, 3, head.size()},
        {head + ".", RunPhase::sweeping, 1, head.size()},
        {head + "....\nThis run was memory limited at 5", RunPhase::second_pass, 4, head.size()},
        {head + ".....\n\nDone with first pass. Now computing net QUIPS\n##", RunPhase::second_pass, 5, head.size()},
        {head + "Data type for analyzer-i16 is too small\n", RunPhase::calibrating, 0, head.size()},
        {"Using original output mode\r\nGrid: 2 wide by 2 high.\r\n..", RunPhase::sweeping, 2, 53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.console);
        const RunProgress progress = run_progress(c.console);
        EXPECT_EQ(progress.phase, c.phase);
        EXPECT_EQ(progress.sizes_timed, c.sizes_timed);
        EXPECT_EQ(banner_and_probe_end(c.console), c.probe_end);
    }
}

} // namespace zorm
