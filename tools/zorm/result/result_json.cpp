#include "tools/zorm/result/result_json.h"

#include "driver/results_format.h"
#include "tools/common/files.h"
#include "tools/common/text.h"
#include "tools/program_output/results_file.h"
#include "tools/zorm/result/fields.h"
#include "tools/zorm/result/json_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <filesystem>
#include <new>
#include <optional>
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
template <NamedEnum Enum>
Json json_of(Enum value);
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

template <NamedEnum Enum>
Json json_of(Enum value)
{
    return name_of(value);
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
    return json_document_text(json_of(result));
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

std::string people_text(const Interleaving& interleaving, Shown)
{
    return interleaving.against + ", " + name_of(interleaving.order) + " order" +
           (interleaving.seed ? ", seed " + std::to_string(*interleaving.seed) : std::string());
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
template <NamedEnum Enum>
void read_into(const Node& node, Enum& value, std::int64_t lowest);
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

template <NamedEnum Enum>
void read_into(const Node& node, Enum& value, std::int64_t)
{
    value = named_value(node, names_of(std::type_identity<Enum>{}));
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
        // Null is another choice for this value, not for a field inside it.
        if (error.path != node.path)
            throw;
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

// The limits of reading a document, checked in the one parse that reads it:
// the values counted and the depth of the nesting as the parser meets them,
// and past either limit the parse stops, before the tree of a file of many
// tiny values takes many times its size in memory, or a deep one overflows
// the stack of whatever walks it. Given a document, the tree is built into
// it by nlohmann-json's own builder, the one Json::parse uses; without, only
// the limits are checked.
class LimitedParse {
public:
    LimitedParse() = default;
    explicit LimitedParse(Json& document) : builder_(std::in_place, document) {}

    bool null() { return value() && (!builder_ || builder_->null()); }
    bool boolean(bool value_read) { return value() && (!builder_ || builder_->boolean(value_read)); }
    bool number_integer(Json::number_integer_t number)
    {
        return value() && (!builder_ || builder_->number_integer(number));
    }
    bool number_unsigned(Json::number_unsigned_t number)
    {
        return value() && (!builder_ || builder_->number_unsigned(number));
    }
    bool number_float(Json::number_float_t number, const Json::string_t& text)
    {
        return value() && (!builder_ || builder_->number_float(number, text));
    }
    bool string(Json::string_t& text) { return value() && (!builder_ || builder_->string(text)); }
    bool binary(Json::binary_t& bytes) { return value() && (!builder_ || builder_->binary(bytes)); }
    bool start_object(std::size_t size) { return opened() && (!builder_ || builder_->start_object(size)); }
    bool start_array(std::size_t size) { return opened() && (!builder_ || builder_->start_array(size)); }
    bool key(Json::string_t& name) { return !builder_ || builder_->key(name); }
    bool end_object() { return closed() && (!builder_ || builder_->end_object()); }
    bool end_array() { return closed() && (!builder_ || builder_->end_array()); }
    // The builder throws the parser's error as it is (a parse error with its
    // place, or a number out of range), as Json::parse does; without a tree
    // a fault only stops the parse.
    template <typename Error>
    bool parse_error(std::size_t position, const std::string& last_token, const Error& error)
    {
        return builder_ && builder_->parse_error(position, last_token, error);
    }

    // Why the parse stopped short of the document's end for its size alone;
    // empty within the limits.
    Problem beyond() const
    {
        if (too_deep_)
            return "more than " + std::to_string(result_depth_limit) + " levels deep, deeper than any result";
        if (values_ > result_value_limit)
            return "more than " + std::to_string(result_value_limit) + " values, more than any result holds";
        return {};
    }

private:
    bool value() { return ++values_ <= result_value_limit; }
    bool opened()
    {
        too_deep_ = ++depth_ > result_depth_limit;
        return value() && !too_deep_;
    }
    bool closed()
    {
        --depth_;
        return true;
    }

    std::optional<nlohmann::detail::json_sax_dom_parser<Json>> builder_;
    std::size_t values_ = 0;
    std::size_t depth_ = 0;
    bool too_deep_ = false;
};

// The text parsed, unless it is larger than a file zorm reads may be: why it
// is beyond the reader's limits, or empty.
Problem parse_within_limits(std::string_view text, LimitedParse& parse)
{
    if (text.size() > read_limit_bytes)
        return beyond_read_limit();
    Json::sax_parse(text, &parse);
    return parse.beyond();
}

int line_of(std::string_view text, std::size_t byte)
{
    const std::size_t end = std::min(byte, text.size());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

} // namespace

Problem beyond_reading_limits(std::string_view text)
{
    LimitedParse limits;
    return parse_within_limits(text, limits);
}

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
        LimitedParse parse(document);
        if (const Problem beyond = parse_within_limits(text_of_file, parse); !beyond.empty())
            return {.problem = shown_path + ": not read: " + beyond};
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
        return {LoadedResult{path, read_document(Node{document, ""}), std::nullopt}};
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

std::vector<std::string> result_paths(const std::vector<std::string>& named)
{
    std::vector<std::string> paths;
    paths.reserve(named.size());
    for (const std::string& name : named)
        paths.push_back(result_path(name));
    return paths;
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

namespace {

// The folders of a RESULTS file's run and of the result above it, none when
// the path has no folders enough above it.
std::optional<std::pair<std::filesystem::path, std::filesystem::path>>
run_and_result_folders(const std::string& results_path)
{
    std::error_code error;
    const std::filesystem::path run_folder =
        std::filesystem::absolute(results_path, error).lexically_normal().parent_path();
    const std::filesystem::path result_folder = run_folder.parent_path().parent_path();
    if (error || result_folder.empty() || result_folder == run_folder)
        return std::nullopt;
    return std::pair{run_folder, result_folder};
}

} // namespace

std::optional<std::string> result_json_beside(const std::string& results_path)
{
    const auto folders = run_and_result_folders(results_path);
    if (!folders)
        return std::nullopt;
    const std::filesystem::path result_file = folders->second / "result.json";
    std::error_code error;
    if (!std::filesystem::is_regular_file(result_file, error))
        return std::nullopt;
    return result_file.string();
}

std::optional<std::size_t> run_that_wrote(const Result& result, const std::string& results_path)
{
    const auto folders = run_and_result_folders(results_path);
    if (!folders)
        return std::nullopt;
    const std::string folder = folders->first.lexically_relative(folders->second).generic_string();
    for (std::size_t i = 0; i < result.runs.size(); ++i)
        if (std::filesystem::path(result.runs[i].folder).lexically_normal().generic_string() == folder)
            return i;
    return std::nullopt;
}

} // namespace zorm
