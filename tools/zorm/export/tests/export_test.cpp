// Each format of zorm export against a file it must write byte for byte
// (tests/golden/): two results made to order, with a host that spreadsheets
// and Markdown would take for markup of their own, seven runs of one
// program (enough for the median's interval), a failed run, a memory-limited
// one and a single run (harness/golden_file.h tells how to write them anew).
#include "tools/zorm/export/export_command.h"
#include "tools/zorm/export/exporters.h"

#include "harness/files.h"
#include "harness/golden_file.h"
#include "harness/synthetic_results.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace zorm {

namespace {

const std::filesystem::path golden = ZORM_GOLDEN;

// Seven runs of analyzer-f64 at indices 0 to 6, one of analyzer-i16 at 7, and a failed
// analyzer-i32 run added at 8, so one file shows a program with an interval beside two without.
LoadedResult first_result()
{
    Result result = synthetic_result(
        "lab \"7\", rack|2 *fast*", "2026-12-01T10:00:00Z",
        {{"analyzer-f64", {800e6, 805e6, 810e6, 802.5e6, 807.25e6, 799e6, 811e6}}, {"analyzer-i16", {51234567.891}}});
    // The figures grow with the run's index, so that rows swapped or repeated would show in the
    // golden files: run 2 has 12 wall seconds and 536870912 + 8192 = 536879104 bytes.
    for (std::size_t i = 0; i < result.runs.size(); ++i) {
        RunRecord& run = result.runs[i];
        run.cpu = 3;
        run.wall_seconds = 10.0 + static_cast<double>(i);
        run.peak_rss_bytes = (std::int64_t{512} << 20) + static_cast<std::int64_t>(i) * 4096;
        run.usage.user_seconds = 9.5 + static_cast<double>(i);
        run.usage.system_seconds = 0.25;
    }
    result.runs[2].console.memory_limited = true;
    result.runs[2].console.memory_limited_at = 245651688;
    result.runs[3].console.retimings = 2;
    // A copy of the finished first run, so cpu, times and memory are filled in; what follows
    // changes only what sets a failed run apart.
    RunRecord failed = result.runs.front();
    failed.program = "analyzer-i32";
    failed.element_type = "i32";
    failed.folder = "analyzer-i32/1";
    failed.outcome = Outcome::failed;
    // A run ended by a signal has no exit status, so one of the two cells is empty here and the
    // other one in the runs that ended normally.
    failed.exit_status.reset();
    failed.signal = 6;
    // Clears what the copy took over from the first run's console, its net_quips among them, so
    // that the failed run has no figure.
    failed.console = {};
    result.runs.push_back(failed);
    return {"old/result.json", result, std::nullopt};
}

// A host that begins with "=", which a spreadsheet would take for a formula, and three runs, too
// few for the median's interval.
LoadedResult second_result()
{
    Result result =
        synthetic_result("=HYPERLINK(\"x\")", "2026-12-02T10:00:00Z", {{"analyzer-f64", {880e6, 885e6, 890e6}}});
    // One run without a cpu between two that keep theirs, so the empty cell stands in the middle
    // of a column.
    result.runs[1].cpu = std::nullopt;
    return {"new/result.json", result, std::nullopt};
}

// golden_mismatch gives an empty text where the two agree, so a failure prints the difference
// itself. EXPECT rather than ASSERT lets the remaining formats be compared after one differs.
void expect_golden(const std::string& name, const std::string& text)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(golden_mismatch(text, golden / name), "");
}

} // namespace

TEST(ExportFormats, EachWritesItsGoldenFile)
{
    const std::vector<LoadedResult> both = {first_result(), second_result()};
    const ExportRows summaries = export_rows(both, false);
    const ExportRows runs = export_rows(both, true);
    expect_golden("summaries.csv", csv_export(summaries));
    expect_golden("runs.csv", csv_export(runs));
    expect_golden("summaries.md", markdown_export(summaries));
    expect_golden("runs.md", markdown_export(runs));
    expect_golden("summaries.json", json_export(summaries));
    expect_golden("runs.json", json_export(runs));
    expect_golden("two.bmf.json", bmf_export(summaries));
    // With one result a program's name is enough as its key; the two results above both have
    // analyzer-f64, so their keys must tell them apart.
    expect_golden("one.bmf.json", bmf_export(export_rows({first_result()}, false)));
}

TEST(ExportFormats, CsvAndJsonHoldTheSameRows)
{
    const ExportRows rows = export_rows({first_result(), second_result()}, true);
    // ordered_json keeps members as they stand in the text. Plain nlohmann::json would sort them
    // by name, and the comparison with the column order below would fail.
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(json_export(rows));
    for (const auto& [member, names, table] : {std::tuple{"summaries", flat_summary_names(), flat_summaries(rows)},
                                               std::tuple{"runs", flat_run_names(), flat_runs(rows)}}) {
        SCOPED_TRACE(member);
        // Stops the test before the loop indexes rows that the document may not have.
        ASSERT_EQ(document[member].size(), table.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            std::vector<std::string> keys;
            for (const auto& [key, value] : document[member][i].items())
                keys.push_back(key);
            // Compares the names and their order, not the values; those are left to the golden
            // files.
            EXPECT_EQ(keys, names);
        }
    }
    const std::vector<std::string> lines = lines_of(csv_export(rows));
    // One header line and one line per run: 9 runs of the first result and 3 of the second make
    // 13. A line break inside a field would add to the count.
    EXPECT_EQ(lines.size(), rows.runs.size() + 1);
    for (const std::string& line : lines)
        EXPECT_TRUE(line.ends_with('\r')) << line;
}

// The summaries are the runs' own figures, whatever the file says of them.
TEST(ExportFormats, SummariesAreComputedFromTheRuns)
{
    LoadedResult forged = second_result();
    // Only the file's stored summary is changed, not the runs, so a reader that trusted it would
    // export 1.
    forged.result.programs.front().sample.median = 1.0;
    const ExportRows rows = export_rows({forged}, false);
    ASSERT_EQ(rows.summaries.size(), 1u);
    // The middle one of 880e6, 885e6 and 890e6.
    EXPECT_EQ(rows.summaries.front().summary.sample.median, 885e6);
    const nlohmann::json bmf = nlohmann::json::parse(bmf_export(rows));
    EXPECT_EQ(bmf["analyzer-f64"]["net-quips"]["value"], 885e6);
    // Three runs give no interval, and the bound is then left out rather than written as null.
    EXPECT_FALSE(bmf["analyzer-f64"]["net-quips"].contains("lower_value"));
}

// An interleaved result is exported as compare sets it side by side: its two
// sides, A then B, each run with its block, each summary of its side alone.
TEST(ExportFormats, AnInterleavedResultIsItsTwoSides)
{
    Result interleaved = synthetic_interleaved_result("node7", "2026-12-03T10:00:00Z", "analyzer-f64",
                                                      {800e6, 810e6, 820e6}, {900e6, 910e6, 920e6}, false);
    interleaved.runs[3].disturbance = Disturbance{};
    interleaved.runs[3].disturbance->disturbed = true;
    interleaved.runs[3].disturbance->cpu_share = 0.25;
    interleaved.runs[3].disturbance->reason = "others took 25 % of its CPU";
    const ExportRows rows = export_rows({{"o1/result.json", interleaved, std::nullopt}}, true);
    ASSERT_EQ(rows.results.size(), 2u);
    EXPECT_EQ(rows.results[0].name, "A");
    EXPECT_EQ(rows.results[0].side, "A");
    EXPECT_EQ(rows.results[1].name, "B");
    EXPECT_EQ(rows.results[1].side, "B");
    ASSERT_EQ(rows.summaries.size(), 2u);
    // Each median is of three runs. Were the sides not separated, the six runs together would give
    // (820e6 + 900e6) / 2 = 860e6.
    EXPECT_EQ(rows.summaries[0].summary.sample.median, 810e6);
    EXPECT_EQ(rows.summaries[1].summary.sample.median, 910e6);

    const std::vector<std::string> lines = lines_of(csv_export(rows));
    ASSERT_EQ(lines.size(), 7u);
    const std::vector<std::string> names = flat_run_names();
    // A name that is not there gives names.size(), which the assertions below rule out before the
    // result is used.
    const auto column = [&names](const std::string& name) {
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    // Skips as many commas as there are columns before the wanted one, and ends at the next comma,
    // or at the carriage return for the last column. It knows nothing of quotes, so it holds only
    // while no field up to the wanted one contains a comma, as with the host node7.
    const auto field = [&lines](std::size_t line, std::size_t at) {
        std::size_t start = 0;
        for (std::size_t i = 0; i < at; ++i)
            start = lines[line].find(',', start) + 1;
        return lines[line].substr(start, lines[line].find_first_of(",\r", start) - start);
    };
    // Needed before field is called: for a column past the last, its search finds no comma, start
    // wraps round to 0, and the first field would be compared instead.
    for (const std::string name : {"side", "block", "disturbed", "disturbance_cpu_share", "limit_lines_left_out"})
        ASSERT_LT(column(name), names.size()) << name;
    // Side A's runs of blocks 1 to 3, then side B's.
    EXPECT_EQ(field(1, column("side")), "A");
    EXPECT_EQ(field(4, column("side")), "B");
    EXPECT_EQ(field(6, column("block")), "3");
    // Empty, not "false": this run recorded nothing about other work on the machine, which differs
    // from having recorded that there was none.
    EXPECT_EQ(field(2, column("disturbed")), "");
    EXPECT_EQ(field(5, column("disturbed")), "true");
    EXPECT_EQ(field(5, column("disturbance_cpu_share")), "0.25");
    EXPECT_NE(markdown_export(rows).find("disturbed: others took 25 % of its CPU"), std::string::npos);

    const nlohmann::json bmf = nlohmann::json::parse(bmf_export(rows));
    // Both sides come from one file and share the program's name, so the key names the side as
    // well as the path.
    EXPECT_EQ(bmf["analyzer-f64 (o1/result.json, side B)"]["net-quips"]["value"], 910e6);
}

// The steps build on one another: the file written first is what the later refusals must leave
// unchanged, and request is altered from step to step.
TEST(ExportCommand, WritesTheFileOrNothing)
{
    ScratchFolder folder;
    const std::string fixtures = ZORM_FIXTURES;
    const std::string output = (folder.path / "out.csv").string();
    ExportRequest request{{fixtures + "/compare/a", fixtures + "/compare/b"}, ExportFormat::csv, false, output};
    const CommandOutcome written = export_results(request);
    EXPECT_EQ(written.exit_status, 0) << written.messages;
    EXPECT_EQ(written.text, "");
    // Without an output path the text comes back in the outcome, marked as a document, and must
    // equal what went to the file.
    request.output.clear();
    const CommandOutcome shown = export_results(request);
    EXPECT_EQ(shown.exit_status, 0);
    EXPECT_TRUE(shown.document);
    EXPECT_EQ(read_file(output), shown.text);

    // One result that does not read: nothing written, the file left as it was.
    request.output = output;
    // The two results before it do read, so this shows that one failure holds back the whole
    // export rather than only its own rows.
    request.results.push_back((folder.path / "missing").string());
    const CommandOutcome refused = export_results(request);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.messages, "zorm export: " + (folder.path / "missing").string() +
                                    ": cannot open: No such file or directory\n"
                                    "zorm export: nothing written: a result could not be read\n");
    EXPECT_EQ(read_file(output), shown.text);

    // Takes the missing result off again, so that the link is the only reason left to refuse.
    request.results.pop_back();
    std::filesystem::create_symlink(output, folder.path / "link.csv");
    request.output = (folder.path / "link.csv").string();
    const CommandOutcome not_replaced = export_results(request);
    EXPECT_EQ(not_replaced.exit_status, 1);
    EXPECT_TRUE(not_replaced.messages.starts_with("zorm export: " + request.output + ": not replaced: a symbolic link"))
        << not_replaced.messages;

    // Nor over a result it reads.
    const std::filesystem::path copy = folder.path / "copy";
    // Works on a copy, so that a failure of this check would overwrite a scratch file and not the
    // fixture.
    std::filesystem::create_directories(copy);
    std::filesystem::copy_file(fixtures + "/compare/a/result.json", copy / "result.json");
    request.results = {copy.string()};
    request.output = (copy / "result.json").string();
    const CommandOutcome over_an_input = export_results(request);
    // Status 2, where the unreadable result and the link gave 1.
    EXPECT_EQ(over_an_input.exit_status, 2);
    EXPECT_TRUE(over_an_input.messages.starts_with("zorm export: " + request.output + ": not replaced: it is "))
        << over_an_input.messages;
    EXPECT_EQ(read_file(copy / "result.json"), read_file(fixtures + "/compare/a/result.json"));

    // The output is cleared and the copy does read, so what is refused is asking for runs in a
    // format that holds summaries only.
    request.output.clear();
    request.format = ExportFormat::bmf;
    request.runs = true;
    EXPECT_EQ(export_results(request).exit_status, 2);
}

} // namespace zorm
