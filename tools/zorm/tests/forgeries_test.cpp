// Forged results, each made from a genuine one (the recorded result fixture,
// whose copy still verifies) as a forger would make it, and refused through
// the real binary by what reads them: verify, compare, report and archive,
// each naming the field at fault. A changed byte in the store is damage to
// every command that reads the document back, and zorm run counts a run only
// as verify would.
#include "harness/files.h"
#include "harness/run_program.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/result/summary.h"
#include "tools/zorm/tests/zorm_test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>

namespace zorm {

namespace {

// The recorded result under this folder feeds two of the tests: one copies it into a scratch
// folder and edits the copy, the other adds it to an archive of its own. The fixture itself is
// never written, so the cases do not depend on the order they run in.
const std::string fixtures = ZORM_FIXTURES;

// The text with "FORGED" and "GENUINE" standing for the two copies of the
// fixture, and "DIR" for the test's folder.
std::string with_copies(std::string text, const std::filesystem::path& folder)
{
    // The search resumes at the start of the inserted path, not after it. It ends because the
    // match is case-sensitive and "forged" is not "FORGED"; the scratch folder's own path must
    // therefore hold none of the three tokens. "DIR" maps to an empty name, which leaves the
    // folder with a trailing separator.
    for (const auto& [token, name] :
         {std::pair{"FORGED", "forged"}, std::pair{"GENUINE", "genuine"}, std::pair{"DIR", ""}})
        for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at))
            text.replace(at, std::string_view(token).size(), (folder / name).string());
    return text;
}

// Every line of a run's console.txt but those beginning with the text.
void drop_console_lines(const std::filesystem::path& console, const std::string& start)
{
    std::string kept;
    for (const std::string& line : lines_of(read_file(console)))
        if (!line.starts_with(start))
            kept += line + "\n";
    write_file(console, kept);
}

// The run's final line for a new figure, in its record and its console.txt.
void print_figure(RunRecord& run, const std::filesystem::path& folder, double figure)
{
    // The fixed words take 24 characters, which leaves ample room for a figure of a few billion
    // with the six decimals that %lf prints.
    char line[128];
    std::snprintf(line, sizeof line, "Finished with %lf net QUIPs", figure);
    const std::filesystem::path console = folder / run.folder / "console.txt";
    std::string text = read_file(console);
    // Needs the old final line to be present in both the record and the console text: a failed
    // find would make replace throw. The record's copy is the search key, so it may be overwritten
    // only after this step.
    text.replace(text.find(*run.console.final_line), run.console.final_line->size(), line);
    write_file(console, text);
    // "Finished with " is 14 characters long, so parsing starts at the figure and stops at the
    // space before "net". Reading the printed text back gives the record the value rounded to six
    // decimals, the same one a reader of console.txt gets.
    run.console.net_quips = std::stod(line + 14);
    run.console.final_line = line;
}

void resummarize(Result& result)
{
    // Verify also checks the summaries against the runs, as the forged-statistics row shows.
    // Recomputing them after an edit keeps them consistent, so that the refusal comes from the
    // fault under test and not from a stale summary.
    result.programs = summarize_programs(result.runs, result.settings.programs);
}

// One row of the table. The edit changes the loaded record in memory and the run files on disk;
// the test writes result.json afterwards. The command's words and the expected text may both hold
// the tokens that with_copies replaces.
struct Forgery {
    const char* name;
    std::function<void(Result&, const std::filesystem::path&)> edit; // of the record and of the folder
    std::vector<std::string> command;                                // after "zorm"
    int exit_status;
    std::string said; // on standard output or standard error
};

// A 2-run result made into 4 by copying both runs, folders and all.
void copy_two_runs_into_four(Result& result, const std::filesystem::path& folder)
{
    // Leaves the two analyzer-f64 runs at indexes 0 and 1, which the loop below relies on.
    std::erase_if(result.runs, [](const RunRecord& run) { return run.program != "analyzer-f64"; });
    result.settings.programs = {"analyzer-f64"};
    // Four runs of one program must match the settings, or the count would give the forgery away
    // before the copied times do.
    result.settings.repeat = 4;
    for (int i = 0; i < 2; ++i) {
        // A copy by value, because push_back below may reallocate the vector. Run 1 becomes run 3
        // in analyzer-f64/3 and run 2 becomes run 4, so runs[2] repeats the times of runs[0], the
        // pair the expected message names.
        RunRecord copy = result.runs[static_cast<std::size_t>(i)];
        copy.run += 2;
        copy.folder = "analyzer-f64/" + std::to_string(copy.run);
        std::filesystem::copy(folder / result.runs[static_cast<std::size_t>(i)].folder, folder / copy.folder);
        result.runs.push_back(copy);
    }
    resummarize(result);
}

// The sweep's ten largest sizes gone from a run, its figure refolded.
void drop_ten_largest_sizes(Result& result, const std::filesystem::path& folder)
{
    RunRecord& run = result.runs[1];
    // The lines are held with the largest sizes first, so the ten at the front go and 52 of the 62
    // remain.
    run.lines.erase(run.lines.begin(), run.lines.begin() + 10);
    std::vector<std::string> results = lines_of(read_file(folder / run.folder / "RESULTS"));
    // The first line of RESULTS stays and the ten after it go, hence the offset of one from the
    // record's lines. Both must lose the same sizes for the file and the record to agree.
    results.erase(results.begin() + 1, results.begin() + 11);
    std::string text;
    for (const std::string& line : results)
        text += line + "\n";
    write_file(folder / run.folder / "RESULTS", text);
    // Folds the figure from the lines that are left, so it must follow the erase. Figure, lines
    // and files then agree, and what remains to betray the edit is where the sweep ends.
    print_figure(run, folder, net_quips(run.lines));
    resummarize(result);
}

// The memory lines gone from every run and its console, and the cap gone.
void remove_memory_lines(Result& result, const std::filesystem::path& folder)
{
    // Without the cap in the settings and the lines in the consoles, nothing recorded explains why
    // the sweep stopped at 1952110 subintervals.
    result.settings.memory_bytes.reset();
    for (RunRecord& run : result.runs) {
        std::erase_if(run.console.limit_lines,
                      [](const std::string& line) { return line.starts_with("This run was memory limited"); });
        // The flag is stored apart from the limit lines, so it has to be cleared along with them.
        run.console.memory_limited = false;
        drop_console_lines(folder / run.folder / "console.txt", "This run was memory limited");
    }
    resummarize(result);
}

void raise_figures(Result& result, const std::filesystem::path& folder)
{
    // The measured lines stay as they were, so the raised figure no longer follows from them:
    // 1.001 G becomes about 1.051 G over unchanged times. Rounding to a whole number lets the
    // figure survive printing and parsing unchanged.
    for (RunRecord& run : result.runs)
        print_figure(run, folder, std::round(*run.console.net_quips * 1.05));
    resummarize(result);
}

} // namespace

// Runs each row on fresh copies of the fixture: prove the copy verifies, edit the other one, write
// its result.json, then run the row's command and look for the expected exit status and words.
TEST(Forgeries, AreRefusedWithTheFieldNamed)
{
    const std::vector<std::string> verify = {"verify", "FORGED"};
    const std::vector<std::string> compare = {"compare", "GENUINE", "FORGED"};
    // The sizes, counts and figures in the expected texts come from the recorded fixture, so
    // recording it anew means updating them. Texts that end in a newline pin the end of the
    // message; the others stop before details that may vary.
    const Forgery forgeries[] = {
        {"two runs copied to make four", copy_two_runs_into_four, verify, 1,
         "FORGED/result.json:runs[2].lines: its 62 times are those of runs[0], size for size: two runs never time "
         "every size alike, so it is a copy\n"},
        {"two runs copied to make four, compared", copy_two_runs_into_four, compare, 1,
         "analyzer-f64\n  A  1.001 G net QUIPS, median of 2 counted of 2 runs (1.001 G to 1.001 G)\n  B  1.001 G net "
         "QUIPS, median of 4 counted of 4 runs (1.001 G to 1.001 G), 1.0000 × A: not comparable: B is not verified\n"},
        {"a completed run relabelled failed",
         [](Result& r, const auto&) {
             // The exit status is changed to suit the new label, while the final line and the 62
             // data lines stay and contradict it.
             r.runs[0].outcome = Outcome::failed;
             r.runs[0].exit_status = 1;
             resummarize(r);
         },
         verify, 1,
         "FORGED/result.json:runs[0].outcome: failed, but its final line and its 62 lines show the whole "
         "measurement: it completed\n"},
        {"a completed run relabelled timed out",
         [](Result& r, const auto&) {
             r.runs[1].outcome = Outcome::timed_out;
             // A run ended by a signal has no exit status, so the forged record swaps one for the
             // other to look consistent.
             r.runs[1].exit_status.reset();
             r.runs[1].signal = SIGTERM;
             resummarize(r);
         },
         verify, 1, "FORGED/result.json:runs[1].outcome: timed out, but its final line and its 62 lines show"},
        {"the last run deleted, the result marked interrupted",
         [](Result& r, const std::filesystem::path& folder) {
             // The folder must go before pop_back, which discards the record that names it. The
             // run left last, runs[2], is a completed one, and that is what contradicts the
             // interrupted mark.
             std::filesystem::remove_all(folder / r.runs.back().folder);
             r.runs.pop_back();
             r.interrupted = true;
             resummarize(r);
         },
         verify, 1,
         "FORGED/result.json:runs[2].outcome: completed, but the result is interrupted: an interrupted result ends "
         "with the run the stop cut\n"},
        {"the memory lines removed, and the cap", remove_memory_lines, verify, 1,
         "FORGED/result.json:runs[0].lines: the sweep ends at 1952110 subintervals for none of the reasons a sweep "
         "ends: "},
        {"the ten largest sizes dropped, the figure refolded", drop_ten_largest_sizes, verify, 1,
         "FORGED/result.json:runs[1].lines: the sweep ends at 195252 subintervals for none of the reasons a sweep "
         "ends: "},
        {"a summary's statistics forged",
         [](Result& r, const auto&) {
             // Starts from the true summary and then overwrites four of its statistics, leaving
             // the runs alone. The expected message names the standard deviation, set to zero here
             // against 500445.218056 computed from the runs.
             resummarize(r);
             SampleSummary& sample = r.programs[0].sample;
             sample.mean = 9e9;
             sample.standard_deviation = 0.0;
             sample.coefficient_of_variation = 0.0;
             sample.median_interval = ConfidenceInterval{9e9, 9.1e9, 0.96};
         },
         verify, 1, "FORGED/result.json:programs[0]: standard_deviation 0.000000 is not 500445.218056 from its runs\n"},
        {"a wall time of a millisecond",
         [](Result& r, const auto&) {
             // 62 sizes in three trials make 186 timings, which would leave each about 5
             // microseconds of this millisecond.
             r.runs[0].wall_seconds = 0.001;
             resummarize(r);
         },
         verify, 1, "FORGED/result.json:runs[0].wall_seconds: 0.001 s, but its 62 sizes, each timed in three trials"},
        {"a peak of one byte",
         [](Result& r, const auto&) {
             r.runs[2].peak_rss_bytes = 1;
             resummarize(r);
         },
         verify, 1, "FORGED/result.json:runs[2].peak_rss_bytes: 1 bytes, but every call at 1952110 subintervals"},
        {"user time far above the wall time",
         [](Result& r, const auto&) { r.runs[0].usage.user_seconds = r.runs[0].wall_seconds + 1e6; }, verify, 1,
         "FORGED/result.json:runs[0].usage: 1.00007e+06 s of user and system time, more than its wall time 70 s"},
        {"the figures raised 5 %, compared", raise_figures, compare, 1,
         "zorm compare: FORGED/result.json: not verified: FORGED/result.json:runs[0]: net_quips "},
        {"the figures raised 5 %, reported",
         raise_figures,
         {"report", "GENUINE", "FORGED", "--markdown"},
         0,
         "**Result B is not verified**"},
        {"no run folders, compared",
         [](Result&, const std::filesystem::path& folder) {
             // Removes the run files of both programs but keeps result.json, so the record has
             // nothing beside it to be checked against.
             for (const char* program : {"analyzer-f64", "analyzer-i64"})
                 std::filesystem::remove_all(folder / program);
         },
         compare, 1,
         "   not verified: FORGED/result.json:runs[0].folder: FORGED/analyzer-f64/1 does not exist beside the "
         "result.json"},
        {"dated in the future, archived",
         [](Result& r, const auto&) { r.date = "9999-12-31T00:00:00Z"; },
         {"archive", "--archive", "DIR/archive.sqlite", "add", "FORGED"},
         1,
         "zorm archive add: FORGED/result.json: refused: dated 9999-12-31T00:00:00Z, more than 24 hours after "},
    };
    for (const Forgery& forgery : forgeries) {
        SCOPED_TRACE(forgery.name);
        // A new folder for each row keeps one forgery's edits out of the next.
        ScratchFolder folder;
        for (const char* copy : {"genuine", "forged"})
            std::filesystem::copy(fixtures + "/result", folder.path / copy, std::filesystem::copy_options::recursive);
        // The control: were the untouched copy refused, a refusal of the forged one would prove
        // nothing. As an ASSERT it ends the whole test, not just this row.
        const ProgramRun genuine = run_program(zorm_command({"verify", "genuine"}), folder.path);
        ASSERT_EQ(genuine.exit_status, 0) << genuine.out;
        Checked<LoadedResult> reading = read_result_file((folder.path / "forged").string());
        ASSERT_TRUE(reading.value) << reading.problem;
        forgery.edit(reading.value->result, folder.path / "forged");
        // Edits to the record reach the disk only here, replacing the copied result.json; edits to
        // the run files were made directly.
        write_file(folder.path / "forged/result.json", result_to_json_text(reading.value->result));

        std::vector<std::string> command;
        for (const std::string& word : forgery.command)
            command.push_back(with_copies(word, folder.path));
        const ProgramRun run = run_program(zorm_command(command), folder.path);
        EXPECT_EQ(run.exit_status, forgery.exit_status) << run.out << run.err;
        // The messages repeat the paths as the command gave them, so the expected text needs the
        // same substitution.
        const std::string said = with_copies(forgery.said, folder.path);
        // Verify, compare and archive do not all speak on the same stream, so the two are searched
        // together.
        EXPECT_NE((run.out + run.err).find(said), std::string::npos) << said << "\n---\n" << run.out << run.err;
    }
}

// One byte changed inside a stored document: every command that reads a
// document back says the archive is damaged, naming the result, and writes
// nothing of it.
TEST(Forgeries, AChangedByteInTheStoreIsDamageToEveryReader)
{
    ScratchFolder folder;
    const std::string archive = (folder.path / "archive.sqlite").string();
    const std::string result = fixtures + "/result";
    ASSERT_EQ(run_program(zorm_command({"archive", "--archive", archive, "add", result}), folder.path).exit_status, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(archive.c_str(), &db), SQLITE_OK);
    // The swap of t for T keeps the length and leaves valid JSON, so the content looks sound and
    // its SHA-256 is what gives it away. The quotes confine the match to that exact string, and
    // the outer cast stores the document as a BLOB again.
    const char* change = "UPDATE results SET document = CAST(replace(CAST(document AS TEXT), '\"bench-host\"', "
                         "'\"bench-hosT\"') AS BLOB) WHERE id = 1";
    ASSERT_EQ(sqlite3_exec(db, change, nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before the commands below open the same archive in processes of their own.
    sqlite3_close(db);
    // Stops just before the digest, so the test does not depend on its value.
    const std::string damage = archive +
                               ": the archive is damaged (result #1: its document is not the bytes of its identity, "
                               "SHA-256 ";
    const std::vector<std::string> readers[] = {
        {"show", "1"}, {"export", "1"}, {"export", "1", "-o", "exported.json"}, {"check"}, {"trend", "analyzer-f64"}};
    for (const std::vector<std::string>& reader : readers) {
        SCOPED_TRACE(reader.front());
        // The --archive option belongs to "archive" itself and so comes before the subcommand.
        std::vector<std::string> command = {"archive", "--archive", archive};
        command.insert(command.end(), reader.begin(), reader.end());
        const ProgramRun run = run_program(zorm_command(command), folder.path);
        EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
        // The damage must be found before anything is printed, so that no part of a changed
        // document gets out.
        EXPECT_EQ(run.out, "");
        // Said by the subcommand that read it.
        EXPECT_EQ(run.err.rfind("zorm archive " + reader.front() + ": " + damage, 0), 0u) << run.err;
    }
    // The export with -o names a relative path, which resolves in the scratch folder the command
    // ran in; a refused export must not leave a file there.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "exported.json"));
}

// A program that prints its final line but writes no data line: zorm run
// counts it as verify would, not at all, and what it records verifies.
TEST(Forgeries, ARunCountsOnlyAsVerifyWouldCountIt)
{
    ScratchFolder folder;
    make_standins(folder);
    const ProgramRun run = run_program(
        zorm_command({"run", "analyzer-f64", "--cpu", "none", "--out", "out", "--programs-dir", "programs"}),
        folder.path, standin_environment("analyzer-f64=figure-only"));
    // With its single run uncounted, the command as a whole fails, although it still writes the
    // result that verify reads next.
    EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("analyzer-f64     0/1 "), std::string::npos) << run.out;
    const ProgramRun verify = run_program(zorm_command({"verify", "out"}), folder.path);
    // Valid here means that the record is consistent, not that it holds a figure: a result that
    // counts 0 of 1 runs passes because it says so itself.
    EXPECT_EQ(verify.exit_status, 0) << verify.out;
    EXPECT_NE(verify.out.find("out/result.json: valid: analyzer-f64 0 of 1 runs counted"), std::string::npos)
        << verify.out;
}

} // namespace zorm
