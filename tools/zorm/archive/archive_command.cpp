#include "tools/zorm/archive/archive_command.h"

#include "tools/common/files.h"
#include "tools/common/text.h"

#include <algorithm>

namespace zorm {

namespace {

const std::string prefix = "zorm archive: ";

std::string programs_text(const StoredEntry& entry)
{
    std::string text;
    for (const ProgramSummary& program : entry.programs)
        text += (text.empty() ? "" : " ") + program.program;
    return text.empty() ? "(no run)" : text;
}

std::string joined(const std::vector<std::string>& items, const char* separator)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : separator) + item;
    return text;
}

std::string padded(const std::string& text, std::size_t width)
{
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// One stored result's figures for one program, for people.
std::string figures_text(const ProgramSummary& figures)
{
    std::string text = figures.program + ": ";
    if (!figures.median_net_quips)
        return text + "no counted run of " + std::to_string(figures.runs);
    text += "median " + figure(*figures.median_net_quips) + " net QUIPs, " + std::to_string(figures.counted_runs) +
            " counted of " + std::to_string(figures.runs) + " runs";
    if (figures.counted_runs > 1)
        text += " (" + figure(*figures.min_net_quips) + " to " + figure(*figures.max_net_quips) + ", spread " +
                figure(*figures.spread_percent, "%.2f") + "%)";
    return text;
}

// What add says of one result: its line on standard output, or why it was
// not stored on standard error.
void add_one(Store& store, const std::string& named, const AddRequest& request, KernelReference& reference,
             CommandOutcome& outcome)
{
    const std::string path = result_path(named);
    std::string document;
    const Problem unreadable = read_text_file(path, document);
    const ResultReading reading = unreadable.empty() ? read_result_json(document, path) : ResultReading{{}, unreadable};
    if (!reading.loaded) {
        outcome.messages += prefix + reading.problem + "; not added\n";
        outcome.exit_status = 1;
        return;
    }
    if (request.verify) {
        const FileVerdict verdict = verify_result(*reading.loaded, reference);
        if (!verdict.valid) {
            outcome.messages += verdict.text + prefix + path + ": refused: not valid (zorm verify tells why above)\n";
            outcome.exit_status = 1;
            return;
        }
    }
    const AddOutcome added = store.add({document, reading.loaded->result, request.tags, request.verify});
    if (!added.problem.empty()) {
        outcome.messages += prefix + added.problem + "\n";
        outcome.exit_status = 1;
        return;
    }
    const Result& result = reading.loaded->result;
    if (!added.added) {
        outcome.text += path + ": already archived as #" + std::to_string(added.id) + "; nothing added\n";
        return;
    }
    outcome.text += path + ": added as #" + std::to_string(added.id) + " (" + result.host + ", " + result.date +
                    (request.verify ? "" : ", not verified") + ")\n";
}

// The stored result numbered id, or the message and status of its absence.
struct FoundResult {
    std::optional<StoredDocument> document;
    CommandOutcome failure;
};

FoundResult find_result(const std::string& archive, std::int64_t id)
{
    OpenedArchive opened = open_archive(archive, StoreUse::query);
    if (!opened.store)
        return {std::nullopt, opened.failure};
    StoredDocument found = opened.store->find(id);
    if (!found.problem.empty())
        return {std::nullopt, {1, {}, prefix + found.problem + "\n"}};
    if (!found.entry)
        return {std::nullopt, {1, {}, prefix + "no result #" + std::to_string(id) + " in the archive\n"}};
    return {std::move(found), {}};
}

} // namespace

OpenedArchive open_archive(const std::string& archive, StoreUse use)
{
    Store::Opening opening = Store::open(archive.empty() ? default_archive_path() : archive, use);
    if (!opening.store)
        return {std::nullopt, {1, {}, prefix + opening.problem + "\n"}};
    return {std::move(opening.store), {}};
}

CommandOutcome archive_add(const std::string& archive, const AddRequest& request)
{
    OpenedArchive opened = open_archive(archive, StoreUse::add);
    if (!opened.store)
        return opened.failure;
    KernelReference reference;
    reference.work_bytes_limit = request.verify_options.work_bytes_limit;
    CommandOutcome outcome;
    for (const std::string& named : request.results)
        add_one(*opened.store, named, request, reference, outcome);
    return outcome;
}

CommandOutcome archive_list(const std::string& archive, const EntryFilter& filter)
{
    OpenedArchive opened = open_archive(archive, StoreUse::query);
    if (!opened.store)
        return opened.failure;
    const EntryListing listing = opened.store->list(filter);
    if (!listing.problem.empty())
        return {1, {}, prefix + listing.problem + "\n"};
    std::size_t id_width = 0;
    std::size_t host_width = 0;
    for (const StoredEntry& entry : listing.entries) {
        id_width = std::max(id_width, std::to_string(entry.id).size() + 1);
        host_width = std::max(host_width, entry.host.size());
    }
    CommandOutcome outcome;
    for (const StoredEntry& entry : listing.entries) {
        std::string line = padded(std::string("#").append(std::to_string(entry.id)), id_width) + "  " + entry.date + "  " +
                           padded(entry.host, host_width) + "  " + programs_text(entry);
        if (!entry.tags.empty())
            line += "  [" + joined(entry.tags, ", ") + "]";
        if (!entry.verified)
            line += "  (not verified)";
        outcome.text += line + "\n";
    }
    if (listing.entries.empty())
        outcome.text = "no result in the archive matches\n";
    return outcome;
}

CommandOutcome archive_show(const std::string& archive, std::int64_t id)
{
    const FoundResult found = find_result(archive, id);
    if (!found.document)
        return found.failure;
    const StoredEntry& entry = *found.document->entry;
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
    return {0, text, {}};
}

CommandOutcome archive_export(const std::string& archive, std::int64_t id, const std::string& output)
{
    const FoundResult found = find_result(archive, id);
    if (!found.document)
        return found.failure;
    if (output.empty())
        return {0, found.document->document, {}};
    const std::string problem = write_file_atomically(output, found.document->document);
    if (!problem.empty())
        return {1, {}, prefix + problem + "\n"};
    return {};
}

} // namespace zorm
