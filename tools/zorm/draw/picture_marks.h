// What makes a picture explain itself: a title that names the host,
// processor and date of the results it shows and what held their runs (a
// memory cap), the machine's cache sizes marked on the memory axis, where a
// QUIPS curve steps down as the work arrays outgrow each level, and a legend
// that leaves the plot free.
#pragma once

#include "tools/zorm/draw/axes.h"
#include "tools/zorm/draw/gnuplot.h"
#include "tools/zorm/result/records.h"

#include <string>
#include <string_view>
#include <vector>

namespace zorm {

struct CacheMark {
    std::string label; // "L1d 32 KiB"
    double bytes = 0.0;
};

// The caches a curve meets, in the context's order: the level-1 data cache
// and every unified level. Instruction caches hold no work arrays.
std::vector<CacheMark> cache_marks(const std::vector<CacheInfo>& caches);

// Where a picture's curves come from: one result's machine, and what held
// its runs that the figures depend on.
struct PictureSource {
    std::string name; // empty for a picture of one result; "A", "B", ... in a comparison
    std::string host;
    std::string processor;
    std::string date;
    std::vector<CacheMark> caches;
    // Phrases the title adds after the machine, "memory capped at 512 MiB":
    // whatever a reader must know to read the figures as they are.
    std::vector<std::string> conditions;
};

PictureSource picture_source(const Result& result, std::string name = {});

// The conditions of a result's runs, as a picture's title names them: the
// memory cap, where there is one.
std::vector<std::string> run_conditions(const Result& result);

// "set title": the subject, then a line per source with what is known of it
// and its conditions ("A: alpha, Example CPU A @ 3.0GHz, 2026-12-22T22:00:00Z;
// memory capped at 512 MiB").
std::string title_command(std::string_view subject, const std::vector<PictureSource>& sources);

// A dashed vertical line and its label at each cache size. A size that every
// source shares is marked once; one that only some have is named by them
// ("B: L2 1 MiB").
std::string cache_mark_commands(const std::vector<PictureSource>& sources);

// The memory axis over the curves' memory and the cache marks, so that a
// cache the curves never outgrow still shows where it ends.
Axis memory_axis_of(const std::vector<double>& memory, const std::vector<PictureSource>& sources);

// Where a plot's legend goes and how many entries it has: under the plot,
// where it covers neither a curve nor a mark, or, in a picture too narrow for
// its titles there, inside at the top right. Folded, one entry per family of
// curves, where one per curve would take more than a fifth of the plot.
struct Legend {
    std::string command; // "set key ..."
    bool folded = false;
};

// titles: one per curve, unfolded; families: the entries once folded;
// plot_height: the pixels of the picture the plot takes (all of them, or a
// share in a picture of several plots).
Legend legend_layout(const Picture& picture, int plot_height, const std::vector<std::string>& titles,
                     std::size_t families);

} // namespace zorm
