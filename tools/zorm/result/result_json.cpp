#include "tools/zorm/result/result_json.h"

#include "driver/results_format.h"
#include "tools/common/files.h"
#include "tools/common/text.h"
#include "tools/program_output/results_file.h"
#include "tools/zorm/result/fields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zorm {

using Json = nlohmann::ordered_json;

namespace {

// Writing: a value as JSON. Absent optional values are written as null,
// never left out.

Json json_of(const std::string& text);
Json json_of(int number);
Json json_of(std::int64_t number);
Json json_of(double number);
Json json_of(bool flag);
Json json_of(Outcome outcome);
Json json_of(OutputMode mode);
template <typename Value>
Json json_of(const std::optional<Value>& value);
template <typename Value>
Json json_of(const std::vector<Value>& values);
template <Described Record>
Json json_of(const Record& record);

Json json_of(const std::string& text)
{
    return text;
}

Json json_of(int number)
{
    return number;
}

Json json_of(std::int64_t number)
{
    return number;
}

Json json_of(double number)
{
    return number;
}

Json json_of(bool flag)
{
    return flag;
}

Json json_of(Outcome outcome)
{
    return outcome_name(outcome);
}

Json json_of(OutputMode mode)
{
    return name_in(output_mode_names, mode);
}

template <typename Value>
Json json_of(const std::optional<Value>& value)
{
    return value ? json_of(*value) : Json(nullptr);
}

template <typename Value>
Json json_of(const std::vector<Value>& values)
{
    Json array = Json::array();
    for (const Value& value : values)
        array.push_back(json_of(value));
    return array;
}

template <Described Record>
Json json_of(const Record& record)
{
    Json object = Json::object();
    std::apply([&](const auto&... field) { ((object[field.name] = json_of(field.in(record))), ...); },
               describe(std::type_identity<Record>{}));
    return object;
}

// A value as one line of text: a text as it is, a list's elements joined by
// ", ", an object's values by " ", and null as "none".
std::string one_line(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return "none";
    if (value.is_primitive())
        return value.dump();
    std::string text;
    for (const Json& element : value)
        text += (text.empty() ? "" : value.is_array() ? ", " : " ") + one_line(element);
    return text;
}

} // namespace

std::string result_to_json_text(const Result& result)
{
    // Invalid UTF-8 from the system (a host name, a model name) is replaced
    // rather than refused, so that the result is always written.
    return json_of(result).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

namespace {

// A value of the context or the settings as people read it.
std::string people_text(const std::string& text, Shown)
{
    // A field an older file lacks reads as empty.
    return text.empty() ? "not recorded" : text;
}

std::string people_text(std::int64_t count, Shown shown)
{
    return shown == Shown::bytes && count >= 0 ? byte_count_text(static_cast<std::uint64_t>(count))
                                               : std::to_string(count);
}

std::string people_text(int count, Shown)
{
    return std::to_string(count);
}

std::string people_text(const std::vector<std::string>& texts, Shown)
{
    return joined(texts, ", ");
}

std::string people_text(const std::vector<CacheInfo>& caches, Shown)
{
    std::vector<std::string> labels;
    labels.reserve(caches.size());
    for (const CacheInfo& cache : caches)
        labels.push_back(cache_label(cache));
    return labels.empty() ? "none known" : joined(labels, ", ");
}

template <typename Value>
std::string people_text(const std::optional<Value>& value, Shown shown)
{
    return value ? people_text(*value, shown) : "none";
}

template <Described Record>
std::vector<ContextField> fields_of(const Record& record)
{
    std::vector<ContextField> fields;
    std::apply(
        [&](const auto&... field) {
            (fields.push_back({field.name, label_of(field), one_line(json_of(field.in(record))),
                               people_text(field.in(record), field.shown)}),
             ...);
        },
        describe(std::type_identity<Record>{}));
    return fields;
}

} // namespace

std::vector<ContextField> context_fields(const Context& context)
{
    return fields_of(context);
}

std::vector<ContextField> settings_fields(const RunSettings& settings)
{
    return fields_of(settings);
}

// Reading: every value is read from a node that knows its path, so that the
// first fault found can be reported by it.

namespace {

struct ReadError : std::runtime_error {
    ReadError(std::string field, const std::string& what) : std::runtime_error(what), path(std::move(field)) {}
    std::string path; // the field's path, empty for the document as a whole
};

struct Node {
    const Json& value;
    std::string path; // "" for the document, else "runs[1]" and so on
};

[[noreturn]] void fail(const std::string& path, const std::string& what)
{
    throw ReadError(path, what);
}

Node member(const Node& object, const char* key)
{
    const std::string path = object.path.empty() ? key : object.path + "." + key;
    if (!object.value.is_object())
        fail(object.path, "expected an object");
    const auto found = object.value.find(key);
    if (found == object.value.end())
        fail(path, "missing");
    return {*found, path};
}

std::int64_t integer(const Node& node, std::int64_t lowest, std::int64_t highest)
{
    if (!node.value.is_number_integer())
        fail(node.path, "expected a whole number");
    if (node.value.is_number_unsigned() && node.value.get<std::uint64_t>() > static_cast<std::uint64_t>(highest))
        fail(node.path, "out of range");
    const std::int64_t value = node.value.get<std::int64_t>();
    if (value < lowest || value > highest)
        fail(node.path, "out of range");
    return value;
}

// The value of a name table that the node's text names.
template <typename Enum, std::size_t count>
Enum named_value(const Node& node, const std::array<std::pair<Enum, const char*>, count>& names)
{
    if (!node.value.is_string())
        fail(node.path, "expected a text");
    const std::string text = node.value.get<std::string>();
    std::string list;
    for (const auto& [value, name] : names) {
        if (text == name)
            return value;
        list += std::string(list.empty() ? "" : ", ") + name;
    }
    const std::string shown = shown_text(text);
    fail(node.path, "\"" + shown + "\" is none of " + list);
}

// Each read_into checks the node's type (and range) and fills the value.

void read_into(const Node& node, std::string& text, std::int64_t lowest);
void read_into(const Node& node, int& number, std::int64_t lowest);
void read_into(const Node& node, std::int64_t& number, std::int64_t lowest);
void read_into(const Node& node, double& number, std::int64_t lowest);
void read_into(const Node& node, bool& flag, std::int64_t lowest);
void read_into(const Node& node, Outcome& outcome, std::int64_t lowest);
void read_into(const Node& node, OutputMode& mode, std::int64_t lowest);
template <typename Value>
void read_into(const Node& node, std::optional<Value>& value, std::int64_t lowest);
template <typename Value>
void read_into(const Node& node, std::vector<Value>& values, std::int64_t lowest);
template <Described Record>
void read_into(const Node& node, Record& record, std::int64_t lowest);

void read_into(const Node& node, std::string& text, std::int64_t)
{
    if (!node.value.is_string())
        fail(node.path, "expected a text");
    text = node.value.get<std::string>();
}

void read_into(const Node& node, int& number, std::int64_t lowest)
{
    number = static_cast<int>(integer(node, lowest, INT_MAX));
}

void read_into(const Node& node, std::int64_t& number, std::int64_t lowest)
{
    number = integer(node, lowest, INT64_MAX);
}

void read_into(const Node& node, double& number, std::int64_t)
{
    if (!node.value.is_number())
        fail(node.path, "expected a number");
    number = node.value.get<double>();
}

void read_into(const Node& node, bool& flag, std::int64_t)
{
    if (!node.value.is_boolean())
        fail(node.path, "expected true or false");
    flag = node.value.get<bool>();
}

void read_into(const Node& node, Outcome& outcome, std::int64_t)
{
    outcome = named_value(node, outcome_names);
}

void read_into(const Node& node, OutputMode& mode, std::int64_t)
{
    mode = named_value(node, output_mode_names);
}

template <typename Value>
void read_into(const Node& node, std::optional<Value>& value, std::int64_t lowest)
{
    if (node.value.is_null()) {
        value.reset();
        return;
    }
    try {
        Value present{};
        read_into(node, present, lowest);
        value = std::move(present);
    } catch (const ReadError& error) {
        throw ReadError(error.path, std::string(error.what()) + " or null");
    }
}

template <typename Value>
void read_into(const Node& node, std::vector<Value>& values, std::int64_t lowest)
{
    if (!node.value.is_array())
        fail(node.path, "expected an array");
    values.clear();
    for (std::size_t i = 0; i < node.value.size(); ++i) {
        Value element{};
        read_into(Node{node.value[i], node.path + "[" + std::to_string(i) + "]"}, element, lowest);
        values.push_back(std::move(element));
    }
}

// A field the table has, from the record's node: a field added later that
// the file lacks keeps its default.
template <typename Record, typename AnyField>
void read_field(const Node& node, Record& record, const AnyField& field)
{
    if (field.presence == Presence::added && node.value.is_object() && !node.value.contains(field.name))
        return;
    read_into(member(node, field.name), field.in(record), field.lowest);
}

// Field by field in the table's order, so that the first wrong one is named.
template <Described Record>
void read_into(const Node& node, Record& record, std::int64_t)
{
    std::apply([&](const auto&... field) { (read_field(node, record, field), ...); },
               describe(std::type_identity<Record>{}));
}

Result read_document(const Node& root)
{
    int schema = 0;
    read_into(member(root, schema_name), schema, 0);
    if (schema != result_schema)
        fail(schema_name,
             std::to_string(schema) + " is not the schema this reader knows (" + std::to_string(result_schema) + ")");
    Result result;
    read_into(root, result, 0);
    return result;
}

} // namespace

namespace {

// Counts a document's values as the parser meets them, without building
// anything, and stops the parser past the limit or at a fault (which the
// parse that builds the tree then reports with its place).
struct ValueCounter {
    std::size_t values = 0;

    bool value() { return ++values <= result_value_limit; }
    bool null() { return value(); }
    bool boolean(bool) { return value(); }
    bool number_integer(Json::number_integer_t) { return value(); }
    bool number_unsigned(Json::number_unsigned_t) { return value(); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return value(); }
    bool string(Json::string_t&) { return value(); }
    bool binary(Json::binary_t&) { return value(); }
    bool start_object(std::size_t) { return value(); }
    bool start_array(std::size_t) { return value(); }
    bool key(Json::string_t&) { return true; }
    bool end_object() { return true; }
    bool end_array() { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

int line_of(std::string_view text, std::size_t byte)
{
    const std::size_t end = std::min(byte, text.size());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

} // namespace

bool looks_like_result_json(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '{';
}

Checked<LoadedResult> read_result_json(std::string_view text_of_file, const std::string& path)
{
    const std::string shown_path = shown_text(path);
    Json document;
    try {
        ValueCounter counter;
        Json::sax_parse(text_of_file, &counter);
        if (counter.values > result_value_limit)
            return {.problem = shown_path + ": not read: more than " + std::to_string(result_value_limit) +
                               " values, more than any result holds"};
        document = Json::parse(text_of_file);
    } catch (const Json::exception& error) {
        if (parse_results(path, std::string(text_of_file)).value)
            return {.problem = shown_path + ": not a result.json but a program's RESULTS file"};
        // The parser's words without its tag ("[json.exception.parse_error.101] ").
        std::string what = error.what();
        what.erase(0, what.find("] ") == std::string::npos ? 0 : what.find("] ") + 2);
        const auto* parse_error = dynamic_cast<const Json::parse_error*>(&error);
        // A number beyond a double's range, for one, has no position.
        if (parse_error == nullptr)
            return {.problem = shown_path + ": not a result.json: not JSON: " + shown_text(what)};
        // The byte count points just past the offending character.
        const std::size_t at = parse_error->byte == 0 ? 0 : parse_error->byte - 1;
        return {.problem = shown_path + ":" + std::to_string(line_of(text_of_file, at)) +
                           ": not a result.json: not JSON: " + shown_text(what)};
    } catch (const std::bad_alloc&) {
        // A document of many small values takes many times its size in memory.
        return {.problem = shown_path + ": not read: not enough memory to hold it"};
    }
    try {
        return {LoadedResult{path, read_document(Node{document, ""})}};
    } catch (const ReadError& error) {
        return {.problem = shown_path + (error.path.empty() ? ": not a result.json: " : ":" + error.path + ": ") +
                           error.what()};
    }
}

std::string result_path(const std::string& named)
{
    std::error_code error;
    return std::filesystem::is_directory(named, error) ? (std::filesystem::path(named) / "result.json").string()
                                                       : named;
}

Checked<LoadedResult> read_result_file(const std::string& named)
{
    const std::string path = result_path(named);
    const Checked<std::string> text = read_whole_file(path);
    if (!text.value)
        return {.problem = text.problem};
    return read_result_json(*text.value, path);
}

ResultsReading read_result_files(const std::vector<std::string>& named)
{
    ResultsReading reading;
    for (const std::string& name : named) {
        Checked<LoadedResult> read = read_result_file(name);
        if (read.value)
            reading.results.push_back(std::move(*read.value));
        else
            reading.problems += read.problem + "\n";
    }
    return reading;
}

std::optional<RunOfFile> run_that_wrote(const std::string& results_path)
{
    std::error_code error;
    const std::filesystem::path run_folder =
        std::filesystem::absolute(results_path, error).lexically_normal().parent_path();
    const std::filesystem::path result_folder = run_folder.parent_path().parent_path();
    if (error || result_folder.empty() || result_folder == run_folder)
        return std::nullopt;
    const std::filesystem::path result_file = result_folder / "result.json";
    if (!std::filesystem::is_regular_file(result_file, error))
        return std::nullopt;
    Checked<LoadedResult> reading = read_result_file(result_file.string());
    if (!reading.value)
        return std::nullopt;
    const std::string folder = run_folder.lexically_relative(result_folder).generic_string();
    const std::vector<RunRecord>& runs = reading.value->result.runs;
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (std::filesystem::path(runs[i].folder).lexically_normal().generic_string() == folder)
            return RunOfFile{std::move(*reading.value), i};
    return std::nullopt;
}

} // namespace zorm
