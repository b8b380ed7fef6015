/*
 * Parses JSON text into a ResultRecord, gathering problems in a list instead of stopping at the
 * first, and works out a program's median and spread from the runs read. Text that does not parse,
 * a top level that is not an object and a different schema number end the reading at once. Past
 * those, one FieldReader goes through the read functions, and its problem list is the one handed
 * back. A field that fails keeps its default, so the record can be relied on only when that list
 * is empty. The summaries work on the stored runs, not on the programs section.
 */
#include "tools/zorm/result_record.h"

#include "driver/results_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Json = nlohmann::ordered_json;

// Collects problems against the file; `where` is the field's path in the
// document, "runs[2].lines[4]".
struct FieldReader {
    // Both members are references, so the reader must not outlive the path and the list it was
    // built with.
    const std::string& path;
    std::vector<Problem>& problems;

    void report(const std::string& where, const std::string& text)
    {
        // An empty `where` stands for the document itself and leaves out its colon: "result.json:
        // no field "host"", against "result.json:runs[2]: no field "folder"".
        problems.push_back(path + (where.empty() ? "" : ":" + where) + ": " + text);
    }

    // A missing field is reported against the object that lacks it, while the callers report a
    // wrong type against the field's own path. The pointer returned leads into the parsed document
    // and is good only while that lives unchanged.
    const Json* member(const Json& object, const std::string& where, const char* name)
    {
        const auto found = object.find(name);
        if (found == object.end()) {
            report(where, std::string("no field \"") + name + "\"");
            return nullptr;
        }
        return &*found;
    }
    static std::string inside(const std::string& where, const char* name)
    {
        return where.empty() ? name : where + "." + name;
    }

    // Returns true only when `value` was set, so callers can chain further checks on it; on
    // failure `value` is left as it was.
    bool string(const Json& object, const std::string& where, const char* name, std::string& value)
    {
        const Json* field = member(object, where, name);
        if (field != nullptr && !field->is_string())
            report(inside(where, name), "not a string");
        if (field == nullptr || !field->is_string())
            return false;
        value = field->get<std::string>();
        return true;
    }
    // Optional means that null is accepted, not that the field may be left out: a missing one is
    // still a problem. Null leaves `value` untouched.
    void optional_string(const Json& object, const std::string& where, const char* name, std::optional<std::string>& value)
    {
        const Json* field = member(object, where, name);
        if (field != nullptr && field->is_string())
            value = field->get<std::string>();
        else if (field != nullptr && !field->is_null())
            report(inside(where, name), "neither a string nor null");
    }
    void number(const Json& object, const std::string& where, const char* name, double& value)
    {
        std::optional<double> read;
        // With null_allowed false a null is reported as "not a number". After any failure the
        // caller gets 0.0, which looks like a real figure, so the problem list has to be
        // consulted.
        optional_number(object, where, name, read, false);
        value = read.value_or(0.0);
    }
    void optional_number(const Json& object, const std::string& where, const char* name, std::optional<double>& value,
                         bool null_allowed = true)
    {
        const Json* field = member(object, where, name);
        if (field != nullptr && field->is_number())
            value = field->get<double>();
        else if (field != nullptr && !(null_allowed && field->is_null()))
            report(inside(where, name), null_allowed ? "neither a number nor null" : "not a number");
    }
    void whole(const Json& object, const std::string& where, const char* name, int& value)
    {
        const Json* field = member(object, where, name);
        if (field == nullptr)
            return;
        // A number written as 3.0 is stored as floating point and refused here. The range is
        // checked in long long before the cast, so a figure too large for int is reported instead
        // of being cut down.
        if (field->is_number_integer() && field->get<long long>() >= 0 &&
            field->get<long long>() <= std::numeric_limits<int>::max())
            value = static_cast<int>(field->get<long long>());
        else
            report(inside(where, name), "not a whole number of at least 0");
    }
    void boolean(const Json& object, const std::string& where, const char* name, bool& value)
    {
        const Json* field = member(object, where, name);
        if (field != nullptr && field->is_boolean())
            value = field->get<bool>();
        else if (field != nullptr)
            report(inside(where, name), "neither true nor false");
    }
    const Json* array(const Json& object, const std::string& where, const char* name)
    {
        const Json* field = member(object, where, name);
        if (field != nullptr && !field->is_array())
            report(inside(where, name), "not a list");
        // Null covers both a missing field and one of the wrong type, already reported, so callers
        // just skip the section. An empty list is returned as valid.
        return field != nullptr && field->is_array() ? field : nullptr;
    }
    const Json* object_field(const Json& object, const std::string& where, const char* name)
    {
        const Json* field = member(object, where, name);
        if (field != nullptr && !field->is_object())
            report(inside(where, name), "not an object");
        return field != nullptr && field->is_object() ? field : nullptr;
    }
    // The read functions call this on list elements before looking up fields in them.
    bool is_object(const Json& value, const std::string& where)
    {
        if (!value.is_object())
            report(where, "not an object");
        return value.is_object();
    }
};

std::string indexed(const std::string& list, std::size_t i)
{
    return list + "[" + std::to_string(i) + "]";
}

// A context value as one line of text; nested values are shallow in
// practice (the list of caches), deeper ones are cut short.
std::string plain_text(const Json& value, int depth = 0)
{
    // Strings are taken before the primitive case because dump() would put quotes around them.
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_primitive())
        return value.dump();
    // The value passed in is at depth 0, so lists and objects are opened at depths 0 to 2 and
    // become "..." at 3. Numbers, strings, booleans and null are still written out at that depth.
    if (depth >= 3)
        return "...";
    std::string text;
    // Iterating over an object gives its values without the keys: [{"level": 1, "size": "32K"},
    // {"level": 2, "size": "1M"}] becomes "1 32K, 2 1M".
    for (const auto& element : value) {
        if (!text.empty())
            text += value.is_array() ? ", " : " ";
        text += plain_text(element, depth + 1);
    }
    return text;
}

ResultsLine read_line(FieldReader& reader, const Json& value, const std::string& where, int line_number)
{
    ResultsLine line;
    line.line_number = line_number;
    if (!reader.is_object(value, where))
        return line;
    reader.number(value, where, "time", line.time);
    reader.number(value, where, "quips", line.quips);
    reader.number(value, where, "quality", line.quality);
    reader.number(value, where, "subintervals", line.integ);
    reader.number(value, where, "bytes", line.memory);
    // The figures are those of the data line, printed with these decimals.
    line.time_half_unit = 0.5 * std::pow(10.0, -results_decimals[0]);
    // Half of the last printed place is the most that rounding can have moved a figure: with two
    // decimals, 0.5 * 10^-2 = 0.005.
    line.quips_half_unit = 0.5 * std::pow(10.0, -results_decimals[1]);
    return line;
}

void read_run(FieldReader& reader, const Json& value, const std::string& where, RunRecord& run)
{
    // Set before the object check, so that even a malformed run can be pointed at.
    run.place = reader.path + ":" + where;
    if (!reader.is_object(value, where))
        return;
    reader.string(value, where, "program", run.program);
    reader.whole(value, where, "run", run.run);
    reader.string(value, where, "folder", run.folder);
    // The names are compared only if a string was read, so a missing outcome gives one problem,
    // not two. An unknown name is reported but stays in the record.
    if (reader.string(value, where, "outcome", run.outcome) && run.outcome != "completed" &&
        run.outcome != "failed" && run.outcome != "interrupted")
        reader.report(where + ".outcome", "\"" + run.outcome + "\" is none of completed, failed, interrupted");
    reader.optional_number(value, where, "net_quips", run.net_quips);
    reader.optional_string(value, where, "final_line", run.final_line);
    // An element that is not an object still adds a default line, which keeps position i and line
    // number i + 1 in step.
    if (const Json* lines = reader.array(value, where, "lines"))
        for (std::size_t i = 0; i < lines->size(); ++i)
            run.lines.push_back(
                read_line(reader, (*lines)[i], indexed(where + ".lines", i), static_cast<int>(i) + 1));
}

void read_program(FieldReader& reader, const Json& value, const std::string& where, ProgramRecord& program)
{
    if (!reader.is_object(value, where))
        return;
    reader.string(value, where, "program", program.program);
    reader.whole(value, where, "runs", program.runs);
    reader.whole(value, where, "counted_runs", program.counted_runs);
    reader.optional_number(value, where, "median_net_quips", program.median_net_quips);
    reader.optional_number(value, where, "min_net_quips", program.min_net_quips);
    reader.optional_number(value, where, "max_net_quips", program.max_net_quips);
    reader.optional_number(value, where, "spread_percent", program.spread_percent);
}

void read_context(FieldReader& reader, const Json& document, ResultRecord& record)
{
    if (const Json* tool = reader.object_field(document, "", "tool")) {
        // The item is added only once its value has been read, so a missing revision leaves no
        // blank entry.
        ContextItem revision{"zorm revision", {}};
        if (reader.string(*tool, "tool", "revision", revision.value))
            record.context.push_back(revision);
    }
    if (const Json* context = reader.object_field(document, "", "context"))
        for (const auto& [name, value] : context->items())
            record.context.push_back({name, plain_text(value)});
    if (const Json* environment = reader.array(document, "", "environment")) {
        for (std::size_t i = 0; i < environment->size(); ++i) {
            const Json& finding = (*environment)[i];
            const std::string where = indexed("environment", i);
            ContextItem item;
            // The chain stops at the first failure, so a finding without its check gives one
            // problem and adds no item.
            if (reader.is_object(finding, where) && reader.string(finding, where, "check", item.name) &&
                reader.string(finding, where, "finding", item.value))
                record.context.push_back({"environment: " + item.name, item.value});
        }
    }
}

int line_of(const std::string& text, std::size_t byte)
{
    const std::size_t end = std::min(byte, text.size());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

} // namespace

std::vector<Problem> read_result_record(const std::string& path, const std::string& text, ResultRecord& record)
{
    record = ResultRecord{};
    record.path = path;
    std::vector<Problem> problems;
    Json document;
    try {
        // The parse_error handler has to come first, since Json::exception is its base class and
        // would catch it too, losing the position.
        document = Json::parse(text);
    } catch (const Json::parse_error& error) {
        // The byte count points just past the offending character.
        const std::size_t at = error.byte == 0 ? 0 : error.byte - 1;
        problems.push_back(path + ":" + std::to_string(line_of(text, at)) + ": not JSON: " + error.what());
        return problems;
    } catch (const Json::exception& error) {
        // A number beyond a double's range, for one; the parser gives no position.
        problems.push_back(path + ": not JSON: " + error.what());
        return problems;
    }
    FieldReader reader{path, problems};
    // There is no field to name here, so "1" takes the place of the line number in "FILE:LINE".
    if (!reader.is_object(document, "1"))
        return problems;

    const Json* schema = reader.member(document, "", "schema");
    // Another schema may give the same fields other meanings, so reading stops with one message. A
    // missing schema has been reported by member(), and reading goes on to find further problems.
    if (schema != nullptr && !(schema->is_number_integer() && schema->get<long long>() == result_schema)) {
        reader.report("schema", "schema " + plain_text(*schema) + ", but this zorm reads schema " +
                                    std::to_string(result_schema));
        return problems;
    }
    reader.string(document, "", "host", record.host);
    reader.string(document, "", "date", record.date);
    reader.boolean(document, "", "interrupted", record.interrupted);
    read_context(reader, document, record);
    if (const Json* runs = reader.array(document, "", "runs")) {
        // Sized up front and filled in place, so that runs[i] matches "runs[i]" in the messages
        // even when an element is malformed.
        record.runs.resize(runs->size());
        for (std::size_t i = 0; i < runs->size(); ++i)
            read_run(reader, (*runs)[i], indexed("runs", i), record.runs[i]);
    }
    if (const Json* programs = reader.array(document, "", "programs")) {
        record.programs.resize(programs->size());
        for (std::size_t i = 0; i < programs->size(); ++i)
            read_program(reader, (*programs)[i], indexed("programs", i), record.programs[i]);
    }
    return problems;
}

namespace {

// Returns pointers into record.runs, in file order; they hold only while the record lives and its
// runs are not added to or removed.
std::vector<const RunRecord*> counted_runs(const ResultRecord& record, std::string_view program)
{
    std::vector<const RunRecord*> counted;
    for (const RunRecord& run : record.runs)
        if (run.program == program && run.outcome == "completed" && run.net_quips)
            counted.push_back(&run);
    return counted;
}

} // namespace

ProgramRecord summarize_runs(const ResultRecord& record, std::string_view program)
{
    ProgramRecord summary;
    summary.program = std::string(program);
    // Counts the program's runs whatever their outcome, so it can exceed counted_runs.
    summary.runs = static_cast<int>(
        std::count_if(record.runs.begin(), record.runs.end(), [&](const RunRecord& run) { return run.program == program; }));
    std::vector<double> figures;
    for (const RunRecord* run : counted_runs(record, program))
        figures.push_back(*run->net_quips);
    summary.counted_runs = static_cast<int>(figures.size());
    // Without a counted run the optional figures stay empty, which also keeps the median from
    // being taken of nothing.
    if (figures.empty())
        return summary;
    std::sort(figures.begin(), figures.end());
    const std::size_t middle = figures.size() / 2;
    // For 90, 100, 110 and 120 the middle index is 2, so the median is (100 + 110) / 2 = 105 and
    // the spread (120 - 90) / 105 * 100, about 28.6 percent. With an odd count the median is one
    // of the figures.
    const double median = figures.size() % 2 == 1 ? figures[middle] : (figures[middle - 1] + figures[middle]) / 2.0;
    summary.median_net_quips = median;
    summary.min_net_quips = figures.front();
    summary.max_net_quips = figures.back();
    summary.spread_percent = (figures.back() - figures.front()) / median * 100.0;
    return summary;
}

const RunRecord* median_run(const ResultRecord& record, std::string_view program)
{
    const ProgramRecord summary = summarize_runs(record, program);
    const RunRecord* nearest = nullptr;
    // The median is read only inside the loop, which runs only if there is a counted run, and then
    // summarize_runs has set it. Both must keep selecting runs through counted_runs for this to
    // hold. The strict comparison keeps the earlier run on a tie: for 90 and 110 around a median
    // of 100, the one listed first wins.
    for (const RunRecord* run : counted_runs(record, program))
        if (nearest == nullptr ||
            std::fabs(*run->net_quips - *summary.median_net_quips) < std::fabs(*nearest->net_quips - *summary.median_net_quips))
            nearest = run;
    return nearest;
}
