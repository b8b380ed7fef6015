#include "tools/zorm/draw/picture_marks.h"

#include "tools/common/text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zorm {

namespace {

// What is known of a source, its parts joined by ", "; a part the machine did
// not tell ("unknown") is left out. Its conditions follow after "; ".
std::string source_line(const PictureSource& source)
{
    std::string line;
    for (const std::string* part : {&source.host, &source.processor, &source.date})
        if (!part->empty() && *part != "unknown")
            line += (line.empty() ? "" : ", ") + *part;
    const std::string conditions = joined(source.conditions, ", ");
    if (!conditions.empty())
        line += (line.empty() ? "" : "; ") + conditions;
    // Sources named by their hosts need no name beside them.
    if (source.name.empty() || line.empty() || source.name == source.host)
        return line;
    return source.name + ": " + line;
}

} // namespace

std::vector<CacheMark> cache_marks(const std::vector<CacheInfo>& caches)
{
    std::vector<CacheMark> marks;
    for (const CacheInfo& cache : caches) {
        const std::optional<double> bytes = cache_size_bytes(cache.size);
        if (cache.type == "Instruction" || !bytes)
            continue;
        marks.push_back({cache_label(cache), *bytes});
    }
    return marks;
}

std::vector<std::string> run_conditions(const Result& result)
{
    std::vector<std::string> conditions;
    if (result.settings.memory_bytes)
        conditions.push_back("memory capped at " +
                             byte_count_text(static_cast<std::uint64_t>(*result.settings.memory_bytes)));
    return conditions;
}

PictureSource picture_source(const Result& result, std::string name)
{
    return {
        std::move(name),       result.host, result.context.processor, result.date, cache_marks(result.context.caches),
        run_conditions(result)};
}

std::string title_command(std::string_view subject, const std::vector<PictureSource>& sources)
{
    std::string title = gnuplot_quoted(subject);
    for (const PictureSource& source : sources)
        if (const std::string line = source_line(source); !line.empty())
            title += " . \"\\n\" . " + gnuplot_quoted(line);
    return "set title " + title + "\n";
}

std::string cache_mark_commands(const std::vector<PictureSource>& sources)
{
    struct Mark {
        CacheMark mark;
        std::string names; // the sources that have it, "A, B"
        std::size_t count = 0;
    };
    std::vector<Mark> marks;
    for (const PictureSource& source : sources)
        for (const CacheMark& cache : source.caches) {
            const auto found = std::find_if(marks.begin(), marks.end(), [&](const Mark& mark) {
                return mark.mark.label == cache.label && mark.mark.bytes == cache.bytes;
            });
            Mark& mark = found != marks.end() ? *found : marks.emplace_back(Mark{cache, {}, 0});
            mark.names += (mark.names.empty() ? "" : ", ") + source.name;
            ++mark.count;
        }
    std::string commands;
    for (const Mark& mark : marks) {
        const std::string x = gnuplot_number(mark.mark.bytes);
        const bool everywhere = mark.count == sources.size() || mark.names.empty();
        commands += "set arrow from " + x + ", graph 0 to " + x +
                    ", graph 1 nohead back dashtype 2 linewidth 1 linecolor rgb '#7f7f7f'\n"
                    "set label " +
                    gnuplot_quoted(everywhere ? mark.mark.label : mark.names + ": " + mark.mark.label) + " at " + x +
                    ", graph 0.03 left rotate by 90 offset character 1.2, 0 back textcolor rgb '#505050'\n";
    }
    return commands;
}

Axis memory_axis_of(const std::vector<double>& memory, const std::vector<PictureSource>& sources)
{
    std::vector<double> positions = memory;
    for (const PictureSource& source : sources)
        for (const CacheMark& cache : source.caches)
            positions.push_back(cache.bytes);
    return memory_axis(positions);
}

namespace {

// gnuplot's 10-point sans font, as its SVG and PNG terminals lay out a
// legend: a character's mean width, an entry's height, and the room of an
// entry's line sample and the gaps about it.
constexpr double character_pixels = 6.5;
constexpr double entry_pixels = 15.5;
constexpr double sample_pixels = 70.0;
// The box about a legend and its gap from the axis take about this many entries' height.
constexpr double box_entries = 2.0;
// The title lines, tic labels and axis titles about a plot, in pixels.
constexpr double frame_pixels = 120.0;
// A legend is folded where it would take more than this share.
constexpr double largest_legend_share = 0.2;
constexpr int narrowest_for_legend_below = 640;

// The share a legend of that many entries of the longest title would take:
// under the plot, of the picture's height the plot has; inside it, of the
// plot's area.
double legend_share(const Picture& picture, int plot_height, std::size_t entries, std::size_t longest)
{
    const double width = picture.width;
    const double entry_width = static_cast<double>(longest) * character_pixels + sample_pixels;
    const double count = static_cast<double>(entries);
    if (picture.width >= narrowest_for_legend_below) {
        const double columns = std::max(1.0, std::floor((width - sample_pixels) / entry_width));
        return (std::ceil(count / columns) + box_entries) * entry_pixels / std::max(1, plot_height);
    }
    const double box = std::min(entry_width, width) * (count + box_entries) * entry_pixels;
    return box / std::max(1.0, (width - frame_pixels) * (plot_height - frame_pixels));
}

} // namespace

Legend legend_layout(const Picture& picture, int plot_height, const std::vector<std::string>& titles,
                     std::size_t families)
{
    std::size_t longest = 0;
    for (const std::string& title : titles)
        longest = std::max(longest, title.size());
    Legend legend;
    legend.command =
        picture.width >= narrowest_for_legend_below ? "set key below box height 1\n" : "set key top right box opaque\n";
    legend.folded =
        families < titles.size() && legend_share(picture, plot_height, titles.size(), longest) > largest_legend_share;
    return legend;
}

} // namespace zorm
