// Every picture zorm draws reads at a glance: zorm run's quips.png, zorm
// plot's, zorm compare -o's, the report's and zorm archive trend's. Each
// script zorm hands gnuplot is read back here: its tic labels differ from
// each other on every axis and stand within it, every point and range bar
// lies inside the frame with room to spare, the memory cap is in the title
// where there is one, and the script is its golden file's.
#include "harness/files.h"
#include "harness/golden_file.h"
#include "harness/synthetic_results.h"
#include "tools/zorm/archive/archive_command.h"
#include "tools/zorm/compare/comparison.h"
#include "tools/zorm/compare/comparison_picture.h"
#include "tools/zorm/draw/plot_commands.h"
#include "tools/zorm/draw/quips_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace zorm {

namespace {

const std::string fixtures = ZORM_FIXTURES;
const std::string golden_files = std::string(ZORM_SOURCE_DIR) + "/tools/zorm/tests/golden";

// An axis as a script leaves it set: its range, and whether it is logarithmic.
struct Range {
    double low = 0.0;
    double high = 0.0;
    bool logarithmic = false;
};

// Where a value lies between the ends of the range, 0 at the low end and 1 at the high.
double place_in(const Range& range, double value)
{
    if (range.logarithmic)
        return std::log(value / range.low) / std::log(range.high / range.low);
    return (value - range.low) / (range.high - range.low);
}

// The labels of a "set xtics (...)" command, minor tics left out, each with
// where it stands.
std::vector<std::pair<std::string, double>> tic_labels(const std::string& command)
{
    std::vector<std::pair<std::string, double>> labels;
    const std::regex tic(R"('((?:[^']|'')*)' ([-0-9.e+]+)( 1)?)");
    for (auto match = std::sregex_iterator(command.begin(), command.end(), tic); match != std::sregex_iterator();
         ++match)
        if (!(*match)[3].matched)
            labels.emplace_back((*match)[1], std::stod((*match)[2]));
    return labels;
}

// A picture's script read as gnuplot reads it: each plot command checked
// against the ranges and tics in force when it comes.
void expect_readable(const std::string& script)
{
    std::map<char, Range> ranges;
    std::map<char, std::vector<std::pair<std::string, double>>> tics;
    std::map<std::string, std::vector<std::vector<double>>> blocks;
    std::istringstream lines(script);
    std::string line;
    int plots = 0;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_match(line, match, std::regex(R"(set ([xy])range \[([-0-9.e+]+):([-0-9.e+]+)\])"))) {
            ranges[match[1].str()[0]].low = std::stod(match[2]);
            ranges[match[1].str()[0]].high = std::stod(match[3]);
        } else if (std::regex_match(line, match, std::regex(R"((set|unset) logscale ([xy]).*)"))) {
            ranges[match[2].str()[0]].logarithmic = match[1] == "set";
        } else if (std::regex_match(line, match, std::regex(R"(set ([xy])tics \((.*)\))"))) {
            tics[match[1].str()[0]] = tic_labels(match[2]);
        } else if (std::regex_match(line, match, std::regex(R"((\$\w+) << EOD)"))) {
            std::vector<std::vector<double>>& rows = blocks[match[1]];
            for (std::string row; std::getline(lines, row) && row != "EOD";) {
                std::istringstream values(row);
                rows.emplace_back(std::istream_iterator<double>(values), std::istream_iterator<double>());
            }
        } else if (line.starts_with("plot")) {
            ++plots;
            std::string command = line;
            while (command.ends_with("\\") && std::getline(lines, line))
                command += line;
            for (const char axis : {'x', 'y'}) {
                SCOPED_TRACE(std::string("axis ") + axis);
                const std::vector<std::pair<std::string, double>>& labels = tics[axis];
                std::set<std::string> distinct;
                for (const auto& [label, at] : labels) {
                    distinct.insert(label);
                    const double place = place_in(ranges[axis], at);
                    EXPECT_TRUE(place >= 0.0 && place <= 1.0) << label << " outside its axis";
                }
                EXPECT_GE(labels.size(), 2u) << "too few labels to read the axis by";
                EXPECT_EQ(distinct.size(), labels.size()) << "two tics labelled alike";
            }
            const std::regex used(R"(\$\w+)");
            for (auto block = std::sregex_iterator(command.begin(), command.end(), used);
                 block != std::sregex_iterator(); ++block)
                for (const std::vector<double>& row : blocks[block->str()]) {
                    ASSERT_GE(row.size(), 2u) << block->str();
                    // Room of at least 1 % of the axis on every side: a point's mark or a bar's cap.
                    const double x = place_in(ranges['x'], row[0]);
                    EXPECT_TRUE(x >= 0.01 && x <= 0.99) << block->str() << " at x " << row[0];
                    for (std::size_t i = 1; i < row.size(); ++i) {
                        const double y = place_in(ranges['y'], row[i]);
                        EXPECT_TRUE(y >= 0.01 && y <= 0.99) << block->str() << " at y " << row[i];
                    }
                }
        }
    }
    EXPECT_GE(plots, 1) << script;
}

std::string title_of(const std::string& script)
{
    const std::size_t at = script.find("\nset title ");
    return at == std::string::npos ? std::string() : script.substr(at + 1, script.find('\n', at + 1) - at - 1);
}

LoadedResult loaded(const std::string& path)
{
    Checked<LoadedResult> reading = read_result_file(path);
    EXPECT_TRUE(reading.value) << reading.problem;
    return reading.value.value_or(LoadedResult{});
}

// A picture's script, and what its title must say of a memory cap.
struct PictureCase {
    const char* golden;
    std::string script;
    const char* cap; // "" where no result was capped
};

struct TrendResult {
    const char* host;
    const char* date;
    std::vector<double> figures;
};

std::vector<ProgramPoint> trend_points(const std::vector<TrendResult>& results)
{
    std::vector<ProgramPoint> points;
    std::int64_t id = 0;
    for (const auto& [host, date, figures] : results) {
        const Result result = synthetic_result(host, date, {{"analyzer-f64", figures}});
        points.push_back({++id, date, host, "Example CPU", "-O3", result.programs.front(), figures});
    }
    return points;
}

std::vector<PictureCase> picture_cases()
{
    const LoadedResult result = loaded(fixtures + "/result");
    std::vector<LoadedResult> pair = {loaded(fixtures + "/compare/a"), loaded(fixtures + "/compare/b")};
    std::vector<LoadedResult> capped = pair;
    capped[1].result.settings.memory_bytes = std::int64_t{512} << 20;
    const Picture run_picture{"quips.png", PictureFormat::png, 1024, 768};
    const Picture report_picture{"", PictureFormat::svg, 1024, 640};
    const Picture comparison_picture{"", PictureFormat::svg, 1024, 900};
    const FilesPlot plot = files_plot({fixtures + "/compare/a", fixtures + "/compare/b"}, run_picture);
    const std::vector<std::string> cap = {"memory capped at 512 MiB"};
    return {
        {"run.gp", result_picture_script(result.result, run_picture, picture_source(result.result)),
         "memory capped at 191 MiB"},
        {"plot.gp", plot.script, ""},
        {"compare.gp", comparison_picture_script(pair, compare_results(pair, {}), comparison_picture), ""},
        {"compare_capped.gp", comparison_picture_script(capped, compare_results(capped, {}), comparison_picture),
         "B: beta, Example CPU B @ 3.5GHz, 2026-12-22T22:00:00Z; memory capped at 512 MiB"},
        {"report_program.gp",
         result_picture_script(result.result, report_picture, picture_source(result.result), "analyzer-f64"),
         "memory capped at 191 MiB"},
        {"trend_hours.gp",
         trend_picture_script(trend_points({{"alpha", "2026-12-22T09:00:00Z", {1.80e9, 1.84e9, 1.86e9}},
                                            {"beta", "2026-12-22T10:00:00Z", {1.81e9, 1.85e9}},
                                            {"alpha", "2026-12-22T11:30:00Z", {1.79e9, 1.83e9, 1.85e9}},
                                            {"beta", "2026-12-22T15:10:00Z", {1.82e9}}}),
                              run_picture, cap),
         "memory capped at 512 MiB"},
        {"trend_months.gp",
         trend_picture_script(trend_points({{"alpha", "2026-03-01T09:00:00Z", {805e6, 810e6}},
                                            {"alpha", "2026-06-12T10:00:00Z", {806e6, 812e6}},
                                            {"alpha", "2026-11-30T23:30:00Z", {799e6, 804e6}}}),
                              run_picture),
         ""},
        {"trend_one.gp",
         trend_picture_script(trend_points({{"alpha", "2026-12-22T09:00:00Z", {1.80e9, 1.86e9}}}), run_picture), ""},
    };
}

} // namespace

TEST(PictureReadability, EveryPictureReadsAtAGlance)
{
    for (const PictureCase& c : picture_cases()) {
        SCOPED_TRACE(c.golden);
        ASSERT_FALSE(c.script.empty());
        expect_readable(c.script);
        if (*c.cap != '\0')
            EXPECT_NE(title_of(c.script).find(c.cap), std::string::npos) << title_of(c.script);
        else
            EXPECT_EQ(title_of(c.script).find("memory capped"), std::string::npos) << title_of(c.script);
        // The fixtures' paths are the tree's, wherever it lies.
        std::string script = c.script;
        for (std::size_t at = script.find(fixtures); at != std::string::npos; at = script.find(fixtures))
            script.replace(at, fixtures.size(), "FIXTURES");
        EXPECT_EQ(golden_mismatch(script, golden_files + "/" + c.golden), "");
    }
}

// The trend's title names the cap its results share, or the caps that differ.
TEST(PictureReadability, TheTrendNamesTheCapsOfItsResults)
{
    ScratchFolder folder;
    const std::string archive = (folder.path / "archive.sqlite").string();
    const std::pair<const char*, std::optional<std::int64_t>> results[] = {
        {"2026-12-01T10:00:00Z", std::int64_t{512} << 20},
        {"2026-12-02T10:00:00Z", std::int64_t{512} << 20},
        {"2026-12-03T10:00:00Z", std::nullopt},
    };
    AddRequest request;
    request.verify = false;
    for (const auto& [date, cap] : results) {
        Result result = synthetic_result("alpha", date, {{"analyzer-f64", {1e9, 1.01e9}}});
        result.settings.memory_bytes = cap;
        request.results.push_back((folder.path / (std::string(date) + ".json")).string());
        write_file(request.results.back(), result_to_json_text(result));
    }
    ASSERT_EQ(archive_add(archive, request).exit_status, 0);
    Checked<Store> store = Store::open(archive, StoreUse::query);
    ASSERT_TRUE(store.value) << store.problem;
    std::vector<ProgramPoint> points = *store.value->history("analyzer-f64", "").value;
    EXPECT_EQ(trend_conditions(*store.value, points), std::vector<std::string>{"memory caps differ: 512 MiB, none"});
    points.pop_back();
    EXPECT_EQ(trend_conditions(*store.value, points), std::vector<std::string>{"memory capped at 512 MiB"});
    const std::string script = trend_picture_script(points, Picture{}, trend_conditions(*store.value, points));
    EXPECT_NE(title_of(script).find("memory capped at 512 MiB"), std::string::npos) << script;
}

// gnuplot draws what the script says: the SVG holds each tic's label.
TEST(PictureReadability, TheDrawnPictureShowsTheTicLabels)
{
    const LoadedResult result = loaded(fixtures + "/result");
    const std::string script =
        result_picture_script(result.result, Picture{"", PictureFormat::svg, 1024, 768}, picture_source(result.result));
    const Checked<std::string> svg = picture_from_gnuplot(script);
    if (!svg.value && svg.problem.kind == ProblemKind::gnuplot_missing)
        GTEST_SKIP() << "gnuplot is not installed";
    ASSERT_TRUE(svg.value) << svg.problem;
    for (const char* label : {">0<", ">20 M<", ">100 M<", ">1 KiB<", ">32 MiB<", "memory capped at 191 MiB"})
        EXPECT_NE(svg.value->find(label), std::string::npos) << label;
}

} // namespace zorm
