#include "tools/zorm/draw/picture_marks.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace zorm {

namespace {

constexpr double kibibyte = 1024.0;

// "32 KiB", "1 MiB", "1536 KiB": the largest binary unit that divides the size.
std::string binary_size_text(double bytes)
{
    const char* const units[] = {"B", "KiB", "MiB", "GiB"};
    int unit = 0;
    auto whole = static_cast<std::uint64_t>(bytes);
    while (unit < 3 && whole >= 1024 && whole % 1024 == 0) {
        whole /= 1024;
        ++unit;
    }
    return std::to_string(whole) + " " + units[unit];
}

std::string cache_name(const CacheInfo& cache)
{
    std::string name = "L";
    name += std::to_string(cache.level);
    if (cache.level == 1 && cache.type == "Data")
        name += 'd';
    return name;
}

// What is known of a source, its parts joined by ", "; a part the machine did
// not tell ("unknown") is left out.
std::string source_line(const PictureSource& source)
{
    std::string line;
    const std::string clock = clock_phrase(source.clock);
    for (const std::string* part : {&source.host, &source.processor, &source.date, &clock})
        if (!part->empty() && *part != "unknown")
            line += (line.empty() ? "" : ", ") + *part;
    if (source.name.empty() || line.empty())
        return line;
    return source.name + ": " + line;
}

} // namespace

std::optional<double> cache_size_bytes(std::string_view size)
{
    std::uint64_t count = 0;
    const char* end = size.data() + size.size();
    const auto [after, error] = std::from_chars(size.data(), end, count);
    if (error != std::errc() || count == 0)
        return std::nullopt;
    const std::string_view unit(after, static_cast<std::size_t>(end - after));
    if (unit == "K")
        return static_cast<double>(count) * kibibyte;
    if (unit == "M")
        return static_cast<double>(count) * kibibyte * kibibyte;
    if (unit == "G")
        return static_cast<double>(count) * kibibyte * kibibyte * kibibyte;
    if (unit.empty())
        return static_cast<double>(count);
    return std::nullopt;
}

std::vector<CacheMark> cache_marks(const std::vector<CacheInfo>& caches)
{
    std::vector<CacheMark> marks;
    for (const CacheInfo& cache : caches) {
        const std::optional<double> bytes = cache_size_bytes(cache.size);
        if (cache.type == "Instruction" || !bytes)
            continue;
        marks.push_back({cache_name(cache) + " " + binary_size_text(*bytes), *bytes});
    }
    return marks;
}

PictureSource picture_source(const Result& result, std::string name)
{
    return {
        std::move(name),      result.host, result.context.processor, result.date, cache_marks(result.context.caches),
        result.settings.clock};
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

std::string legend_command(const Picture& picture)
{
    constexpr int narrowest_for_legend_below = 640;
    return picture.width >= narrowest_for_legend_below ? "set key below box height 1\n"
                                                       : "set key top right box opaque\n";
}

std::string memory_range_command(const std::vector<double>& memory, const std::vector<PictureSource>& sources)
{
    std::vector<double> positions;
    std::copy_if(memory.begin(), memory.end(), std::back_inserter(positions), [](double bytes) { return bytes > 0.0; });
    for (const PictureSource& source : sources)
        for (const CacheMark& cache : source.caches)
            positions.push_back(cache.bytes);
    if (positions.empty())
        return "set xrange [1:10]\n";
    const auto [low, high] = std::minmax_element(positions.begin(), positions.end());
    // A margin of a fifth of a decade on each side keeps the end points and
    // the outermost marks off the frame.
    return "set xrange [" + gnuplot_number(*low / 1.6) + ":" + gnuplot_number(*high * 1.6) + "]\n";
}

} // namespace zorm
