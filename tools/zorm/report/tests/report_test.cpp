/*
 * Exercises the report command from three angles: SVG rewriting for inline use, the Markdown text,
 * and the HTML page with its failure paths. Most tests hand result files to report_files and check
 * the exit status, messages and text it returns; with markdown set the report comes back as text,
 * otherwise it is written as a page to the output path. Inputs are fixed fixtures, or altered
 * copies made in a scratch folder so that the fixtures stay untouched. The last test runs the
 * program itself, because it needs a changed environment. The helpers at the top split Markdown
 * into tables and cells, so that structure is checked apart from wording.
 */
#include "tools/common/text.h"
#include "tools/zorm/report/report.h"

#include "harness/files.h"
#include "harness/golden_file.h"
#include "harness/run_program.h"
#include "tests/support/emulation.h"
#include "tools/zorm/report/tests/report_fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

namespace zorm {

namespace {

// The cells of a Markdown table row: split at every '|' that no backslash
// escapes, without the row's outer pipes.
std::vector<std::string> table_cells(const std::string& row)
{
    std::vector<std::string> cells;
    std::string cell;
    // Starts after the opening pipe and stops before the closing one. Writing i + 1 < size rather
    // than i < size - 1 keeps an empty row from wrapping the unsigned size around; such a row
    // gives one empty cell.
    for (std::size_t i = 1; i + 1 < row.size(); ++i) {
        // A backslash and the character after it are taken together, so "| a \| b | c |" gives two
        // cells, " a \| b " and " c ". The bound on i + 2 keeps the pair from swallowing the row's
        // closing pipe: a backslash just before that pipe is kept as a plain character.
        if (row[i] == '\\' && i + 2 < row.size()) {
            cell += row.substr(i, 2);
            ++i;
        } else if (row[i] == '|') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    // The loop never reaches the closing pipe, so the last cell has to be added here.
    cells.push_back(cell);
    return cells;
}

// Each table of the Markdown: its rows, header first, delimiter row second.
std::vector<std::vector<std::string>> markdown_tables(const std::string& markdown)
{
    std::vector<std::vector<std::string>> tables;
    bool in_table = false;
    for (const std::string& line : lines_of(markdown)) {
        // A line counts as a row only with a pipe at both ends. A row broken by a stray newline
        // therefore ends its table early, which shows up as a wrong table count or a wrong cell
        // count.
        const bool row = line.starts_with("|") && line.ends_with("|");
        if (row && !in_table)
            tables.emplace_back();
        if (row)
            tables.back().push_back(line);
        // Any other line closes the table, so two tables are told apart only if a line that is not
        // a row lies between them.
        in_table = row;
    }
    return tables;
}

// Every table has a header, a delimiter row of as many cells, and rows of
// the header's column count.
void expect_tables_parse(const std::string& markdown, std::size_t expected_tables)
{
    const auto tables = markdown_tables(markdown);
    // A failed ASSERT here leaves only this helper; the calling test goes on with its own checks.
    ASSERT_EQ(tables.size(), expected_tables) << markdown;
    for (const auto& table : tables) {
        // Header, delimiter row and at least one row of data: a table without data fails. The
        // check also has to come before table[1] is read below.
        ASSERT_GE(table.size(), 3u) << markdown;
        const std::size_t columns = table_cells(table[0]).size();
        // Checks only the form of the delimiter row, such as "| --- | ---: |". Its number of cells
        // is checked by the loop below, which runs over the header and delimiter too.
        EXPECT_TRUE(std::regex_match(table[1], std::regex(R"((\|\s*:?-+:?\s*)+\|)"))) << table[1];
        for (const std::string& row : table)
            EXPECT_EQ(table_cells(row).size(), columns) << row;
    }
}

} // namespace

TEST(InlineSvg, PrefixesEveryIdAndReferenceInsideTagsOnly)
{
    // Ids in both quote styles, an xlink:href and a url(#...) must all take the prefix, or a
    // reference would no longer lead to its id. The text element holds the same patterns as plain
    // content, with an unescaped '>' after them, and must come out unchanged. The XML declaration
    // and doctype have to go, since the result is placed inside an HTML page.
    const std::string svg = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<svg width=\"10\">\n"
                            "<defs><circle id='gpDot' r='0.5'/><use xlink:href='#gpDot' id=\"gpPt6\"/></defs>\n"
                            "<g filter=\"url(#textbox)\"><text>id='gpDot' href='#x' &lt;b></text></g>\n</svg>\n";
    EXPECT_EQ(inline_svg(svg, "p1-"),
              "<svg width=\"10\">\n"
              "<defs><circle id='p1-gpDot' r='0.5'/><use xlink:href='#p1-gpDot' id=\"p1-gpPt6\"/></defs>\n"
              "<g filter=\"url(#p1-textbox)\"><text>id='gpDot' href='#x' &lt;b></text></g>\n</svg>\n");
    // Input without an svg element yields an empty string rather than the foreign markup.
    EXPECT_EQ(inline_svg("<?xml version=\"1.0\"?><html></html>", "p1-"), "");
}

TEST(ReportMarkdown, TablesParseWithTheHeadersColumnCount)
{
    ScratchFolder folder;
    const std::string hostile = write_hostile_result(folder.path / "hostile");
    // The name labels a failure, the table count must match exactly, and each expected text need
    // only occur somewhere in the report.
    struct Case {
        const char* name;
        std::vector<std::string> results;
        std::size_t tables;
        std::vector<std::string> expected;
    };
    // The figures can be worked out by hand. The spread of analyzer-i64 is (1.441 - 1.165) /
    // 1.303, about 21 %. With 3 runs a side there are 20 ways to split six values, so an exact
    // two-sided rank test cannot go below 2/20 = 0.1; with 4 a side it can reach 2/70, about
    // 0.029, hence the advice of at least 4 runs for p below 0.05.
    const Case cases[] = {
        {"one result",
         {fixture_result},
         3,
         {"| analyzer-f64 | 1.001 G | needs 6 counted runs | 0.071 % | 1.001 G – 1.001 G | 2 of 2 | memory limited, "
          "disturbed (2 re-timings) |",
          "| analyzer-i64 | 1.303 G | needs 6 counted runs | 21 % | 1.165 G – 1.441 G | 2 of 2 | memory limited, "
          "disturbed (2 re-timings) |"}},
        {"a comparison",
         {compare_a, compare_b},
         7,
         {"| analyzer-f64 | B | 885.0 M | 3 of 3 | 1.0994 | 1.0994 (no interval: too few runs) | 0.1 | inconclusive | "
          "separate results, independent samples | at least 4 runs per side for p \\< 0.05; about 4 runs per side (spread 0.59 %, threshold 1 %) |",
          "| analyzer-i64 | A | 705.0 M | 3 of 3 | – | – | – | – | – | – |"}},
        {"a comparison with a result that does not verify",
         {compare_a, std::string(ZORM_FIXTURES) + "/forged/result.json"},
         7,
         {"**Result B is not verified**, and the verdicts that rest on it are withheld: not verified: ",
          "| – | not comparable: B is not verified | – |"}},
        {"a host and notes with markup", {hostile, fixture_result}, 7, {"\\<script\\>alert(1)\\</script\\> \\| pipe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandOutcome outcome =
            report_files(c.results, {.output = {}, .markdown = true, .made_by = "zorm test"});
        ASSERT_EQ(outcome.exit_status, 0) << outcome.messages;
        // Holds for the unverified result as well: that it fails verification is said in the
        // report, not in the messages, and the exit status stays 0.
        EXPECT_EQ(outcome.messages, "");
        expect_tables_parse(outcome.text, c.tables);
        for (const std::string& text : c.expected)
            EXPECT_NE(outcome.text.find(text), std::string::npos) << text << "\n---\n" << outcome.text;
        EXPECT_EQ(outcome.text.find("!["), std::string::npos) << "no picture asked for";
    }
}

// A result of the fine clock says so in what held its runs and in each
// program's headline.
TEST(ReportMarkdown, AFineClockResultSaysSo)
{
    ScratchFolder folder;
    nlohmann::ordered_json result = nlohmann::ordered_json::parse(read_file(fixture_result));
    result["settings"]["clock"] = "fine";
    // The loop variable is a reference, so the assignment changes the document itself. Program
    // names stand both in the settings and in each run, and both are renamed alike to keep the two
    // in step.
    for (auto& program : result["settings"]["programs"])
        program = program.get<std::string>() + "-fine";
    for (auto& run : result["runs"]) {
        run["program"] = run["program"].get<std::string>() + "-fine";
        run["clock"] = "fine";
    }
    const std::filesystem::path path = folder.path / "result.json";
    write_file(path, result.dump(1));
    const CommandOutcome outcome = report_files({path.string()}, {.output = {}, .markdown = true, .made_by = {}});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.messages;
    EXPECT_NE(outcome.text.find("; 2 runs per program, memory capped at 191 MiB, pinned to CPU 5, fine clock. "),
              std::string::npos)
        << outcome.text;
    EXPECT_NE(
        outcome.text.find("| analyzer-f64-fine | 1.001 G | needs 6 counted runs | 0.071 % | 1.001 G – 1.001 G | 2 "
                          "of 2 | fine clock, memory limited, disturbed (2 re-timings) |"),
        std::string::npos)
        << outcome.text;
}

// Results of other memory caps are not compared, unless asked, and then the
// verdict says so, as compare's does.
TEST(ReportMarkdown, LikeIsComparedWithLike)
{
    ScratchFolder folder;
    // With its run folders, so that it verifies: a cap its runs never reached.
    std::filesystem::copy(std::filesystem::path(compare_b).parent_path(), folder.path,
                          std::filesystem::copy_options::recursive);
    // The edited file replaces the copied one, so the copy has to come first: without an overwrite
    // option, copying onto an existing result.json would fail.
    nlohmann::ordered_json capped = nlohmann::ordered_json::parse(read_file(compare_b));
    // 67108864 is 64 * 1024 * 1024, the 64 MiB named in the expected texts.
    capped["settings"]["memory_bytes"] = 67108864;
    const std::filesystem::path path = folder.path / "result.json";
    write_file(path, capped.dump(1));
    for (const bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        const CommandOutcome outcome =
            report_files({compare_a, path.string()},
                         {.output = {}, .markdown = true, .made_by = {}, .allow_different_settings = allow});
        // Declining to compare is not a failure: the exit status is 0 with and without the option,
        // and only the wording of the verdict differs.
        ASSERT_EQ(outcome.exit_status, 0) << outcome.messages;
        EXPECT_NE(outcome.text.find(allow ? "inconclusive, although the settings differ (memory cap A none, B 64 "
                                            "MiB): judged as --allow-different-settings asks |"
                                          : "| not comparable: the settings differ: memory cap A none, B 64 MiB "
                                            "(like is compared with like;"),
                  std::string::npos)
            << outcome.text;
    }
}

// The Markdown of one result and of a comparison, as people paste them: the
// headline with what held the runs, the settings and the machine in people's
// words, the comparison with its advice.
TEST(ReportMarkdown, ReadsAsItsGoldenFiles)
{
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{fixture_result}, "one_result.md"},
        {{compare_a, compare_b}, "comparison.md"},
    };
    for (const auto& [results, golden] : cases) {
        SCOPED_TRACE(golden);
        // Not const, because the fixture paths are replaced in its text before it is compared with
        // the golden file.
        CommandOutcome outcome = report_files(results, {.output = {}, .markdown = true, .made_by = "zorm test"});
        // The fixtures' paths are the tree's, wherever it lies.
        for (std::size_t at = outcome.text.find(ZORM_FIXTURES); at != std::string::npos;
             at = outcome.text.find(ZORM_FIXTURES))
            outcome.text.replace(at, std::string(ZORM_FIXTURES).size(), "FIXTURES");
        // golden_mismatch gives an empty string when the text matches, so a failure prints what it
        // returned instead.
        EXPECT_EQ(golden_mismatch(outcome.text, std::string(GOLDEN_FILES) + "/" + golden), "");
    }
    const CommandOutcome one = report_files({fixture_result}, {.output = {}, .markdown = true, .made_by = {}});
    for (const char* text : {"; 2 runs per program, memory capped at 191 MiB, pinned to CPU 5. ",
                             "| logical CPUs | 15 |", "| memory | 23.3 GiB |", "| caches | L1d 32 KiB, L2 1 MiB |",
                             "| memory cap | 191 MiB |", "| runs per program | 2 |"})
        EXPECT_NE(one.text.find(text), std::string::npos) << text << "\n---\n" << one.text;
    // Recorded names and values must not show through anywhere in the text: the label "logical
    // CPUs" stands for logical_cpus, and 25000000000 bytes, being 23.28 GiB, reads as 23.3 GiB.
    // The labels and the choice of binary units come from the field tables in fields.h.
    for (const char* raw : {"logical_cpus", "memory_bytes", "536870912", "25000000000", "32K"})
        EXPECT_EQ(one.text.find(raw), std::string::npos) << raw;
}

// Six runs a side: the headline gives the median's interval and the
// comparison a decisive verdict with the ratio's interval.
TEST(ReportMarkdown, EnoughRunsGiveIntervalsAndAVerdict)
{
    ScratchFolder folder;
    const std::string a6 = write_six_runs(compare_a, folder.path / "a");
    const std::string b6 = write_six_runs(compare_b, folder.path / "b");
    const CommandOutcome outcome = report_files({a6, b6}, {.output = {}, .markdown = true, .made_by = {}});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.messages;
    expect_tables_parse(outcome.text, 7);
    // With six runs the interval from the smallest to the largest covers the median with 1 - 2/64
    // = 96.9 % confidence; five would give only 93.75 %, which fits the "needs 6 counted runs"
    // shown for smaller samples. The two open cells, spread and range, are not pinned here.
    const std::regex headline(
        R"(\| analyzer-f64 \| 805.0 M \| 800.0 M – 810.0 M \(96\.9 %\) \| [^|]+ \| [^|]+ \| 6 of 6 \|)");
    EXPECT_TRUE(std::regex_search(outcome.text, headline)) << outcome.text;
    // The ratio is 885.0 / 805.0 = 1.0994. The p value 0.0022 is 2/924, the least an exact
    // two-sided rank test can give for six runs a side. The interval's bounds are matched only in
    // their leading digits.
    const std::regex verdict(
        R"(\| analyzer-f64 \| B \| 885.0 M \| 6 of 6 \| 1\.0994 \| 1\.0994 \(1\.0\d{3} – 1\.1\d{3}, 9\d\.\d %\) \| 0\.0022 \| faster \| separate results, independent samples \| – \|)");
    EXPECT_TRUE(std::regex_search(outcome.text, verdict)) << outcome.text;
}

// In Markdown mode the output option names the picture, while the report itself still comes back
// as text.
TEST(ReportMarkdown, RefersToThePictureItDraws)
{
    ScratchFolder folder;
    // Spaces and parentheses would end or confuse a plain Markdown link target, so the reference
    // must put the name in angle brackets.
    const std::string picture = (folder.path / "my (best) run.svg").string();
    const CommandOutcome outcome =
        report_files({compare_a, compare_b}, {.output = picture, .markdown = true, .made_by = {}});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.messages;
    EXPECT_NE(outcome.text.find("![QUIPS against memory](<" + markdown_cell(picture) + ">)"), std::string::npos)
        << outcome.text;
    // The reference alone proves little: the file must also exist, hold an SVG and name the first
    // result in its legend.
    const std::string svg = read_file(picture);
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("A: alpha, Example CPU A @ 3.0GHz"), std::string::npos);
}

TEST(ReportPage, OneResultInTheIssuesOrder)
{
    ScratchFolder folder;
    const std::string page_path = (folder.path / "report.html").string();
    const CommandOutcome outcome =
        report_files({fixture_result}, {.output = page_path, .markdown = false, .made_by = "zorm test"});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.messages;
    // With a page asked for, the report goes to the file and nothing is returned as text.
    EXPECT_EQ(outcome.text, "");
    const std::string page = read_file(page_path);
    // The doctype must stand at the very start. A missing one fails too, as npos is far larger
    // than 20.
    ASSERT_TRUE(page.find("<!DOCTYPE html>") < 20) << page.substr(0, 200);
    // The sections come in this order, each once.
    std::size_t at = 0;
    // Each search starts where the previous heading was found, so a heading that comes too early
    // is missed and reported as absent.
    for (const char* heading :
         {"<h3>Headline</h3>", "<h3>QUIPS against memory</h3>", "<h3>Verification</h3>", "<h3>Machine and build</h3>",
          "<h3>Settings</h3>", "<h3>Environment</h3>", "<h3>Data lines</h3>", "<footer"}) {
        const std::size_t found = page.find(heading, at);
        ASSERT_NE(found, std::string::npos) << heading;
        at = found;
    }
    EXPECT_EQ(page.find("id=\"comparison\""), std::string::npos);
    for (const char* text :
         {"1.001 G", "1.001 G – 1.001 G", "2 of 2", "memory limited", "L1d 32 KiB, L2 1 MiB",
          "<p class=\"conditions\">2 runs per program, memory capped at 191 MiB, pinned to CPU 5.</p>",
          "<tr><th>logical CPUs</th><td>15</td></tr>", "<tr><th>memory</th><td>23.3 GiB</td></tr>", "Valid: every run",
          "performance on every CPU", "Finished with 1000552486.755593 net QUIPs", "0.0357142857"})
        EXPECT_NE(page.find(text), std::string::npos) << text;
    // One picture per program, each inline with ids of its own.
    const std::vector<std::string> lines = lines_of(page);
    // Counts lines that begin with "<svg", so each picture's svg tag has to start a line of its
    // own.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("<svg"); }), 2);
    // All pictures share one HTML document, where ids must be unique. Without a prefix per
    // picture, the second one's references would lead to the markers of the first.
    EXPECT_NE(page.find("id='picture1-gpPt6'"), std::string::npos);
    EXPECT_NE(page.find("id='picture2-gpPt6'"), std::string::npos);
    EXPECT_EQ(page.find("<details open"), std::string::npos) << "data lines are folded away";
    expect_nothing_outside(page);
}

TEST(ReportPage, SeveralResultsAddTheComparison)
{
    ScratchFolder folder;
    const std::string page_path = (folder.path / "compare.html").string();
    const CommandOutcome outcome =
        report_files({compare_a, compare_b}, {.output = page_path, .markdown = false, .made_by = "zorm test"});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.messages;
    const std::string page = read_file(page_path);
    const std::size_t comparison = page.find("<section id=\"comparison\">");
    ASSERT_NE(comparison, std::string::npos);
    EXPECT_LT(comparison, page.find("<section class=\"result\" id=\"result-A\">"));
    EXPECT_LT(page.find("<section class=\"result\" id=\"result-A\">"),
              page.find("<section class=\"result\" id=\"result-B\">"));
    // The same advice as in the Markdown report, but with '<' written as &lt; here and as \<
    // there: each format needs its own escaping.
    for (const char* text :
         {"<td>inconclusive<br><span class=\"explained\">separate results, independent samples</span></td>",
          "<td class=\"figure\">1.0994</td>",
          "<td>at least 4 runs per side for p &lt; 0.05; about 4 runs per side (spread 0.59 %, threshold 1 %)</td>",
          "<td class=\"figure\">1.0994 (no interval: too few runs)</td>", "<td class=\"figure\">0.1</td>",
          "QUIPS over the first result's, size by size", "Example CPU B @ 3.5GHz"})
        EXPECT_NE(page.find(text), std::string::npos) << text;
    // The comparison's picture, then each result's three programs.
    EXPECT_NE(page.find("id='picture7-gpPt6'"), std::string::npos);
    expect_nothing_outside(page);
}

TEST(ReportPage, ResultsFromOutsideShowAsText)
{
    ScratchFolder folder;
    // The folder's name is hostile as well, since the page shows where a result came from and must
    // escape that like the recorded texts.
    const std::string hostile = write_hostile_result(folder.path / hostile_folder_name);
    const std::string page_path = (folder.path / "report.html").string();
    const CommandOutcome outcome =
        report_files({hostile}, {.output = page_path, .markdown = false, .made_by = "zorm test"});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.messages;
    const std::string page = read_file(page_path);
    expect_only_escaped(page);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt; | pipe"), std::string::npos);
    EXPECT_NE(page.find("&quot;&gt;&lt;img src=x onerror=alert(2)&gt;"), std::string::npos);
    // The recorded text already holds "&amp;", and its ampersand is escaped again to "&amp;amp;".
    // Left as it was, the page would show a bare '&' instead of what was recorded.
    EXPECT_NE(page.find("&lt;b&gt;bold&lt;/b&gt; &amp;amp; &lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;"), std::string::npos);
    EXPECT_NE(page.find("&lt;i&gt;name&lt;/i&gt; &amp; &apos;quotes&apos; &quot;too&quot;"), std::string::npos)
        << "the file name";
}

// One failing call and what it must give. The options are filled by position as output, markdown
// and made_by, so their order in ReportOptions matters; the message need only be part of what is
// printed.
struct FailingReport {
    const char* name;
    std::vector<std::string> results;
    ReportOptions options;
    int exit_status;
    std::string message;
};

TEST(ReportFiles, RefusesOrSaysWhatIsMissing)
{
    ScratchFolder folder;
    write_file(folder.path / "broken/result.json", "{ not json");
    const std::string page = (folder.path / "report.html").string();
    // Status 2 stands for a call that is wrong in itself, status 1 for one that failed on its
    // files. The last case fails because the folder "none" does not exist; only the message's
    // start is checked there.
    const FailingReport cases[] = {
        {"no result", {}, {}, 2, "zorm report: name at least one result; usage: zorm report RESULT..."},
        {"a Markdown picture of another kind",
         {fixture_result},
         {"quips.jpg", true, {}},
         2,
         "zorm report: -o quips.jpg: the picture's name must end in .png or .svg"},
        {"nothing readable",
         {(folder.path / "broken").string()},
         {page, false, {}},
         1,
         "zorm report: no result could be read"},
        {"a page that cannot be written",
         {fixture_result},
         {(folder.path / "none/report.html").string(), false, {}},
         1,
         "zorm report: "},
    };
    for (const FailingReport& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandOutcome outcome = report_files(c.results, c.options);
        EXPECT_EQ(outcome.exit_status, c.exit_status);
        EXPECT_NE(outcome.messages.find(c.message), std::string::npos) << outcome.messages;
        // A failed report leaves neither text nor a page behind.
        EXPECT_EQ(outcome.text, "");
        EXPECT_FALSE(std::filesystem::exists(page));
    }
}

TEST(ReportFiles, AnUnreadableResultLeavesTheOthersReported)
{
    ScratchFolder folder;
    write_file(folder.path / "broken/result.json", "{ not json");
    const std::string page = (folder.path / "report.html").string();
    const CommandOutcome outcome = report_files({(folder.path / "broken").string(), fixture_result}, {page, false, {}});
    // One bad result makes the status 1 even though the page is written, so a caller that looks
    // only at the status still learns of it. The message names the file and line at fault.
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_NE(outcome.messages.find("broken/result.json:1: not a result.json: not JSON"), std::string::npos)
        << outcome.messages;
    EXPECT_NE(read_file(page).find("1.001 G"), std::string::npos);
}

// Without gnuplot the page is still written, saying why its pictures are missing.
TEST(ReportFiles, WithoutGnuplotThePageSaysWhyItHasNoPictures)
{
    if (under_emulation)
        GTEST_SKIP() << emulation_hides_missing_programs;
    ScratchFolder folder;
    // PATH holds only the scratch folder, so gnuplot cannot be found even where it is installed.
    // The program also runs in that folder, which is where the relative report.html ends up.
    const ProgramRun run = run_program({ZORM, "report", fixture_result, "-o", "report.html"}, folder.path,
                                       {"PATH=" + folder.path.string()});
    // Status 3 sets a page with missing pictures apart from the failures with 1 and 2. The error
    // output is compared whole, so the reason is given once although the fixture has two programs
    // to draw.
    EXPECT_EQ(run.exit_status, 3) << run.err;
    EXPECT_EQ(run.err, "zorm report: a picture not drawn: gnuplot not found: install the Debian package gnuplot-nox "
                       "(apt-get install gnuplot-nox)\n");
    const std::string page = read_file(folder.path / "report.html");
    EXPECT_NE(page.find("The picture of analyzer-f64 could not be drawn: gnuplot not found"), std::string::npos);
    EXPECT_EQ(page.find("<svg"), std::string::npos);
    EXPECT_NE(page.find("1.001 G"), std::string::npos);
}

} // namespace zorm
