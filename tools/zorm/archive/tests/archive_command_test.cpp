// zorm archive's subcommands over a store in a scratch folder: add verifies
// and refuses by name, export gives the bytes back, list and show describe,
// trend draws each host's history, and the fleet view flags the host that is
// off and no other.
#include "harness/files.h"
#include "harness/synthetic_results.h"
#include "tools/zorm/archive/archive_command.h"
#include "tools/zorm/archive/fleet_view.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace zorm {

namespace {

// ZORM_FIXTURES has to come from the build as a string. The three constants are initialised from
// top to bottom, so this one must stay above the two that are built from it.
const std::string fixtures = ZORM_FIXTURES;
// A folder, not a file: add finds the result.json inside it, so the expected texts below append
// "/result.json" to this name, while invalid_result names its file directly and is repeated as
// given.
const std::string valid_result = fixtures + "/result";               // recorded from zorm run, verifies
const std::string invalid_result = fixtures + "/forged/result.json"; // its figures raised 5 %, its folders gone

// Returns the path as text, so that a call can stand directly in the list of results an AddRequest
// takes.
std::string write_result(const std::filesystem::path& path, const Result& result)
{
    write_file(path, result_to_json_text(result));
    return path.string();
}

// For tests whose subject is not verification: synthetic results and the forged one go in without
// their runs being judged.
AddRequest unverified_add(const std::vector<std::string>& results)
{
    AddRequest request;
    request.results = results;
    request.verify = false;
    return request;
}

// A deterministic stand-in for the noise of repeated runs: within ±0.3 %.
double noise(int seed)
{
    // The sine keeps each factor between 0.997 and 1.003, and the same seed gives the same factor
    // on each run of the test. Seed 7, for example, gives about 0.9989.
    return 1.0 + 0.003 * std::sin(1.7 * seed + 0.3);
}

} // namespace

// One request mixes a result that verifies, one that does not and a path with no file, to show
// that each is dealt with on its own: a refusal neither stops the others nor undoes what was
// added.
TEST(ArchiveCommand, AddsTheValidResultsAndNamesTheOneRefused)
{
    ScratchFolder folder;
    const std::string archive = (folder.path / "archive.sqlite").string();
    AddRequest request;
    request.results = {valid_result, invalid_result, (folder.path / "missing.json").string()};
    request.tags = {"kernel-6.1"};
    const CommandOutcome outcome = archive_add(archive, request);
    // One refusal is enough for exit status 1, even though the first result was added.
    EXPECT_EQ(outcome.exit_status, 1);
    // What was added goes to text and what was refused to messages. Comparing text as a whole also
    // shows that no refused result is mentioned there.
    EXPECT_EQ(outcome.text, valid_result + "/result.json: added as #1 (bench-host, 2026-12-22T22:17:00Z)\n");
    EXPECT_NE(outcome.messages.find("zorm archive add: " + invalid_result + ": refused: not valid"), std::string::npos)
        << outcome.messages;
    EXPECT_NE(outcome.messages.find(invalid_result + ":runs[0]: net_quips"), std::string::npos) << outcome.messages;
    EXPECT_NE(outcome.messages.find("zorm archive add: " + (folder.path / "missing.json").string() + ": cannot open"),
              std::string::npos)
        << outcome.messages;

    // The same request again: the first result is recognised and keeps its number instead of
    // getting a second one.
    const CommandOutcome again = archive_add(archive, request);
    EXPECT_EQ(again.text, valid_result + "/result.json: already archived as #1; nothing added\n");
    const CommandOutcome listing = archive_list(archive, {});
    EXPECT_EQ(listing.exit_status, 0);
    // The whole listing is compared, so a second entry, whether a duplicate or a refused result,
    // would fail here.
    EXPECT_EQ(listing.text, "#1  2026-12-22T22:17:00Z  bench-host  analyzer-f64 analyzer-i64  [kernel-6.1]\n");

    // --no-verify keeps it, and says so wherever the result is shown.
    const CommandOutcome unverified = archive_add(archive, unverified_add({invalid_result}));
    EXPECT_EQ(unverified.exit_status, 0) << unverified.messages;
    // The number is #2 because neither the refusals nor the repeated add above used one up.
    EXPECT_EQ(unverified.text, invalid_result + ": added as #2 (alpha, 2026-12-22T22:00:00Z, not verified)\n");
    // The host column is as wide as its longest name: "alpha" is padded to the ten characters of
    // "bench-host", then two spaces follow. Renaming either host changes the expected spaces.
    EXPECT_NE(archive_list(archive, {})
                  .text.find("#2  2026-12-22T22:00:00Z  alpha       analyzer-f64 analyzer-i64 "
                             "analyzer-i32  (not verified)\n"),
              std::string::npos);
    EXPECT_NE(archive_show(archive, 2).text.find("verified:   no (added with --no-verify)\n"), std::string::npos);
}

// A result dated after the time of adding, by more than the allowance, is
// refused, with or without verifying it; the others are still kept.
TEST(ArchiveCommand, RefusesAResultFromTheFuture)
{
    ScratchFolder folder;
    const std::string archive = (folder.path / "archive.sqlite").string();
    // A date this far off stays in the future whenever the test runs, so the clock of the test
    // machine does not matter.
    const std::string future = write_result(folder.path / "future.json",
                                            synthetic_result("alpha", "9999-12-31T00:00:00Z", {{"analyzer-f64", {1}}}));
    const std::string past = write_result(folder.path / "past.json",
                                          synthetic_result("alpha", "2026-12-01T10:00:00Z", {{"analyzer-f64", {1}}}));
    for (const bool verify : {true, false}) {
        // The future result is named first, so that keeping the past one shows add going on after
        // a refusal.
        AddRequest request = unverified_add({future, past});
        request.verify = verify;
        const CommandOutcome outcome = archive_add(archive, request);
        EXPECT_EQ(outcome.exit_status, exit_failed);
        // rfind from position 0 finds the text only at the very start, so this refusal must be the
        // first message. The time of adding, which differs on each run, follows the compared part,
        // and the check below takes up the message after it.
        EXPECT_EQ(outcome.messages.rfind("zorm archive add: " + future +
                                             ": refused: dated 9999-12-31T00:00:00Z, more than 24 hours after ",
                                         0),
                  0u)
            << outcome.messages;
        EXPECT_NE(outcome.messages.find(", when it is added: no result comes from the future\n"), std::string::npos);
    }
    // Two rounds, one entry: the past result is stored once however often it is given, and the
    // future one not at all. The round without verifying makes sure that the past one gets in.
    EXPECT_EQ(lines_of(archive_list(archive, {}).text).size(), 1u);
}

// Results added together are verified together: one whose runs copy
// another's is refused.
TEST(ArchiveCommand, RefusesAResultWhoseRunsCopyAnotherAddedWithIt)
{
    ScratchFolder folder;
    const std::string archive = (folder.path / "archive.sqlite").string();
    // The whole folder is copied, not just result.json, because verifying a result also needs the
    // files recorded beside it.
    std::filesystem::copy(valid_result, folder.path / "copy", std::filesystem::copy_options::recursive);
    const std::string copy = (folder.path / "copy").string();
    // Other bytes, the same runs: not a result kept already.
    std::ofstream(folder.path / "copy" / "result.json", std::ios::app) << "\n";
    // The temporary stream above is closed at the end of its own statement, so the extra line is
    // in the file before add reads it. Without that line both documents would have the same bytes,
    // and the second would be reported as already archived instead of being compared.
    AddRequest request;
    // The order decides which one is refused: the original comes first and is added, and the copy
    // is measured against it.
    request.results = {valid_result, copy};
    const CommandOutcome outcome = archive_add(archive, request);
    EXPECT_EQ(outcome.exit_status, exit_failed);
    EXPECT_EQ(outcome.text, valid_result + "/result.json: added as #1 (bench-host, 2026-12-22T22:17:00Z)\n");
    // The message names both places, the run that copies and the run it matches, so a reader can
    // compare them. The 62 belongs to the recorded fixture and changes if that is recorded anew.
    EXPECT_NE(outcome.messages.find(copy + "/result.json:runs[0].lines: its 62 times are those of " + valid_result +
                                    "/result.json:runs[0], size for size"),
              std::string::npos)
        << outcome.messages;
    EXPECT_NE(outcome.messages.find("zorm archive add: " + copy + "/result.json: refused: not valid"),
              std::string::npos);
}

// A result kept already is known by its bytes before anything reads or
// verifies it: here one that would not verify, kept before without
// verifying, is not refused when it is given again.
TEST(ArchiveCommand, KnowsAKeptResultByItsBytesBeforeVerifyingIt)
{
    ScratchFolder folder;
    const std::string archive = (folder.path / "archive.sqlite").string();
    // An ASSERT, because the rest means nothing unless the forged result is already in the store.
    ASSERT_EQ(archive_add(archive, unverified_add({invalid_result})).exit_status, 0);
    // A request left at its defaults verifies, and in the first test such a request refuses this
    // very file. It passes here only because its bytes are looked up first.
    AddRequest again;
    again.results = {invalid_result};
    const CommandOutcome outcome = archive_add(archive, again);
    EXPECT_EQ(outcome.exit_status, 0) << outcome.messages;
    EXPECT_EQ(outcome.text, invalid_result + ": already archived as #1; nothing added\n");
    EXPECT_EQ(outcome.messages, "");
}

// What the fleet's play does: a result verified just before is kept as
// verified without verifying it again, and the archive says who verified it.
TEST(ArchiveCommand, KeepsAResultVerifiedBeforeAsSuch)
{
    ScratchFolder folder;
    const std::string archive = (folder.path / "archive.sqlite").string();
    AddRequest request;
    request.results = {valid_result};
    request.already_verified = true;
    const CommandOutcome added = archive_add(archive, request);
    EXPECT_EQ(added.exit_status, 0) << added.messages;
    // The note in brackets tells this apart from a result that add verified itself, which is
    // reported without one.
    EXPECT_EQ(added.text,
              valid_result + "/result.json: added as #1 (bench-host, 2026-12-22T22:17:00Z, verified before adding)\n");
    EXPECT_NE(
        archive_show(archive, 1).text.find("verified:   yes, before it was added (added with --already-verified)\n"),
        std::string::npos);
    // The listing marks only results nobody verified, so this one looks like any verified result.
    // Who verified it is told by show.
    EXPECT_EQ(archive_list(archive, {}).text, "#1  2026-12-22T22:17:00Z  bench-host  analyzer-f64 analyzer-i64\n");
}

// Takes the check through its three outcomes: no archive, a sound one and a damaged one.
TEST(ArchiveCommand, CheckStoreSaysWhetherTheWholeArchiveIsSound)
{
    ScratchFolder folder;
    const std::string archive = (folder.path / "archive.sqlite").string();
    const CommandOutcome not_there = archive_check_store(archive);
    EXPECT_EQ(not_there.exit_status, 0) << not_there.messages;
    EXPECT_EQ(not_there.text, archive + ": no archive there yet, so nothing to check\n");
    // Checking must not create the archive it was asked about.
    EXPECT_FALSE(std::filesystem::exists(archive));
    ASSERT_EQ(archive_add(archive, unverified_add({invalid_result})).exit_status, 0);
    const CommandOutcome sound = archive_check_store(archive);
    EXPECT_EQ(sound.exit_status, 0) << sound.messages;
    EXPECT_EQ(sound.text, archive + ": sound (every page, index and row checked)\n");

    // The index of programs struck from the schema behind the store's back:
    // its page is still in the file, used by nothing, which only a check of
    // every page can tell.
    {
        // Opened with SQLite directly, since the store offers no way to cause such damage.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(archive.c_str(), &db), SQLITE_OK);
        // Deleting the row from sqlite_schema removes the index's definition but does not free its
        // pages, as DROP INDEX would. SQLite allows writing to that table only with
        // writable_schema on.
        ASSERT_EQ(sqlite3_exec(db,
                               "PRAGMA writable_schema = ON; "
                               "DELETE FROM sqlite_schema WHERE name = 'figures_by_program'",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // Closed before the archive is used again, so the commands below open the file afresh and
        // read the changed schema.
        sqlite3_close(db);
    }
    // Listing still works: opening and querying do not check every page, which is why a separate
    // check is needed.
    EXPECT_EQ(archive_list(archive, {}).exit_status, 0);
    const CommandOutcome damaged = archive_check_store(archive);
    EXPECT_EQ(damaged.exit_status, 1);
    EXPECT_EQ(damaged.text, "");
    // Only the first line is compared, with its line break. Were there no line break, npos + 1
    // would wrap to 0 and give an empty string, so the comparison would fail as it should.
    EXPECT_EQ(damaged.messages.substr(0, damaged.messages.find('\n') + 1),
              "zorm archive check-store: " + archive +
                  ": the archive is damaged; left as it is. SQLite's integrity check found:\n");
    // The leading line break puts this finding after the heading. The page's number is left out,
    // as it depends on how the file is laid out.
    EXPECT_NE(damaged.messages.find("\nzorm archive check-store:   Page "), std::string::npos) << damaged.messages;
}

// The document must come back byte for byte, since its identity is the SHA-256 of those bytes:
// writing it out anew from the parsed result would not do.
TEST(ArchiveCommand, ExportsTheBytesThatWereAdded)
{
    ScratchFolder folder;
    const std::string archive = (folder.path / "archive.sqlite").string();
    // The values are given by position, so this depends on the order of AddRequest's fields.
    ASSERT_EQ(archive_add(archive, AddRequest{{valid_result}, {}, true, {}}).exit_status, 0);
    const std::string original = read_file(valid_result + "/result.json");

    // An empty output path returns the document in text; a path writes it to that file.
    const CommandOutcome to_standard_output = archive_export(archive, 1, "");
    EXPECT_EQ(to_standard_output.exit_status, 0);
    EXPECT_EQ(to_standard_output.text, original);
    const std::filesystem::path copy = folder.path / "copy" / "result.json";
    // The folder is made first, so the test does not rely on export creating it.
    std::filesystem::create_directories(copy.parent_path());
    EXPECT_EQ(archive_export(archive, 1, copy.string()).exit_status, 0);
    EXPECT_EQ(read_file(copy), original);

    // An id the store does not hold is a failure with a message, not an empty document.
    const CommandOutcome unknown = archive_export(archive, 5, "");
    EXPECT_EQ(unknown.exit_status, 1);
    EXPECT_EQ(unknown.messages, "zorm archive export: no result #5 in the archive\n");
    EXPECT_EQ(archive_show(archive, 5).messages, "zorm archive show: no result #5 in the archive\n");
}

// Pins the layout of show line by line, leaving out what varies between runs or is covered
// elsewhere.
TEST(ArchiveCommand, ShowsOneResult)
{
    ScratchFolder folder;
    const std::string archive = (folder.path / "archive.sqlite").string();
    // The second program is given no figures. The nine lines expected below leave no room for it,
    // so it gets no line of its own.
    const std::string path = write_result(
        folder.path / "r.json",
        synthetic_result("alpha", "2026-12-01T10:00:00Z", {{"analyzer-f64", {100, 101, 103}}, {"analyzer-i16", {}}}));
    AddRequest request = unverified_add({path});
    // Given out of alphabetical order on purpose: show prints them as "baseline, nightly".
    request.tags = {"nightly", "baseline"};
    const CommandOutcome added = archive_add(archive, request);
    ASSERT_EQ(added.exit_status, 0) << added.messages;
    const std::string text = archive_show(archive, 1).text;
    const std::vector<std::string> lines = lines_of(text);
    // An ASSERT, because the lines are taken by index below.
    ASSERT_EQ(lines.size(), 9u) << text;
    EXPECT_EQ(lines[0], "#1");
    EXPECT_EQ(lines[1].substr(0, 12), "sha256:     ");
    // Twelve characters of label and padding, then the 64 hexadecimal digits of a SHA-256.
    EXPECT_EQ(lines[1].size(), 12u + 64u);
    // The 42 characters end after the "20" of the year of adding; the rest depends on when the
    // test runs.
    EXPECT_EQ(lines[2].substr(0, 42), "date:       2026-12-01T10:00:00Z (added 20");
    EXPECT_EQ(lines[3], "host:       alpha");
    EXPECT_EQ(lines[4], "processor:  Example CPU @ 3.0GHz");
    EXPECT_EQ(lines[5], "build:      g++ (Debian 12.2.0-14) 12.2.0, Release, -O3");
    EXPECT_EQ(lines[7], "tags:       baseline, nightly");
    // The spread is the range over the median: (103 - 100) / 101 is 2.97 %, printed as 3.0 %.
    EXPECT_EQ(lines[8], "analyzer-f64: median 101.0 net QUIPS, 3 counted of 3 runs (100.0 to 103.0, spread 3.0 %)");
}

// Covers the trend twice: as text, and as the gnuplot script that draws it.
TEST(ArchiveCommand, TrendListsEachHostsHistoryAndDrawsIt)
{
    ScratchFolder folder;
    const std::string archive = (folder.path / "archive.sqlite").string();
    // beta is added first and gets #1, yet the text lists alpha first: the order is by host, then
    // date, not by id. The last date is no ISO 8601 date, and the store keeps it nonetheless.
    const std::vector<std::string> results = {
        write_result(folder.path / "1.json",
                     synthetic_result("beta", "2026-11-01T10:00:00Z", {{"analyzer-f64", {200, 210, 220}}})),
        write_result(folder.path / "2.json",
                     synthetic_result("alpha", "2026-11-02T10:00:00Z", {{"analyzer-f64", {100, 100, 100}}})),
        write_result(folder.path / "3.json",
                     synthetic_result("alpha", "2026-12-02T10:00:00Z", {{"analyzer-f64", {90, 95, 100}}})),
        write_result(folder.path / "4.json", synthetic_result("gamma", "last tuesday", {{"analyzer-f64", {7}}})),
    };
    ASSERT_EQ(archive_add(archive, unverified_add(results)).exit_status, 0);
    const CommandOutcome all = archive_trend(archive, {"analyzer-f64", "", ""});
    EXPECT_EQ(all.exit_status, 0);
    // For #3 the spread is (100 - 90) / 95, or 10.5 %, printed as 11 %. A single run has no
    // spread, so gamma's line leaves it out.
    EXPECT_EQ(all.text, "analyzer-f64 on alpha:\n"
                        "  #2  2026-11-02T10:00:00Z  median 100.0 net QUIPS, spread 0.0 %, 3 of 3 runs\n"
                        "  #3  2026-12-02T10:00:00Z  median 95.00 net QUIPS, spread 11 %, 3 of 3 runs\n"
                        "analyzer-f64 on beta:\n"
                        "  #1  2026-11-01T10:00:00Z  median 210.0 net QUIPS, spread 9.5 %, 3 of 3 runs\n"
                        "analyzer-f64 on gamma:\n"
                        "  #4  last tuesday  median 7.000 net QUIPS, 1 of 1 runs\n");
    EXPECT_EQ(archive_trend(archive, {"analyzer-f64", "beta", ""}).text,
              "analyzer-f64 on beta:\n"
              "  #1  2026-11-01T10:00:00Z  median 210.0 net QUIPS, spread 9.5 %, 3 of 3 runs\n");
    EXPECT_EQ(archive_trend(archive, {"analyzer-i32", "", ""}).text, "no result of analyzer-i32 in the archive\n");

    // Each host one series of median and range; a date gnuplot cannot read is
    // left out of the picture.
    Checked<Store> opened = Store::open(archive, StoreUse::query);
    ASSERT_TRUE(opened.value) << opened.problem;
    // An empty host asks for the history of every host, so gamma's point is handed to the script
    // too.
    const std::string script = trend_picture_script(*opened.value->history("analyzer-f64", "").value,
                                                    Picture{"trend.svg", PictureFormat::svg, 1024, 768});
    EXPECT_NE(script.find("set terminal svg"), std::string::npos);
    // Times in seconds since 1970, UTC.
    EXPECT_NE(script.find("$host0 << EOD\n1793613600 100 100 100\n1796205600 95 90 100\nEOD\n"
                          "$host1 << EOD\n1793527200 210 200 220\nEOD\n"),
              std::string::npos)
        << script;
    // The four columns are time, median, lowest and highest, in the order the data blocks above
    // hold them, as in "1796205600 95 90 100". beta is $host1 because alpha sorts before it.
    EXPECT_NE(script.find("$host1 using 1:2:3:4 with yerrorlines pointtype 7 pointsize 0.6 linecolor rgb '#d62728' "
                          "title 'beta'\n"),
              std::string::npos)
        << script;
    // The ticks stand a week apart, 604800 seconds, at midnight UTC. The first is 14 hours after
    // beta's point, the earliest in the picture.
    EXPECT_NE(script.find("set xtics ('2026-11-02' 1793577600, '2026-11-09' 1794182400, "), std::string::npos)
        << script;
    // gamma's only date cannot be read, so the host has neither a data block nor a title.
    EXPECT_EQ(script.find("gamma"), std::string::npos);
}

// A fine-clock build's trend says so in its title.
TEST(ArchiveCommand, TrendOfAFineClockBuildSaysSo)
{
    ProgramPoint point;
    point.host = "alpha";
    point.date = "2026-12-01T10:00:00Z";
    // The clock is the only setting changed from its default, so it is the only condition named.
    point.settings.clock = ClockKind::fine;
    point.figures.program = "analyzer-i16-fine";
    point.figures.sample = summarize_sample({100.0});
    EXPECT_EQ(trend_conditions({point}), std::vector<std::string>{"fine clock"});
    const std::string script =
        trend_picture_script({point}, Picture{"trend.svg", PictureFormat::svg, 1024, 768}, trend_conditions({point}));
    // The line break is in double quotes and joined on with a dot, because gnuplot does not
    // interpret \n inside single quotes.
    EXPECT_NE(script.find("set title 'analyzer-i16-fine: median net QUIPS over time, per host' . \"\\n\" . 'fine "
                          "clock'\n"),
              std::string::npos)
        << script;
}

// The hosts differ by up to 0.3 % either way and one is a further 4 % slower: the view must flag
// that one and not take the noise of the others for a fault.
TEST(ArchiveCommand, FleetViewFlagsTheOneSlowHostOfTwelve)
{
    std::vector<ProgramPoint> newest;
    for (int i = 0; i < 12; ++i) {
        const double median = 1e9 * noise(i) * (i == 7 ? 0.96 : 1.0);
        // Numbering from 10 gives each name two digits, node10 to node21, so sorting by name keeps
        // the order of i. The slow host, i = 7, is node17 and stays at index 7.
        const Result result = synthetic_result("node" + std::to_string(i + 10), "2026-12-01T10:00:00Z",
                                               {{"analyzer-f64", {median * 0.999, median, median * 1.001}}});
        ProgramPoint point;
        point.id = i + 1;
        point.host = result.host;
        point.processor = result.context.processor;
        point.figures = result.programs.front();
        newest.push_back(point);
    }
    const std::vector<FleetGroup> view = fleet_view(newest);
    ASSERT_EQ(view.size(), 1u);
    ASSERT_EQ(view[0].hosts.size(), 12u);
    for (const FleetHost& host : view[0].hosts)
        EXPECT_EQ(host.off, host.newest.host == "node17") << host.newest.host << " ratio " << host.ratio;
    // The tolerance allows for the noise: the slow host's own factor is about 0.9989, and the
    // fleet's median may lie up to 0.3 % from 1e9, so the ratio falls between about 0.956 and
    // 0.962.
    EXPECT_NEAR(view[0].hosts[7].ratio, 0.96, 0.005);
}

// Two groups in one call: A has enough hosts to judge, while B has only two with a figure.
TEST(ArchiveCommand, FleetViewKeepsProcessorModelsApartAndNeedsThreeHosts)
{
    std::vector<ProgramPoint> newest;
    const auto host = [&](const std::string& name, const std::string& processor, std::optional<double> median) {
        ProgramPoint point;
        point.host = name;
        point.processor = processor;
        point.figures.program = "analyzer-i64";
        point.figures.sample.median = median;
        newest.push_back(point);
    };
    // Identical figures have no spread: only the noise floor decides.
    host("a1", "A", 100.0);
    host("a2", "A", 100.0);
    host("a3", "A", 100.5);
    host("a4", "A", 102.0);
    // These two lie far apart, but with two hosts nothing tells which of them is off, so neither
    // may be flagged.
    host("b1", "B", 50.0);
    host("b2", "B", 80.0);
    // A host whose result has no median: it must not count as B's third host, but must still be
    // named.
    host("b3", "B", std::nullopt);
    const std::vector<FleetGroup> view = fleet_view(newest);
    ASSERT_EQ(view.size(), 2u);
    EXPECT_EQ(view[0].processor, "A");
    // The mean of the two middle figures, 100.0 and 100.5. It is exact in binary, so comparing for
    // equality is sound.
    EXPECT_EQ(view[0].median, 100.25);
    std::vector<bool> off;
    for (const FleetHost& one : view[0].hosts)
        off.push_back(one.off);
    // 102.0 is 1.7 % above 100.25 and is flagged, so a host can be off by being too fast as well.
    // The others lie within 0.25 %.
    EXPECT_EQ(off, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(view[1].processor, "B");
    EXPECT_EQ(view[1].hosts.size(), 2u);
    EXPECT_FALSE(view[1].hosts[0].off);
    EXPECT_FALSE(view[1].hosts[1].off);
    EXPECT_EQ(view[1].left_out, (std::vector<std::string>{"b3"}));
}

// The same judgement through the store, where the newest result of each host has to be picked
// first.
TEST(ArchiveCommand, HostsPrintsTheFleetAndTheHostThatIsOff)
{
    ScratchFolder folder;
    const std::string archive = (folder.path / "archive.sqlite").string();
    std::vector<std::string> results;
    for (int i = 0; i < 4; ++i) {
        // The third host gets 900, the others 1000, 1001 and 1003. The fleet's median is then
        // 1000.5, and 900 / 1000.5 gives the ratio 0.8996 expected below.
        const double median = i == 2 ? 900.0 : 1000.0 + i;
        // An older result of each host, which the newest one stands for.
        results.push_back(
            write_result(folder.path / ("old" + std::to_string(i)),
                         synthetic_result("n" + std::to_string(i), "2026-11-01T00:00:00Z", {{"analyzer-f64", {1.0}}})));
        results.push_back(write_result(
            folder.path / ("new" + std::to_string(i)),
            synthetic_result("n" + std::to_string(i), "2026-12-01T00:00:00Z", {{"analyzer-f64", {median}}})));
    }
    // Old and new results alternate, so the newest ones have the even numbers #2 to #8. An old
    // figure of 1.0 taken by mistake would show in both the number and the ratio.
    ASSERT_EQ(archive_add(archive, unverified_add(results)).exit_status, 0);
    const CommandOutcome outcome = archive_hosts(archive, "");
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.text,
              "analyzer-f64 on Example CPU @ 3.0GHz: fleet median 1.000 k net QUIPS of 4 hosts, spread 0.22 %; off "
              "beyond 1.0 %\n"
              "  n0  #2  2026-12-01T00:00:00Z  1.000 k net QUIPS  ratio 0.9995\n"
              "  n1  #4  2026-12-01T00:00:00Z  1.001 k net QUIPS  ratio 1.0005\n"
              "  n2  #6  2026-12-01T00:00:00Z  900.0 net QUIPS  ratio 0.8996  OFF: 10 % slower than the fleet\n"
              "  n3  #8  2026-12-01T00:00:00Z  1.003 k net QUIPS  ratio 1.0025\n"
              "1 host is off\n");
    // Naming a program nobody ran is answered in text, not treated as a failure.
    EXPECT_EQ(archive_hosts(archive, "analyzer-i16").text, "no result in the archive of analyzer-i16\n");
}

// An archive that is not there yet, or an empty file, holds no result: what
// lists results lists none, and a result named by its number is not there.
TEST(ArchiveCommand, AnArchiveNotThereIsAnEmptyOne)
{
    ScratchFolder folder;
    const std::string missing = (folder.path / "none.sqlite").string();
    const std::string empty = (folder.path / "empty.sqlite").string();
    // The file exists but holds no bytes, which is the second form of an empty store.
    write_file(empty, "");
    for (const std::string& archive : {missing, empty}) {
        SCOPED_TRACE(archive);
        // All the listing commands run while this array is built, before any outcome is checked.
        // Each one answers an empty store with exit status 0 and a sentence in text.
        const std::pair<CommandOutcome, std::string> listings[] = {
            {archive_list(archive, {}), "no result in the archive matches\n"},
            {archive_trend(archive, {"analyzer-f64", "", ""}), "no result of analyzer-f64 in the archive\n"},
            {archive_hosts(archive, ""), "no result in the archive\n"},
            {archive_floor(archive, {}), "no result in the archive\n"},
        };
        for (const auto& [outcome, text] : listings) {
            EXPECT_EQ(outcome.exit_status, 0) << outcome.messages;
            EXPECT_EQ(outcome.text, text);
            EXPECT_EQ(outcome.messages, "");
        }
        const CommandOutcome checked = archive_check(archive, {});
        EXPECT_EQ(checked.exit_status, 0) << checked.messages;
        EXPECT_EQ(checked.messages, "");
        // Asking for one result by its number differs from listing: the result is not there, so
        // the command fails.
        const std::pair<CommandOutcome, const char*> by_number[] = {{archive_show(archive, 1), "show"},
                                                                    {archive_export(archive, 1, ""), "export"}};
        for (const auto& [outcome, subcommand] : by_number) {
            EXPECT_EQ(outcome.exit_status, 1);
            EXPECT_EQ(outcome.messages, "zorm archive " + std::string(subcommand) + ": no result #1 in the archive\n");
        }
    }
    // Checked after all the commands have run on both paths: none of them may create the archive
    // or write a first page into the empty file.
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);
}

// An archive that cannot be used is named by the subcommand that tried.
TEST(ArchiveCommand, SaysWhichArchiveCannotBeUsed)
{
    ScratchFolder folder;
    const std::string not_sqlite = (folder.path / "notes.txt").string();
    // The file must hold something: an empty one would count as an empty store and be accepted by
    // the queries.
    write_file(not_sqlite, "not a database, only text that is long enough to be looked at as one\n");
    const std::pair<CommandOutcome, const char*> outcomes[] = {
        {archive_list(not_sqlite, {}), "list"},
        {archive_show(not_sqlite, 1), "show"},
        {archive_export(not_sqlite, 1, ""), "export"},
        {archive_trend(not_sqlite, {"analyzer-f64", "", ""}), "trend"},
        {archive_hosts(not_sqlite, ""), "hosts"},
        {archive_check(not_sqlite, {}), "check"},
        {archive_floor(not_sqlite, {}), "floor"},
        {archive_check_store(not_sqlite), "check-store"},
        {archive_add(not_sqlite, {{valid_result}, {}, false, {}}), "add"},
    };
    for (const auto& [outcome, subcommand] : outcomes) {
        SCOPED_TRACE(subcommand);
        // Each of them fails here, also the listings that succeed on an archive that is not there:
        // a file of another kind must not pass for an empty store.
        EXPECT_EQ(outcome.exit_status, 1);
        // Only the subcommand and the path are pinned; the reason after them may be worded freely.
        EXPECT_TRUE(outcome.messages.starts_with("zorm archive " + std::string(subcommand) + ": " + not_sqlite + ": "))
            << outcome.messages;
    }
}

} // namespace zorm
