#include "tools/zorm/result/records.h"

#include "tools/common/text.h"

#include <charconv>

namespace zorm {

const char* outcome_name(Outcome outcome)
{
    return name_in(outcome_names, outcome);
}

std::optional<double> cache_size_bytes(std::string_view size)
{
    constexpr double kibibyte = 1024.0;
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
