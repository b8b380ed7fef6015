#include "tools/zorm/archive/archive_command.h"

#include "tools/common/files.h"
#include "tools/common/text.h"
#include "tools/zorm/command_line.h"

#include <algorithm>

namespace zorm {

namespace {

const std::string add_prefix = "zorm archive add: ";

std::string programs_text(const StoredEntry& entry)
{
    std::string text;
    for (const ProgramSummary& program : entry.programs)
        text += (text.empty() ? "" : " ") + program.program;
    return text.empty() ? "(no run)" : text;
}

std::string padded(const std::string& text, std::size_t width)
{
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// One stored result's figures for one program, for people.
std::string figures_text(const ProgramSummary& figures)
{
    std::string text = figures.program + ": ";
    if (!figures.sample.median)
        return text + "no counted run of " + std::to_string(figures.runs);
    text += "median " + prefixed_figure(*figures.sample.median) + " net QUIPS, " +
            std::to_string(figures.sample.count) + " counted of " + std::to_string(figures.runs) + " runs";
    if (figures.sample.count > 1)
        text += " (" + prefixed_figure(*figures.sample.min) + " to " + prefixed_figure(*figures.sample.max) +
                ", spread " + percent_figure(*figures.spread_percent) + ")";
    return text;
}

// What add says of one result: its line on standard output, or why it was
// not stored on standard error.
void add_one(Store& store, const std::string& named, const AddRequest& request, KernelReference& reference,
             CommandOutcome& outcome)
{
    const std::string path = result_path(named);
    const Checked<std::string> document = read_whole_file(path);
    const Checked<LoadedResult> reading = document.value ? read_result_json(*document.value, path)
                                                         : Checked<LoadedResult>{std::nullopt, document.problem};
    if (!reading.value) {
        outcome.messages += add_prefix + reading.problem + "; not added\n";
        outcome.exit_status = exit_failed;
        return;
    }
    if (request.verify) {
        const FileVerdict verdict = verify_result(*reading.value, reference, request.verify_options);
        if (verdict.verdict == Validity::not_valid) {
            outcome.messages += said_by("zorm archive add", verdict.text) + add_prefix + path +
                                ": refused: not valid (zorm verify tells why above)\n";
            outcome.exit_status = exit_failed;
            return;
        }
    }
    const Result& result = reading.value->result;
    const Checked<AddedResult> added = store.add({*document.value, result, request.tags, request.verify});
    if (!added.value) {
        outcome.messages += add_prefix + added.problem + "\n";
        outcome.exit_status = exit_failed;
        return;
    }
    if (!added.value->added) {
        outcome.text += path + ": already archived as #" + std::to_string(added.value->id) + "; nothing added\n";
        return;
    }
    outcome.text += path + ": added as #" + std::to_string(added.value->id) + " (" + result.host + ", " + result.date +
                    (request.verify ? "" : ", not verified") + ")\n";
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
    if (!*found.value)
        return {std::nullopt, "no result #" + std::to_string(id) + " in the archive"};
    return {std::move(**found.value), {}};
}

} // namespace

Checked<Store> open_archive(const std::string& archive, StoreUse use)
{
    return Store::open(archive.empty() ? default_archive_path() : archive, use);
}

CommandOutcome archive_failure(std::string_view subcommand, const Problem& problem)
{
    return {exit_failed, {}, "zorm archive " + std::string(subcommand) + ": " + problem + "\n"};
}

CommandOutcome archive_add(const std::string& archive, const AddRequest& request)
{
    Checked<Store> opened = open_archive(archive, StoreUse::add);
    if (!opened.value)
        return archive_failure("add", opened.problem);
    KernelReference reference;
    reference.work_bytes_limit = request.verify_options.work_bytes_limit;
    CommandOutcome outcome;
    for (const std::string& named : request.results)
        add_one(*opened.value, named, request, reference, outcome);
    return outcome;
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
    std::size_t id_width = 0;
    std::size_t host_width = 0;
    for (const StoredEntry& entry : entries) {
        id_width = std::max(id_width, std::to_string(entry.id).size() + 1);
        host_width = std::max(host_width, entry.host.size());
    }
    CommandOutcome outcome;
    for (const StoredEntry& entry : entries) {
        std::string line = padded(std::string("#").append(std::to_string(entry.id)), id_width) + "  " + entry.date +
                           "  " + padded(entry.host, host_width) + "  " + programs_text(entry);
        if (!entry.tags.empty())
            line += "  [" + joined(entry.tags, ", ") + "]";
        if (!entry.verified)
            line += "  (not verified)";
        outcome.text += line + "\n";
    }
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
    text += "sha256:     " + entry.sha256 + "\n";
    text += "date:       " + entry.date + " (added " + entry.added + ")\n";
    text += "host:       " + entry.host + "\n";
    text += "processor:  " + entry.processor + "\n";
    text += "build:      " + entry.build + "\n";
    text += std::string("verified:   ") + (entry.verified ? "yes" : "no (added with --no-verify)") + "\n";
    text += "tags:       " + (entry.tags.empty() ? std::string("(none)") : joined(entry.tags, ", ")) + "\n";
    for (const ProgramSummary& program : entry.programs)
        text += figures_text(program) + "\n";
    return {exit_done, text, {}};
}

CommandOutcome archive_export(const std::string& archive, std::int64_t id, const std::string& output)
{
    const Checked<StoredDocument> found = find_result(archive, id);
    if (!found.value)
        return archive_failure("export", found.problem);
    if (output.empty())
        return {exit_done, found.value->document, {}};
    const Problem problem = write_file_atomically(output, found.value->document);
    if (!problem.empty())
        return archive_failure("export", problem);
    return {};
}

} // namespace zorm
