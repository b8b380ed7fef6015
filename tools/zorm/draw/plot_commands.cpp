#include "tools/zorm/draw/plot_commands.h"

#include "tools/results/results_file.h"
#include "tools/zorm/exit_status.h"

#include <charconv>
#include <cstdio>

namespace zorm {

namespace {

void report(const char* command, const std::string& message)
{
    std::fprintf(stderr, "zorm %s: %s\n", command, message.c_str());
}

// The curves of the files that hold data lines. Faults and files left out
// are reported as they are found.
struct CurveReading {
    std::vector<Curve> curves;
    bool input_bad = false;
    bool some_left_out = false;
};

CurveReading read_curves(const char* command, const std::vector<std::string>& paths)
{
    CurveReading reading;
    for (const std::string& path : paths) {
        const Checked<ResultsFile> read = read_results_file(path);
        const Problem problem = read.value ? check_results(*read.value) : read.problem;
        if (!problem.empty()) {
            report(command, problem);
            reading.input_bad = true;
            continue;
        }
        const ResultsFile& results = *read.value;
        if (results.lines.empty()) {
            report(command, path + ": holds the header and no data line: the run ended early; left out");
            reading.some_left_out = true;
        } else {
            reading.curves.push_back({results.label, net_quips(results.lines), results.lines});
        }
    }
    if (!reading.input_bad && reading.curves.empty())
        report(command, "no file holds a data line: nothing to show");
    return reading;
}

// A bad command line: one line, with the usage, before anything is read.
int usage_fault(const char* command, const std::string& message, const char* usage)
{
    report(command, message + "; usage: zorm " + command + " " + usage);
    return exit_bad_command_line;
}

} // namespace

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

int plot_command(const PlotRequest& request)
{
    constexpr const char* usage = "[-o PICTURE.png|PICTURE.svg] [--size WIDTHxHEIGHT] RESULTS...";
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

    const CurveReading reading = read_curves("plot", request.paths);
    if (reading.input_bad || reading.curves.empty())
        return exit_failed;
    if (const Problem problem = draw_with_gnuplot(plot_script(reading.curves, picture), picture.output_path);
        !problem.empty()) {
        report("plot", problem);
        return exit_not_drawn;
    }
    return reading.some_left_out ? exit_some_left_out : exit_done;
}

int net_command(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return usage_fault("net", "no data file given", "RESULTS...");
    const CurveReading reading = read_curves("net", paths);
    if (reading.input_bad || reading.curves.empty())
        return exit_failed;
    for (const Curve& curve : reading.curves)
        std::printf("%s: %lf net QUIPs (+/- %.0lf from the file's rounding)\n", curve.label.c_str(), curve.net_quips,
                    net_quips_rounding_bound(curve.lines));
    return reading.some_left_out ? exit_some_left_out : exit_done;
}

} // namespace zorm
