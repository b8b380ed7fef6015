#include "tools/zorm/draw/plot_commands.h"

#include "tools/common/files.h"
#include "tools/results/results_file.h"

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
        std::string text;
        ResultsFile results;
        Problem problem = read_text_file(path, text);
        if (problem.empty())
            problem = parse_results(path, text, results);
        if (problem.empty())
            problem = check_results(results);
        if (!problem.empty()) {
            report(command, problem);
            reading.input_bad = true;
        } else if (results.lines.empty()) {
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

int usage_fault(const char* command, const std::string& message, const char* usage)
{
    report(command, message);
    std::fprintf(stderr, "usage: zorm %s %s\n", command, usage);
    return plot_exit_usage;
}

} // namespace

bool parse_picture_size(const std::string& text, int& width, int& height)
{
    const char* end = text.data() + text.size();
    const auto [after_width, width_error] = std::from_chars(text.data(), end, width);
    if (width_error != std::errc() || after_width == end || *after_width != 'x')
        return false;
    const auto [after_height, height_error] = std::from_chars(after_width + 1, end, height);
    return height_error == std::errc() && after_height == end && width >= 16 && height >= 16 && width <= 20000 &&
           height <= 20000;
}

int plot_command(const PlotRequest& request)
{
    constexpr const char* usage = "[-o PICTURE.png|PICTURE.svg] [--size WIDTHxHEIGHT] RESULTS...";
    Picture picture;
    picture.output_path = request.output;
    if (!request.size.empty() && !parse_picture_size(request.size, picture.width, picture.height))
        return usage_fault("plot", "--size wants WIDTHxHEIGHT in pixels, 16 to 20000 each, not \"" + request.size + "\"",
                           usage);
    if (request.paths.empty())
        return usage_fault("plot", "no data file given", usage);
    if (picture.output_path.ends_with(".svg"))
        picture.format = PictureFormat::svg;
    else if (picture.output_path.ends_with(".png"))
        picture.format = PictureFormat::png;
    else
        return usage_fault("plot", "the picture's name must end in .png or .svg", usage);

    const CurveReading reading = read_curves("plot", request.paths);
    if (reading.input_bad || reading.curves.empty())
        return plot_exit_bad_input;
    std::string message;
    if (draw_with_gnuplot(plot_script(reading.curves, picture), picture.output_path, message) != DrawOutcome::drawn) {
        report("plot", message);
        return plot_exit_not_drawn;
    }
    return reading.some_left_out ? plot_exit_some_left_out : plot_exit_done;
}

int net_command(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return usage_fault("net", "no data file given", "RESULTS...");
    const CurveReading reading = read_curves("net", paths);
    if (reading.input_bad || reading.curves.empty())
        return plot_exit_bad_input;
    for (const Curve& curve : reading.curves)
        std::printf("%s: %lf net QUIPs (+/- %.0lf from the file's rounding)\n", curve.label.c_str(), curve.net_quips,
                    net_quips_rounding_bound(curve.lines));
    return reading.some_left_out ? plot_exit_some_left_out : plot_exit_done;
}

} // namespace zorm
