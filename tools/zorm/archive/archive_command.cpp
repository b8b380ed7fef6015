/*
 * Carries out the subcommands add, check-store, list, show and export of the archive, and supplies
 * the helpers that open a store and word a refusal. The entry points return a CommandOutcome that
 * holds the text for standard output, the messages for standard error and the exit status. A
 * Checked value is tested before it is used; a missing one ends the command through
 * archive_failure, while add collects its refusals through not_added and goes on to the next
 * result. While add runs, its results share one open store, one kernel reference and the list of
 * results given so far, so the order on the command line matters to verification.
 */
#include "tools/zorm/archive/archive_command.h"

#include "tools/common/files.h"
#include "tools/common/text.h"
#include "tools/zorm/command_line.h"

#include <algorithm>
#include <ctime>
#include <deque>
#include <filesystem>
#include <optional>
#include <system_error>

namespace zorm {

namespace {

// What each line of a subcommand's messages begins with: "zorm archive add: ".
std::string subcommand_prefix(std::string_view subcommand)
{
    return "zorm archive " + std::string(subcommand) + ": ";
}

// Ends in ": ", so not_added puts the reason right behind it.
const std::string add_prefix = subcommand_prefix("add");

// The program names of an entry in one column of list's line, with one space between them. An
// entry without programs gives "(no run)" so that the column is not blank.
std::string programs_text(const StoredEntry& entry)
{
    std::string text;
    for (const ProgramSummary& program : entry.programs) {
        if (!text.empty())
            text += ' ';
        text += shown_text(program.program);
    }
    return text.empty() ? "(no run)" : text;
}

// Fills up with spaces on the right; a text longer than width comes back whole. The sizes are
// compared before they are subtracted because they are unsigned: 3 less 5 would wrap round to a
// huge count.
std::string padded(const std::string& text, std::size_t width)
{
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// One stored result's figures for one program, for people.
std::string figures_text(const ProgramSummary& figures)
{
    std::string text = shown_text(figures.program) + ": ";
    // Without a median there is nothing more to dereference, so the line ends here with the number
    // of runs.
    if (!figures.sample.median)
        return text + "no counted run of " + std::to_string(figures.runs);
    text += "median " + prefixed_figure(*figures.sample.median) + " net QUIPS, " +
            std::to_string(figures.sample.count) + " counted of " + std::to_string(figures.runs) + " runs";
    // One counted run has no range to tell. From two on, min, max and spread_percent are
    // dereferenced unchecked, so a sample must carry them whenever its count is above 1.
    if (figures.sample.count > 1)
        text += " (" + prefixed_figure(*figures.sample.min) + " to " + prefixed_figure(*figures.sample.max) +
                ", spread " + percent_figure(*figures.spread_percent) + ")";
    return text;
}

// Why a result's date cannot be its own: it lies after the time of adding
// by more than the allowance. A date not in the form zorm writes is kept
// as it is (it is never a host's newest).
std::optional<std::string> date_from_the_future(const std::string& date)
{
    // Zeroed first, because strptime fills in only the fields that its format names.
    std::tm parts{};
    const char* end = ::strptime(date.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    // strptime stops at the first character it did not use, so anything after the "Z" also makes
    // this a date of another form.
    if (end == nullptr || *end != '\0')
        return std::nullopt;
    const std::time_t now = std::time(nullptr);
    // timegm reads the fields as UTC, so the host's time zone plays no part. The bound itself is
    // still accepted: with an allowance of 24 hours, a date exactly 24 hours ahead passes and one
    // a second later is refused.
    if (::timegm(&parts) <= now + std::time_t{date_allowance_hours} * 3600)
        return std::nullopt;
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    // A date with a four-digit year takes 20 characters and the terminating null, so 32 are
    // enough.
    char now_text[32];
    std::strftime(now_text, sizeof now_text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return "dated " + date + ", more than " + std::to_string(date_allowance_hours) + " hours after " + now_text +
           ", when it is added: no result comes from the future";
}

// Told on standard output and without touching the exit status, since a result that is kept
// already is no failure.
std::string already_archived(const std::string& path, std::int64_t id)
{
    return shown_text(path) + ": already archived as #" + std::to_string(id) + "; nothing added\n";
}

// A result not added: why, on standard error, and exit status 1.
void not_added(CommandOutcome& outcome, const std::string& why)
{
    // Messages pile up and nothing in add_one sets the status back, so one refusal among many
    // results makes the whole command end with 1.
    outcome.messages += add_prefix + why + "\n";
    outcome.exit_status = exit_failed;
}

// What add says of one result: its line on standard output, or why it was
// not stored on standard error. given: the results read before it, whose
// runs its runs must not copy; it joins them.
void add_one(Store& store, const std::string& named, const AddRequest& request, KernelReference& reference,
             std::deque<LoadedResult>& given, CommandOutcome& outcome)
{
    const std::string path = result_path(named);
    const Checked<std::string> document = read_whole_file(path);
    if (!document.value)
        return not_added(outcome, document.problem + "; not added");
    // A result kept already is known by its bytes alone: it is neither read
    // nor verified again.
    const Checked<std::optional<std::int64_t>> known = store.stored_as(*document.value);
    // Two layers are told apart here: no outer value means that the store could not answer, an
    // empty inner one that these bytes are not archived yet.
    if (!known.value)
        return not_added(outcome, shown_text(known.problem));
    if (*known.value) {
        outcome.text += already_archived(path, **known.value);
        return;
    }
    const Checked<LoadedResult> reading = read_result_json(*document.value, path);
    if (!reading.value)
        return not_added(outcome, reading.problem + "; not added");
    // Comes before the verification, so a date that rules the result out costs no run of it. It
    // holds for results added with --no-verify or --already-verified too.
    if (const std::optional<std::string> future = date_from_the_future(reading.value->result.date))
        return not_added(outcome, shown_text(path) + ": refused: " + shown_text(*future));
    // Both ways of skipping the verification meet here, but they are stored differently below:
    // --already-verified still counts as verified.
    const bool verify = request.verify && !request.already_verified;
    if (verify) {
        // Collected before this result joins given, or it would be compared with its own runs.
        std::vector<const LoadedResult*> given_before;
        given_before.reserve(given.size());
        for (const LoadedResult& before : given)
            given_before.push_back(&before);
        // The pointers just collected stay good because push_back on a deque does not move its
        // elements; a vector could reallocate and leave them dangling. A result refused below
        // stays in given as well, so a later copy of its runs is still held against it.
        given.push_back(*reading.value);
        const FileVerdict verdict =
            verify_result_by_run(*reading.value, reference, request.verify_options, given_before).file;
        // Only not_valid refuses. With any other verdict the result goes on to the store, and the
        // verdict's text is not shown.
        if (verdict.verdict == Validity::not_valid) {
            // The verdict's text has to come first, since the refusal after it points to what
            // stands above.
            outcome.messages += said_by("zorm archive add", verdict.text);
            return not_added(outcome, shown_text(path) + ": refused: not valid (zorm verify tells why above)");
        }
    }
    const Result& result = reading.value->result;
    // The last two fields say whether the result counts as verified and whether that was done
    // beforehand: a normal add that passed gives true and false, --already-verified true and true,
    // --no-verify alone false and false.
    const Checked<AddedResult> added = store.add(
        {*document.value, result, request.tags, verify || request.already_verified, request.already_verified});
    if (!added.value)
        return not_added(outcome, shown_text(added.problem));
    // The store has the last word on whether the bytes are new, even though stored_as did not know
    // them above. The id is then that of the result kept already.
    if (!added.value->added) {
        outcome.text += already_archived(path, added.value->id);
        return;
    }
    outcome.text += shown_text(path) + ": added as #" + std::to_string(added.value->id) + " (" +
                    shown_text(result.host) + ", " + shown_text(result.date) +
                    (request.already_verified ? ", verified before adding"
                     : verify                 ? ""
                                              : ", not verified") +
                    ")\n";
}

// The stored result numbered id, or why there is none.
Checked<StoredDocument> find_result(const std::string& archive, std::int64_t id)
{
    Checked<Store> opened = open_archive(archive, StoreUse::query);
    if (!opened.value)
        return {std::nullopt, opened.problem};
    Checked<std::optional<StoredDocument>> found = opened.value->find(id);
    if (!found.value)
        return {std::nullopt, found.problem};
    // The query itself worked but no row has this number, which callers report like any other
    // problem.
    if (!*found.value)
        return {std::nullopt, "no result #" + std::to_string(id) + " in the archive"};
    // Moved out of the local optional, so the caller owns the document after the store opened here
    // is gone.
    return {std::move(**found.value), {}};
}

} // namespace

Checked<Store> open_archive(const std::string& archive, StoreUse use)
{
    return Store::open(archive.empty() ? default_archive_path() : archive, use);
}

CommandOutcome archive_failure(std::string_view subcommand, const Problem& problem)
{
    // One line, whatever names of the command line or the store it holds.
    return {exit_failed, {}, subcommand_prefix(subcommand) + shown_text(problem) + "\n"};
}

CommandOutcome refused_output(std::string_view subcommand, const std::string& archive, const std::string& output)
{
    // The default is filled in just as open_archive does it, so the check covers the very file
    // that would be opened.
    const std::string store = archive.empty() ? default_archive_path() : archive;
    // For a store "a.sqlite" this guards "a.sqlite", "a.sqlite-wal" and "a.sqlite-shm", the last
    // two being SQLite's write-ahead log and its shared-memory index.
    if (const Problem refused = check_not_an_input(output, {store, store + "-wal", store + "-shm"}); !refused.empty())
        return {exit_bad_command_line, {}, subcommand_prefix(subcommand) + refused + "\n"};
    // Callers tell leave from refusal by the messages being empty, so a refusal must always carry
    // one.
    return {};
}

CommandOutcome archive_add(const std::string& archive, const AddRequest& request)
{
    Checked<Store> opened = open_archive(archive, StoreUse::add);
    if (!opened.value)
        return archive_failure("add", opened.problem);
    // One reference serves all the results; the request's work limit has to be in it before the
    // first of them is verified.
    KernelReference reference;
    reference.work_bytes_limit = request.verify_options.work_bytes_limit;
    CommandOutcome outcome;
    std::deque<LoadedResult> given;
    // What goes wrong with one result is noted in outcome only, so the loop reaches every result
    // named.
    for (const std::string& named : request.results)
        add_one(*opened.value, named, request, reference, given, outcome);
    return outcome;
}

CommandOutcome archive_check_store(const std::string& archive)
{
    const std::string path = archive.empty() ? default_archive_path() : archive;
    // As for the queries, an archive not there yet is an empty one, with no
    // page to be damaged.
    if (std::error_code error; !std::filesystem::exists(path, error))
        return {exit_done, shown_text(path) + ": no archive there yet, so nothing to check\n", {}};
    Checked<Store> opened = open_archive(archive, StoreUse::query);
    if (!opened.value)
        return archive_failure("check-store", opened.problem);
    // No value means that the check could not be carried out; a list with lines in it means that
    // it ran and found damage. Both end with status 1, but with different messages.
    const Checked<std::vector<std::string>> damage = opened.value->damage();
    if (!damage.value)
        return archive_failure("check-store", damage.problem);
    if (damage.value->empty())
        return {exit_done, shown_text(path) + ": sound (every page, index and row checked)\n", {}};
    std::string found = shown_text(path) + ": the archive is damaged; left as it is. SQLite's integrity check found:\n";
    for (const std::string& line : *damage.value)
        found += "  " + shown_text(line) + "\n";
    return {exit_failed, {}, said_by("zorm archive check-store", found)};
}

CommandOutcome archive_list(const std::string& archive, const EntryFilter& filter)
{
    Checked<Store> opened = open_archive(archive, StoreUse::query);
    if (!opened.value)
        return archive_failure("list", opened.problem);
    const Checked<std::vector<StoredEntry>> listing = opened.value->list(filter);
    if (!listing.value)
        return archive_failure("list", listing.problem);
    const std::vector<StoredEntry>& entries = *listing.value;
    // A first pass finds the widest id and host so that the columns line up: with ids 7 and 120
    // the width is 4, counting the "#", and "#7" gets two spaces more.
    std::size_t id_width = 0;
    std::size_t host_width = 0;
    for (const StoredEntry& entry : entries) {
        id_width = std::max(id_width, std::to_string(entry.id).size() + 1);
        // Measured on the text as shown, since that is what is padded below and its length may
        // differ from the stored one.
        host_width = std::max(host_width, shown_text(entry.host).size());
    }
    CommandOutcome outcome;
    for (const StoredEntry& entry : entries) {
        std::string line = padded(std::string("#").append(std::to_string(entry.id)), id_width) + "  " +
                           shown_text(entry.date) + "  " + padded(shown_text(entry.host), host_width) + "  " +
                           programs_text(entry);
        if (!entry.tags.empty())
            line += "  [" + shown_text(joined(entry.tags, ", ")) + "]";
        if (!entry.verified)
            line += "  (not verified)";
        outcome.text += line + "\n";
    }
    // An empty listing is an answer and not a failure, so the exit status stays as it was.
    if (entries.empty())
        outcome.text = "no result in the archive matches\n";
    return outcome;
}

CommandOutcome archive_show(const std::string& archive, std::int64_t id)
{
    const Checked<StoredDocument> found = find_result(archive, id);
    if (!found.value)
        return archive_failure("show", found.problem);
    const StoredEntry& entry = found.value->entry;
    std::string text = std::string("#").append(std::to_string(entry.id)) + "\n";
    text += "sha256:     " + shown_text(entry.sha256) + "\n";
    text += "date:       " + shown_text(entry.date) + " (added " + shown_text(entry.added) + ")\n";
    text += "host:       " + shown_text(entry.host) + "\n";
    text += "processor:  " + shown_text(entry.processor) + "\n";
    text += "build:      " + shown_text(entry.build) + "\n";
    // Whether the result was verified is asked first, so verified_before_add is looked at only for
    // results that count as verified.
    text += std::string("verified:   ") +
            (!entry.verified             ? "no (added with --no-verify)"
             : entry.verified_before_add ? "yes, before it was added (added with --already-verified)"
                                         : "yes") +
            "\n";
    text += "tags:       " + (entry.tags.empty() ? std::string("(none)") : shown_text(joined(entry.tags, ", "))) + "\n";
    for (const ProgramSummary& program : entry.programs)
        text += figures_text(program) + "\n";
    return {exit_done, text, {}};
}

CommandOutcome archive_export(const std::string& archive, std::int64_t id, const std::string& output)
{
    // Refused before the store is opened, so a forbidden output leads to no reading or writing at
    // all.
    if (CommandOutcome refused = refused_output("export", archive, output); !refused.messages.empty())
        return refused;
    const Checked<StoredDocument> found = find_result(archive, id);
    if (!found.value)
        return archive_failure("export", found.problem);
    // The document goes out without shown_text, which is for messages; the export has to match the
    // stored bytes exactly.
    if (output.empty())
        return {exit_done, found.value->document, {}};
    const Problem problem = write_file_atomically(output, found.value->document);
    if (!problem.empty())
        return archive_failure("export", problem);
    return {};
}

} // namespace zorm
