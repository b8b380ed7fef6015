#include "tools/zorm/verify/verify.h"

#include "tools/zorm/result/summary.h"

#include "driver/results_format.h"
#include "harness/files.h"
#include "harness/run_program.h"
#include "tools/common/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace zorm {

namespace {

const std::string fixtures = ZORM_FIXTURES;

// One reference for all tests: the kernel runs once per program and size.
KernelReference& shared_reference()
{
    static KernelReference reference;
    return reference;
}

FileVerdict verify_results(const std::string& text)
{
    return verify_results_text("RESULTS", text, shared_reference(), {});
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

struct Fields {
    double time, quips, quality, integ;
    long long memory;
};

Fields fields_of(const std::string& line)
{
    Fields f{};
    std::sscanf(line.c_str(), "%lf %lf %lf %lf %lld", &f.time, &f.quips, &f.quality, &f.integ, &f.memory);
    return f;
}

std::string line_of(const Fields& f)
{
    char text[160];
    std::snprintf(text, sizeof text, data_line_format(OutputMode::column), f.time, f.quips, f.quality, f.integ,
                  f.memory);
    std::string line = text;
    line.pop_back();
    return line;
}

} // namespace

struct RealFile {
    const char* folder;
    const char* verdict; // what follows "RESULTS: valid: "
    const char* console; // the program's final figure
};

// Every program that writes data lines here: its file verifies, names the
// program (analyzer-i64 and analyzer-f64 report the same bytes and are told
// apart by their Quality) and gives the net figure the program printed.
TEST(VerifyResults, RealRunsAreValid)
{
    const RealFile files[] = {
        {"analyzer-f64", "analyzer-f64, 62 sizes from 2 to 1952110, ", "1000552486.755593"},
        {"analyzer-i64", "analyzer-i64, 62 sizes from 2 to 1952110, ", "1165223101.688783"},
        {"analyzer-f64-csv-crlf", "analyzer-f64, 62 sizes from 2 to 1952110, ", "1001260223.170192"},
    };
    for (const RealFile& file : files) {
        const std::string path = fixtures + "/" + file.folder + "/RESULTS";
        const CommandOutcome outcome = verify_files({path}, {});
        EXPECT_EQ(outcome.exit_status, 0) << outcome.text;
        const std::string start = path + ": valid: " + file.verdict;
        ASSERT_EQ(outcome.text.substr(0, start.size()), start) << outcome.text;
        // The lines carry fewer digits than the program held: the figure
        // recomputed from them lies within their rounding of the printed one,
        // far below the four digits the verdict gives it.
        const Checked<ResultsFile> results = parse_results(path, read_file(path));
        ASSERT_TRUE(results.value) << results.problem;
        EXPECT_NEAR(net_quips(results.value->lines), std::stod(file.console),
                    net_quips_rounding_bound(results.value->lines) + 0.5);
        EXPECT_EQ(outcome.text.substr(start.size(), outcome.text.find(';') - start.size()),
                  prefixed_figure(std::stod(file.console)) + " net QUIPS")
            << outcome.text;
    }
}

TEST(VerifyResults, HeaderOnlyFileHoldsNoDataLine)
{
    for (const char* program : {"analyzer-i32", "analyzer-f32", "analyzer-i16"}) {
        const std::string path = fixtures + "/" + program + "/RESULTS";
        const CommandOutcome outcome = verify_files({path}, {});
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.text.rfind(path + ": not valid: holds no data line", 0), 0u) << outcome.text;
    }
}

struct Tampering {
    const char* name;
    std::function<void(std::vector<std::string>&)> edit;
    const char* fault; // what the message must say, after "RESULTS:LINE: "
    int line;
    bool before_kernel; // refused before any kernel call
};

// A line's QUIPS or Quality (field 1 or 2) printed with a decimal added.
void add_decimal(std::string& line, int field, const char* decimal)
{
    std::size_t start = line.find_first_not_of(' ');
    for (int f = 0; f < field; ++f)
        start = line.find_first_not_of(' ', line.find(' ', start));
    line.insert(line.find(' ', start), decimal);
}

// Copies of a real file, each changed in one way, fail with the message for
// it; those the checks before the kernel find never reach it.
TEST(VerifyResults, TamperedCopiesFailWithTheRightMessage)
{
    const std::vector<std::string> f64 = lines_of(read_file(fixtures + "/analyzer-f64/RESULTS"));
    const std::vector<std::string> i64 = lines_of(read_file(fixtures + "/analyzer-i64/RESULTS"));
    const Tampering cases[] = {
        {"one Quality digit changed",
         [](auto& lines) {
             Fields f = fields_of(lines[9]);
             f.quality += 1;
             lines[9] = line_of(f);
         },
         "Quality 308728 is not the quality improvement 308727 that analyzer-f64's kernel gives at 309440 subintervals",
         10, false},
        {"a size left out", [](auto& lines) { lines.erase(lines.begin() + 20); },
         "size 24587 is missing between 19531 and 30952: the sweep times every size from 2 up", 20, true},
        {"a size added",
         [](auto& lines) {
             Fields f = fields_of(lines[20]);
             f.integ += 1;
             f.memory += 84;
             lines.insert(lines.begin() + 20, line_of(f));
         },
         "Integ 24588 is not a size of the sweep (its sizes nearby are 24587 and 30952)", 21, true},
        {"Memory not the type's bytes",
         [](auto& lines) {
             Fields f = fields_of(lines[5]);
             f.memory = static_cast<long long>(f.integ) * 96;
             lines[5] = line_of(f);
         },
         "Memory 74612448 is not Integ × 84 = 65285892 (analyzer-f64 reports 84 bytes per subinterval)", 6, false},
        {"two times swapped",
         [](auto& lines) {
             Fields a = fields_of(lines[30]);
             Fields b = fields_of(lines[31]);
             std::swap(a.time, b.time);
             lines[30] = line_of(a);
             lines[31] = line_of(b);
         },
         "Time 0.0000291798 is longer than 0.0000218572 at 2461 subintervals (RESULTS:31): times never fall as sizes grow",
         32, true},
        {"QUIPS with a decimal", [](auto& lines) { add_decimal(lines[5], 1, ".5"); },
         "QUIPS 56427066.5 is not a whole number: the programs print it without decimals", 6, true},
        {"Quality with a decimal", [](auto& lines) { add_decimal(lines[5], 2, ".4"); },
         "Quality 772737.4 is not a whole number: the programs print it without decimals", 6, true},
        // Time × QUIPS once had only to round to the printed Quality, whose
        // own rounding is half a unit: at the smallest sizes that let QUIPS
        // rise by half. Against the kernel's quality improvement only the
        // digits of Time and QUIPS give room.
        {"every QUIPS raised to the edge of Quality's rounding",
         [](auto& lines) {
             for (std::size_t i = 1; i < lines.size(); ++i) {
                 Fields f = fields_of(lines[i]);
                 f.quips = std::floor((f.quality + 0.5) / (f.time - 0.5e-10) + 0.5);
                 lines[i] = line_of(f);
             }
         },
         "Time × QUIPS is 1.5029, which within the printed digits is not the quality improvement 1.0000 that "
         "analyzer-f64's kernel gives at 2 subintervals",
         63, false},
        {"one QUIPS raised by a tenth",
         [](auto& lines) {
             Fields f = fields_of(lines[9]);
             f.quips = std::floor(f.quips * 1.1);
             lines[9] = line_of(f);
         },
         "Time × QUIPS is 339599.9479, which within the printed digits is not the quality improvement 308727.2264 "
         "that analyzer-f64's kernel gives at 309440 subintervals",
         10, false},
    };
    for (const Tampering& tampering : cases) {
        std::vector<std::string> lines = f64;
        tampering.edit(lines);
        KernelReference fresh;
        const FileVerdict verdict =
            verify_results_text("RESULTS", joined(lines), tampering.before_kernel ? fresh : shared_reference(), {});
        EXPECT_EQ(verdict.verdict, Validity::not_valid) << tampering.name;
        const std::string expected = "RESULTS:" + std::to_string(tampering.line) + ": " + tampering.fault;
        EXPECT_NE(verdict.text.find(expected + "\n"), std::string::npos) << tampering.name << "\n" << verdict.text;
        EXPECT_EQ(verdict.reached_kernel, !tampering.before_kernel) << tampering.name;
        EXPECT_TRUE(fresh.known.empty()) << tampering.name;
    }
    // A line of analyzer-f64's at the same size in a file of analyzer-i64's.
    std::vector<std::string> mixed = i64;
    mixed[1] = f64[1];
    const FileVerdict verdict = verify_results(joined(mixed));
    EXPECT_EQ(verdict.verdict, Validity::not_valid);
    EXPECT_NE(verdict.text.find("RESULTS:2: Quality 1924124 is not the quality improvement"), std::string::npos)
        << verdict.text;
    EXPECT_NE(verdict.text.find("that analyzer-i64's kernel gives at 1952110 subintervals; it is what analyzer-f64's "
                                "kernel gives\n"),
              std::string::npos)
        << verdict.text;
}

// A file no sweep could have written, however long, is refused before the
// kernel: sizes no machine could back, which the kernel would have had to
// try, leave the reference as empty as it was. More lines than a run's sample
// table are refused as the file is read; more than the longest sweep by the
// checks that need no kernel call.
TEST(VerifyResults, OverlongFilesAreRefusedBeforeAnyKernelCall)
{
    struct Case {
        int lines;
        std::string text;
    };
    const Case cases[] = {
        {1'000'000, "RESULTS:202: more than 200 data lines, more than a run writes\nRESULTS: not valid: unreadable, 1 "
                    "fault\n"},
        {150, "RESULTS: 150 data lines, more than the 89 sizes of the longest sweep any program makes\nRESULTS: not "
              "valid: 150 sizes from 2147483498 to 2147483647, 1 fault, found before running the kernel\n"},
    };
    for (const Case& c : cases) {
        std::string text = results_header(OutputMode::column);
        for (int i = 0; i < c.lines; ++i)
            text += line_of({1.0, 1.0, 1.0, 2147483647.0 - i, (2147483647LL - i) * 84}) + "\n";
        KernelReference reference;
        const FileVerdict verdict = verify_results_text("RESULTS", text, reference, {});
        EXPECT_EQ(verdict.verdict, Validity::not_valid);
        EXPECT_FALSE(verdict.reached_kernel);
        EXPECT_TRUE(reference.known.empty());
        EXPECT_EQ(verdict.text, c.text);
    }
}

// What no check of the file alone can catch: every time halved and every
// QUIPS doubled, recomputed from the halved time and the kernel's quality
// improvement as a forger with the kernel would, keeps Time × QUIPS at the
// kernel's quality and doubles the net figure; the valid line says that
// this is all it proves.
TEST(VerifyResults, HalvedTimesWithQuipsToMatchStillVerify)
{
    std::vector<std::string> lines = lines_of(read_file(fixtures + "/analyzer-f64/RESULTS"));
    const ProgramFacts& f64 = *program_named("analyzer-f64");
    KernelReference& reference = shared_reference();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        Fields f = fields_of(lines[i]);
        const auto size = static_cast<std::int32_t>(f.integ);
        compute_qualities(reference, f64, {size});
        f.time = std::round(f.time / 2.0 * 1e10) / 1e10;
        f.quips = std::round(reference_quality(reference, f64, size).quality / f.time);
        lines[i] = line_of(f);
    }
    const FileVerdict verdict = verify_results(joined(lines));
    EXPECT_EQ(verdict.verdict, Validity::valid) << verdict.text;
    // The valid line says that this is all it proves.
    EXPECT_NE(verdict.text.find(" net QUIPS; that is, the real kernel's values in a consistent file: the times "
                                "themselves cannot be checked offline\n"),
              std::string::npos)
        << verdict.text;
}

struct UncheckedCase {
    std::string named;
    bool require_all;
    int exit_status;
    const char* text; // a line of what verify prints
};

// Sizes whose recomputation cannot have its memory are reported, with what
// they would need, and the file is still checked everywhere else: valid as
// far as checked, or under --require-all not valid. The limit lets the pass
// reach 97865 subintervals (391460 bytes) but not 123202.
TEST(VerifyResults, SizesBeyondTheMemoryAreReportedNotChecked)
{
    const std::string results = fixtures + "/analyzer-f64/RESULTS";
    const std::string result = fixtures + "/result";
    const char* const f64_unchecked = "Quality not checked at 13 sizes from 123202 to 1952110 subintervals: "
                                      "recomputing it needs 481 KiB to 7.45 MiB, more than this machine can give";
    const UncheckedCase cases[] = {
        {results, false, exit_valid_as_far_as_checked,
         "valid as far as checked: analyzer-f64, 62 sizes from 2 to 1952110, 1.001 G net QUIPS"},
        {results, false, exit_valid_as_far_as_checked, f64_unchecked},
        {results, true, exit_failed, "RESULTS: Quality not checked at 13 sizes"},
        {results, true, exit_failed, "--require-all asks for every size\n"},
        {result, false, exit_valid_as_far_as_checked,
         "result.json:runs[2]: analyzer-i64, 62 sizes from 2 to 1952110; Quality not checked at 13 sizes"},
        {result, false, exit_valid_as_far_as_checked,
         "result.json: valid as far as checked: analyzer-f64 2 of 2 runs counted"},
        {result, true, exit_failed, "result.json:runs[1]: Quality not checked at 13 sizes"},
        {result, true, exit_failed, "result.json: not valid: analyzer-f64 2 of 2 runs counted"},
    };
    for (const UncheckedCase& c : cases) {
        const CommandOutcome outcome =
            verify_files({c.named}, {.work_bytes_limit = 400'000, .require_all = c.require_all});
        EXPECT_EQ(outcome.exit_status, c.exit_status) << c.named << "\n" << outcome.text;
        EXPECT_NE(outcome.text.find(c.text), std::string::npos) << c.text << "\n" << outcome.text;
    }
    // Where every size could be checked, --require-all changes nothing.
    EXPECT_EQ(verify_files({results}, {.require_all = true}).exit_status, exit_done);
}

struct BadInput {
    const char* name;
    std::string text;
    const char* message;
};

TEST(VerifyResults, BadInputIsReportedWithItsLine)
{
    const std::string header = "Time               QUIPS        Quality      Integ    Memory\n";
    const BadInput cases[] = {
        {"empty", "", "RESULTS: empty file"},
        {"neither header", "Time QUIPS\n", "RESULTS:1: header is neither"},
        {"four fields", header + "0.0000000260   38475145            1            2\n", "RESULTS:2: expected 5"},
        {"not plain decimal", header + "0.0000000260   3.8e7            1            2        168\n",
         "RESULTS:2: QUIPS \"3.8e7\" is not a number"},
        {"zero time", header + "0.0000000000   38475145            1            2        168\n",
         "RESULTS:2: Time must be positive"},
    };
    for (const BadInput& input : cases) {
        const FileVerdict verdict = verify_results(input.text);
        EXPECT_EQ(verdict.verdict, Validity::not_valid) << input.name;
        EXPECT_EQ(verdict.text.rfind(input.message, 0), 0u) << input.name << "\n" << verdict.text;
    }
}

TEST(VerifyFiles, CarriesOnAfterAnUnreadableFileAndSetsTheExitStatus)
{
    const std::string good = fixtures + "/analyzer-f64/RESULTS";
    const CommandOutcome outcome = verify_files({"/nonexistent/RESULTS", good}, {});
    EXPECT_EQ(outcome.exit_status, 1);
    // Why a file could not be read is a diagnostic, not a verdict.
    EXPECT_EQ(outcome.messages, "zorm verify: /nonexistent/RESULTS: cannot open: No such file or directory\n");
    EXPECT_EQ(outcome.text.rfind(good + ": valid: analyzer-f64", 0), 0u) << outcome.text;
    EXPECT_EQ(verify_files({}, {}).exit_status, 2);
}

// result.json: the fixture's runs are the real files above, with the
// figures the programs printed.
TEST(VerifyResultJson, ValidFileAndFolder)
{
    for (const std::string& named : {fixtures + "/result/result.json", fixtures + "/result"}) {
        const CommandOutcome outcome = verify_files({named}, {});
        EXPECT_EQ(outcome.exit_status, 0) << outcome.text;
        EXPECT_NE(outcome.text.find(": valid: analyzer-f64 2 of 2 runs counted, median 1.001 G net QUIPS, spread "
                                    "0.071 %; analyzer-i64 1 of 1 runs counted, median 1.165 G net QUIPS; that is"),
                  std::string::npos)
            << outcome.text;
    }
}

struct RecordTampering {
    const char* name;
    std::function<void(Result&)> edit;
    const char* fault;
};

// The per-program figures a forger would write to match the runs.
void resummarize(Result& result)
{
    result.programs = summarize_programs(result.runs, result.settings.programs);
}

// Each record changed in one way, as a forger might, is refused with the
// field named; none of these reach the kernel.
TEST(VerifyResultJson, TamperedRecordsFailWithTheRightMessage)
{
    const std::string path = fixtures + "/result/result.json";
    const Checked<LoadedResult> original = read_result_file(path);
    ASSERT_TRUE(original.value) << original.problem;
    const RecordTampering cases[] = {
        {"printed figure", [](Result& r) { *r.runs[0].console.net_quips *= 1.001; },
         ":runs[0]: net_quips 1001553039.242348 is not the net figure of its lines, 1000522872.909426, within the "
         "printed digits (934618)"},
        {"final line", [](Result& r) { r.runs[1].console.final_line = "Finished with 1.000000 net QUIPs"; },
         ":runs[1]: final_line \"Finished with 1.000000 net QUIPs\" does not print net_quips"},
        {"a line against RESULTS", [](Result& r) { r.runs[2].lines[3].quips += 1.0; },
         ":runs[2].lines:4: differs from "},
        {"median", [](Result& r) { *r.programs[0].sample.median *= 1.01; },
         ":programs[0]: median_net_quips 1010915418.512522 is not 1000906354.962893 from its runs"},
        {"counted runs", [](Result& r) { r.runs[0].outcome = Outcome::failed; },
         ":programs[0]: counted_runs 2 is not 1 from its runs"},
        {"notes", [](Result& r) { r.programs[1].notes.clear(); },
         ":programs[1]: notes as written is not \"memory limited\" from its runs"},
        {"peak memory", [](Result& r) { r.programs[0].peak_rss_bytes = 1; },
         ":programs[0]: peak_rss_bytes 1 is not 190000000 from its runs"},
        {"folder outside", [](Result& r) { r.runs[0].folder = "../elsewhere"; },
         ":runs[0]: folder \"../elsewhere\" is not a folder below the result.json's"},
        {"folder of another run", [](Result& r) { r.runs[0].folder = "analyzer-f64/2"; },
         ":runs[0].folder: \"analyzer-f64/2\" is not \"analyzer-f64/1\", where zorm run puts that run"},
        {"one run copied three times",
         [](Result& r) {
             r.runs.insert(r.runs.begin() + 1, 2, r.runs[0]);
             resummarize(r);
         },
         ":runs[1].run: analyzer-f64 run 1 again, as in runs[0]"},
        {"runs dropped, the result not interrupted", [](Result& r) { r.interrupted = false; },
         ":runs: 3 runs, but settings.programs (2) times settings.repeat (2) make 4, and the result is not "
         "interrupted"},
        {"a run dropped from the middle",
         [](Result& r) {
             r.runs.erase(r.runs.begin() + 1);
             resummarize(r);
         },
         ":runs[1].run: analyzer-i64 run 1 where analyzer-f64 run 2 comes next: each program of settings.programs "
         "runs in turn, settings.repeat times"},
        {"a run beyond settings.repeat",
         [](Result& r) {
             r.runs[1].run = 3;
             r.runs[1].folder = "analyzer-f64/3";
         },
         ":runs[1].run: 3 is beyond settings.repeat 2"},
        {"a program not among the settings", [](Result& r) { r.settings.programs = {"analyzer-f64"}; },
         ":runs[2].program: \"analyzer-i64\" is not one of settings.programs"},
        {"a program named twice in the settings",
         [](Result& r) {
             r.settings.programs = {"analyzer-f64", "analyzer-f64", "analyzer-i64"};
         },
         ":settings.programs[1]: analyzer-f64 is named twice"},
        {"no run",
         [](Result& r) {
             r.runs.clear();
             resummarize(r);
         },
         ":runs: no run: zorm run records each run as it ends"},
        {"exit status 1 labelled completed", [](Result& r) { r.runs[0].exit_status = 1; },
         ":runs[0].outcome: completed, but its exit_status is 1"},
        {"signal 9 labelled completed",
         [](Result& r) {
             r.runs[0].exit_status.reset();
             r.runs[0].signal = 9;
         },
         ":runs[0].outcome: completed, but its signal is 9"},
        {"exit status 0 labelled failed",
         [](Result& r) {
             r.runs[0].outcome = Outcome::failed;
             resummarize(r);
         },
         ":runs[0].outcome: failed, but its exit_status is 0"},
        {"both an exit status and a signal", [](Result& r) { r.runs[0].signal = 9; },
         ":runs[0].outcome: both an exit_status and a signal"},
        {"an interrupted run, the result not interrupted",
         [](Result& r) {
             r.interrupted = false;
             r.settings.repeat = 1;
             r.runs.erase(r.runs.begin() + 1);
             r.runs[1].outcome = Outcome::interrupted;
             resummarize(r);
         },
         ":runs[1].outcome: interrupted, but the result is not"},
        {"runs after an interrupted one",
         [](Result& r) {
             r.runs[0].outcome = Outcome::interrupted;
             resummarize(r);
         },
         ":runs[0].outcome: interrupted, but runs follow it"},
        {"the element type of another program", [](Result& r) { r.runs[0].element_type = "i64"; },
         ":runs[0].element_type: \"i64\" is not analyzer-f64's element type \"f64\""},
        {"negative wall seconds",
         [](Result& r) {
             r.runs[0].wall_seconds = -70.0;
             resummarize(r);
         },
         ":runs[0].wall_seconds: -70 is negative: a run lasts some time"},
        {"limit lines removed",
         [](Result& r) {
             r.runs[0].console.limit_lines.clear();
             r.runs[0].console.memory_limited = false;
         },
         ":runs[0].limit_lines: none, but its console.txt ("},
        {"re-timings removed",
         [](Result& r) {
             r.runs[1].console.retimings = 0;
             resummarize(r);
         },
         ":runs[1].retimings: 0, but its console.txt ("},
        {"another output mode", [](Result& r) { r.runs[0].console.mode = OutputMode::csv; },
         ":runs[0].mode: csv, but its console.txt ("},
        {"a Quality with decimals", [](Result& r) { r.runs[0].lines[5].quality += 0.4; },
         ":runs[0].lines:6: Quality 614547.4 is not a whole number: the programs print it without decimals"},
    };
    for (const RecordTampering& tampering : cases) {
        LoadedResult tampered = *original.value;
        tampering.edit(tampered.result);
        KernelReference reference;
        const FileVerdict verdict = verify_result(tampered, reference, {});
        EXPECT_EQ(verdict.verdict, Validity::not_valid) << tampering.name;
        EXPECT_NE(verdict.text.find(path + tampering.fault), std::string::npos) << tampering.name << "\n"
                                                                                << verdict.text;
        EXPECT_FALSE(verdict.reached_kernel) << tampering.name;
        EXPECT_TRUE(reference.known.empty()) << tampering.name;
    }
}

// A run whose story holds together still has its lines checked against its
// program's kernel: here analyzer-f64's lines under analyzer-i64's name, in
// a result.json with no run folder beside it to tell otherwise.
TEST(VerifyResultJson, ARunsLinesComeFromItsProgramsKernel)
{
    const Checked<LoadedResult> original = read_result_file(fixtures + "/result/result.json");
    ASSERT_TRUE(original.value) << original.problem;
    LoadedResult forged = *original.value;
    forged.path = "/nonexistent/result.json";
    RunRecord& i64 = forged.result.runs[2];
    const RunRecord& f64 = forged.result.runs[0];
    i64.lines = f64.lines;
    i64.console.net_quips = f64.console.net_quips;
    i64.console.final_line = f64.console.final_line;
    resummarize(forged.result);
    const FileVerdict verdict = verify_result(forged, shared_reference(), {});
    EXPECT_EQ(verdict.verdict, Validity::not_valid);
    EXPECT_TRUE(verdict.reached_kernel);
    EXPECT_NE(verdict.text.find("/nonexistent/result.json:runs[2]: its lines were written by analyzer-f64, not by "
                                "analyzer-i64 as the run says\n"),
              std::string::npos)
        << verdict.text;
}

struct FolderTampering {
    const char* name;
    std::function<void(const std::filesystem::path&)> edit;
    std::string fault; // after "FOLDER/result.json:runs[", with FOLDER for the folder
};

std::string with_folder(std::string text, const std::filesystem::path& folder)
{
    for (std::size_t at = text.find("FOLDER"); at != std::string::npos; at = text.find("FOLDER", at))
        text.replace(at, 6, folder.string());
    return text;
}

// The run folders beside a result.json must hold what its runs say.
TEST(VerifyResultJson, RunFoldersMustHoldWhatTheRunsSay)
{
    const FolderTampering cases[] = {
        {"a run folder removed", [](const auto& folder) { std::filesystem::remove_all(folder / "analyzer-i64/1"); },
         "2].folder: FOLDER/analyzer-i64/1 does not exist beside the result.json"},
        {"a console.txt removed",
         [](const auto& folder) { std::filesystem::remove(folder / "analyzer-f64/1/console.txt"); },
         "0]: its console.txt (FOLDER/analyzer-f64/1/console.txt) is missing"},
        {"a limit line added to a console",
         [](const auto& folder) {
             std::ofstream(folder / "analyzer-f64/1/console.txt", std::ios::app)
                 << " Forcing a time for 2 subintervals\n";
         },
         "0].forced_times: 0, but its console.txt (FOLDER/analyzer-f64/1/console.txt) shows 1"},
        {"a RESULTS removed", [](const auto& folder) { std::filesystem::remove(folder / "analyzer-i64/1/RESULTS"); },
         "2]: 62 lines, but its RESULTS holds none: FOLDER/analyzer-i64/1/RESULTS: missing"},
        {"a RESULTS cut short",
         [](const auto& folder) {
             const std::filesystem::path results = folder / "analyzer-i64/1/RESULTS";
             const std::string text = read_file(results);
             write_file(results, text.substr(0, text.find("\n0.00")));
         },
         "2]: 62 lines, but its RESULTS (FOLDER/analyzer-i64/1/RESULTS) holds 5"},
    };
    for (const FolderTampering& tampering : cases) {
        ScratchFolder scratch;
        std::filesystem::copy(fixtures + "/result", scratch.path, std::filesystem::copy_options::recursive);
        tampering.edit(scratch.path);
        const CommandOutcome outcome = verify_files({scratch.path.string()}, {});
        EXPECT_EQ(outcome.exit_status, exit_failed) << tampering.name;
        const std::string expected = with_folder("FOLDER/result.json:runs[" + tampering.fault + "\n", scratch.path);
        EXPECT_NE(outcome.text.find(expected), std::string::npos) << tampering.name << "\n"
                                                                  << expected << "\n"
                                                                  << outcome.text;
    }
}

// result.json holds a line's values, not the digits they were printed with:
// a RESULTS that prints the same values with more digits holds the same lines.
TEST(VerifyResultJson, RunFoldersAgreeByValueWhateverTheDigits)
{
    ScratchFolder scratch;
    std::filesystem::copy(fixtures + "/result", scratch.path, std::filesystem::copy_options::recursive);
    const std::filesystem::path results = scratch.path / "analyzer-i64/1/RESULTS";
    std::vector<std::string> lines = lines_of(read_file(results));
    for (std::size_t i = 1; i < lines.size(); ++i)
        lines[i].insert(lines[i].find(' '), "00");
    write_file(results, joined(lines));
    const CommandOutcome outcome = verify_files({scratch.path.string()}, {});
    EXPECT_EQ(outcome.exit_status, 0) << outcome.text;
    EXPECT_NE(outcome.text.find(": valid: "), std::string::npos) << outcome.text;
}

// A run that crashed leaves its console cut short and its RESULTS half
// written; zorm run records no line of it, and verify agrees.
TEST(VerifyResultJson, ACrashedRunVerifiesAsRecorded)
{
    ScratchFolder scratch;
    std::filesystem::copy(fixtures + "/result", scratch.path, std::filesystem::copy_options::recursive);
    const Checked<LoadedResult> original = read_result_file(scratch.path.string());
    ASSERT_TRUE(original.value) << original.problem;
    Result result = original.value->result;
    RunRecord& crashed = result.runs[2];
    crashed.outcome = Outcome::failed;
    crashed.exit_status.reset();
    crashed.signal = SIGSEGV;
    crashed.console.net_quips.reset();
    crashed.console.final_line.reset();
    crashed.console.limit_lines.clear();
    crashed.console.memory_limited = false;
    crashed.lines.clear();
    resummarize(result);
    write_file(scratch.path / "result.json", result_to_json_text(result));
    write_file(scratch.path / "analyzer-i64/1/console.txt", "Using original output mode\n.....");
    const std::filesystem::path results = scratch.path / "analyzer-i64/1/RESULTS";
    write_file(results, read_file(results).substr(0, 200));

    const CommandOutcome outcome = verify_files({scratch.path.string()}, {});
    EXPECT_EQ(outcome.exit_status, exit_done) << outcome.text;
    EXPECT_NE(outcome.text.find("valid: analyzer-f64 2 of 2 runs counted, median 1.001 G net QUIPS, spread 0.071 %; "
                                "analyzer-i64 0 of 1 runs counted; that is, "),
              std::string::npos)
        << outcome.text;
}

// verify reports what the reader found wrong, with the file's name, and
// counts the file as not valid.
TEST(VerifyResultJson, BadDocumentsAreReported)
{
    const BadInput cases[] = {
        {"not JSON", "{\n  \"schema\": 1,\n  oops\n}\n", ":3: not a result.json: not JSON"},
        {"number out of range", "{\"schema\": 1e400}", ": not a result.json: not JSON: number overflow"},
        {"other schema", "{\"schema\": 2}", ":schema: 2 is not the schema this reader knows (1)"},
        {"missing field", "{\"schema\": 1, \"host\": \"h\", \"date\": \"d\", \"interrupted\": false}",
         ":tool: missing"},
        {"wrong type",
         "{\"schema\": 1, \"tool\": {\"name\": \"zorm\", \"version\": \"1.0\", \"revision\": \"r\"}, "
         "\"date\": \"d\", \"host\": 5}",
         ":host: expected a text"},
    };
    ScratchFolder folder;
    const std::string path = (folder.path / "result.json").string();
    for (const BadInput& input : cases) {
        write_file(path, input.text);
        const CommandOutcome outcome = verify_files({path}, {});
        EXPECT_EQ(outcome.exit_status, 1) << input.name;
        EXPECT_EQ(outcome.text.rfind(path + input.message, 0), 0u) << input.name << "\n" << outcome.text;
        EXPECT_NE(outcome.text.find(path + ": not valid: unreadable, 1 fault\n"), std::string::npos) << outcome.text;
    }
}

} // namespace zorm
