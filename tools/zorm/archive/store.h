// The archive: every result zorm was given to keep, in one store, with the
// figures its history, trend, check and fleet view read. The store is this
// one interface; sqlite_store.cpp implements it on one SQLite file, and a
// server database would implement the same declarations (docs/archive.md).
#pragma once

#include "tools/common/problem.h"
#include "tools/zorm/result/records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorm {

// The layout this zorm writes. A store of an older layout is brought forward
// when it is opened; one of a newer layout is refused and left as it is.
inline constexpr int archive_layout = 5;

// How far a result's date may lie after the time it was added: the clocks
// of a fleet's hosts and of the machine adding their results disagree a
// little, and a clock kept in local time by more, up to a day. A later date
// cannot be a result's own: add refuses it, and the newest of a host is the
// result added last among those of a date no later than this after adding.
inline constexpr int date_allowance_hours = 24;

// add needs a store it can write, and makes one where none is; to the
// queries a store that is not there, or an empty file, is an empty store,
// and they make nothing.
enum class StoreUse { add, query };

// A result as it is handed to the store: its bytes, kept verbatim, and what
// the reader made of them.
struct ResultToStore {
    std::string document;
    Result result;
    std::vector<std::string> tags;
    bool verified = true; // false when added with --no-verify
    // Verified by the caller just before, not by add (--already-verified).
    bool verified_before_add = false;
};

struct AddedResult {
    std::int64_t id = 0;
    bool added = false; // false: the same bytes were stored before, as id
};

// What identifies a result and where it came from, without its document.
struct StoredEntry {
    std::int64_t id = 0;
    std::string sha256;
    std::string date;  // the result's own date
    std::string added; // when the store took it, UTC
    std::string host;
    std::string processor;
    std::string build; // compiler version, build type and flags (build_context)
    bool verified = true;
    bool verified_before_add = false; // verified by whoever added it, not by add
    std::vector<std::string> tags;
    std::vector<ProgramSummary> programs; // the figures per program, from its runs
};

// Empty fields do not filter.
struct EntryFilter {
    std::string host;
    std::string program;
    std::string since; // results dated at or after this ISO 8601 prefix
    std::string tag;
};

struct StoredDocument {
    StoredEntry entry;
    std::string document;
};

// One program's figures in one stored result, with the net figures of its
// counted runs, as the trend, the check and the fleet view need them.
struct ProgramPoint {
    std::int64_t id = 0;
    std::string date;
    std::string host;
    std::string processor;
    std::string build;
    ProgramSummary figures;
    std::vector<double> run_figures; // the counted runs' net QUIPS, in run order
    MeasuringSettings settings;      // its result's
};

// One program's figure in one stored result as the noise floor reads it
// (noise_floor.h): the median of its counted runs (side A's of an
// interleaved result) and, for an A/A interleaved result, how far its two
// sides' medians lay apart.
struct FloorPoint {
    std::int64_t id = 0;
    std::string date;
    std::string host;
    std::string program;
    std::string settings; // floor_settings (noise_floor.h): what makes figures comparable
    std::string build;
    std::optional<double> median;
    std::optional<double> same_build_ratio; // an A/A result's side B median over side A's
};

// Empty texts do not filter; before, when not 0, keeps the results dated
// before that result (of the same date: added before it).
struct FloorFilter {
    std::string host;
    std::string program;
    std::string settings;
    std::int64_t before = 0;
};
// Which earlier results make a baseline: those of the point's measuring
// settings alone, or those of any (--allow-different-settings).
enum class BaselineSettings { same, any };

struct Connection;

class Store {
public:
    // Opens (for add: creates) the store, refusing a file that is not a zorm
    // archive or comes from a newer zorm, and bringing an older layout
    // forward once the whole store is found sound. Damage elsewhere is
    // reported by the query or add that meets it (and by damage()). Every
    // problem of the store names its path.
    static Checked<Store> open(const std::string& path, StoreUse use);

    // One transaction: the document, its host, tags, figures and runs, or
    // nothing at all.
    Checked<AddedResult> add(const ResultToStore& result);
    // Oldest first.
    Checked<std::vector<StoredEntry>> list(const EntryFilter& filter);
    // None when no result has that id.
    Checked<std::optional<StoredDocument>> find(std::int64_t id);
    // The id of the result stored with exactly these bytes (its identity,
    // their SHA-256), none when there is no such result.
    Checked<std::optional<std::int64_t>> stored_as(const std::string& document);
    // Every page, index and row of the store read and checked (SQLite's
    // integrity check): what was found wrong, a line each, up to a hundred;
    // none when the store is sound. It reads the whole file.
    Checked<std::vector<std::string>> damage();

    // Each read of a stored document (find, and the results behind the
    // points below) checks that its bytes are still those its identity, their
    // SHA-256, names: a changed byte is reported as damage, never shown.

    // The program's history, by host, then date, oldest first; an empty host
    // stands for every host. Without the runs' figures.
    Checked<std::vector<ProgramPoint>> history(const std::string& program, const std::string& host);
    // The newest result of each host for each program (or the one named), by
    // host, then program: the one added last among those of a plausible date
    // (date_allowance_hours).
    Checked<std::vector<ProgramPoint>> newest(const std::string& program, const std::string& host);
    // The count results added before the point, of its host, program and
    // build and of a plausible date, and of its measuring settings unless any
    // are asked for (then of its program's build with any clock), newest
    // first.
    Checked<std::vector<ProgramPoint>> before(const ProgramPoint& point, int count, BaselineSettings settings);
    // The results of the point's host and program (its build with any clock)
    // tagged tag, the point itself left out, newest first.
    Checked<std::vector<ProgramPoint>> tagged(const ProgramPoint& point, const std::string& tag);

    // The points of the noise floor, by host, program and settings, then
    // date, oldest first (sqlite_floor.cpp).
    Checked<std::vector<FloorPoint>> floor_points(const FloorFilter& filter);
    // The settings a stored result's program ran with, as floor_settings
    // gives them; none when the store has no such point.
    Checked<std::optional<std::string>> settings_of(std::int64_t id, const std::string& program);

    explicit Store(std::unique_ptr<Connection> connection);
    ~Store();
    Store(Store&&) noexcept;
    Store& operator=(Store&&) noexcept;

private:
    std::unique_ptr<Connection> connection_;
};

// The build a result's programs were made by, as the store compares builds:
// "g++ 12.2.0, Release, -O3 -march=native".
std::string build_context(const Context& context);

// Where the archive lies when --archive is not given: ZORM_ARCHIVE, else
// $XDG_DATA_HOME/zorm/archive.sqlite, else ~/.local/share/zorm/archive.sqlite.
std::string default_archive_path();

} // namespace zorm
