// result.json: what the writer writes the reader reads back unchanged, and
// the reader names the first field that is missing or of the wrong type.
#include "harness/files.h"
#include "harness/golden_file.h"
#include "tools/common/files.h"
#include "tools/zorm/result/fields.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/result/summary.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string_view>

namespace zorm {

namespace {

// A run whose fields follow from a few arguments. The element type is what follows the nine
// characters of "analyzer-", so "analyzer-f64" gives "f64"; a name shorter than nine characters
// would make substr throw. A completed run has exit status 0 and no signal, any other outcome
// signal 15 and no exit status.
RunRecord sample_run(const std::string& program, int run, std::optional<double> net, Outcome outcome)
{
    RunRecord record;
    record.program = program;
    record.element_type = program.substr(9);
    record.run = run;
    record.folder = program + "/" + std::to_string(run);
    record.cpu = 5;
    record.outcome = outcome;
    record.exit_status = outcome == Outcome::completed ? std::optional<int>(0) : std::nullopt;
    record.signal = outcome == Outcome::completed ? std::nullopt : std::optional<int>(15);
    record.wall_seconds = 151.25;
    record.peak_rss_bytes = 5500000000;
    record.console.mode = OutputMode::column;
    record.console.net_quips = net;
    // A run without a figure has no final line either. The text is fixed, whatever figure is
    // passed in.
    if (net)
        record.console.final_line = "Finished with 824249249.774225 net QUIPs";
    record.console.limit_lines = {"This run was memory limited at 3 subintervals -> 252 bytes"};
    record.console.memory_limited = true;
    record.console.retimings = 12;
    // The values are chosen to strain number handling: a byte count above 32 bits and a time with
    // seven zeros after the point.
    record.lines = {{1.228, 34425691, 42274749, 61712389, 5183840676}, {0.0000000219, 45673330, 1, 2, 168}};
    return record;
}

// Two programs are set but only the first has runs, so the second shows what a summary of nothing
// looks like. The last run was interrupted yet has a figure, which the statistics must leave out.
Result sample_result()
{
    Result result;
    result.tool = {"zorm", "1.0", "abc1234-dirty"};
    result.date = "2026-12-22T22:00:00Z";
    result.host = "bench-host";
    result.settings = {{"analyzer-f64", "analyzer-i16"}, 3, 5, std::nullopt, std::nullopt, std::nullopt};
    result.context.processor = "AMD EPYC";
    result.context.logical_cpus = 15;
    result.context.caches = {{1, "Data", "32K"}, {3, "Unified", "32768K"}};
    result.context.memory_bytes = 25000000000;
    result.environment = {{"hypervisor", "a virtual machine", "repeat"}};
    result.runs = {sample_run("analyzer-f64", 1, 824249249.774225, Outcome::completed),
                   sample_run("analyzer-f64", 2, 800000000.0, Outcome::completed),
                   sample_run("analyzer-f64", 3, 1.0, Outcome::interrupted)};
    result.interrupted = true;
    // The runs carry no side, so the default list of sides, a single empty one, matches them all.
    result.programs = summarize_programs(result.runs, result.settings.programs);
    return result;
}

} // namespace

// The figures of the statistics come from two runs, while the run count, wall time and notes come
// from all three.
TEST(ResultJson, SummaryCountsOnlyCompletedRunsWithAFigure)
{
    const Result result = sample_result();
    ASSERT_EQ(result.programs.size(), 2u);
    const ProgramSummary& f64 = result.programs[0];
    EXPECT_EQ(f64.runs, 3);
    EXPECT_EQ(f64.sample.count, 2);
    EXPECT_EQ(f64.sample.median, (824249249.774225 + 800000000.0) / 2);
    // The interrupted run's 1.0 would be the minimum here if it counted.
    EXPECT_EQ(f64.sample.min, 800000000.0);
    EXPECT_EQ(f64.sample.max, 824249249.774225);
    // The spread is 24249249.774225 over the median 812124624.8871125, about 2.99 percent.
    EXPECT_DOUBLE_EQ(*f64.spread_percent, 24249249.774225 / ((824249249.774225 + 800000000.0) / 2) * 100);
    EXPECT_DOUBLE_EQ(f64.wall_seconds, 3 * 151.25);
    // Each of the three runs was memory limited, but the note stands once; the re-timings are
    // summed, 3 * 12 = 36.
    EXPECT_EQ(f64.notes, (std::vector<std::string>{"memory limited", "disturbed (36 re-timings)", "1 interrupted"}));
    EXPECT_EQ(result.programs[1].runs, 0);
    EXPECT_EQ(result.programs[1].sample.median, std::nullopt);

    // The figures 3, 1, 2 are out of order, so the median is 2 only if they are sorted first. The
    // run without a figure and the failed one with 9.0 must both drop out; otherwise the count
    // would not be 3 or the maximum would be 9.
    std::vector<RunRecord> odd = {sample_run("analyzer-f64", 1, 3.0, Outcome::completed),
                                  sample_run("analyzer-f64", 2, 1.0, Outcome::completed),
                                  sample_run("analyzer-f64", 3, 2.0, Outcome::completed),
                                  sample_run("analyzer-f64", 4, std::nullopt, Outcome::completed),
                                  sample_run("analyzer-f64", 5, 9.0, Outcome::failed)};
    const ProgramSummary three = summarize_programs(odd, {"analyzer-f64"}).front();
    EXPECT_EQ(three.sample.count, 3);
    EXPECT_EQ(three.sample.median, 2.0);
    EXPECT_EQ(three.spread_percent, 100.0);
}

// A RESULTS file where zorm run left it names the result.json above its run
// folder, which every RESULTS file of that result shares, and its run in it.
TEST(ResultJson, ARunsResultsFileLeadsToItsResultAndItsRun)
{
    // Only result.json is written to the scratch folder. The RESULTS files named below do not
    // exist, so both lookups have to work from the path alone.
    ScratchFolder folder;
    const Result result = sample_result();
    write_file(folder.path / "result" / "result.json", result_to_json_text(result));
    const std::string json = (folder.path / "result" / "result.json").string();
    // The run expected is an index into the result's runs, not the run's number: folder 3 is index
    // 2. Folder 9 and the program analyzer-i16 lie beside the same result.json but belong to none
    // of its runs. The path through ./2/../3 must be taken as folder 3.
    const struct {
        std::string results;
        std::optional<std::string> beside;
        std::optional<std::size_t> run;
    } cases[] = {
        {(folder.path / "result/analyzer-f64/1/RESULTS").string(), json, 0},
        {(folder.path / "result/analyzer-f64/3/RESULTS").string(), json, 2},
        {(folder.path / "result/analyzer-f64/./2/../3/RESULTS").string(), json, 2},
        {(folder.path / "result/analyzer-f64/9/RESULTS").string(), json, std::nullopt},
        {(folder.path / "result/analyzer-i16/1/RESULTS").string(), json, std::nullopt},
        {(folder.path / "elsewhere/analyzer-f64/1/RESULTS").string(), std::nullopt, std::nullopt},
        {"RESULTS", std::nullopt, std::nullopt},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(result_json_beside(one.results), one.beside) << one.results;
        // Without a result.json beside the file there is no result to look the run up in.
        if (one.beside) {
            EXPECT_EQ(run_that_wrote(result, one.results), one.run) << one.results;
        }
    }
}

// Reading back what was written is not enough alone: a mistake shared by writer and reader would
// cancel out. The searches in the text therefore pin how a number, an unset value and an enum are
// spelled in the file.
TEST(ResultJson, WhatIsWrittenReadsBackTheSame)
{
    const Result written = sample_result();
    const std::string text = result_to_json_text(written);
    EXPECT_NE(text.find("\"net_quips\": 824249249.774225"), std::string::npos);
    // This null is the memory limit of the settings, which sample_result leaves unset; the
    // context's field of the same name holds 25000000000.
    EXPECT_NE(text.find("\"memory_bytes\": null"), std::string::npos);
    EXPECT_NE(text.find("\"mode\": \"column\""), std::string::npos);
    const Checked<LoadedResult> reading = read_result_json(text, "result.json");
    // Must stop the test on failure, since the lines after it dereference the value.
    ASSERT_TRUE(reading.value) << reading.problem;
    EXPECT_EQ(reading.value->path, "result.json");
    EXPECT_EQ(reading.value->result, written);
    // Writing what was read gives the same text.
    EXPECT_EQ(result_to_json_text(reading.value->result), text);
    const Result& read = reading.value->result;
    // The comparison above already covers these fields. They are checked singly against literals
    // so that a failure names the value: this figure must come back to the last digit, and the
    // byte count below needs more than 32 bits.
    EXPECT_EQ(read.runs[0].console.net_quips, 824249249.774225);
    EXPECT_EQ(read.runs[0].lines[0].bytes, 5183840676);
    EXPECT_EQ(read.runs[0].lines[1].time, 0.0000000219);
    EXPECT_EQ(read.runs[2].outcome, Outcome::interrupted);
    EXPECT_EQ(read.settings.memory_bytes, std::nullopt);
    EXPECT_EQ(read.settings.cpu, 5);
}

// Every field of every record set to a value other than its default, so that
// a field the writer or the reader leaves out cannot come back equal.
Result result_with_every_field_set()
{
    // The values need not make sense together. The run has both an exit status and a signal, and
    // is too small while having a net figure; what matters is that each differs from its default.
    // A new field of any record needs a value here too.
    RunRecord run;
    run.program = "analyzer-f64";
    run.element_type = "f64";
    run.run = 2;
    run.folder = "analyzer-f64/2";
    run.cpu = 7;
    run.outcome = Outcome::interrupted;
    run.exit_status = 3;
    run.signal = 15;
    run.wall_seconds = 151.25;
    run.peak_rss_bytes = 5500000000;
    run.binary = {"/usr/bin/analyzer-f64", "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08", true};
    // Filled by position, like the binary above and the disturbance below, so the values must
    // follow the order in which the record declares its members.
    run.usage = {150.5, 0.75, 3, 41, 1350000, 2};
    run.console.mode = OutputMode::csv;
    run.console.net_quips = 824249249.774225;
    run.console.final_line = "Finished with 824249249.774225 net QUIPs";
    run.console.limit_lines = {"Forcing a time for 3 subintervals"};
    run.console.memory_limited = true;
    run.console.memory_limited_at = 245651688;
    run.console.too_small = true;
    run.console.retimings = 12;
    run.console.forced_times = 1;
    run.console.limit_lines_left_out = 4;
    run.lines = {{1.228, 34425691, 42274749, 61712389, 5183840676}};
    run.side = Side::b;
    run.block = 2;
    run.disturbance = {151.5, 0.125, 0.5, 0.0625, 1.5, 2.25, true, "other work took 13 % of CPU 7"};

    ProgramSummary summary;
    summary.program = "analyzer-f64";
    summary.side = Side::b;
    summary.runs = 3;
    summary.sample.count = 2;
    summary.sample.median = 812124624.887;
    summary.sample.min = 800000000.5;
    summary.sample.max = 824249249.774225;
    summary.spread_percent = 2.98;
    summary.sample.mean = 812124624.887;
    summary.sample.standard_deviation = 17146.25;
    summary.sample.coefficient_of_variation = 0.0000211;
    summary.sample.median_interval = ConfidenceInterval{800000000.5, 824249249.774225, 0.96875};
    summary.sample.median_interval_count = 6;
    summary.wall_seconds = 453.75;
    summary.peak_rss_bytes = 5600000000;
    summary.notes = {"1 interrupted"};

    Result result;
    result.schema = result_schema;
    result.tool = {"zorm", "1.0", "abc1234-dirty"};
    result.date = "2026-12-22T22:00:00Z";
    result.host = "bench-host";
    result.interrupted = true;
    result.command_line = {"zorm", "run", "analyzer-f64", "--repeat", "3"};
    // 1073741824 is 2 to the power of 30, which the settings test expects to see shown as "1 GiB".
    result.settings = {{"analyzer-f64"}, 3, 5, 1073741824, "programs", Interleaving{"other", SideOrder::random, 42}};
    result.sides = {{Side::b, {"/opt/other"}, true, "/usr/bin/c++", "c++ 12.2.0", "Release", "-O1"}};
    // Filled by position, with five whole numbers in a row that would compile in any order. A
    // member added in the middle of Context shifts all the values after it, so this list has to
    // change with it.
    result.context = {"AMD EPYC",
                      "fpu sse2 avx2",
                      "2994 MHz",
                      15,
                      2,
                      4,
                      2,
                      3,
                      {{1, "Data", "32K"}},
                      25000000000,
                      "Debian GNU/Linux 12",
                      "Linux 6.1.0 x86_64",
                      "/usr/bin/c++",
                      "c++ (Debian 12.2.0-14) 12.2.0",
                      "Release",
                      "-O3 -DNDEBUG -std=c++20"};
    result.environment = {{"hypervisor", "a virtual machine", "repeat"}};
    result.runs = {run};
    result.programs = {summary};
    return result;
}

// Whether any value in the document is what a field holds by default: null,
// zero, false, an empty text or an empty list.
bool holds_a_default(const nlohmann::ordered_json& value)
{
    if (value.is_structured()) {
        if (value.empty())
            return true;
        for (const auto& element : value)
            if (holds_a_default(element))
                return true;
        return false;
    }
    // Zero and false are asked for separately because a JSON number never equals a boolean.
    // Comparing with 0 also catches 0.0, as numbers compare by value.
    return value.is_null() || value == 0 || value == false || value == "";
}

// The two checks cover different slips. A field the writer or the reader leaves out comes back
// with its default and fails the comparison at the end. A field that is written but that
// result_with_every_field_set forgot shows up as a default in the text and fails the first check,
// before it could pass the comparison unnoticed.
TEST(ResultJson, EveryFieldOfEveryRecordComesBack)
{
    const Result written = result_with_every_field_set();
    const std::string text = result_to_json_text(written);
    ASSERT_FALSE(holds_a_default(nlohmann::ordered_json::parse(text))) << text;
    const Checked<LoadedResult> reading = read_result_json(text, "result.json");
    ASSERT_TRUE(reading.value) << reading.problem;
    EXPECT_EQ(reading.value->result, written);
}

// The document must be an ordered_json: the library's plain json sorts its keys by name, and the
// order in the file would be lost.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

// A run holds its console findings and a program's figures their sample's
// summary; result.json lists their fields among the holder's own, in the
// order it always had.
TEST(ResultJson, FieldsOfHeldRecordsStandAmongTheirHoldersOwn)
{
    // The document is const, so operator[] cannot add a key that is missing; each key used below
    // has to exist.
    const nlohmann::ordered_json document =
        nlohmann::ordered_json::parse(result_to_json_text(result_with_every_field_set()));
    // The fields from mode to limit_lines_left_out are those of the run's console findings, listed
    // here with no object around them. The binary, the usage and the disturbance stay objects
    // under one key each, and the lines follow the findings.
    EXPECT_EQ(keys_of(document["runs"][0]), (std::vector<std::string>{"program",
                                                                      "element_type",
                                                                      "run",
                                                                      "side",
                                                                      "block",
                                                                      "folder",
                                                                      "cpu",
                                                                      "outcome",
                                                                      "exit_status",
                                                                      "signal",
                                                                      "wall_seconds",
                                                                      "peak_rss_bytes",
                                                                      "binary",
                                                                      "usage",
                                                                      "disturbance",
                                                                      "mode",
                                                                      "net_quips",
                                                                      "final_line",
                                                                      "limit_lines",
                                                                      "memory_limited",
                                                                      "memory_limited_at",
                                                                      "too_small",
                                                                      "retimings",
                                                                      "forced_times",
                                                                      "limit_lines_left_out",
                                                                      "lines"}));
    // The sample's fields are not one closed block: spread_percent belongs to the program's
    // summary itself and stands between the sample's maximum and its mean.
    EXPECT_EQ(keys_of(document["programs"][0]),
              (std::vector<std::string>{"program", "side", "runs", "counted_runs", "median_net_quips", "min_net_quips",
                                        "max_net_quips", "spread_percent", "mean_net_quips", "standard_deviation",
                                        "coefficient_of_variation", "median_interval", "median_interval_runs",
                                        "wall_seconds", "peak_rss_bytes", "notes"}));
    EXPECT_EQ(keys_of(document["runs"][0]["lines"][0]),
              (std::vector<std::string>{"time", "quips", "quality", "subintervals", "bytes"}));
    // Some members have another name in the file: the sample's count is counted_runs there, and
    // its median_interval_count is median_interval_runs.
    EXPECT_EQ(document["programs"][0]["counted_runs"], 2);
    EXPECT_EQ(document["programs"][0]["median_interval_runs"], 6);
    EXPECT_EQ(document["runs"][0]["forced_times"], 1);
}

// Whatever names a field takes the name from the tables, by the member.
TEST(ResultJson, FieldNamesComeFromTheTables)
{
    // Checked while compiling, so a wrong name stops the build instead of failing a test. For a
    // field of a held record both members are given, first the holder's and then the held record's
    // own.
    static_assert(std::string_view(field_name(&Context::compile_flags)) == "compile_flags");
    static_assert(std::string_view(field_name(&Result::runs)) == "runs");
    static_assert(std::string_view(field_name(&RunRecord::console, &ConsoleFindings::too_small)) == "too_small");
    static_assert(std::string_view(field_name(&ProgramSummary::sample, &SampleSummary::count)) == "counted_runs");
    static_assert(std::string_view(field_name(&ProgramSummary::sample, &SampleSummary::median_interval_count)) ==
                  "median_interval_runs");
    static_assert(std::string_view(field_label(&Result::host)) == "host");
    static_assert(std::string_view(field_label(&Context::logical_cpus)) == "logical CPUs");
    const std::vector<ContextField> settings = settings_fields(result_with_every_field_set().settings);
    // Must stop the test when the size is wrong, as the lines below index into the list.
    ASSERT_EQ(settings.size(), 6u);
    EXPECT_EQ(settings[1].name, "repeat");
    EXPECT_EQ(settings[1].text, "3");
    // The same setting in its two forms: text is the number as recorded, shown is the size in
    // binary units.
    EXPECT_EQ(settings[3].text, "1073741824");
    EXPECT_EQ(settings[3].shown, "1 GiB");
}

// People read the context and the settings under labels that are phrases,
// with sizes in binary units and caches by level; the file keeps its names
// and values (above).
TEST(ResultJson, TablesForPeopleShowLabelsAndReadableValues)
{
    const Result result = result_with_every_field_set();
    std::string table;
    // The list holds both vectors by value and lives as long as the loop, so references into it
    // stay valid.
    for (const auto& fields : {context_fields(result.context), settings_fields(result.settings)})
        for (const ContextField& field : fields)
            table += field.name + " | " + field.label + " | " + field.shown + "\n";
    // golden_mismatch gives an empty text when the table matches the golden file; anything else is
    // the failure's message.
    EXPECT_EQ(golden_mismatch(table, std::string(GOLDEN_FILES) + "/people_labels.txt"), "");
    // Checked apart from the golden file, so that a field name used as a label fails even if the
    // golden file has come to contain it.
    for (const auto& fields : {context_fields(result.context), settings_fields(result.settings)})
        for (const ContextField& field : fields)
            EXPECT_EQ(field.label.find('_'), std::string::npos) << field.label;
}

// The fields added to schema 1 after its first files: a file without them
// reads as one whose values are the defaults.
TEST(ResultJson, AFileWrittenBeforeTheAddedFieldsStillReads)
{
    // Starts from a document with every field set and removes the added ones. Since nothing else
    // holds its default, a reader that dropped some other field as well would fail the comparison.
    const Result written = result_with_every_field_set();
    nlohmann::ordered_json older = nlohmann::ordered_json::parse(result_to_json_text(written));
    older.erase("command_line");
    older.erase("sides");
    older["settings"].erase("programs_dir");
    older["settings"].erase("interleaved");
    for (const char* name : {"flags", "caches_of_cpu"})
        older["context"].erase(name);
    // memory_limited_at is removed from the run itself, where the file lists it, although the
    // record keeps it in the run's console findings; the expected result below resets it there.
    for (const char* name : {"binary", "usage", "memory_limited_at", "side", "block", "disturbance"})
        older["runs"][0].erase(name);
    older["programs"][0].erase("side");
    for (const char* name : {"mean_net_quips", "standard_deviation", "coefficient_of_variation", "median_interval",
                             "median_interval_runs"})
        older["programs"][0].erase(name);
    const Checked<LoadedResult> reading = read_result_json(older.dump(), "result.json");
    ASSERT_TRUE(reading.value) << reading.problem;
    // Each field erased above is set back here to its default: unset, empty or 0. The two lists
    // must be kept in step, as a field in only one of them makes the comparison fail.
    Result expected = written;
    expected.command_line.clear();
    expected.sides.clear();
    expected.settings.programs_dir.reset();
    expected.settings.interleaved.reset();
    expected.runs[0].side.reset();
    expected.runs[0].block.reset();
    expected.runs[0].disturbance.reset();
    expected.programs[0].side.reset();
    expected.context.flags.clear();
    expected.context.caches_of_cpu = 0;
    expected.runs[0].binary = {};
    expected.runs[0].usage = {};
    expected.runs[0].console.memory_limited_at.reset();
    ProgramSummary& summary = expected.programs[0];
    summary.sample.mean.reset();
    summary.sample.standard_deviation.reset();
    summary.sample.coefficient_of_variation.reset();
    summary.sample.median_interval.reset();
    summary.sample.median_interval_count = 0;
    EXPECT_EQ(reading.value->result, expected);
}

// One change to a good document and the whole message it must lead to, compared to the letter.
struct BrokenCase {
    const char* pointer;  // JSON pointer of the field to change
    nlohmann::json value; // null json with remove = true removes it
    bool remove;
    std::string problem;
};

TEST(ResultJson, TheReaderNamesTheFieldThatIsWrong)
{
    // Every case starts from this document, which the reader accepts as it stands, so a refusal
    // can only come from the one change made.
    const nlohmann::json good = nlohmann::json::parse(result_to_json_text(sample_result()));
    // Removed fields must be reported as missing, changed ones as the wrong type, out of range or
    // an unknown word. The byte count 18446744073709551615 is the largest unsigned 64-bit number
    // and has to be refused, not wrapped to a negative one. In the braces, a list of pairs that
    // each begin with a text becomes a JSON object; the further pair of braces around the value
    // for /sides makes it an array of one object.
    const BrokenCase cases[] = {
        {"/schema", 2, false, "result.json:schema: 2 is not the schema this reader knows (1)"},
        {"/schema", {}, true, "result.json:schema: missing"},
        {"/tool/revision", 7, false, "result.json:tool.revision: expected a text"},
        {"/interrupted", "yes", false, "result.json:interrupted: expected true or false"},
        {"/settings/repeat", 0, false, "result.json:settings.repeat: out of range"},
        {"/settings/cpu", "5", false, "result.json:settings.cpu: expected a whole number or null"},
        {"/context/caches/1/level", 1.5, false, "result.json:context.caches[1].level: expected a whole number"},
        {"/context/memory_bytes", -1, false, "result.json:context.memory_bytes: out of range"},
        {"/environment/0/advice", {}, true, "result.json:environment[0].advice: missing"},
        {"/runs/1/net_quips", "824", false, "result.json:runs[1].net_quips: expected a number or null"},
        {"/runs/1/outcome", "done", false,
         "result.json:runs[1].outcome: \"done\" is none of completed, failed, interrupted, timed out"},
        {"/runs/0/mode", "tsv", false, "result.json:runs[0].mode: \"tsv\" is none of column, csv or null"},
        {"/runs/0/lines/1/subintervals", 2.5, false,
         "result.json:runs[0].lines[1].subintervals: expected a whole number"},
        {"/runs/0/lines/0/bytes", 18446744073709551615ull, false, "result.json:runs[0].lines[0].bytes: out of range"},
        {"/runs/2/limit_lines", "none", false, "result.json:runs[2].limit_lines: expected an array"},
        {"/runs/2", 3, false, "result.json:runs[2]: expected an object"},
        {"/programs/0/spread_percent", {}, true, "result.json:programs[0].spread_percent: missing"},
        {"/programs/0/notes/0", false, false, "result.json:programs[0].notes[0]: expected a text"},
        // Fields a file may lack are still checked where it has them.
        {"/runs/0/binary/sha256", 5, false, "result.json:runs[0].binary.sha256: expected a text"},
        {"/runs/0/usage/minor_page_faults", {}, true, "result.json:runs[0].usage.minor_page_faults: missing"},
        {"/command_line", "zorm run", false, "result.json:command_line: expected an array"},
        {"/programs/0/median_interval", 3, false,
         "result.json:programs[0].median_interval: expected an object or null"},
        // The fields a record holds in a part of it are named as its own.
        {"/runs/1/memory_limited_at", 0, false, "result.json:runs[1].memory_limited_at: out of range or null"},
        {"/runs/0/too_small", {}, true, "result.json:runs[0].too_small: missing"},
        {"/programs/0/counted_runs", -1, false, "result.json:programs[0].counted_runs: out of range"},
        {"/programs/0/median_interval_runs", "6", false,
         "result.json:programs[0].median_interval_runs: expected a whole number"},
        // A field inside a record that may be null is not itself null.
        {"/programs/0/median_interval",
         {{"low", "x"}, {"high", 1.0}, {"confidence", 0.95}},
         false,
         "result.json:programs[0].median_interval.low: expected a number"},
        // Those of interleaved runs.
        {"/runs/0/side", "C", false, "result.json:runs[0].side: \"C\" is none of A, B or null"},
        {"/runs/0/block", 0, false, "result.json:runs[0].block: out of range or null"},
        {"/runs/0/disturbance", {{"seconds", 1.0}}, false, "result.json:runs[0].disturbance.cpu_share: missing"},
        {"/settings/interleaved",
         {{"against", "b"}, {"order", "shuffled"}, {"seed", nullptr}},
         false,
         "result.json:settings.interleaved.order: \"shuffled\" is none of alternating, random"},
        {"/settings/interleaved",
         {{"against", "b"}, {"order", "random"}, {"seed", -1}},
         false,
         "result.json:settings.interleaved.seed: out of range or null"},
        {"/sides", {{{"side", "A"}}}, false, "result.json:sides[0].folders: missing"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.pointer);
        // A fresh copy for each case, so that the changes do not add up.
        nlohmann::json broken = good;
        const nlohmann::json::json_pointer pointer(c.pointer);
        // A key is erased through the object that holds it: /environment/0/advice becomes the
        // object /environment/0 and the key advice. This works for members of objects only, so a
        // case that removes something must not point at an array element.
        if (c.remove)
            broken[pointer.parent_pointer()].erase(pointer.back());
        else
            broken[pointer] = c.value;
        const Checked<LoadedResult> reading = read_result_json(broken.dump(), "result.json");
        EXPECT_FALSE(reading.value);
        EXPECT_EQ(reading.problem, c.problem);
    }
    // Every document that is not a result.json says so, with the parser's
    // words but not its tags.
    const std::pair<std::string, const char*> documents[] = {
        {"", "result.json:1: not a result.json: not JSON: parse error at line 1, column 1: "},
        {"[]", "result.json: not a result.json: expected an object"},
        {"{\"schema\": 1", "result.json:1: not a result.json: not JSON: "},
        {"{\n  \"schema\": 1,\n  oops\n}\n", "result.json:3: not a result.json: not JSON: parse error at line 3, "},
        {"{\"schema\": 1e400}", "result.json: not a result.json: not JSON: number overflow"},
        {"null", "result.json: not a result.json: expected an object"},
        {"\"result\"", "result.json: not a result.json: expected an object"},
        {results_header(OutputMode::column), "result.json: not a result.json but a program's RESULTS file"},
        {results_header(OutputMode::csv), "result.json: not a result.json but a program's RESULTS file"},
    };
    // 1e400 is well-formed but beyond what a double can hold, about 1.8e308, so it is refused as a
    // number overflow and without a line number.
    for (const auto& [text, problem] : documents) {
        SCOPED_TRACE(text);
        const Checked<LoadedResult> reading = read_result_json(text, "result.json");
        EXPECT_FALSE(reading.value);
        // Only the start is compared, since what follows is the parser's own wording. rfind from
        // position 0 can match nowhere but at the beginning, and gives 0 when it does.
        EXPECT_EQ(reading.problem.rfind(problem, 0), 0u) << reading.problem;
    }
}

// Documents beyond the reader's limits are refused by their size alone,
// before any tree is built: nested deeper, or of more values, than any
// result; zorm run asks the same of what it writes.
TEST(ResultJson, DocumentsBeyondTheReadersLimitsAreRefusedBeforeTheirTree)
{
    // Exactly as deep as allowed, 32 arrays in one another; one more pair of brackets around it
    // makes 33 and must be refused.
    const std::string nested = std::string(result_depth_limit, '[') + std::string(result_depth_limit, ']');
    std::string many = "[";
    // Starting from 2 leaves room for the array and for one closing element. The loop adds 1048574
    // zeros, which with the array make 1048575 values; "0]" then reaches the limit of 1048576
    // exactly, and "0,0]" goes one past it.
    for (std::size_t i = 2; i < result_value_limit; ++i) // the array is a value too
        many += "0,";
    const std::pair<std::string, std::string> cases[] = {
        {result_to_json_text(sample_result()), ""},
        {nested, ""},
        {"[" + nested + "]", "more than 32 levels deep, deeper than any result"},
        {many + "0]", ""},
        {many + "0,0]", "more than 1048576 values, more than any result holds"},
        {"{\"not JSON\"", ""},
        {std::string(read_limit_bytes + 1, ' '), "larger than 64 MiB, more than any file zorm reads may hold"},
    };
    for (const auto& [text, problem] : cases) {
        // Cut to 40 characters, as some of these texts are megabytes long and would be printed
        // whole with a failure.
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(beyond_reading_limits(text), problem);
    }
    // The arrays are never closed, so this is not valid JSON either. That the message speaks of
    // depth and not of a parse error shows that the limits are checked before the parser sees the
    // text.
    const Checked<LoadedResult> deep = read_result_json("{\"schema\": " + std::string(100000, '[') + "}", "r.json");
    EXPECT_EQ(deep.problem, "r.json: not read: more than 32 levels deep, deeper than any result");
}

} // namespace zorm
