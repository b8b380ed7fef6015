/*
 * Turns a result's runs into curves and curves into one gnuplot script. result_curves filters the
 * runs and run_curve converts them; plot_script then joins settings, data blocks and the plot
 * command. A curve's block name, colour and point type follow from its position in the vector, so
 * the helpers agree with each other only when given the same curves in the same order. No state is
 * kept between calls: family places and memory-limit points are worked out anew wherever they are
 * needed.
 */
#include "tools/zorm/draw/quips_plot.h"

#include "tools/common/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace zorm {

// The curve starts as recomputed with a figure of 0, and a figure from the run's final line
// replaces both. A run with neither that figure nor data lines keeps the 0, since net_quips is not
// called on an empty vector.
Curve run_curve(const RunRecord& run)
{
    Curve curve{run.program + " run " + std::to_string(run.run),
                0.0,
                run.lines,
                NetFigure::recomputed,
                run.console.memory_limited,
                run.program};
    if (run.console.net_quips) {
        curve.net_quips = *run.console.net_quips;
        curve.figure = NetFigure::final_line;
    } else if (!run.lines.empty()) {
        curve.net_quips = net_quips(run.lines);
    }
    return curve;
}

std::string curve_title(const Curve& curve)
{
    return curve.label + ": " + prefixed_figure(curve.net_quips) + " net QUIPS" +
           (curve.figure == NetFigure::final_line ? "" : " (recomputed from the data lines)");
}

namespace {

// A line's point: its Memory against its QUIPS.
std::pair<double, double> point_of(const DataLine& line)
{
    return {static_cast<double>(line.bytes), line.quips};
}

// The largest size's line, where a memory-limited sweep stopped.
const DataLine& largest_size_line(const Curve& curve)
{
    // max_element returns the end iterator for an empty range, so the curve must hold at least one
    // line; memory_limit_points checks that first. The reference points into the curve's own
    // lines.
    return *std::max_element(curve.lines.begin(), curve.lines.end(),
                             [](const DataLine& a, const DataLine& b) { return a.bytes < b.bytes; });
}

std::vector<std::pair<double, double>> memory_limit_points(const std::vector<Curve>& curves)
{
    std::vector<std::pair<double, double>> points;
    for (const Curve& curve : curves)
        if (curve.memory_limited && !curve.lines.empty())
            points.push_back(point_of(largest_size_line(curve)));
    return points;
}

const std::string& family_of(const Curve& curve)
{
    return curve.family.empty() ? curve.label : curve.family;
}

// Each curve's family as its place among the families, in the order they
// come, and its own place within its family, of how many.
struct FamilyPlace {
    std::size_t family = 0;
    std::size_t member = 0;
    std::size_t members = 1;
};

std::vector<FamilyPlace> family_places(const std::vector<Curve>& curves)
{
    std::vector<std::string> families;
    std::vector<std::size_t> sizes;
    std::vector<FamilyPlace> places;
    for (const Curve& curve : curves) {
        const auto found = std::find(families.begin(), families.end(), family_of(curve));
        const auto family = static_cast<std::size_t>(found - families.begin());
        if (found == families.end()) {
            families.push_back(family_of(curve));
            sizes.push_back(0);
        }
        // The count so far is the member's place, read before it is raised. Families A, B, A give
        // the places 0/0, 1/0 and 0/1 and the sizes 2 and 1. A family's size is known only after
        // the last curve, hence the 1 here and the second loop.
        places.push_back({family, sizes[family]++, 1});
    }
    for (FamilyPlace& place : places)
        place.members = sizes[place.family];
    return places;
}

// The hues of the families: dark enough on white, far apart from each other.
constexpr std::array<unsigned, 8> family_hues = {0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e,
                                                 0x9467bd, 0x8c564b, 0xe377c2, 0x17becf};
// The point types of a family's curves, filled: circle, square, triangle,
// diamond, triangle down.
constexpr std::array<int, 5> member_points = {7, 5, 9, 13, 11};

// The hue darkened (shade below 0) or lightened towards white (above 0).
std::string shaded(unsigned hue, double shade)
{
    std::string colour = "#";
    for (const int shift : {16, 8, 0}) {
        const double channel = static_cast<double>((hue >> shift) & 0xffu);
        // With a shade from -1 to 1 the channel stays within 0 to 255, which the two hex digits
        // and the four-byte buffer rely on. Lightening 0x1f by 0.55 gives 31 + 224 * 0.55 = 154.2,
        // written as 9a.
        const double shown = shade < 0.0 ? channel * (1.0 + shade) : channel + (255.0 - channel) * shade;
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(std::lround(shown)));
        colour += hex;
    }
    return colour;
}

// A family's title in a folded legend: "analyzer-f64: 4 runs, 1.840 G to
// 1.860 G net QUIPS (final lines)".
std::string family_title(const std::vector<Curve>& curves, const std::string& family)
{
    std::vector<const Curve*> members;
    for (const Curve& curve : curves)
        if (family_of(curve) == family)
            members.push_back(&curve);
    // A single run has no range to show and keeps its own title. The family must belong to at
    // least one curve, or the extremes below would be read through end iterators.
    if (members.size() == 1)
        return curve_title(*members.front());
    const auto [low, high] = std::minmax_element(
        members.begin(), members.end(), [](const Curve* a, const Curve* b) { return a->net_quips < b->net_quips; });
    const auto final_lines = std::count_if(members.begin(), members.end(),
                                           [](const Curve* curve) { return curve->figure == NetFigure::final_line; });
    const char* figures = final_lines == static_cast<long>(members.size()) ? ""
                          : final_lines == 0                               ? " (recomputed from the data lines)"
                                                                           : " (some recomputed from the data lines)";
    return family + ": " + std::to_string(members.size()) + " runs, " + prefixed_figure((*low)->net_quips) + " to " +
           prefixed_figure((*high)->net_quips) + " net QUIPS" + figures;
}

} // namespace

// Runs without data lines drop out here, so they take no curve number, colour or legend entry. An
// empty program name lets the runs of every program through.
std::vector<Curve> result_curves(const Result& result, std::string_view program)
{
    std::vector<Curve> curves;
    for (const RunRecord& run : result.runs)
        if (!run.lines.empty() && (program.empty() || run.program == program))
            curves.push_back(run_curve(run));
    return curves;
}

std::string result_picture_script(const Result& result, const Picture& picture, const PictureSource& source,
                                  std::string_view program)
{
    return plot_script(result_curves(result, program), picture, {source});
}

namespace {

// One coordinate of every point of the curves: the memory (first) or the QUIPS.
std::vector<double> point_coordinates(const std::vector<Curve>& curves, double std::pair<double, double>::*coordinate)
{
    std::vector<double> values;
    for (const Curve& curve : curves)
        for (const DataLine& line : curve.lines)
            values.push_back(point_of(line).*coordinate);
    return values;
}

} // namespace

std::vector<double> curve_memory(const std::vector<Curve>& curves)
{
    return point_coordinates(curves, &std::pair<double, double>::first);
}

std::vector<double> curve_quips(const std::vector<Curve>& curves)
{
    return point_coordinates(curves, &std::pair<double, double>::second);
}

// The shade is 0.55 * member / (members - 1), so three members get 0, 0.275 and 0.55. Fewer than
// two members take the plain hue, as one would make the divisor zero. The member must be below
// members to stay within 0.55.
std::string family_colour(std::size_t family, std::size_t member, std::size_t members)
{
    // The hue itself first, as a folded legend shows the family, then ever
    // lighter, to more than half way to white.
    const double shade = members < 2 ? 0.0 : 0.55 * static_cast<double>(member) / static_cast<double>(members - 1);
    // Hues repeat after eight families: family 8 gets the hue of family 0.
    return shaded(family_hues[family % family_hues.size()], shade);
}

std::vector<std::string> curve_colours(const std::vector<Curve>& curves)
{
    std::vector<std::string> colours;
    for (const FamilyPlace& place : family_places(curves))
        colours.push_back(family_colour(place.family, place.member, place.members));
    return colours;
}

Legend curve_legend(const std::vector<Curve>& curves, const Picture& picture, int plot_height)
{
    std::vector<std::string> titles;
    titles.reserve(curves.size());
    for (const Curve& curve : curves)
        titles.push_back(curve_title(curve));
    // Family places are numbered from 0 without gaps, so the highest place plus one is the number
    // of families; no curves give 0.
    std::size_t families = 0;
    for (const FamilyPlace& place : family_places(curves))
        families = std::max(families, place.family + 1);
    return legend_layout(picture, plot_height, titles, families);
}

std::string curve_data_blocks(const std::vector<Curve>& curves)
{
    std::string blocks;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        std::vector<std::pair<double, double>> points;
        for (const DataLine& line : curves[i].lines)
            points.push_back(point_of(line));
        blocks += data_block("$curve" + std::to_string(i), points);
    }
    if (const auto limits = memory_limit_points(curves); !limits.empty())
        blocks += data_block("$limits", limits);
    return blocks;
}

std::string curve_plot_command(const std::vector<Curve>& curves, bool folded)
{
    // gnuplot's plot needs something to draw. 1/0 is undefined everywhere, so it stands in as a
    // valid item that puts no point on the picture.
    if (curves.empty())
        return "plot 1/0 notitle\n";
    const std::vector<FamilyPlace> places = family_places(curves);
    const std::vector<std::string> colours = curve_colours(curves);
    std::string command = "plot";
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const FamilyPlace& place = places[i];
        // The other members of a folded family need an explicit notitle, because gnuplot would
        // otherwise make a legend entry out of the plot item itself.
        const std::string title = !folded ? "title " + gnuplot_quoted(curve_title(curves[i]))
                                  : place.member == 0
                                      ? "title " + gnuplot_quoted(family_title(curves, family_of(curves[i])))
                                      : std::string("notitle");
        // Curves after the first are joined by a comma and a backslash before the line break,
        // gnuplot's line continuation. Point types repeat after five members, so a family's sixth
        // curve is a circle again and differs from the first by its shade.
        command += (i == 0 ? " $curve" : ", \\\n     $curve") + std::to_string(i) +
                   " using 1:2 with linespoints pointtype " +
                   std::to_string(member_points[place.member % member_points.size()]) +
                   " pointsize 0.6 linecolor rgb '" + colours[i] + "' " + title;
    }
    // The same condition guards the $limits block in curve_data_blocks, so the command does not
    // name a block that was never written.
    if (!memory_limit_points(curves).empty())
        command += ", \\\n     $limits using 1:2 with points pointtype 6 pointsize 2.5 linecolor rgb 'black' "
                   "title 'memory limited: the sweep ended here'";
    return command + "\n";
}

std::string plot_script(const std::vector<Curve>& curves, const Picture& picture,
                        const std::vector<PictureSource>& sources)
{
    // The legend is laid out first because its folded flag decides the titles in the plot command.
    // Settings and data blocks must come before that command in the script, since gnuplot draws
    // with what has been set and defined by then.
    const Legend legend = curve_legend(curves, picture, picture.height);
    return script_header(picture) + title_command("QUIPS against memory", sources) +
           axis_commands(memory_axis_of(curve_memory(curves), sources), 'x') +
           axis_commands(value_axis(curve_quips(curves), {}, "QUIPS"), 'y') + legend.command +
           cache_mark_commands(sources) + curve_data_blocks(curves) + curve_plot_command(curves, legend.folded);
}

} // namespace zorm
