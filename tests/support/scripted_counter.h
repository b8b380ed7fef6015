// A stand-in for one of the platform's counters in the clock's tests: it
// gives the scripted counts in turn, and the last one again once they are
// used up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zorm {

struct ScriptedCounter {
    std::vector<std::uint64_t> counts;
    std::size_t counts_read = 0;

    void script(std::vector<std::uint64_t> scripted)
    {
        counts = std::move(scripted);
        counts_read = 0;
    }

    std::uint64_t read()
    {
        const std::size_t next = counts_read < counts.size() ? counts_read++ : counts.size() - 1;
        return counts[next];
    }
};

} // namespace zorm
