/*
 * Builds data files as text, runs them through parse_results and check_results, and compares the
 * lines or the problem that come back. examine joins the two steps, since check_results works on
 * lines already parsed. Generated files take their header and line format from the functions the
 * programs' format is defined by, while other cases spell the text out to pin down one detail. The
 * NetQuips tests then fold lines into one figure, with hand-worked cases first and 200 generated
 * runs for the rounding bound.
 */
#include "harness/files.h"
#include "tools/program_output/results_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace zorm {

namespace {

// Parsed and checked; results holds the file when the problem is empty.
Problem examine(const std::string& text, ResultsFile& results)
{
    // A parse problem ends the examination before any check, so a field that cannot be read on a
    // late line is reported ahead of, say, a zero Time on an earlier one. results is left as it
    // was in that case.
    const Checked<ResultsFile> parsed = parse_results("RESULTS", text);
    if (!parsed.value)
        return parsed.problem;
    results = *parsed.value;
    return check_results(results);
}

const std::string column_header = results_header(OutputMode::column);
const std::string csv_header = results_header(OutputMode::csv);

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A column-mode file of count data lines, sizes falling from count + 1 to 2.
std::string lines_of_sizes(int count)
{
    std::string text = column_header;
    char line[128];
    for (int size = count + 1; size >= 2; --size) {
        // snprintf does not convert its arguments to what the format asks for, so the types
        // matter: Integ goes in as a double and 84LL makes Memory a long long. Time and QUIPS are
        // the same on every line, which is accepted because the falling order is asked of the
        // sizes. Size 2 gives 168 bytes and size 3 gives 252.
        std::snprintf(line, sizeof line, data_line_format(OutputMode::column), 0.001, 1000.0, 1.0,
                      static_cast<double>(size), size * 84LL);
        text += line;
    }
    return text;
}

} // namespace

struct ModeCase {
    const char* name;
    std::string text;
    ResultsMode mode;
};

TEST(ResultsFile, ParsesBothModes)
{
    const std::string fixtures = RESULTS_FIXTURES;
    // The two fixtures must stay first, as cases[0] and cases[1] are read again below. The
    // hand-written CSV line also has blanks after its commas, which the reader must skip, and ends
    // without a line end, which must not lose the line.
    const ModeCase cases[] = {
        {"column fixture", read_file(fixtures + "/analyzer-f64/RESULTS"), ResultsMode::column},
        {"CSV fixture", read_file(fixtures + "/analyzer-f64-csv/RESULTS"), ResultsMode::csv},
        {"column, Windows line ends",
         "Time               QUIPS        Quality      Integ    Memory\r\n"
         "0.0000000405   49402872            2            3        252\r\n",
         ResultsMode::column},
        {"CSV, Windows line ends, no final line end",
         "Time,QUIPS,Quality,Integ,Memory\r\n0.0000000405,  49402872,           2,           3,       252",
         ResultsMode::csv},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsFile results;
        ASSERT_EQ(examine(c.text, results), "");
        EXPECT_EQ(results.mode, c.mode);
        ASSERT_FALSE(results.lines.empty());
        EXPECT_EQ(line_number(results, 0), 2);
    }

    ResultsFile column;
    ASSERT_EQ(examine(cases[0].text, column), "");
    ASSERT_EQ(column.lines.size(), 7u);
    const DataLine& largest = column.lines.front();
    // The comparison takes in the decimals too: 10 for Time and 0 for QUIPS, as printed, not as
    // many as the value 0.135 needs.
    EXPECT_EQ(largest, (DataLine{0.135, 43711871.0, 5901103.0, 6172487, 518488908, 10, 0}));
    // Half of 10^-10 for ten decimals, and below, half of 10^0 for none.
    EXPECT_DOUBLE_EQ(time_half_unit(largest), 5e-11);
    EXPECT_DOUBLE_EQ(quips_half_unit(largest), 0.5);

    ResultsFile csv;
    ASSERT_EQ(examine(cases[1].text, csv), "");
    ASSERT_EQ(csv.lines.size(), 6u);
    EXPECT_DOUBLE_EQ(csv.lines.back().time, 0.0000000224);
    EXPECT_DOUBLE_EQ(csv.lines.back().quips, 44663334.0);
    EXPECT_EQ(csv.lines.back().bytes, 168);
}

// The largest sizes a line holds are read exactly, and how far Time and
// QUIPS may lie from the program's values follows the digits printed, in a
// file written by hand too.
TEST(ResultsFile, SizesAreWholeNumbersAndHalfUnitsFollowThePrintedDigits)
{
    ResultsFile results;
    // 9223372036854774784 is 2^63 - 1024, the largest double below 2^63; the next double is 2^63
    // itself, which no std::int64_t holds. 9007199254740993 is 2^53 + 1, which lies midway between
    // two doubles and rounds to the even one, 2^53.
    ASSERT_EQ(examine(column_header + "0.004 2000.5 8 9223372036854774784 9007199254740993\n" +
                          "0.0000000238 41945833 1 2 168\n",
                      results),
              "");
    ASSERT_EQ(results.lines.size(), 2u);
    const DataLine& edited = results.lines.front();
    // Beyond 2^53 a printed figure is the double nearest it, as any reader of it sees.
    EXPECT_EQ(edited, (DataLine{0.004, 2000.5, 8.0, 9223372036854774784, 9007199254740992, 3, 1}));
    // "0.004" has three decimals, so half a unit is 0.0005; "2000.5" has one, so it is 0.05.
    EXPECT_DOUBLE_EQ(time_half_unit(edited), 0.0005);
    EXPECT_DOUBLE_EQ(quips_half_unit(edited), 0.05);
    const DataLine& printed = results.lines.back();
    EXPECT_EQ(printed.time_decimals, results_decimals[0]);
    EXPECT_EQ(printed.quips_decimals, results_decimals[1]);
    // A line of no file, as result.json holds it, has the format's digits.
    EXPECT_DOUBLE_EQ(time_half_unit(DataLine{}), 5e-11);
    EXPECT_DOUBLE_EQ(quips_half_unit(DataLine{}), 0.5);
    // Lines that stand alone are numbered from 1.
    results.first_line_number = 1;
    results.lines.front().time = 0.0;
    EXPECT_EQ(check_results(results), "RESULTS:1: Time must be positive");
}

TEST(ResultsFile, HeaderAloneIsAFileWithoutDataLines)
{
    for (const std::string& header : {column_header, csv_header}) {
        ResultsFile results;
        // No data lines is not a problem to either step, so code that takes lines.front() has to
        // ask for an empty vector first.
        EXPECT_EQ(examine(header, results), "");
        EXPECT_TRUE(results.lines.empty());
    }
}

// message need only be part of the problem returned, so a case can leave out the rest of a long
// wording.
struct BadInput {
    const char* name;
    std::string text;
    std::string message;
};

TEST(ResultsFile, RejectsBadInputNamingFileAndLine)
{
    // A valid line of size 3, used both as the fault-free line beside a bad one and, repeated or
    // placed below size 2, as the fault itself.
    const std::string good = "0.0000000405   49402872            2            3        252\n";
    const BadInput cases[] = {
        {"empty file", "", "RESULTS: empty file: no header line"},
        {"header of neither mode", "Time QUIPS Quality Integ\n" + good, "RESULTS:1: header is neither"},
        {"CSV header, columns below", csv_header + good, "RESULTS:2: expected 5 comma-separated fields"},
        {"too few fields", column_header + "0.0000000405 49402872 2 3\n",
         "RESULTS:2: expected 5 blank-separated fields (Time, QUIPS, Quality, Integ, Memory), found 4"},
        {"too many fields", column_header + good + "0.0000000238 41945833 1 2 168 9\n",
         "RESULTS:3: expected 5 blank-separated fields"},
        {"blank line", column_header + "\n" + good,
         "RESULTS:2: expected 5 blank-separated fields (Time, QUIPS, Quality, Integ, Memory), found 0"},
        {"word for a number", column_header + "0.0000000405 many 2 3 252\n",
         "RESULTS:2: QUIPS \"many\" is not a number"},
        {"exponent notation", column_header + "4.05e-8 49402872 2 3 252\n",
         "RESULTS:2: Time \"4.05e-8\" is not a number"},
        {"not a number", column_header + "0.0000000405 nan 2 3 252\n", "RESULTS:2: QUIPS \"nan\" is not a number"},
        {"trailing garbage", column_header + "0.0000000405 49402872 2 3 252kB\n",
         "RESULTS:2: Memory \"252kB\" is not a number"},
        {"empty CSV field", csv_header + "0.0000000405,,2,3,252\n", "RESULTS:2: QUIPS \"\" is not a number"},
        {"sizes rising", column_header + "0.0000000238 41945833 1 2 168\n" + good,
         "RESULTS:3: sizes not in falling order"},
        {"size repeated", column_header + good + good, "RESULTS:3: sizes not in falling order"},
        {"memory rising", column_header + "0.0000000405 49402872 2 3 252\n0.0000000238 41945833 1 2 300\n",
         "RESULTS:3: sizes not in falling order"},
        {"zero time", column_header + "0.0000000000 49402872 2 3 252\n", "RESULTS:2: Time must be positive"},
        {"negative QUIPS", column_header + "0.0000000405 -49402872 2 3 252\n",
         "RESULTS:2: QUIPS and Quality must not be negative"},
        {"fractional size", column_header + "0.0000000405 49402872 2 3.5 252\n",
         "RESULTS:2: Integ and Memory must be whole"},
        {"zero size", column_header + "0.0000000405 49402872 2 3 0\n",
         "RESULTS:2: Integ and Memory must be whole numbers of at least 1"},
        {"negative size", column_header + "0.0000000405 49402872 2 -3 252\n",
         "RESULTS:2: Integ and Memory must be whole numbers of at least 1"},
        // The lines are checked in order: a fault of an earlier line comes
        // first, whatever a later one holds.
        {"fractional size below a zero time",
         column_header + "0.0000000000 49402872 2 3 252\n0.0000000238 41945833 1 1.5 168\n",
         "RESULTS:2: Time must be positive"},
        {"size beyond 64 bits", column_header + "0.0000000405 49402872 2 3 9223372036854775808\n",
         "RESULTS:2: Memory \"9223372036854775808\" is above 9223372036854775807, more than a run writes"},
        {"escape sequence for a number", column_header + "0.0000000405 \x1b[2J\x1b[H 2 3 252\n",
         "RESULTS:2: QUIPS \"\\x1b[2J\\x1b[H\" is not a number"},
        {"more lines than a run writes", lines_of_sizes(201),
         "RESULTS:202: more than 200 data lines, more than a run writes"},
        {"a header of a million fields", repeated(",", 1000000) + "\n",
         "RESULTS:1: longer than 4096 bytes, longer than any line a run writes"},
        {"a line of a million fields", column_header + repeated("1 ", 1000000) + "\n",
         "RESULTS:2: longer than 4096 bytes, longer than any line a run writes"},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsFile results;
        const Problem problem = examine(c.text, results);
        // An accepted file fails here as well, since its empty problem contains none of the
        // messages.
        EXPECT_NE(problem.find(c.message), std::string::npos) << problem;
    }
}

TEST(ResultsFile, AsManyDataLinesAsARunWritesAreRead)
{
    ResultsFile results;
    // The other side of the limit from the 201 lines refused above; the two have to be changed
    // together.
    EXPECT_EQ(examine(lines_of_sizes(200), results), "");
    EXPECT_EQ(results.lines.size(), 200u);
}

TEST(ResultsFile, MissingFileIsNamed)
{
    const Checked<ResultsFile> results = read_results_file("no-such-folder/RESULTS");
    EXPECT_FALSE(results.value);
    // The words after "cannot open" are the system's own text for the error, so this comparison
    // depends on the platform's wording.
    EXPECT_EQ(results.problem, "no-such-folder/RESULTS: cannot open: No such file or directory");
}

TEST(ResultsFile, CurveLabelIsTheFolderOfAFileCalledResultsOrItsRun)
{
    // A "." in the path is passed over before the folder is taken. A folder counts as a run only
    // if its name is all digits and a program folder stands above it: "1b" is not a number, and
    // "/3" has only the root above it, so both are shown under their own name. A bare "RESULTS"
    // has no folder in its path, so the current one supplies the label.
    const std::pair<std::string, std::string> cases[] = {
        {"results/analyzer-f64/RESULTS", "analyzer-f64"},
        {"results/analyzer-i16/./RESULTS", "analyzer-i16"},
        {"/tmp/run 2/RESULTS", "run 2"},
        {"results/f32-run.csv", "f32-run.csv"},
        // zorm run's layout: <program>/<run>/RESULTS.
        {"results/analyzer-f64/1/RESULTS", "analyzer-f64 run 1"},
        {"results/analyzer-i64/12/./RESULTS", "analyzer-i64 run 12"},
        {"/3/RESULTS", "3"},
        {"results/analyzer-f64/1b/RESULTS", "1b"},
        {"RESULTS", std::filesystem::current_path().filename().string()},
    };
    for (const auto& [path, label] : cases)
        EXPECT_EQ(curve_label(path), label) << path;
}

TEST(NetQuips, FoldsFromTheLargestSizeDown)
{
    // Largest first: 2000 + (1000 - (1000 / 0.004) * 0.001) = 2750.
    const std::vector<DataLine> two = {{0.004, 2000.0}, {0.001, 1000.0}};
    // The braces give only Time and QUIPS and leave the sizes at 0. check_results would refuse
    // such lines, but the fold does not need them.
    EXPECT_DOUBLE_EQ(net_quips(two), 2750.0);
    const std::vector<DataLine> one = {{0.25, 1234.0}};
    // The fold starts from the QUIPS of the largest size, and with no smaller one there is nothing
    // to add.
    EXPECT_DOUBLE_EQ(net_quips(one), 1234.0);
    // Equal times: the smaller size adds nothing.
    const std::vector<DataLine> level = {{0.5, 300.0}, {0.5, 200.0}, {0.5, 100.0}};
    // The second line gives 200 - (200 / 0.5) * 0.5 = 0, and the third likewise 0.
    EXPECT_DOUBLE_EQ(net_quips(level), 300.0);
}

// Runs the way a benchmark run does: sizes from 2 up by 1.2589, times growing
// with size, QUIPS around 50 million. The net QUIPS of the unrounded values,
// folded as the program folds them, must lie within the bound of the file
// that prints them.
TEST(NetQuips, RoundingBoundHoldsForPrintedRuns)
{
    // The fixed seed gives the same runs on each execution with one standard library; another
    // library may turn the same generator output into different spreads.
    std::mt19937 generator(20240611);
    std::uniform_real_distribution<double> spread(0.8, 1.2);
    for (int run = 0; run < 200; ++run) {
        // Even runs are the hard ones for rounding. Their shortest time can be near 2 * 1e-8 * 0.8
        // * 0.8 = 1.28e-8 seconds, where half a unit of the tenth decimal, 5e-11, is about 0.4
        // percent. Odd runs take 50 times as long, so the same half unit weighs far less.
        const double seconds_per_subinterval = 1e-8 * spread(generator) * (run % 2 == 0 ? 1.0 : 50.0);
        std::vector<double> times;
        std::vector<double> quips;
        std::vector<int> sizes;
        // Truncation would hold small sizes in place: 2 * 1.2589 = 2.5178 gives 2 again, so n + 1
        // steps to 3 instead. From 4 on the factor is enough, as 4 gives 5. Some 60 sizes result,
        // well within the 200 lines the reader takes.
        for (int n = 2; n < 2000000; n = (static_cast<int>(n * 1.2589) > n) ? static_cast<int>(n * 1.2589) : n + 1) {
            const double time = n * seconds_per_subinterval * spread(generator);
            // The spread can outweigh the growth: a factor of 1.2 followed by 1.2589 * 0.8, about
            // 1.007, would make the larger size faster. Such a time is raised to the one before,
            // so that no smaller size adds a negative amount to the fold. The empty test must come
            // first, as back() needs an element.
            times.push_back(times.empty() || time > times.back() ? time : times.back());
            quips.push_back(5e7 * spread(generator));
            sizes.push_back(n);
        }
        std::string text = column_header;
        char line[128];
        // The vectors run from smallest to largest and the file the other way. The index is
        // unsigned, so it is compared before it is decreased; a test for k >= 0 would never end
        // the loop.
        for (std::size_t k = sizes.size(); k-- > 0;) {
            std::snprintf(line, sizeof line, data_line_format(OutputMode::column), times[k], quips[k],
                          times[k] * quips[k], static_cast<double>(sizes[k]), sizes[k] * 84LL);
            text += line;
        }
        const std::size_t largest = sizes.size() - 1;
        // Folds the values before printing rounds them, and so stands in for the figure a program
        // reports. times[k + 1] is the next larger size, the line above in the file, and the terms
        // are grouped as in the 2750 example.
        double program_net = quips[largest];
        for (std::size_t k = largest; k-- > 0;)
            program_net = (quips[k] - (quips[k] / times[k + 1]) * times[k]) + program_net;

        ResultsFile results;
        // Has to pass before the fold: n rises strictly, so the sizes written fall strictly, and
        // even the shortest times print as more than zero.
        ASSERT_EQ(examine(text, results), "");
        // Taken from the parsed lines, since the bound depends on the decimals they were printed
        // with.
        const double bound = net_quips_rounding_bound(results.lines);
        EXPECT_LE(std::fabs(net_quips(results.lines) - program_net), bound) << "run " << run;
        // Not a vacuous bound: well below the figure itself for such runs.
        EXPECT_LT(bound, 0.01 * program_net) << "run " << run;
    }
}

} // namespace zorm
