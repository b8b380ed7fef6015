#include "tools/zorm/draw/plot_commands.h"

#include "tools/common/files.h"
#include "tools/common/text.h"
#include "tools/program_output/results_file.h"
#include "tools/zorm/exit_status.h"
#include "tools/zorm/result/result_json.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>

namespace zorm {

namespace {

// What a command tells on standard error, line by line as it finds it.
struct Report {
    const char* command; // "plot", "net"
    std::string lines;
};

void report(Report& command, const std::string& message)
{
    command.lines += "zorm " + std::string(command.command) + ": " + message + "\n";
}

// The curves of the files that hold data lines. Faults and files left out
// are reported as they are found.
struct CurveReading {
    std::vector<Curve> curves;
    std::vector<std::optional<std::size_t>> sources; // for each curve, the result.json it came from, if one
    std::vector<LoadedResult> results;
    // For each curve, the result.json of the machine it ran on, if known: its
    // own, or for a RESULTS file the one zorm run wrote beside it.
    std::vector<std::optional<std::size_t>> machine_of;
    std::vector<LoadedResult> machines;
    // Each result.json beside RESULTS files, by its absolute path, read once
    // for all the files beside it; none when it does not read.
    std::map<std::string, std::optional<LoadedResult>> beside;
    bool input_bad = false;
    bool some_left_out = false;
};

// The machine's place in the reading, each result.json once.
std::size_t machine_index(CurveReading& reading, const LoadedResult& loaded)
{
    for (std::size_t i = 0; i < reading.machines.size(); ++i)
        if (reading.machines[i].path == loaded.path)
            return i;
    reading.machines.push_back(loaded);
    return reading.machines.size() - 1;
}

// The result.json zorm run wrote beside a RESULTS file, read the first time
// one of its RESULTS files asks for it; none where there is no such file.
const std::optional<LoadedResult>* result_beside(CurveReading& reading, const std::string& results_path)
{
    const std::optional<std::string> path = result_json_beside(results_path);
    if (!path)
        return nullptr;
    auto [place, first] = reading.beside.try_emplace(*path);
    if (first)
        if (Checked<LoadedResult> loaded = read_result_file(*path); loaded.value)
            place->second = std::move(*loaded.value);
    return &place->second;
}

// A RESULTS file's curve, if it holds data lines.
void read_results_curve(Report& command, const std::string& path, const std::string& text, CurveReading& reading)
{
    const Checked<ResultsFile> parsed = parse_results(path, text);
    const Problem problem = parsed.value ? check_results(*parsed.value) : parsed.problem;
    if (!problem.empty()) {
        report(command, problem);
        reading.input_bad = true;
        return;
    }
    const ResultsFile& results = *parsed.value;
    if (results.lines.empty()) {
        report(command, shown_text(path) + ": holds the header and no data line: the run ended early; left out");
        reading.some_left_out = true;
        return;
    }
    Curve curve{results.label, net_quips(results.lines), results.lines, NetFigure::recomputed, false, {}};
    std::optional<std::size_t> machine;
    if (const std::optional<LoadedResult>* result = result_beside(reading, path); result && *result)
        if (const std::optional<std::size_t> run = run_that_wrote((*result)->result, path)) {
            // The run's own figure, as every other view of it shows it.
            const RunRecord& record = (*result)->result.runs[*run];
            curve.memory_limited = record.console.memory_limited;
            curve.family = record.program;
            if (record.console.net_quips) {
                curve.net_quips = *record.console.net_quips;
                curve.figure = NetFigure::final_line;
            }
            machine = machine_index(reading, **result);
        }
    reading.curves.push_back(curve);
    reading.sources.push_back(std::nullopt);
    reading.machine_of.push_back(machine);
}

// A curve for each run of a result.json that holds data lines.
void read_result_curves(Report& command, const std::string& path, const std::string& text, CurveReading& reading)
{
    Checked<LoadedResult> loaded = read_result_json(text, path);
    if (!loaded.value) {
        report(command, loaded.problem);
        reading.input_bad = true;
        return;
    }
    for (const RunRecord& run : loaded.value->result.runs) {
        if (run.lines.empty()) {
            report(command, shown_text(path) + ": " + shown_text(run.program + " run " + std::to_string(run.run)) +
                                " holds no data line: the run ended early; left out");
            reading.some_left_out = true;
            continue;
        }
        reading.curves.push_back(run_curve(run));
        reading.sources.push_back(reading.results.size());
        reading.machine_of.push_back(machine_index(reading, *loaded.value));
    }
    reading.results.push_back(std::move(*loaded.value));
}

// Curves from several result.json files are told apart by their hosts, or,
// from one host, by their files.
void name_sources(CurveReading& reading)
{
    if (reading.results.size() < 2)
        return;
    bool hosts_differ = false;
    for (const LoadedResult& loaded : reading.results)
        hosts_differ = hosts_differ || loaded.result.host != reading.results.front().result.host;
    for (std::size_t i = 0; i < reading.curves.size(); ++i)
        if (reading.sources[i]) {
            const LoadedResult& source = reading.results[*reading.sources[i]];
            const std::string named_by = " (" + (hosts_differ ? source.result.host : source.path) + ")";
            reading.curves[i].label += named_by;
            reading.curves[i].family += named_by;
        }
}

// The machines the picture names and whose caches it marks: none unless
// every curve's is known, since curves of unknown machines would be misread
// against the others' caches. Several are told apart as the curves are.
std::vector<PictureSource> picture_sources(const CurveReading& reading)
{
    if (std::any_of(reading.machine_of.begin(), reading.machine_of.end(),
                    [](const std::optional<std::size_t>& machine) { return !machine; }))
        return {};
    bool hosts_differ = false;
    for (const LoadedResult& loaded : reading.machines)
        hosts_differ = hosts_differ || loaded.result.host != reading.machines.front().result.host;
    std::vector<PictureSource> sources;
    for (const LoadedResult& loaded : reading.machines)
        sources.push_back(picture_source(loaded.result, reading.machines.size() < 2 ? ""
                                                        : hosts_differ              ? loaded.result.host
                                                                                    : loaded.path));
    return sources;
}

CurveReading read_curves(Report& command, const std::vector<std::string>& named_paths)
{
    CurveReading reading;
    for (const std::string& named : named_paths) {
        const std::string path = result_path(named);
        const Checked<std::string> text = read_whole_file(path);
        if (!text.value) {
            report(command, text.problem);
            reading.input_bad = true;
        } else if (looks_like_result_json(*text.value)) {
            read_result_curves(command, path, *text.value, reading);
        } else {
            read_results_curve(command, path, *text.value, reading);
        }
    }
    name_sources(reading);
    if (!reading.input_bad && reading.curves.empty())
        report(command, "no file holds a data line: nothing to show");
    return reading;
}

// A bad command line: one line, with the usage, before anything is read.
CommandOutcome usage_fault(const char* command, const std::string& message, const char* usage)
{
    return {exit_bad_command_line,
            {},
            "zorm " + std::string(command) + ": " + message + "; usage: zorm " + command + " " + usage + "\n"};
}

} // namespace

FilesPlot files_plot(const std::vector<std::string>& paths, const Picture& picture)
{
    Report told{"plot", {}};
    const CurveReading reading = read_curves(told, paths);
    FilesPlot plot{{}, told.lines, reading.some_left_out};
    if (!reading.input_bad && !reading.curves.empty())
        plot.script = plot_script(reading.curves, picture, picture_sources(reading));
    return plot;
}

Checked<PictureSize> parse_picture_size(const std::string& text)
{
    const Problem refusal = "--size wants WIDTHxHEIGHT in pixels, 16 to 20000 each, not \"" + text + "\"";
    PictureSize size;
    const char* end = text.data() + text.size();
    const auto [after_width, width_error] = std::from_chars(text.data(), end, size.width);
    if (width_error != std::errc() || after_width == end || *after_width != 'x')
        return {.problem = refusal};
    const auto [after_height, height_error] = std::from_chars(after_width + 1, end, size.height);
    if (height_error != std::errc() || after_height != end || size.width < 16 || size.height < 16 ||
        size.width > 20000 || size.height > 20000)
        return {.problem = refusal};
    return {size};
}

CommandOutcome plot_command(const PlotRequest& request)
{
    constexpr const char* usage = "[-o PICTURE.png|PICTURE.svg] [--size WIDTHxHEIGHT] FILE...";
    Picture picture;
    picture.output_path = request.output;
    if (!request.size.empty()) {
        const Checked<PictureSize> size = parse_picture_size(request.size);
        if (!size.value)
            return usage_fault("plot", size.problem, usage);
        picture.width = size.value->width;
        picture.height = size.value->height;
    }
    if (request.paths.empty())
        return usage_fault("plot", "no data file given", usage);
    const Checked<PictureFormat> format = picture_format_of(picture.output_path);
    if (!format.value)
        return usage_fault("plot", "-o " + format.problem, usage);
    picture.format = *format.value;
    Report told{"plot", {}};
    // Refused before any file is read: the picture could only be drawn beside it.
    if (const Problem refused = check_replaceable(picture.output_path); !refused.empty()) {
        report(told, refused);
        return {exit_failed, {}, told.lines};
    }
    if (const Problem refused = check_not_an_input(picture.output_path, result_paths(request.paths)); !refused.empty())
        return {exit_bad_command_line, {}, "zorm plot: " + refused + "\n"};

    const FilesPlot plot = files_plot(request.paths, picture);
    told.lines += plot.messages;
    if (plot.script.empty())
        return {exit_failed, {}, told.lines};
    if (const Problem problem = draw_with_gnuplot(plot.script, picture.output_path); !problem.empty()) {
        report(told, problem);
        return {exit_not_drawn, {}, told.lines};
    }
    return {plot.some_left_out ? exit_some_left_out : exit_done, {}, told.lines};
}

CommandOutcome net_command(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return usage_fault("net", "no data file given", "FILE...");
    Report told{"net", {}};
    const CurveReading reading = read_curves(told, paths);
    if (reading.input_bad || reading.curves.empty())
        return {exit_failed, {}, told.lines};
    CommandOutcome outcome{reading.some_left_out ? exit_some_left_out : exit_done, {}, told.lines};
    for (const Curve& curve : reading.curves) {
        // Recomputed from the lines whatever the curve shows: that is what net tells.
        char figures[1024]; // room for two of the largest doubles in full
        std::snprintf(figures, sizeof figures, ": %lf net QUIPS (+/- %.0lf from the file's rounding)\n",
                      net_quips(curve.lines), net_quips_rounding_bound(curve.lines));
        outcome.text += shown_text(curve.label) + figures;
    }
    return outcome;
}

} // namespace zorm
