#include "tools/zorm/result/result_json.h"

#include "driver/results_format.h"
#include "tools/common/files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace zorm {

using Json = nlohmann::ordered_json;

// Writing: absent optional values are written as null, never left out.

namespace {

template <typename T>
Json or_null(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json settings_json(const RunSettings& settings)
{
    return {{"programs", settings.programs},
            {"repeat", settings.repeat},
            {"cpu", or_null(settings.cpu)},
            {"memory_bytes", or_null(settings.memory_bytes)}};
}

Json context_json(const Context& context)
{
    Json caches = Json::array();
    for (const CacheInfo& cache : context.caches)
        caches.push_back({{"level", cache.level}, {"type", cache.type}, {"size", cache.size}});
    return {{"processor", context.processor},
            {"clock", context.clock},
            {"logical_cpus", context.logical_cpus},
            {"sockets", context.sockets},
            {"cores_per_socket", context.cores_per_socket},
            {"threads_per_core", context.threads_per_core},
            {"caches", caches},
            {"memory_bytes", context.memory_bytes},
            {"os", context.os},
            {"kernel", context.kernel},
            {"compiler", context.compiler},
            {"compiler_version", context.compiler_version},
            {"build_type", context.build_type},
            {"compile_flags", context.compile_flags}};
}

// A value as one line of text: a text as it is, a list's elements joined by
// ", ", an object's values by " ".
std::string one_line(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_primitive())
        return value.dump();
    std::string text;
    for (const Json& element : value)
        text += (text.empty() ? "" : value.is_array() ? ", " : " ") + one_line(element);
    return text;
}

Json run_json(const RunRecord& run)
{
    Json lines = Json::array();
    for (const DataLine& line : run.lines)
        lines.push_back({{"time", line.time},
                         {"quips", line.quips},
                         {"quality", line.quality},
                         {"subintervals", line.subintervals},
                         {"bytes", line.bytes}});
    return {{"program", run.program},
            {"element_type", run.element_type},
            {"run", run.run},
            {"folder", run.folder},
            {"cpu", or_null(run.cpu)},
            {"outcome", outcome_name(run.outcome)},
            {"exit_status", or_null(run.exit_status)},
            {"signal", or_null(run.signal)},
            {"wall_seconds", run.wall_seconds},
            {"peak_rss_bytes", run.peak_rss_bytes},
            {"mode", or_null(run.mode)},
            {"net_quips", or_null(run.net_quips)},
            {"final_line", or_null(run.final_line)},
            {"limit_lines", run.limit_lines},
            {"memory_limited", run.memory_limited},
            {"too_small", run.too_small},
            {"retimings", run.retimings},
            {"forced_times", run.forced_times},
            {"lines", lines}};
}

Json program_json(const ProgramSummary& summary)
{
    return {{"program", summary.program},
            {"runs", summary.runs},
            {"counted_runs", summary.counted_runs},
            {"median_net_quips", or_null(summary.median_net_quips)},
            {"min_net_quips", or_null(summary.min_net_quips)},
            {"max_net_quips", or_null(summary.max_net_quips)},
            {"spread_percent", or_null(summary.spread_percent)},
            {"wall_seconds", summary.wall_seconds},
            {"peak_rss_bytes", summary.peak_rss_bytes},
            {"notes", summary.notes}};
}

} // namespace

std::string result_to_json_text(const Result& result)
{
    Json environment = Json::array();
    for (const Finding& finding : result.environment)
        environment.push_back({{"check", finding.check}, {"finding", finding.finding}, {"advice", finding.advice}});
    Json runs = Json::array();
    for (const RunRecord& run : result.runs)
        runs.push_back(run_json(run));
    Json programs = Json::array();
    for (const ProgramSummary& summary : result.programs)
        programs.push_back(program_json(summary));
    const Json document = {
        {"schema", result.schema},
        {"tool", {{"name", result.tool.name}, {"version", result.tool.version}, {"revision", result.tool.revision}}},
        {"date", result.date},
        {"host", result.host},
        {"interrupted", result.interrupted},
        {"settings", settings_json(result.settings)},
        {"context", context_json(result.context)},
        {"environment", environment},
        {"runs", runs},
        {"programs", programs}};
    // Invalid UTF-8 from the system (a host name, a model name) is replaced
    // rather than refused, so that the result is always written.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::vector<ContextField> context_fields(const Context& context)
{
    const Json fields_json = context_json(context);
    std::vector<ContextField> fields;
    for (const auto& [name, value] : fields_json.items())
        fields.push_back({name, one_line(value)});
    return fields;
}

// Reading: every accessor names the field it looks at, so that the first
// fault found can be reported by its path.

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

std::string text(const Node& node)
{
    if (!node.value.is_string())
        fail(node.path, "expected a text");
    return node.value.get<std::string>();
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

int small_integer(const Node& node, int lowest = 0)
{
    return static_cast<int>(integer(node, lowest, INT_MAX));
}

std::int64_t count(const Node& node)
{
    return integer(node, 0, INT64_MAX);
}

double number(const Node& node)
{
    if (!node.value.is_number())
        fail(node.path, "expected a number");
    return node.value.get<double>();
}

bool boolean(const Node& node)
{
    if (!node.value.is_boolean())
        fail(node.path, "expected true or false");
    return node.value.get<bool>();
}

template <typename Read>
auto or_null(const Node& node, Read read) -> std::optional<decltype(read(node))>
{
    if (node.value.is_null())
        return std::nullopt;
    try {
        return read(node);
    } catch (const ReadError& error) {
        throw ReadError(error.path, std::string(error.what()) + " or null");
    }
}

template <typename ReadElement>
auto array(const Node& node, ReadElement read) -> std::vector<decltype(read(node))>
{
    if (!node.value.is_array())
        fail(node.path, "expected an array");
    std::vector<decltype(read(node))> elements;
    for (std::size_t i = 0; i < node.value.size(); ++i)
        elements.push_back(read(Node{node.value[i], node.path + "[" + std::to_string(i) + "]"}));
    return elements;
}

std::string one_of(const Node& node, std::initializer_list<const char*> allowed)
{
    const std::string value = text(node);
    for (const char* name : allowed)
        if (value == name)
            return value;
    std::string list;
    for (const char* name : allowed)
        list += std::string(list.empty() ? "" : ", ") + name;
    fail(node.path, "\"" + value + "\" is none of " + list);
}

RunSettings read_settings(const Node& node)
{
    RunSettings settings;
    settings.programs = array(member(node, "programs"), text);
    settings.repeat = small_integer(member(node, "repeat"), 1);
    settings.cpu = or_null(member(node, "cpu"), [](const Node& n) { return small_integer(n); });
    settings.memory_bytes = or_null(member(node, "memory_bytes"), count);
    return settings;
}

Context read_context(const Node& node)
{
    Context context;
    context.processor = text(member(node, "processor"));
    context.clock = text(member(node, "clock"));
    context.logical_cpus = small_integer(member(node, "logical_cpus"));
    context.sockets = small_integer(member(node, "sockets"));
    context.cores_per_socket = small_integer(member(node, "cores_per_socket"));
    context.threads_per_core = small_integer(member(node, "threads_per_core"));
    context.caches = array(member(node, "caches"), [](const Node& n) {
        return CacheInfo{small_integer(member(n, "level")), text(member(n, "type")), text(member(n, "size"))};
    });
    context.memory_bytes = count(member(node, "memory_bytes"));
    context.os = text(member(node, "os"));
    context.kernel = text(member(node, "kernel"));
    context.compiler = text(member(node, "compiler"));
    context.compiler_version = text(member(node, "compiler_version"));
    context.build_type = text(member(node, "build_type"));
    context.compile_flags = text(member(node, "compile_flags"));
    return context;
}

DataLine read_line(const Node& node)
{
    return {number(member(node, "time")), number(member(node, "quips")), number(member(node, "quality")),
            count(member(node, "subintervals")), count(member(node, "bytes"))};
}

RunRecord read_run(const Node& node)
{
    RunRecord run;
    run.program = text(member(node, "program"));
    run.element_type = text(member(node, "element_type"));
    run.run = small_integer(member(node, "run"), 1);
    run.folder = text(member(node, "folder"));
    run.cpu = or_null(member(node, "cpu"), [](const Node& n) { return small_integer(n); });
    const std::string outcome = one_of(member(node, "outcome"), {"completed", "failed", "interrupted"});
    run.outcome = outcome == "completed" ? Outcome::completed
                  : outcome == "interrupted" ? Outcome::interrupted
                                             : Outcome::failed;
    run.exit_status = or_null(member(node, "exit_status"), [](const Node& n) { return small_integer(n); });
    run.signal = or_null(member(node, "signal"), [](const Node& n) { return small_integer(n, 1); });
    run.wall_seconds = number(member(node, "wall_seconds"));
    run.peak_rss_bytes = count(member(node, "peak_rss_bytes"));
    run.mode = or_null(member(node, "mode"), [](const Node& n) { return one_of(n, {"column", "csv"}); });
    run.net_quips = or_null(member(node, "net_quips"), number);
    run.final_line = or_null(member(node, "final_line"), text);
    run.limit_lines = array(member(node, "limit_lines"), text);
    run.memory_limited = boolean(member(node, "memory_limited"));
    run.too_small = boolean(member(node, "too_small"));
    run.retimings = small_integer(member(node, "retimings"));
    run.forced_times = small_integer(member(node, "forced_times"));
    run.lines = array(member(node, "lines"), read_line);
    return run;
}

ProgramSummary read_program(const Node& node)
{
    ProgramSummary summary;
    summary.program = text(member(node, "program"));
    summary.runs = small_integer(member(node, "runs"));
    summary.counted_runs = small_integer(member(node, "counted_runs"));
    summary.median_net_quips = or_null(member(node, "median_net_quips"), number);
    summary.min_net_quips = or_null(member(node, "min_net_quips"), number);
    summary.max_net_quips = or_null(member(node, "max_net_quips"), number);
    summary.spread_percent = or_null(member(node, "spread_percent"), number);
    summary.wall_seconds = number(member(node, "wall_seconds"));
    summary.peak_rss_bytes = count(member(node, "peak_rss_bytes"));
    summary.notes = array(member(node, "notes"), text);
    return summary;
}

Result read_document(const Node& root)
{
    Result result;
    result.schema = small_integer(member(root, "schema"));
    if (result.schema != result_schema)
        fail("schema", std::to_string(result.schema) + " is not the schema this reader knows (" +
                           std::to_string(result_schema) + ")");
    const Node tool = member(root, "tool");
    result.tool = {text(member(tool, "name")), text(member(tool, "version")), text(member(tool, "revision"))};
    result.date = text(member(root, "date"));
    result.host = text(member(root, "host"));
    result.interrupted = boolean(member(root, "interrupted"));
    result.settings = read_settings(member(root, "settings"));
    result.context = read_context(member(root, "context"));
    result.environment = array(member(root, "environment"), [](const Node& n) {
        return Finding{text(member(n, "check")), text(member(n, "finding")), text(member(n, "advice"))};
    });
    result.runs = array(member(root, "runs"), read_run);
    result.programs = array(member(root, "programs"), read_program);
    return result;
}

} // namespace

namespace {

int line_of(std::string_view text, std::size_t byte)
{
    const std::size_t end = std::min(byte, text.size());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

} // namespace

ResultReading read_result_json(std::string_view text_of_file, const std::string& path)
{
    ResultReading reading;
    Json document;
    try {
        document = Json::parse(text_of_file);
    } catch (const Json::parse_error& error) {
        // The byte count points just past the offending character.
        const std::size_t at = error.byte == 0 ? 0 : error.byte - 1;
        reading.problem = path + ":" + std::to_string(line_of(text_of_file, at)) + ": not JSON: " + error.what();
        return reading;
    } catch (const Json::exception& error) {
        // A number beyond a double's range, for one; the parser gives no position.
        reading.problem = path + ": not JSON: " + error.what();
        return reading;
    }
    try {
        reading.loaded = LoadedResult{path, read_document(Node{document, ""})};
    } catch (const ReadError& error) {
        reading.problem = path + (error.path.empty() ? ": " : ":" + error.path + ": ") + error.what();
    }
    return reading;
}

std::string result_path(const std::string& named)
{
    std::error_code error;
    return std::filesystem::is_directory(named, error) ? (std::filesystem::path(named) / "result.json").string()
                                                      : named;
}

ResultReading read_result_file(const std::string& named)
{
    const std::string path = result_path(named);
    std::string text;
    const Problem unreadable = read_text_file(path, text);
    if (!unreadable.empty())
        return {std::nullopt, unreadable};
    return read_result_json(text, path);
}

DataLine data_line_of(const ResultsLine& line)
{
    return {line.time, line.quips, line.quality, std::llround(line.integ), std::llround(line.memory)};
}

ResultsLine results_line_of(const DataLine& line, int line_number)
{
    ResultsLine results;
    results.time = line.time;
    results.quips = line.quips;
    results.quality = line.quality;
    results.integ = static_cast<double>(line.subintervals);
    results.memory = static_cast<double>(line.bytes);
    results.time_half_unit = 0.5 * std::pow(10.0, -results_decimals[0]);
    results.quips_half_unit = 0.5 * std::pow(10.0, -results_decimals[1]);
    results.line_number = line_number;
    return results;
}

} // namespace zorm
