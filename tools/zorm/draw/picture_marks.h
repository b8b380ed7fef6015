// What makes a picture explain itself: a title that names the host,
// processor and date of the results it shows, and the machine's cache sizes
// marked on the memory axis, where a QUIPS curve steps down as the work
// arrays outgrow each level.
#pragma once

#include "tools/zorm/draw/gnuplot.h"
#include "tools/zorm/result/records.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

struct CacheMark {
    std::string label; // "L1d 32 KiB"
    double bytes = 0.0;
};

// A cache size as the kernel shows it in sysfs, a whole number with K, M or G
// for KiB, MiB or GiB ("32K", "1024K"): its bytes, none when it is no such size.
std::optional<double> cache_size_bytes(std::string_view size);

// The caches a curve meets, in the context's order: the level-1 data cache
// and every unified level. Instruction caches hold no work arrays.
std::vector<CacheMark> cache_marks(const std::vector<CacheInfo>& caches);

// Where a picture's curves come from: one result's machine.
struct PictureSource {
    std::string name; // empty for a picture of one result; "A", "B", ... in a comparison
    std::string host;
    std::string processor;
    std::string date;
    std::vector<CacheMark> caches;
    ClockKind clock = ClockKind::standard; // the title says "fine clock" for the fine one
};

PictureSource picture_source(const Result& result, std::string name = {});

// "set title": the subject, then a line per source with what is known of it
// ("A: alpha, Example CPU A @ 3.0GHz, 2026-12-22T22:00:00Z").
std::string title_command(std::string_view subject, const std::vector<PictureSource>& sources);

// A dashed vertical line and its label at each cache size. A size that every
// source shares is marked once; one that only some have is named by them
// ("B: L2 1 MiB").
std::string cache_mark_commands(const std::vector<PictureSource>& sources);

// The legend goes under the plot, where it covers neither a curve nor a
// mark; a picture too narrow for its titles there has it inside, at the top
// right, as gnuplot cannot fit them under it.
std::string legend_command(const Picture& picture);

// "set xrange" over the curves' memory and the cache marks, so that a cache
// the curves never outgrow still shows where it ends.
std::string memory_range_command(const std::vector<double>& memory, const std::vector<PictureSource>& sources);

} // namespace zorm
