// analyzer-plot: draws the QUIPS curves of benchmark data files, or prints
// their net QUIPS. Exit status: 0 done; 1 bad input (nothing drawn or
// printed); 2 bad command line; 3 gnuplot missing or the picture not written;
// 4 done, but files holding only the header (runs that ended early) were left out.
#include "tools/plot/plot.h"
#include "tools/plot/results_file.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// main turns each outcome into one of these. Left-out files change the status only when something
// was still drawn or printed, so exit_bad_input and exit_not_drawn win over exit_some_left_out.
constexpr int exit_done = 0;
constexpr int exit_bad_input = 1;
constexpr int exit_usage = 2;
constexpr int exit_not_drawn = 3;
constexpr int exit_some_left_out = 4;

struct Options {
    bool net_only = false;
    Picture picture;
    std::vector<std::string> paths;
};

const char* const usage = "usage: analyzer-plot [-o PICTURE.png|PICTURE.svg] [--size WIDTHxHEIGHT] RESULTS...\n"
                          "       analyzer-plot --net RESULTS...\n";

// The length is tested first because text.size() - length would wrap round for a text shorter than
// the suffix. Case counts: "a.PNG" does not end with ".png".
bool ends_with(const std::string& text, const char* suffix)
{
    const std::size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// WIDTHxHEIGHT, each 16 to 20000 pixels.
bool parse_size(std::string_view text, int& width, int& height)
{
    const char* end = text.data() + text.size();
    const auto [after_width, width_error] = std::from_chars(text.data(), end, width);
    // from_chars stops at the first character that is no digit, so "800x600" leaves after_width at
    // the 'x'. The test against end comes before the dereference, since "800" alone leaves nothing
    // to read there.
    if (width_error != std::errc() || after_width == end || *after_width != 'x')
        return false;
    // The height must use up the rest: "800x600px" stops short of end and "800x" holds no number,
    // so both are refused. width and height may have been overwritten by then, which does no harm
    // as the caller gives up.
    const auto [after_height, height_error] = std::from_chars(after_width + 1, end, height);
    return height_error == std::errc() && after_height == end && width >= 16 && height >= 16 && width <= 20000 &&
           height <= 20000;
}

// Returns an empty string when the command line is good, else what is wrong.
std::string parse_options(int argc, char** argv, Options& options)
{
    options.picture.output_path = "quips.png";
    bool files_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // The empty test guards argument[0] and makes an empty argument a path. A lone "-" counts
        // as an option, and so ends up as an unknown one; after "--" it would be a path.
        if (files_only || argument.empty() || argument[0] != '-') {
            options.paths.push_back(argument);
        } else if (argument == "--") {
            files_only = true;
        } else if (argument == "--net") {
            options.net_only = true;
        } else if (argument == "-o" || argument == "--size") {
            if (i + 1 == argc)
                return argument + " needs a value";
            // The value is taken as it stands, even when it begins with '-', and the step of i
            // keeps the loop from reading it again as a path.
            const char* value = argv[++i];
            if (argument == "-o")
                options.picture.output_path = value;
            else if (!parse_size(value, options.picture.width, options.picture.height))
                return "--size wants WIDTHxHEIGHT in pixels, 16 to 20000 each, not \"" + std::string(value) + "\"";
        } else {
            return "unknown option " + argument;
        }
    }
    if (options.paths.empty())
        return "no data file given";
    // The name is tested with --net too, although no picture is written then; the default name
    // passes, so only a bad -o is refused.
    if (ends_with(options.picture.output_path, ".svg"))
        options.picture.format = PictureFormat::svg;
    else if (ends_with(options.picture.output_path, ".png"))
        options.picture.format = PictureFormat::png;
    else
        return "the picture's name must end in .png or .svg";
    return {};
}

void report(const std::string& message)
{
    std::fprintf(stderr, "analyzer-plot: %s\n", message.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    // A gnuplot that dies early must not take this program with it.
    std::signal(SIGPIPE, SIG_IGN);

    Options options;
    if (const std::string wrong = parse_options(argc, argv, options); !wrong.empty()) {
        report(wrong);
        std::fputs(usage, stderr);
        return exit_usage;
    }

    // A bad file does not stop the loop, so one run reports the first problem of each bad file
    // before giving up.
    bool input_bad = false;
    bool some_left_out = false;
    std::vector<Curve> curves;
    for (const std::string& path : options.paths) {
        std::string text;
        ResultsFile results;
        // Each step runs only while the one before it found nothing wrong, so check_results sees
        // only lines that parsed.
        Problem problem = read_text_file(path, text);
        if (problem.empty())
            problem = parse_results(path, text, results);
        if (problem.empty())
            problem = check_results(results);
        if (!problem.empty()) {
            report(problem);
            input_bad = true;
        } else if (results.lines.empty()) {
            report(path + ": holds the header and no data line: the run ended early; left out");
            some_left_out = true;
        } else {
            // Curves keep the order of the command line, which is also the order of the plot, its
            // key and the --net output.
            curves.push_back({results.label, net_quips(results.lines), results.lines});
        }
    }
    if (input_bad)
        return exit_bad_input;
    // Reached only when every file held just its header: that counts as bad input, not as some
    // files left out.
    if (curves.empty()) {
        report("no file holds a data line: nothing to show");
        return exit_bad_input;
    }

    // The figure is printed with six decimals and the bound as a whole number, so a bound of 0.3
    // reads "+/- 0".
    if (options.net_only) {
        for (const Curve& curve : curves)
            std::printf("%s: %lf net QUIPs (+/- %.0lf from the file's rounding)\n", curve.label.c_str(),
                        curve.net_quips, net_quips_rounding_bound(curve.lines));
    } else {
        std::string message;
        const DrawOutcome outcome =
            draw_with_gnuplot(plot_script(curves, options.picture), options.picture.output_path, message);
        if (outcome != DrawOutcome::drawn) {
            report(message);
            return exit_not_drawn;
        }
    }
    return some_left_out ? exit_some_left_out : exit_done;
}
