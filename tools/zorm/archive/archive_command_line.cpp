/*
 * Declares the command line of zorm archive with CLI11 and ties its subcommands to the functions
 * that carry them out. Registering and running are two separate steps: a register function binds
 * options to variables, parsing fills these in later, and only then does the returned lambda read
 * them and call the archive function. The variables therefore live in shared pointers that the
 * lambdas capture, since CLI11 keeps writing to them after the register function has returned. One
 * archive path is shared by all the subcommands. Value checks return an empty text for a value
 * they accept and the complaint otherwise, and they may rewrite the value before it is converted.
 */
#include "tools/zorm/archive/archive_command_line.h"

#include "tools/zorm/archive/archive_command.h"
#include "tools/zorm/compare/compare_command_line.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <limits>
#include <memory>
#include <string_view>

namespace zorm {

namespace {

// The archive named by --archive, which every subcommand takes.
using ArchivePath = std::shared_ptr<const std::string>;

// The start of an ISO 8601 date and time, as far as it goes: "2026-12-01",
// "2026-12-01T10", "2026-12-01T10:00:00Z".
bool iso_date_start(std::string_view text)
{
    // A "d" stands for any digit; every other character must appear as it is.
    static constexpr std::string_view form = "dddd-dd-ddTdd:dd:ddZ";
    // At least the whole day is needed, so "2026-12" is refused. Eleven characters would end in a
    // bare "T" with no hour after it; any other cut passes, such as "2026-12-01T1". The upper
    // limit also keeps form[i] within bounds in the loop.
    bool fits = text.size() >= 10 && text.size() <= form.size() && text.size() != 11;
    // The cast is needed because isdigit is undefined for negative values, which a plain char
    // outside ASCII can have.
    for (std::size_t i = 0; fits && i < text.size(); ++i)
        fits = form[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0 : text[i] == form[i];
    return fits;
}

// Whether such a start names a day of the calendar and a time of day. The
// archive compares dates as texts, so one that no calendar has
// ("2026-13-45", "2026-02-29") would match nothing, or the wrong results.
bool on_the_calendar(std::string_view date)
{
    // A field's value; one cut short as its least completion ("T2" as 20 hours).
    const auto field = [date](std::size_t start, std::size_t width) {
        // Takes for granted that the characters it reads are digits, so iso_date_start must have
        // accepted the text first. Places past the end count as 0: a bare date gives 00:00:00 and
        // passes the time checks.
        unsigned value = 0;
        for (std::size_t i = start; i < start + width; ++i)
            value = value * 10 + (i < date.size() ? static_cast<unsigned>(date[i] - '0') : 0);
        return value;
    };
    // ok() knows the length of each month and the leap years: 2028-02-29 passes, 2026-02-29 does
    // not.
    const std::chrono::year_month_day day{std::chrono::year(static_cast<int>(field(0, 4))),
                                          std::chrono::month(field(5, 2)), std::chrono::day(field(8, 2))};
    // A cut field is judged by its least completion: "T2" stands for 20 and passes, "T3" for 30
    // and fails, as no hour begins with 3. A leap second written as 60 is refused.
    return day.ok() && field(11, 2) < 24 && field(14, 2) < 60 && field(17, 2) < 60;
}

// A value check for --since that leaves the value as typed. The form is tested before the calendar
// because on_the_calendar turns characters into digits without looking at them.
std::string since_problem(std::string_view label, std::string& value)
{
    if (!iso_date_start(value))
        return std::string(label) + ": expected a date as 2026-12-01 or 2026-12-01T10:00:00Z, not \"" + value + "\"";
    if (!on_the_calendar(value))
        return std::string(label) + ": \"" + value +
               "\" is no date and time of the calendar (months 01 to 12, days as the month has them, hours "
               "below 24, minutes and seconds below 60)";
    return {};
}

// A whole number in decimal digits, a minus before them for a negative one,
// from smallest to largest, handed on as CLI11 reads it back.
ValueCheck whole_number_within(std::int64_t smallest, std::int64_t largest, const char* kind)
{
    // The lambda outlives this call and holds kind as a bare pointer, so callers must pass a text
    // that lasts, such as a string literal.
    return [smallest, largest, kind](std::string_view label, std::string& value) {
        std::int64_t number = 0;
        const char* end = value.data() + value.size();
        // from_chars takes neither a leading plus nor spaces. A number too large for 64 bits is
        // still read to its last digit, so stop shows whether the text was all number even when
        // the value did not fit.
        const auto [stop, error] = std::from_chars(value.data(), end, number);
        const bool digits_only = stop == end && value.find_first_not_of("-0123456789") == std::string::npos;
        // A proper number that is too big is told apart from a text that is no such number. For
        // --history, 3000000000 is above the largest int, 2147483647, and is called out of range,
        // while 0 falls through to "is not a positive whole number".
        if (digits_only && (error == std::errc::result_out_of_range || (error == std::errc() && number > largest)))
            return std::string(label) + " \"" + value + "\" is out of range: " + kind + " from " +
                   std::to_string(smallest) + " to " + std::to_string(largest);
        // An empty value ends up here too: from_chars reports an invalid argument for it, not a
        // number out of range.
        if (error != std::errc() || stop != end || number < smallest || number > largest)
            return std::string(label) + " \"" + value + "\" is not " + kind;
        value = std::to_string(number); // not "010", which CLI11 would read as octal
        return std::string();
    };
}

// Shared by show and export. The bounds are those of the 64-bit type, so only a text that is no
// whole number or does not fit is refused here; a number that no result has is reported once the
// archive is searched.
void add_id(CLI::App* command, std::int64_t& id)
{
    check_value(*command, add_described_option(command, "id", id, "ID", "The result's number, as list shows it"),
                whole_number_within(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                                    "a whole number"))
        ->required();
}

Command register_add(CLI::App& archive, const ArchivePath& path)
{
    const auto add = std::make_shared<AddRequest>();
    // Kept apart from the request because the option says the opposite of the field: AddRequest
    // has verify, true by default, and the flag turns it off.
    const auto no_verify = std::make_shared<bool>(false);
    CLI::App* command =
        add_command(archive, "add", "Verify results and keep them",
                    "Verifies each result as zorm verify does and keeps it, each in a transaction of its own; a result "
                    "whose bytes are kept already is known by them (their SHA-256) and left as it is, neither read nor "
                    "verified again. A result that is not valid is refused and named, and the others are still added; "
                    "so is a result dated more than a day after the time of adding, which cannot be its own date.",
                    archive_add_exit_meanings);
    add_described_option(command, "results", add->results, "RESULT", "result.json files or the folders holding them")
        ->required();
    // One word per --tag, so that the results after it stay results.
    add_described_option(command, "--tag", add->tags, "TAG", "Attach this tag (may be given again)")
        ->allow_extra_args(false);
    // The option is held on to so that --already-verified can exclude it: a result cannot be both
    // unverified and verified beforehand.
    CLI::Option* unverified =
        add_described_flag(command, "--no-verify", *no_verify,
                           "Keep the results without verifying them; the archive records that they were not verified");
    add_described_flag(command, "--already-verified", add->already_verified,
                       "The results were verified by zorm verify just before (as the fleet's play does): keep them "
                       "as verified without verifying them again; the archive records that they were verified "
                       "before they were added")
        ->excludes(unverified);
    return {command, [path, add, no_verify](const CommandWords&) {
                // Turned round here and not at registration, when the flag has not been parsed
                // yet.
                add->verify = !*no_verify;
                return archive_add(*path, *add);
            }};
}

Command register_check_store(CLI::App& archive, const ArchivePath& path)
{
    CLI::App* command = add_command(
        archive, "check-store", "Check the whole archive file for damage",
        "Reads every page, index and row of the archive and checks them (SQLite's integrity check), which takes "
        "time in proportion to the archive's size (a fraction of a second for 100,000 runs). add and the queries "
        "check only the pages they read, and report the damage they meet there; run this now and then, as the "
        "fleet's play does once per play.",
        archive_check_store_exit_meanings);
    // The path is dereferenced when the command runs; at registration it is still empty, as
    // --archive has not been read.
    return {command, [path](const CommandWords&) { return archive_check_store(*path); }};
}

Command register_list(CLI::App& archive, const ArchivePath& path)
{
    // A filter that is not given keeps its default from EntryFilter, and archive_list gets the
    // whole filter either way.
    const auto filter = std::make_shared<EntryFilter>();
    CLI::App* command = add_command(archive, "list", "List the results kept",
                                    "Lists the results kept, oldest first: number, date, host, programs, tags.",
                                    archive_query_exit_meanings);
    add_described_option(command, "--host", filter->host, "HOST", "Only this host's results");
    check_value(*command,
                add_described_option(command, "--program", filter->program, "PROGRAM",
                                     "Only results with runs of this program"),
                program_problem);
    // Dates are compared as texts, and a shorter text sorts before a longer one that begins with
    // it. So "2026-12-01" lets in "2026-12-01T00:00:00Z" and everything later that day.
    check_value(*command,
                add_described_option(command, "--since", filter->since, "DATE",
                                     "Only results of this date or later (2026-12-01)"),
                since_problem);
    add_described_option(command, "--tag", filter->tag, "TAG", "Only results with this tag");
    return {command, [path, filter](const CommandWords&) { return archive_list(*path, *filter); }};
}

Command register_show(CLI::App& archive, const ArchivePath& path)
{
    // The 0 is only a starting value, since add_id makes the ID required.
    const auto id = std::make_shared<std::int64_t>(0);
    CLI::App* command = add_command(archive, "show", "Describe one result kept",
                                    "Describes a result kept: its digest, date, host, build, tags and figures.",
                                    archive_query_exit_meanings);
    add_id(command, *id);
    return {command, [path, id](const CommandWords&) { return archive_show(*path, *id); }};
}

Command register_export(CLI::App& archive, const ArchivePath& path)
{
    // One object for both values, so that the lambda has a single pointer to keep alive.
    struct ExportRequest {
        std::int64_t id = 0;
        std::string output;
    };
    const auto request = std::make_shared<ExportRequest>();
    CLI::App* command = add_command(archive, "export", "Write a kept result.json back as it was added",
                                    "Writes the result.json kept as ID byte for byte, to standard output or -o.",
                                    archive_query_exit_meanings);
    add_id(command, request->id);
    add_described_option(command, "-o", request->output, "FILE", "Write it into FILE instead");
    return {command, [path, request](const CommandWords&) {
                CommandOutcome outcome = archive_export(*path, request->id, request->output);
                // Marks the outcome as a document and not as text for people. It is set whether
                // the bytes went to standard output or into FILE, and also when the export failed.
                outcome.document = true;
                return outcome;
            }};
}

Command register_trend(CLI::App& archive, const ArchivePath& path)
{
    // Filled by the positional PROGRAM, which must be given, and by two options that may stay
    // empty: no host means every host, no picture means that only the text is printed.
    const auto trend = std::make_shared<TrendRequest>();
    CLI::App* command = add_command(
        archive, "trend", "A program's median over time, per host",
        "Prints, host by host, each result's median net QUIPS of the program, its spread and runs, oldest first; "
        "-o draws the same (needs gnuplot).",
        archive_query_exit_meanings);
    check_value(*command,
                add_described_option(command, "program", trend->program, "PROGRAM", "The program, e.g. analyzer-f64"),
                program_problem)
        ->required();
    add_described_option(command, "--host", trend->host, "HOST", "Only this host");
    add_described_option(command, "-o", trend->picture, "PICTURE",
                         "Draw the trend: a name ending in .png or .svg (needs gnuplot)");
    return {command, [path, trend](const CommandWords&) { return archive_trend(*path, *trend); }};
}

Command register_check(CLI::App& archive, const ArchivePath& path)
{
    // Starts with the defaults of CheckRequest and of the CompareOptions inside it, so options
    // left out keep the values that these types set.
    const auto check = std::make_shared<CheckRequest>();
    CLI::App* command = add_command(
        archive, "check", "Each host's newest result against its history",
        "For each host and program, the newest result's runs (the result added last among those dated no more "
        "than a day after they were added) against the baseline's: the runs of the results added before it of "
        "the same host, program, build, memory cap, pinning and clock (--history, default 5), or of the results "
        "tagged --baseline. Judged as zorm compare judges: the Hodges-Lehmann ratio and its interval, the "
        "Mann-Whitney p-value and the noise threshold; a newest result that is slower is a regression, one that "
        "is faster an improvement. A baseline whose memory cap, pinning or clock differs is not comparable, "
        "unless --allow-different-settings is given, which also lets the history hold results of other settings.",
        archive_check_exit_meanings);
    add_described_option(command, "--host", check->host, "HOST", "Only this host");
    check_value(*command, add_described_option(command, "--program", check->program, "PROGRAM", "Only this program"),
                program_problem);
    add_described_option(command, "--baseline", check->baseline_tag, "TAG",
                         "The results tagged TAG are the baseline, whatever their build");
    // The upper bound is that of int, the type of history, so a value that passes the check also
    // fits the field. The lower bound of 1 rules out a baseline of no results.
    check_value(*command,
                add_described_option(command, "--history", check->history, "N",
                                     "The baseline is the N results before the newest (default 5)"),
                whole_number_within(1, std::numeric_limits<int>::max(), "a positive whole number"), "POSITIVE");
    add_described_option(command, "--alpha", check->compare.alpha, "P",
                         "Significance level, strictly between 0 and 1, as for zorm compare (default 0.05)");
    add_described_option(command, "--threshold", check->compare.threshold, "PERCENT",
                         "Noise threshold in percent, as for zorm compare (default 1)");
    // Added by the helper and not spelled out here; it writes into the same CompareOptions that
    // archive_check judges with.
    add_different_settings_flag(command, check->compare.allow_different_settings);
    add_described_flag(command, "--json", check->compare.json, "Print the same as JSON");
    return {command, [path, check](const CommandWords&) {
                CommandOutcome outcome = archive_check(*path, *check);
                // Only the JSON form counts as a document; the table for people does not. Export,
                // by contrast, sets this in every case.
                outcome.document = check->compare.json;
                return outcome;
            }};
}

Command register_hosts(CLI::App& archive, const ArchivePath& path)
{
    // A single string is all this subcommand needs, so it has no request type; left empty, it
    // stands for every program.
    const auto program = std::make_shared<std::string>();
    CLI::App* command = add_command(
        archive, "hosts", "The fleet's hosts side by side",
        "Per program and processor model, each host's newest median net QUIPS and its ratio to the fleet's median; "
        "a host further from the fleet than three times the fleet's robust spread (and than compare's noise "
        "threshold, 1 %) is flagged OFF.",
        archive_query_exit_meanings);
    check_value(*command, add_described_option(command, "--program", *program, "PROGRAM", "Only this program"),
                program_problem);
    return {command, [path, program](const CommandWords&) { return archive_hosts(*path, *program); }};
}

Command register_floor(CLI::App& archive, const ArchivePath& path)
{
    // Both fields are filters that may stay empty, which takes in every host or every program; the
    // settings are not chosen here, as results are grouped by them.
    const auto request = std::make_shared<FloorRequest>();
    CLI::App* command = add_command(
        archive, "floor", "Each host's noise floor",
        "Per host, program and settings (memory cap, pinning), how far its results have varied from one to the "
        "next: the median gap between the two sides of its A/A interleaved results (zorm run --against its own "
        "programs' folder) where it has at least three, else the median change between its results of one build, "
        "one after the other; of its 20 newest results. archive check and compare --archive judge with the larger "
        "of the threshold and this floor.",
        archive_query_exit_meanings);
    add_described_option(command, "--host", request->host, "HOST", "Only this host");
    check_value(*command, add_described_option(command, "--program", request->program, "PROGRAM", "Only this program"),
                program_problem);
    return {command, [path, request](const CommandWords&) { return archive_floor(*path, *request); }};
}

} // namespace

Command register_archive(CLI::App& parent)
{
    // Made once and handed to every registration, so that the value of --archive reaches whichever
    // subcommand runs. It stays empty when the option is not given, and the archive functions then
    // use the default path.
    const auto path = std::make_shared<std::string>();
    CLI::App* command = add_command(
        parent, "archive", "Keep results and follow their history, host by host",
        "Keeps results in one SQLite file (--archive FILE, else ZORM_ARCHIVE, else "
        "$XDG_DATA_HOME/zorm/archive.sqlite, else ~/.local/share/zorm/archive.sqlite) and reads them back: "
        "their list, one result, its result.json as it was added, a program's trend per host, each host's newest "
        "result checked against its history, the fleet's hosts side by side and each host's noise floor; "
        "check-store checks the file for damage.",
        archive_exit_meanings);
    add_described_option(command, "--archive", *path, "FILE", "The archive to use");
    // One subcommand has to be named; archive alone does nothing and is turned down while parsing.
    command->require_subcommand(1);
    std::vector<Command> subcommands;
    // The register functions share one signature, which lets them stand in one list and be called
    // alike. A new subcommand has to be added here, or it is neither offered nor run.
    for (const auto registration : {register_add, register_list, register_show, register_export, register_trend,
                                    register_check, register_hosts, register_check_store, register_floor})
        subcommands.push_back(registration(*command, path));
    // What a subcommand does not know, such as --archive, is archive's.
    for (const Command& subcommand : subcommands)
        subcommand.app->fallthrough();
    // The lambda takes a copy of the list, so it must be complete by now. That copy holds the
    // subcommands' own lambdas and through them the request objects that parsing writes to;
    // run_named passes control to the one named on the command line.
    return {command, [subcommands](const CommandWords& words) { return run_named(subcommands, words); }};
}

} // namespace zorm
