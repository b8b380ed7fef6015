/*
 * Derives from the settings which runs are made and in what order, and gives runs, sides and
 * caches their names. run_sequence lays out the plan and, for an interleaved result, asks
 * first_sides once for the leading side of all blocks. The cache functions stand apart:
 * cache_label relies on cache_size_bytes to parse the size. No state is kept, so equal settings
 * give an equal plan.
 */
#include "tools/zorm/result/records.h"

#include "tools/common/text.h"

#include <charconv>
#include <cstdint>
#include <random>

namespace zorm {

const char* outcome_name(Outcome outcome)
{
    return name_in(outcome_names, outcome);
}

std::string run_folder_name(const std::string& program, int run, std::optional<Side> side)
{
    // Only side B gets a prefix; side A's folders are named like those of a result without sides.
    return program + "/" + (side == Side::b ? std::string(name_of(Side::b)) + "-" : std::string()) +
           std::to_string(run);
}

std::vector<Side> first_sides(const Interleaving& interleaving, int blocks)
{
    std::vector<Side> sides;
    // An absent seed draws as 0. Each block takes one draw, so a longer plan begins with the same
    // sides as a shorter one.
    std::mt19937_64 draws(static_cast<std::uint64_t>(interleaving.seed.value_or(0)));
    for (int block = 1; block <= blocks; ++block) {
        if (interleaving.order == SideOrder::random)
            sides.push_back((draws() >> 63) == 0 ? Side::a : Side::b);
        else
            sides.push_back(block % 2 == 1 ? Side::a : Side::b);
    }
    return sides;
}

std::vector<RunSlot> run_sequence(const RunSettings& settings)
{
    std::vector<RunSlot> slots;
    if (!settings.interleaved) {
        for (const std::string& program : settings.programs)
            for (int run = 1; run <= settings.repeat; ++run)
                slots.push_back({program, run, std::nullopt});
        return slots;
    }
    const std::vector<Side> first = first_sides(*settings.interleaved, settings.repeat);
    for (int block = 1; block <= settings.repeat; ++block) {
        // Blocks count from 1, the vector from 0. In block 2 of the alternating order, programs p
        // and q run as p B, p A, q B, q A.
        const Side leading = first[static_cast<std::size_t>(block - 1)];
        const Side following = leading == Side::a ? Side::b : Side::a;
        for (const std::string& program : settings.programs)
            for (const Side side : {leading, following})
                slots.push_back({program, block, side});
    }
    return slots;
}

std::vector<std::optional<Side>> sides_of(const RunSettings& settings)
{
    if (!settings.interleaved)
        return {std::nullopt};
    return {Side::a, Side::b};
}

std::optional<double> cache_size_bytes(std::string_view size)
{
    constexpr double kibibyte = 1024.0;
    std::uint64_t count = 0;
    const char* end = size.data() + size.size();
    const auto [after, error] = std::from_chars(size.data(), end, count);
    // A sign, a leading space, no digits or a count beyond 64 bits fails here, and zero is refused
    // too. "48K" leaves 48 and the unit "K", which gives 49152 bytes.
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

std::string cache_label(const CacheInfo& cache)
{
    std::string label = std::string("L").append(std::to_string(cache.level));
    if (cache.type == "Data")
        label += 'd';
    else if (cache.type == "Instruction")
        label += 'i';
    const std::optional<double> bytes = cache_size_bytes(cache.size);
    return label + " " + (bytes ? whole_bytes_text(static_cast<std::uint64_t>(*bytes)) : cache.size);
}

} // namespace zorm
