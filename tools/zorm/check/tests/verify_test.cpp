/*
 * Holds the verdicts on RESULTS and result.json files to the expected texts and exit statuses.
 * Most failure tests take a good fixture, change one thing in its lines or in the loaded record,
 * and look for the message that names the change. Tests that call the text or record checks
 * directly share one kernel reference; those that go through verify_files do not, as each such
 * call builds its own. Messages are compared by their start or by a part, so wording outside that
 * part may change freely.
 */
#include "tools/zorm/check/verify.h"

#include "driver/results_format.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace zorm {

namespace {

// A macro that the build must define as the path of the fixture folder.
const std::string fixtures = ZORM_FIXTURES;

// One reference for all tests: the kernel runs once per program and size.
KernelReference& shared_reference()
{
    // Built on first use and kept until the process ends, so a test may meet kernel results that
    // an earlier one left.
    static KernelReference reference;
    return reference;
}

// No file is opened: "RESULTS" is only the name put into messages, which is why the expected texts
// begin with it.
FileVerdict verify_text(const std::string& text)
{
    return verify_results_text("RESULTS", text, shared_reference());
}

// Ends every line with a line break, the last one too, so that lines[i] is line i + 1 in the
// messages.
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

// A field that sscanf cannot read stays zero, since f starts zeroed and the count of fields read
// is not looked at.
Fields fields_of(const std::string& line)
{
    Fields f{};
    std::sscanf(line.c_str(), "%lf %lf %lf %lf %lld", &f.time, &f.quips, &f.quality, &f.integ, &f.memory);
    return f;
}

// Prints through the driver's own format, so that an edited line differs from a real one in its
// value and not in its layout. The arguments must keep the order and types of that format.
std::string line_of(const Fields& f)
{
    char text[160];
    std::snprintf(text, sizeof text, data_line_format(OutputMode::column), f.time, f.quips, f.quality, f.integ,
                  f.memory);
    std::string line = text;
    // Takes off the format's line break, because joined adds one to every line.
    line.pop_back();
    return line;
}

} // namespace

// The console figure is kept as the text the program printed and turned into a number only for the
// comparison.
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
        {"analyzer-f64", "analyzer-f64, 62 sizes from 2 to 1952110, net ", "1000552486.755593"},
        {"analyzer-i64", "analyzer-i64, 62 sizes from 2 to 1952110, net ", "1165223101.688783"},
        {"analyzer-f64-csv-crlf", "analyzer-f64, 62 sizes from 2 to 1952110, net ", "1001260223.170192"},
    };
    for (const RealFile& file : files) {
        const std::string path = fixtures + "/" + file.folder + "/RESULTS";
        const CommandOutcome outcome = verify_files({path}, {});
        EXPECT_EQ(outcome.exit_status, 0) << outcome.text;
        const std::string start = path + ": valid: " + file.verdict;
        // An assertion that stops the test, because the number is read below from the place where
        // this start ends.
        ASSERT_EQ(outcome.text.substr(0, start.size()), start) << outcome.text;
        // The lines carry fewer digits than the program held: the figure
        // recomputed from them lies within their rounding of the printed one.
        const Checked<ResultsFile> results = parse_results(path, read_file(path));
        ASSERT_TRUE(results.value) << results.problem;
        // stod stops at the space before "QUIPs", so the rest of the message does no harm.
        const double recomputed = std::stod(outcome.text.substr(start.size()));
        // The added 0.5 allows for verify printing the net figure as a whole number.
        EXPECT_NEAR(recomputed, std::stod(file.console), net_quips_rounding_bound(results.value->lines) + 0.5)
            << outcome.text;
    }
}

TEST(VerifyResults, HeaderOnlyFileHoldsNoDataLine)
{
    // These fixtures hold only the header. Such a file counts as not valid, with an exit status of
    // 1.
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
};

// Copies of a real file, each changed in one way, fail with the message for it.
TEST(VerifyResults, TamperedCopiesFailWithTheRightMessage)
{
    const std::vector<std::string> f64 = lines_of(read_file(fixtures + "/analyzer-f64/RESULTS"));
    const std::vector<std::string> i64 = lines_of(read_file(fixtures + "/analyzer-i64/RESULTS"));
    const Tampering cases[] = {
        {"one Quality digit changed", [](auto& lines) { Fields f = fields_of(lines[9]); f.quality += 1; lines[9] = line_of(f); },
         "Quality 308728 is not the quality improvement 308727 that analyzer-f64's kernel gives at 309440 subintervals", 10},
        {"a size left out", [](auto& lines) { lines.erase(lines.begin() + 20); },
         "size 24587 is missing between 19531 and 30952: the sweep times every size from 2 up", 20},
        {"a size added",
         [](auto& lines) {
             Fields f = fields_of(lines[20]);
             f.integ += 1;
             f.memory += 84;
             lines.insert(lines.begin() + 20, line_of(f));
         },
         "Integ 24588 is not a size of the sweep (its sizes nearby are 24587 and 30952)", 21},
        {"Memory not the type's bytes", [](auto& lines) { Fields f = fields_of(lines[5]); f.memory = static_cast<long long>(f.integ) * 96; lines[5] = line_of(f); },
         "Memory 74612448 is not Integ × 84 = 65285892 (analyzer-f64 reports 84 bytes per subinterval)", 6},
        {"two times swapped",
         [](auto& lines) {
             Fields a = fields_of(lines[30]);
             Fields b = fields_of(lines[31]);
             std::swap(a.time, b.time);
             lines[30] = line_of(a);
             lines[31] = line_of(b);
         },
         "Time 0.0000291798 is longer than 0.0000218572 at 2461 subintervals (RESULTS:31): times never fall as sizes grow", 32},
    };
    // Each case edits a fresh copy, so no change carries over to the next.
    for (const Tampering& tampering : cases) {
        std::vector<std::string> lines = f64;
        tampering.edit(lines);
        const FileVerdict verdict = verify_text(joined(lines));
        EXPECT_FALSE(verdict.valid) << tampering.name;
        const std::string expected = "RESULTS:" + std::to_string(tampering.line) + ": " + tampering.fault;
        // The line break after the expected text makes sure that the message ends there and has
        // nothing added.
        EXPECT_NE(verdict.text.find(expected + "\n"), std::string::npos) << tampering.name << "\n" << verdict.text;
    }
    // A line of analyzer-f64's at the same size in a file of analyzer-i64's.
    std::vector<std::string> mixed = i64;
    // Both files have 1952110 subintervals at index 1, so only the Quality gives the foreign line
    // away, and the message can name the program it fits.
    mixed[1] = f64[1];
    const FileVerdict verdict = verify_text(joined(mixed));
    EXPECT_FALSE(verdict.valid);
    EXPECT_NE(verdict.text.find("RESULTS:2: Quality 1924124 is not the quality improvement"), std::string::npos)
        << verdict.text;
    EXPECT_NE(verdict.text.find("that analyzer-i64's kernel gives at 1952110 subintervals; it is what analyzer-f64's "
                                "kernel gives\n"),
              std::string::npos)
        << verdict.text;
}

// Sizes whose arrays cannot be had are reported, with what they would need,
// and the file is still checked everywhere else.
TEST(VerifyResults, SizesBeyondTheMemoryAreReportedNotChecked)
{
    const std::string path = fixtures + "/analyzer-f64/RESULTS";
    // The figures in the message come to 96 bytes a subinterval: 123202 sizes need 11.8 MB, just
    // over the limit of 10 MB, and 1952110 need 187 MB. Sizes left unchecked do not make the file
    // invalid, so the exit status stays 0.
    const CommandOutcome outcome = verify_files({path}, {.work_bytes_limit = 10'000'000});
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_NE(outcome.text.find("; Quality not checked at 13 sizes from 123202 to 1952110 subintervals: the kernel's "
                                "work arrays need 11.8 MB to 187 MB, more than this machine can give\n"),
              std::string::npos)
        << outcome.text;
}

// Serves both kinds of file: for RESULTS the message includes the name, for result.json it is what
// follows the path.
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
        const FileVerdict verdict = verify_text(input.text);
        EXPECT_FALSE(verdict.valid) << input.name;
        EXPECT_EQ(verdict.text.rfind(input.message, 0), 0u) << input.name << "\n" << verdict.text;
    }
}

TEST(VerifyFiles, CarriesOnAfterAnUnreadableFileAndSetsTheExitStatus)
{
    const std::string good = fixtures + "/analyzer-f64/RESULTS";
    // The unreadable file comes first, to show that the good one after it is still checked and
    // does not set the status back to 0.
    const CommandOutcome outcome = verify_files({"/nonexistent/RESULTS", good}, {});
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.text.rfind("/nonexistent/RESULTS: cannot open", 0), 0u) << outcome.text;
    EXPECT_NE(outcome.text.find(good + ": valid: analyzer-f64"), std::string::npos);
    // Naming no file is a fault of the command line, with a status of its own.
    EXPECT_EQ(verify_files({}, {}).exit_status, 2);
}

// result.json: the fixture's runs are the real files above, with the
// figures the programs printed.
TEST(VerifyResultJson, ValidFileAndFolder)
{
    // Naming the folder must lead to the same file as naming result.json itself.
    for (const std::string& named : {fixtures + "/result/result.json", fixtures + "/result"}) {
        const CommandOutcome outcome = verify_files({named}, {});
        EXPECT_EQ(outcome.exit_status, 0) << outcome.text;
        // With two runs the median is their mean: (1000552486.76 + 1001260223.17) / 2 =
        // 1000906354.96, printed as 1000906355. The two lie 707736 apart, which is 0.07% of it.
        EXPECT_NE(outcome.text.find(": valid: analyzer-f64 2 of 2 runs counted, median 1000906355 net QUIPs, spread "
                                    "0.07%; analyzer-i64 1 of 1 runs counted"),
                  std::string::npos)
            << outcome.text;
    }
}

// Edits the record in memory after reading, so these cases reach the checks and not the reader's
// own messages. The fault is what follows the path.
struct RecordTampering {
    const char* name;
    std::function<void(Result&)> edit;
    const char* fault;
};

TEST(VerifyResultJson, TamperedRecordsFailWithTheRightMessage)
{
    const std::string path = fixtures + "/result/result.json";
    const Checked<LoadedResult> original = read_result_file(path);
    ASSERT_TRUE(original.value) << original.problem;
    // The first case moves the figure by 0.1%, about a million, which is just more than the 934618
    // that the rounding of the printed lines allows.
    const RecordTampering cases[] = {
        {"printed figure", [](Result& r) { *r.runs[0].net_quips *= 1.001; },
         ":runs[0]: net_quips 1001553039.242348 is not the net figure of its lines, 1000522872.909426, within the "
         "printed digits (934618)"},
        {"final line", [](Result& r) { r.runs[1].final_line = "Finished with 1.000000 net QUIPs"; },
         ":runs[1]: final_line \"Finished with 1.000000 net QUIPs\" does not print net_quips"},
        {"a line against RESULTS", [](Result& r) { r.runs[2].lines[3].quips += 1.0; },
         ":runs[2].lines:4: differs from "},
        {"median", [](Result& r) { *r.programs[0].median_net_quips *= 1.01; },
         ":programs[0]: median_net_quips 1010915418.512522 is not 1000906354.962893 from its runs"},
        {"counted runs", [](Result& r) { r.runs[0].outcome = Outcome::failed; },
         ":programs[0]: counted_runs 2 is not 1 from its runs"},
        {"notes", [](Result& r) { r.programs[1].notes.clear(); },
         ":programs[1]: notes as written is not \"memory limited\" from its runs"},
        {"peak memory", [](Result& r) { r.programs[0].peak_rss_bytes = 1; },
         ":programs[0]: peak_rss_bytes 1 is not 190000000 from its runs"},
        {"program", [](Result& r) { r.runs[2].program = "analyzer-f64"; },
         ":runs[2]: its lines were written by analyzer-i64, not by analyzer-f64 as the run says"},
        {"folder outside", [](Result& r) { r.runs[0].folder = "../elsewhere"; },
         ":runs[0]: folder \"../elsewhere\" is not a folder below the result.json's"},
    };
    for (const RecordTampering& tampering : cases) {
        // The fixture is read once and each case changes its own copy.
        LoadedResult tampered = *original.value;
        tampering.edit(tampered.result);
        const FileVerdict verdict = verify_result(tampered, shared_reference());
        EXPECT_FALSE(verdict.valid) << tampering.name;
        // One edit can raise several faults: a changed net figure also disagrees with its final
        // line and with the median. The test asks only that the named one is among them.
        EXPECT_NE(verdict.text.find(path + tampering.fault), std::string::npos) << tampering.name << "\n"
                                                                                  << verdict.text;
    }
}

// verify reports what the reader found wrong, with the file's name, and
// counts the file as not valid.
TEST(VerifyResultJson, BadDocumentsAreReported)
{
    const BadInput cases[] = {
        {"not JSON", "{\n  \"schema\": 1,\n  oops\n}\n", ":3: not JSON"},
        {"number out of range", "{\"schema\": 1e400}", ": not JSON: [json.exception.out_of_range.406]"},
        {"other schema", "{\"schema\": 2}", ":schema: 2 is not the schema this reader knows (1)"},
        {"missing field", "{\"schema\": 1, \"host\": \"h\", \"date\": \"d\", \"interrupted\": false}",
         ":tool: missing"},
        {"wrong type",
         "{\"schema\": 1, \"tool\": {\"name\": \"zorm\", \"version\": \"1.0\", \"revision\": \"r\"}, "
         "\"date\": \"d\", \"host\": 5}",
         ":host: expected a text"},
    };
    // One scratch file is written anew for each case, so the path in the messages stays the same.
    ScratchFolder folder;
    const std::string path = (folder.path / "result.json").string();
    for (const BadInput& input : cases) {
        write_file(path, input.text);
        const CommandOutcome outcome = verify_files({path}, {});
        EXPECT_EQ(outcome.exit_status, 1) << input.name;
        EXPECT_EQ(outcome.text.rfind(path + input.message, 0), 0u) << input.name << "\n" << outcome.text;
        // A document that cannot be read counts as one fault, since reading ends at the first.
        EXPECT_NE(outcome.text.find(path + ": not valid: unreadable, 1 fault\n"), std::string::npos) << outcome.text;
    }
}

} // namespace zorm
