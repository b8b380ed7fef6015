// Which stream each thing zorm says goes to, through the real binary: what a
// command produces (the summary, verdicts, figures, comparisons, help) to
// standard output, diagnostics (findings, consoles, progress, failures,
// files that cannot be read) to standard error, and neither in the other.
#include "tools/zorm/build_info.h"
#include "tools/zorm/tests/zorm_test_support.h"

#include <gtest/gtest.h>

namespace zorm {

// Each case starts the binary anew and looks at its exit status and both streams. The expected
// parts are pieces of text, not whole outputs: more text around them on their own stream does not
// fail a case, but a part that also turns up on the other stream does.
TEST(ZormStreams, ProductsToStandardOutputDiagnosticsToStandardError)
{
    const std::string fixtures = ZORM_FIXTURES;
    const std::string results = fixtures + "/analyzer-f64/RESULTS";
    // A folder given as an argument is named in the output by the file read from it, so the
    // expected texts below add "/result.json" to this path, while a RESULTS file is named just as
    // it was given.
    const std::string result = fixtures + "/result";
    const std::string alpha = fixtures + "/compare/a";
    const std::string beta = fixtures + "/compare/b";
    const std::string forged = fixtures + "/forged"; // its figures raised 5 %, its folders gone
    struct Case {
        const char* name;
        std::vector<std::string> arguments; // after "zorm"; "OUT" and "PROGRAMS" stand for the test's folders
        // Written as "program=behaviour,..."; a program it does not name, and so each one when it
        // is empty, behaves as "complete". With "analyzer-i32=crash", analyzer-f64 still completes
        // its run.
        std::string behaviours;             // of the stand-in
        int exit_status;
        std::vector<std::string> out; // each on standard output and not on standard error; none: it is empty
        std::vector<std::string> err; // each on standard error and not on standard output; none: it is empty
    };
    const std::vector<std::string> run = {"run",   "analyzer-f64", "analyzer-i32",   "--cpu",   "none",
                                          "--out", "OUT",          "--programs-dir", "PROGRAMS"};
    // Takes the words by value, so that adding options for one case leaves the shared command line
    // as it was for the cases after it.
    const auto with = [](std::vector<std::string> words, const std::vector<std::string>& more) {
        words.insert(words.end(), more.begin(), more.end());
        return words;
    };
    // The exit statuses are part of what is checked: a crashed program or an unreadable file gives
    // 1, a run left out of net gives 4 and a bad command line gives 2, yet runs that merely write
    // no data line still give 0. Where one input fails and another can be read, as in verify with
    // a missing file, the good one must still get its verdict on standard output.
    const Case cases[] = {
        {"run",
         run,
         "analyzer-i32=crash",
         1,
         {"program         runs   median net QUIPS", "analyzer-f64     1/1            2.760 k        -"},
         {"zorm run: analyzer-f64, run 1 of 1, unpinned, ~", "Stand-in for analyzer-f64\n",
          "Finished with 2760.000000 net", "zorm run: analyzer-f64 run 1 of 1 completed: ",
          "zorm run: analyzer-i32 run 1 of 1 failed (signal 6", "zorm run: failed: analyzer-i32 run 1\n"}},
        {"run, quiet",
         with(run, {"--quiet"}),
         "",
         0,
         {"program         runs", "analyzer-i32     1/1"},
         {"zorm run: analyzer-f64 run 1 of 1 completed: ", "zorm run: analyzer-i32 run 1 of 1 completed: "}},
        {"run without a data line",
         run,
         "analyzer-f64=too-small,analyzer-i32=too-small",
         0,
         {"analyzer-f64     0/1"},
         {"Data type for analyzer-f64 is too small", "zorm run: no run wrote a data line: no picture drawn\n"}},
        {"verify",
         {"verify", results, result},
         "",
         0,
         {results + ": valid: analyzer-f64", result + "/result.json: valid"},
         {}},
        {"verify, a file missing",
         {"verify", "/nonexistent/RESULTS", results},
         "",
         1,
         {results + ": valid: analyzer-f64"},
         {"zorm verify: /nonexistent/RESULTS: cannot open: No such file or directory\n"}},
        {"verify, a file not valid", {"verify", forged, results}, "", 1, {"/forged/result.json: not valid: "}, {}},
        {"net",
         {"net", results, result},
         "",
         0,
         {"analyzer-f64: ", "analyzer-f64 run 2: ", "analyzer-i64 run 1: "},
         {}},
        {"net, a run left out",
         {"net", alpha},
         "",
         4,
         {"analyzer-i32 run 2: "},
         {"zorm net: " + alpha + "/result.json: analyzer-i32 run 3 holds no data line"}},
        {"plot", {"plot", "-o", "OUT/quips.svg", result}, "", 0, {}, {}},
        {"compare",
         {"compare", alpha, beta},
         "",
         0,
         {"A: " + alpha + "/result.json (alpha, ", "  machine: host\n"},
         {}},
        {"compare as JSON", {"compare", alpha, beta, "--json"}, "", 0, {"\"differences\": ["}, {}},
        {"compare as CSV", {"compare", alpha, beta, "--format", "csv"}, "", 0, {"program,name,path,host"}, {}},
        {"export", {"export", alpha, "--format", "markdown"}, "", 0, {"| A | analyzer-f64 | 3 of 3 |"}, {}},
        {"export, a result missing",
         {"export", alpha, "OUT/nonexistent", "--format", "json"},
         "",
         1,
         {},
         {"zorm export: nothing written: a result could not be read\n"}},
        {"compare, a RESULTS file among them",
         {"compare", results, alpha},
         "",
         1,
         {},
         {"zorm compare: " + results + ": not a result.json but a program's RESULTS file\n",
          "zorm compare: fewer than two results could be read\n"}},
        {"help", {"run", "--help"}, "", 0, {"Usage: zorm run"}, {}},
        {"version", {"--version"}, "", 0, {std::string("zorm ") + build_version + " (revision "}, {}},
        {"completion", {"--bash-completion"}, "", 0, {"complete -F _zorm zorm\n"}, {}},
        {"bad command line", {"run", "--colour"}, "", 2, {}, {"zorm run: unknown option --colour"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that nothing an earlier case wrote under OUT can change
        // what a later one prints or returns.
        ScratchFolder folder;
        const ProgramRun ran = run_zorm_with_folders(folder, c.arguments, c.behaviours);
        EXPECT_EQ(ran.exit_status, c.exit_status) << ran.out << ran.err;
        // The same checks run twice with the streams swapped: first the parts for standard output,
        // then those for standard error. The pairs hold references into c and ran, which both
        // outlive this array.
        const std::pair<const std::vector<std::string>&, std::pair<const std::string&, const std::string&>> streams[] =
            {{c.out, {ran.out, ran.err}}, {c.err, {ran.err, ran.out}}};
        for (const auto& [parts, texts] : streams) {
            const auto& [own, other] = texts;
            // An empty list is the strict case: one stray byte fails it. Plot lists nothing for
            // either stream, so it must draw its picture in silence.
            if (parts.empty()) {
                EXPECT_EQ(own, "");
            }
            for (const std::string& part : parts) {
                EXPECT_NE(own.find(part), std::string::npos) << part << "\n--- in:\n" << own;
                // A part must therefore be long enough to belong to one stream. In "net, a run
                // left out" both streams speak of analyzer-i32, so the parts include the run:
                // "analyzer-i32 run 2: " for the figure, "run 3" for the diagnostic.
                EXPECT_EQ(other.find(part), std::string::npos) << part << "\n--- in the other:\n" << other;
            }
        }
    }
}

// Whatever zorm itself says on standard error begins with the command at
// its full depth, so that a message read in a log names who said it.
TEST(ZormStreams, EveryMessageBeginsWithTheCommandAtItsFullDepth)
{
    const std::string fixtures = ZORM_FIXTURES;
    const std::string alpha = fixtures + "/compare/a";
    const std::string results = fixtures + "/analyzer-f64/RESULTS";
    // Every command line here must fail, since a success might print no message to look at. The
    // expected name ends at the last word zorm knows: "archive lsit" is answered by "zorm
    // archive", and "rnu" by "zorm" alone. The run case needs --quiet because the programs'
    // consoles otherwise go to standard error too, and their lines carry no such name.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"compare", alpha, "OUT/nonexistent"}, "zorm compare"},
        {{"compare", results, alpha, "-o", "OUT/c.svg"}, "zorm compare"},
        {{"report", "OUT/nonexistent", alpha, "-o", "OUT/r.html"}, "zorm report"},
        {{"verify", "OUT/nonexistent", results}, "zorm verify"},
        {{"net", "OUT/nonexistent", results}, "zorm net"},
        {{"plot", "-o", "OUT/p.svg", "OUT/nonexistent"}, "zorm plot"},
        {{"export", "OUT/nonexistent", alpha, "--format", "csv"}, "zorm export"},
        {{"run", "--quiet", "--cpu", "none", "analyzer-f64", "analyzer-i32", "--out", "OUT", "--programs-dir",
          "PROGRAMS"},
         "zorm run"},
        {{"archive", "--archive", "OUT/not-an-archive", "list"}, "zorm archive list"},
        {{"archive", "--archive", "OUT/not-an-archive", "hosts"}, "zorm archive hosts"},
        {{"archive", "--archive", "OUT/not-an-archive", "check"}, "zorm archive check"},
        {{"archive", "--archive", "OUT/not-an-archive", "trend", "analyzer-f64"}, "zorm archive trend"},
        {{"archive", "--archive", "OUT/archive.sqlite", "add", alpha, "OUT/nonexistent"}, "zorm archive add"},
        {{"archive", "--archive", "OUT/archive.sqlite", "show", "7"}, "zorm archive show"},
        {{"archive", "--archive", "OUT/archive.sqlite", "export", "7"}, "zorm archive export"},
        {{"archive", "--archive", "OUT/archive.sqlite", "lsit"}, "zorm archive"},
        {{"rnu"}, "zorm"},
    };
    for (const auto& [arguments, command] : cases) {
        SCOPED_TRACE(command);
        ScratchFolder folder;
        // The archive cases reach this file as OUT/not-an-archive. It exists but holds plain text,
        // so they fail on its content and not on a missing path.
        write_file(folder.path / "out" / "not-an-archive", "plain text, no database\n");
        // Only the run case starts programs; there the crash of analyzer-i32 is what makes the
        // command fail.
        const ProgramRun ran = run_zorm_with_folders(folder, arguments, "analyzer-i32=crash");
        EXPECT_NE(ran.exit_status, 0) << ran.out << ran.err;
        // Without this, a command that failed in silence would pass, as the loop below would have
        // no line to look at.
        EXPECT_NE(ran.err, "");
        // Each line is checked, not just the first, so a message of several lines has to repeat
        // the name. The colon makes the depth exact: "zorm archive list: ..." does not begin with
        // "zorm archive: ".
        for (const std::string& line : lines_of(ran.err))
            EXPECT_TRUE(line.starts_with(command + ": ")) << line;
    }
}

} // namespace zorm
