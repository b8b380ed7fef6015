// The store: what is added comes back byte for byte and only once; the
// figures, filters and history queries; an older layout brought forward; and
// files that are not archives, damaged or newer refused and left as they are.
#include "harness/files.h"
#include "harness/synthetic_results.h"
#include "tools/common/sha256.h"
#include "tools/zorm/archive/store.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace zorm {

namespace {

// Opens a store or throws. GoogleTest's ASSERT macros need a function returning void, and this one
// returns the store; GoogleTest reports the exception as a failure of the test.
Store open_for(const std::filesystem::path& path, StoreUse use = StoreUse::add)
{
    Checked<Store> opened = Store::open(path.string(), use);
    if (!opened.value)
        throw std::runtime_error(opened.problem);
    return std::move(*opened.value);
}

// For results expected to be new: a duplicate counts as a failure here, so a test of duplicates
// calls the store's add itself. On a failed add the id returned is 0.
std::int64_t add_to(Store& store, const ResultToStore& result)
{
    const Checked<AddedResult> outcome = store.add(result);
    EXPECT_EQ(outcome.problem, "");
    EXPECT_TRUE(outcome.value && outcome.value->added);
    return outcome.value ? outcome.value->id : 0;
}

// What a query of the store answered, failing the test where it failed.
template <typename Value>
Value answered(Checked<Value> checked)
{
    // The failure is recorded without stopping the test, and an empty value stands in for the
    // answer. Callers that index into the answer assert its size first.
    EXPECT_EQ(checked.problem, "");
    return checked.value ? std::move(*checked.value) : Value{};
}

// Keeps the order of the entries, so comparing the ids also checks how the listing is sorted.
std::vector<std::int64_t> ids_of(const std::vector<StoredEntry>& entries)
{
    std::vector<std::int64_t> ids;
    for (const StoredEntry& entry : entries)
        ids.push_back(entry.id);
    return ids;
}

// SQL run on a file through SQLite itself, as another program (or an older
// zorm) would have left it.
void run_sql(const std::filesystem::path& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // The message is copied before SQLite's buffer is freed, and the database is closed before the
    // assertion, because a failing ASSERT returns at once and would skip both. Freeing a null
    // message is harmless.
    const std::string text = message == nullptr ? "" : message;
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(code, SQLITE_OK) << text;
}

// A quoted SQL string literal of the text.
std::string sql_text(const std::string& text)
{
    // Doubles each single quote, as SQL asks: it's becomes 'it''s'.
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// A store of twenty results, then every page but the first (the header and
// the schema) overwritten; the header's bytes 16 and 17 give the page size.
void make_damaged_store(const std::filesystem::path& path)
{
    {
        // The inner block destroys the store before the file is read as bytes, so the overwriting
        // below does not happen under an open database.
        Store store = open_for(path);
        for (int i = 0; i < 20; ++i)
            add_to(store, unverified(synthetic_result("host" + std::to_string(i), "2026-12-01T10:00:00Z",
                                                      {{"analyzer-f64", {100.0 + i}}})));
        // The store has to be whole at this point, so that damage found later can come only from
        // the overwriting.
        EXPECT_EQ(answered(store.damage()), std::vector<std::string>{});
    }
    std::string bytes = read_file(path);
    // The two bytes are big-endian: 0x10 and 0x00 give 4096. The casts to unsigned char keep a
    // byte above 127 from turning negative and spoiling the sum.
    const std::size_t page_size =
        static_cast<std::size_t>(static_cast<unsigned char>(bytes[16])) << 8 | static_cast<unsigned char>(bytes[17]);
    // Makes sure that there is more than one page after the first to overwrite.
    ASSERT_GT(bytes.size(), 2 * page_size);
    // Starting at the second page keeps the header readable, so the file still passes for an
    // SQLite database and the damage shows only further in. The pattern depends on the position
    // alone and is the same on each run.
    for (std::size_t i = page_size; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 37);
    write_file(path, bytes);
}

// Shared by the tests below, which copy a result before changing it. By date the order is
// alpha_old, beta, alpha_new, and tests add them in another order to tell sorting by date from
// sorting by insertion.
const Result alpha_old = synthetic_result("alpha", "2026-11-01T10:00:00Z", {{"analyzer-f64", {100, 101, 102}}});
const Result alpha_new = synthetic_result("alpha", "2026-12-01T10:00:00Z",
                                          {{"analyzer-f64", {110, 111, 112}}, {"analyzer-i64", {50, 51, 52}}});
const Result beta = synthetic_result("beta", "2026-11-15T10:00:00Z", {{"analyzer-i64", {60, 61, 62}}});

} // namespace

TEST(ArchiveStore, GivesBackTheBytesAddedAndKeepsOneCopy)
{
    ScratchFolder folder;
    // The test does not create the folder named deep, so opening the store for adding has to.
    Store store = open_for(folder.path / "deep" / "archive.sqlite");
    // Bytes no writer would choose: the store keeps what it was given.
    ResultToStore odd = unverified(alpha_old);
    odd.document = "\xEF\xBB\xBF" + odd.document + "\r\n\0 ";
    const std::int64_t id = add_to(store, odd);

    const std::optional<StoredDocument> found = answered(store.find(id));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->document, odd.document);
    EXPECT_EQ(found->entry.sha256.size(), 64u);

    // Adding the same bytes again is not an error: there is a value, it holds the first id, and
    // its added flag is false.
    const Checked<AddedResult> again = store.add(odd);
    ASSERT_TRUE(again.value) << again.problem;
    EXPECT_FALSE(again.value->added);
    EXPECT_EQ(again.value->id, id);
    EXPECT_EQ(answered(store.list({})).size(), 1u);
    // An id not in the store is an answer too. The query succeeds and the optional inside it is
    // empty.
    EXPECT_FALSE(answered(store.find(id + 1)));

    // The bytes alone name the result stored, before anything reads them.
    EXPECT_EQ(answered(store.stored_as(odd.document)), id);
    // One more space makes other bytes and so an unknown document, even though JSON would read the
    // same.
    EXPECT_EQ(answered(store.stored_as(odd.document + " ")), std::nullopt);
}

TEST(ArchiveStore, KeepsEachResultsFiguresTagsAndWhetherItWasVerified)
{
    ScratchFolder folder;
    Store store = open_for(folder.path / "archive.sqlite");
    // The tag given twice and out of order must come back once and sorted.
    ResultToStore checked = unverified(alpha_new, {"kernel-6.1", "baseline", "kernel-6.1"});
    checked.verified = true;
    add_to(store, checked);
    add_to(store, unverified(beta));
    ResultToStore verified_before = unverified(alpha_old);
    verified_before.verified = true;
    verified_before.verified_before_add = true;
    add_to(store, verified_before);

    // The list is by date, not by insertion: alpha_old was added last and comes first, and
    // alpha_new, the first added, is entries[2].
    const std::vector<StoredEntry> entries = answered(store.list({}));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].verified);
    EXPECT_TRUE(entries[0].verified_before_add);
    EXPECT_EQ(entries[0].date, alpha_old.date);
    EXPECT_FALSE(entries[1].verified_before_add);
    EXPECT_FALSE(entries[2].verified_before_add);
    const StoredEntry& first = entries[2];
    EXPECT_EQ(first.host, "alpha");
    EXPECT_EQ(first.date, "2026-12-01T10:00:00Z");
    EXPECT_EQ(first.processor, "Example CPU @ 3.0GHz");
    EXPECT_EQ(first.build, "g++ (Debian 12.2.0-14) 12.2.0, Release, -O3");
    EXPECT_TRUE(first.verified);
    EXPECT_FALSE(entries[1].verified);
    EXPECT_EQ(first.tags, (std::vector<std::string>{"baseline", "kernel-6.1"}));
    ASSERT_EQ(first.programs.size(), 2u);
    EXPECT_EQ(first.programs[0].program, "analyzer-f64");
    EXPECT_EQ(first.programs[1].program, "analyzer-i64");
    EXPECT_EQ(first.programs[0].sample.count, 3);
    EXPECT_EQ(first.programs[0].sample.median, 111.0);
    EXPECT_EQ(first.programs[0].sample.min, 110.0);
    EXPECT_EQ(first.programs[0].sample.max, 112.0);
    // The spread is the range over the median: (112 - 110) / 111 is about 1.80 %.
    EXPECT_NEAR(*first.programs[0].spread_percent, 2.0 / 111 * 100, 1e-9);
    // The time of adding is not known beforehand, so only the length of its form is compared.
    EXPECT_EQ(first.added.size(), std::string("2026-12-01T10:00:00Z").size());
}

TEST(ArchiveStore, ListsWhatTheFiltersAskFor)
{
    ScratchFolder folder;
    Store store = open_for(folder.path / "archive.sqlite");
    const std::int64_t old_id = add_to(store, unverified(alpha_old, {"kernel-6.1"}));
    const std::int64_t new_id = add_to(store, unverified(alpha_new));
    const std::int64_t beta_id = add_to(store, unverified(beta, {"kernel-6.1"}));
    const struct {
        // The fields stand in the order host, program, since, tag, and an empty one does not
        // filter. A bare day takes in the results of that day, while one second past beta's
        // 10:00:00 leaves beta out. Filters must hold together: alpha_new has analyzer-i64 and
        // alpha_old has the tag, but neither has both, so that case finds nothing.
        EntryFilter filter;
        std::vector<std::int64_t> ids;
    } cases[] = {
        {{}, {old_id, beta_id, new_id}},
        {{"alpha", "", "", ""}, {old_id, new_id}},
        {{"", "analyzer-i64", "", ""}, {beta_id, new_id}},
        {{"", "", "2026-11-15", ""}, {beta_id, new_id}},
        {{"", "", "2026-11-15T10:00:01", ""}, {new_id}},
        {{"", "", "", "kernel-6.1"}, {old_id, beta_id}},
        {{"alpha", "analyzer-i64", "", "kernel-6.1"}, {}},
        {{"gamma", "", "", ""}, {}},
    };
    for (const auto& one : cases)
        EXPECT_EQ(ids_of(answered(store.list(one.filter))), one.ids)
            << one.filter.host << "|" << one.filter.program << "|" << one.filter.since << "|" << one.filter.tag;
}

TEST(ArchiveStore, AnswersTheHistoryNewestAndBaselineQueries)
{
    ScratchFolder folder;
    Store store = open_for(folder.path / "archive.sqlite");
    const std::int64_t old_id = add_to(store, unverified(alpha_old, {"before-upgrade"}));
    // Same host and program, dated between the two alpha results but built with -O2. It belongs in
    // the history and must stay out of the baseline of the same build.
    const std::int64_t other_build =
        add_to(store, unverified(synthetic_result("alpha", "2026-11-10T10:00:00Z", {{"analyzer-f64", {90}}},
                                                  "Example CPU @ 3.0GHz", "-O2")));
    const std::int64_t new_id = add_to(store, unverified(alpha_new));
    const std::int64_t beta_id = add_to(store, unverified(beta));

    // History runs from the oldest date to the newest and crosses builds. Beta is missing because
    // it has no figures for analyzer-f64.
    const std::vector<ProgramPoint> history = answered(store.history("analyzer-f64", ""));
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].id, old_id);
    EXPECT_EQ(history[1].id, other_build);
    EXPECT_EQ(history[2].id, new_id);
    EXPECT_EQ(history[2].figures.sample.median, 111.0);
    EXPECT_EQ(answered(store.history("analyzer-i64", "beta")).size(), 1u);

    // Empty names mean any host and any program. The answer has one point for each pair of host
    // and program, sorted by host and then program.
    const std::vector<ProgramPoint> newest = answered(store.newest("", ""));
    ASSERT_EQ(newest.size(), 3u); // alpha's two programs, beta's one
    EXPECT_EQ(newest[0].host, "alpha");
    EXPECT_EQ(newest[0].figures.program, "analyzer-f64");
    EXPECT_EQ(newest[0].id, new_id);
    EXPECT_EQ(newest[0].run_figures, (std::vector<double>{110, 111, 112}));
    EXPECT_EQ(newest[2].id, beta_id);
    EXPECT_EQ(answered(store.newest("analyzer-i64", "beta")).size(), 1u);

    // Only the same build counts as history; a tag reaches across builds.
    const std::vector<ProgramPoint> before = answered(store.before(newest[0], 5, BaselineSettings::same));
    // The -O2 result is nearer in date but is passed over, which leaves alpha_old although up to
    // five were asked for.
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].id, old_id);
    EXPECT_EQ(before[0].run_figures, (std::vector<double>{100, 101, 102}));
    // A limit of zero gives no results, not an unlimited search.
    EXPECT_EQ(answered(store.before(newest[0], 0, BaselineSettings::same)).size(), 0u);
    const std::vector<ProgramPoint> tagged = answered(store.tagged(newest[0], "before-upgrade"));
    ASSERT_EQ(tagged.size(), 1u);
    EXPECT_EQ(tagged[0].id, old_id);
}

// A store of the first layout as a zorm of that layout left it (no runs
// table, no settings), holding one result as #7 of host alpha.
void make_first_layout_store(const std::filesystem::path& path, const std::string& document, const std::string& program)
{
    // Written as plain SQL so that it stays the old layout whatever the store's own code creates
    // today. The hash must be that of the document given, because reads compare the two. The
    // figures are fixed at 100, 101 and 102, with a spread of 2 / 101 or 1.98 %, so a caller's
    // document must hold those runs. The id 7 would show any renumbering.
    run_sql(path, R"sql(
        PRAGMA application_id = 1515147853;
        PRAGMA user_version = 1;
        CREATE TABLE hosts (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
        CREATE TABLE results (id INTEGER PRIMARY KEY, sha256 TEXT NOT NULL UNIQUE,
            host_id INTEGER NOT NULL REFERENCES hosts (id), date TEXT NOT NULL, added TEXT NOT NULL,
            verified INTEGER NOT NULL, processor TEXT NOT NULL, build TEXT NOT NULL, document BLOB NOT NULL);
        CREATE INDEX results_by_host ON results (host_id, date);
        CREATE TABLE tags (name TEXT NOT NULL, result_id INTEGER NOT NULL REFERENCES results (id),
            PRIMARY KEY (name, result_id)) WITHOUT ROWID;
        CREATE TABLE figures (result_id INTEGER NOT NULL REFERENCES results (id), program TEXT NOT NULL,
            runs INTEGER NOT NULL, counted_runs INTEGER NOT NULL, median REAL, minimum REAL, maximum REAL,
            spread_percent REAL, PRIMARY KEY (result_id, program));
        CREATE INDEX figures_by_program ON figures (program, result_id);
        INSERT INTO hosts VALUES (1, 'alpha');
        INSERT INTO results VALUES (7, ')sql" +
                      sha256_of_bytes(document) + R"sql(', 1, '2026-11-01T10:00:00Z', '2026-11-02T00:00:00Z', 0,
            'Example CPU @ 3.0GHz', 'g++ (Debian 12.2.0-14) 12.2.0, Release, -O3', )sql" +
                      sql_text(document) + ");\nINSERT INTO figures VALUES (7, " + sql_text(program) +
                      ", 3, 3, 101, 100, 102, 1.98);\n");
}

TEST(ArchiveStore, BringsAStoreOfTheFirstLayoutForward)
{
    ScratchFolder folder;
    const std::filesystem::path path = folder.path / "archive.sqlite";
    const std::string document = result_to_json_text(alpha_old);
    make_first_layout_store(path, document, "analyzer-f64");

    // Opening for queries is enough to bring the old layout forward.
    Store store = open_for(path, StoreUse::query);
    const std::vector<ProgramPoint> newest = answered(store.newest("analyzer-f64", "alpha"));
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest[0].id, 7);
    // The old figures table holds only the summary of the runs, so the single values can come only
    // from the stored document.
    EXPECT_EQ(newest[0].run_figures, (std::vector<double>{100, 101, 102}));
    EXPECT_EQ(newest[0].settings, measuring_settings(alpha_old.settings));
    const std::optional<StoredDocument> found = answered(store.find(7));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->document, document);
    // Layout 3 drew the noise floor's points from the document.
    const std::vector<FloorPoint> floor = answered(store.floor_points({"alpha", "analyzer-f64", "", 0}));
    ASSERT_EQ(floor.size(), 1u);
    EXPECT_EQ(floor[0].median, 101);
    // One result alone has no other of its build to form a ratio with.
    EXPECT_EQ(floor[0].same_build_ratio, std::nullopt);
    // The store must also take a new result after the change of layout, through this same handle
    // opened for queries.
    add_to(store, unverified(beta));
    EXPECT_EQ(answered(store.list({})).size(), 2u);
}

// The settings a check's baseline matches come from the documents stored
// before there were columns for them; a result added since with the same
// settings finds it as its baseline, one of other settings does not.
TEST(ArchiveStore, TakesTheSettingsOfStoredResultsFromTheirDocuments)
{
    ScratchFolder folder;
    const std::filesystem::path path = folder.path / "archive.sqlite";
    Result capped = synthetic_result("alpha", "2026-11-01T10:00:00Z", {{"analyzer-f64-fine", {100, 101, 102}}});
    // 64 << 20 is 67108864 bytes, or 64 MiB. Together with the fine clock it makes settings that
    // differ from the defaults, so a column filled with defaults would be noticed.
    capped.settings.memory_bytes = 64 << 20;
    capped.settings.clock = ClockKind::fine;
    make_first_layout_store(path, result_to_json_text(capped), "analyzer-f64-fine");

    Store store = open_for(path);
    // Only the date differs from the result already stored. That makes it a new document while its
    // settings still match.
    Result later = capped;
    later.date = "2026-11-02T10:00:00Z";
    add_to(store, unverified(later));
    const std::vector<ProgramPoint> newest = answered(store.newest("analyzer-f64-fine", "alpha"));
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest[0].settings, (MeasuringSettings{64 << 20, false, ClockKind::fine}));
    const std::vector<ProgramPoint> before = answered(store.before(newest[0], 5, BaselineSettings::same));
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].id, 7);
    EXPECT_EQ(before[0].settings, newest[0].settings);

    // The change is made to the point in memory alone. The query takes the settings to match from
    // the point it is given, so without the memory limit #7 no longer fits, unless settings of any
    // kind are accepted.
    ProgramPoint uncapped = newest[0];
    uncapped.settings.memory_bytes.reset();
    EXPECT_TRUE(answered(store.before(uncapped, 5, BaselineSettings::same)).empty());
    EXPECT_EQ(answered(store.before(uncapped, 5, BaselineSettings::any)).size(), 1u);
}

TEST(ArchiveStore, RefusesWhatIsNotAnArchiveOrNewerOrDamagedAndLeavesItAsItIs)
{
    ScratchFolder folder;
    const std::filesystem::path text = folder.path / "text.sqlite";
    std::filesystem::create_directory(folder.path / "folder.sqlite");
    write_file(text, "this is a result.json, not an archive\n" + std::string(5000, 'x'));
    const std::filesystem::path other = folder.path / "other.sqlite";
    // A sound SQLite database with someone else's table: being readable by SQLite must not be
    // enough to be taken for an archive.
    run_sql(other, "CREATE TABLE notes (what TEXT); INSERT INTO notes VALUES ('mine');");
    const std::filesystem::path newer = folder.path / "newer.sqlite";
    {
        // The block closes the store before other code changes the version in the file.
        Store store = open_for(newer);
        add_to(store, unverified(beta));
    }
    // One above the current layout is the smallest number that counts as newer, and it follows the
    // constant when the layout changes.
    run_sql(newer, "PRAGMA user_version = " + std::to_string(archive_layout + 1));
    const std::filesystem::path damaged = folder.path / "damaged.sqlite";
    make_damaged_store(damaged);

    const struct {
        std::filesystem::path path;
        const char* says;
    } cases[] = {
        {text, "not an SQLite database"},
        {other, "an SQLite database, but not a zorm archive"},
        {newer, "made by a newer zorm"},
        {damaged, "damaged"},
        {folder.path / "folder.sqlite", "not a file"},
    };
    for (const auto& one : cases) {
        // A folder has no bytes to read, so its text stays empty and the comparison at the end is
        // skipped for it.
        const std::string before = std::filesystem::is_regular_file(one.path) ? read_file(one.path) : "";
        // Both uses are tried on the same file, since opening for adding is the one that might
        // create tables or change the layout.
        for (const StoreUse use : {StoreUse::add, StoreUse::query}) {
            Checked<Store> opened = Store::open(one.path.string(), use);
            std::string problem = opened.problem;
            // Damage the opening does not look for shows when it is read.
            if (opened.value)
                problem = opened.value->list({}).problem;
            // The message has to name the file as well as the reason.
            EXPECT_NE(problem.find(one.path.string() + ": "), std::string::npos) << problem;
            EXPECT_NE(problem.find(one.says), std::string::npos) << problem;
        }
        if (!before.empty()) {
            EXPECT_EQ(read_file(one.path), before) << one.path;
        }
    }
}

// add checks only the pages it reads, and the whole check every page: each
// reports the damage it meets, and neither writes to a damaged store.
TEST(ArchiveStore, ReportsDamageWhereItMeetsItAndTheWholeCheckFindsIt)
{
    ScratchFolder folder;
    const std::filesystem::path path = folder.path / "damaged.sqlite";
    make_damaged_store(path);
    // Read before the store is opened, so that a write during opening would show as well.
    const std::string before = read_file(path);
    {
        Store store = open_for(path);
        const Checked<AddedResult> added = store.add(unverified(beta));
        EXPECT_FALSE(added.value);
        EXPECT_NE(added.problem.find(path.string() + ": the archive is damaged"), std::string::npos) << added.problem;
        const Checked<std::vector<std::string>> damage = store.damage();
        // Two outcomes are accepted: the check cannot finish and reports a problem, or it finishes
        // and lists the damage. An empty list would mean that the damage was missed.
        EXPECT_TRUE(!damage.value || !damage.value->empty());
        if (!damage.value) {
            EXPECT_NE(damage.problem.find(path.string() + ": the archive is damaged"), std::string::npos)
                << damage.problem;
        }
    }
    // Compared after the block has closed the store, so that a write made on closing would also be
    // seen.
    EXPECT_EQ(read_file(path), before);
}

// A blob sorts after every text: a program name stored as one, in a file
// changed by hand, once made the newest results' search find it for ever.
TEST(ArchiveStore, SaysAProgramNameThatIsNotTextIsDamageInsteadOfSearchingForEver)
{
    ScratchFolder folder;
    const std::filesystem::path path = folder.path / "blob.sqlite";
    {
        Store store = open_for(path);
        add_to(store, unverified(synthetic_result("alpha", "2026-12-01T10:00:00Z",
                                                  {{"analyzer-f64", {100.0}}, {"analyzer-i64", {90.0}}})));
    }
    // A column of type TEXT does not turn a blob back into text, so the name stays a blob. The
    // other program's name is left as text.
    run_sql(path, "UPDATE figures SET program = CAST(program AS BLOB) WHERE program = 'analyzer-i64'");
    Store store = open_for(path, StoreUse::query);
    const Checked<std::vector<ProgramPoint>> newest = store.newest("", "");
    // The whole query fails; the intact analyzer-f64 point is not returned as a partial answer.
    EXPECT_FALSE(newest.value);
    EXPECT_NE(newest.problem.find(path.string() + ": the archive is damaged"), std::string::npos) << newest.problem;
}

// The newest result of a host is the one added last among those of a
// plausible date: one dated years after it was added (a store of an older
// zorm may hold it) is never the newest, nor in another's history, and
// one added late with an earlier date is the newest all the same.
TEST(ArchiveStore, TheNewestIsAddedLastAmongResultsOfAPlausibleDate)
{
    ScratchFolder folder;
    Store store = open_for(folder.path / "archive.sqlite");
    const std::int64_t first = add_to(store, unverified(alpha_new));
    add_to(store, unverified(synthetic_result("alpha", "9999-12-31T00:00:00Z", {{"analyzer-f64", {500}}})));
    // Dated a month before the first result but added after it, so a search by date alone would
    // pick the wrong one.
    const std::int64_t late = add_to(store, unverified(alpha_old));
    const std::vector<ProgramPoint> newest = answered(store.newest("analyzer-f64", "alpha"));
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest[0].id, late);
    const std::vector<ProgramPoint> before = answered(store.before(newest[0], 5, BaselineSettings::same));
    ASSERT_EQ(before.size(), 1u);
    // The first result counts as earlier because it was added earlier, though its date is later.
    // The one dated 9999 has the same build and is still left out.
    EXPECT_EQ(before[0].id, first);
}

// A byte changed inside a stored document, which SQLite's own checks cannot
// see, is damage wherever a document is read back: find (show, export) and
// the points of the history, the newest and the baselines (trend, check,
// hosts), each naming the result.
TEST(ArchiveStore, SaysAChangedByteInADocumentIsDamage)
{
    ScratchFolder folder;
    const std::filesystem::path path = folder.path / "archive.sqlite";
    std::int64_t damaged = 0;
    {
        Store store = open_for(path);
        add_to(store, unverified(alpha_old));
        damaged = add_to(store, unverified(alpha_new));
    }
    // The replacement has the same length and changes one letter inside the document. The host's
    // row, the figures and the stored hash stay as they were, so queries still find the result and
    // only the hash gives the change away.
    run_sql(path, "UPDATE results SET document = CAST(replace(CAST(document AS TEXT), '\"alpha\"', '\"alphA\"') AS "
                  "BLOB) WHERE id = " +
                      std::to_string(damaged));
    Store store = open_for(path, StoreUse::query);
    const std::string damage = path.string() + ": the archive is damaged (result #" + std::to_string(damaged) +
                               ": its document is not the bytes of its identity, SHA-256 ";
    // Built by hand, because asking the store for its newest point would already fail on the
    // damage. The id lies after both stored results, and host, build, program and settings match
    // them, so the search for a baseline reaches the changed document.
    ProgramPoint point;
    point.id = damaged + 1;
    point.host = "alpha";
    point.build = build_context(alpha_new.context);
    point.figures.program = "analyzer-f64";
    point.settings = measuring_settings(alpha_new.settings);
    const std::pair<const char*, Problem> reads[] = {
        {"find", store.find(damaged).problem},
        {"history", store.history("analyzer-f64", "").problem},
        {"newest", store.newest("", "").problem},
        {"before", store.before(point, 5, BaselineSettings::same).problem},
    };
    for (const auto& [name, problem] : reads)
        EXPECT_EQ(problem.rfind(damage, 0), 0u) << name << ": " << problem;
    // The damage is confined to one result: the one added just before it can still be read.
    EXPECT_EQ(store.find(damaged - 1).problem, "") << "the other result is whole";
}

TEST(ArchiveStore, QueriesOfAStoreNotThereFindNothingAndMakeNothing)
{
    ScratchFolder folder;
    const std::filesystem::path path = folder.path / "none.sqlite";
    const std::filesystem::path empty = folder.path / "empty.sqlite";
    write_file(empty, "");
    // An empty file is treated like a missing one: opening for queries succeeds and the answers
    // are empty.
    for (const std::filesystem::path& named : {path, empty}) {
        SCOPED_TRACE(named.string());
        Checked<Store> opened = Store::open(named.string(), StoreUse::query);
        ASSERT_TRUE(opened.value) << opened.problem;
        const Checked<std::vector<StoredEntry>> listing = opened.value->list({});
        ASSERT_TRUE(listing.value) << listing.problem;
        EXPECT_TRUE(listing.value->empty());
        const Checked<std::vector<ProgramPoint>> newest = opened.value->newest("", "");
        ASSERT_TRUE(newest.value) << newest.problem;
        EXPECT_TRUE(newest.value->empty());
        const Checked<std::optional<StoredDocument>> found = opened.value->find(1);
        ASSERT_TRUE(found.value) << found.problem;
        // There are two levels here: the outer value says that the query worked, the inner one
        // that no result has this id.
        EXPECT_FALSE(*found.value);
    }
    // Checked after the loop, when both stores are closed, so that a file made on closing would be
    // noticed too.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);
}

TEST(ArchiveStore, DefaultPathFollowsTheEnvironment)
{
    // The archive variable wins, then the data folder, then the home folder. An empty archive
    // variable counts as unset, and a relative data folder is ignored in favour of the home
    // folder.
    const struct {
        const char* archive;
        const char* data_home;
        const char* home;
        const char* path;
    } cases[] = {
        {"/srv/zorm.sqlite", "/data", "/home/u", "/srv/zorm.sqlite"},
        {"", "/data", "/home/u", "/data/zorm/archive.sqlite"},
        {nullptr, "relative", "/home/u", "/home/u/.local/share/zorm/archive.sqlite"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/zorm/archive.sqlite"},
    };
    // A null pointer removes the variable while an empty string sets it to nothing, which lets the
    // cases tell the two apart. All three variables are set for each case, so none carries over
    // from the one before.
    const auto set = [](const char* name, const char* value) {
        if (value == nullptr)
            unsetenv(name);
        else
            setenv(name, value, 1);
    };
    for (const auto& one : cases) {
        set("ZORM_ARCHIVE", one.archive);
        set("XDG_DATA_HOME", one.data_home);
        set("HOME", one.home);
        EXPECT_EQ(default_archive_path(), one.path);
    }
}

} // namespace zorm
