// Runs copied to make more: two real runs never time every size alike, so a
// run whose data lines hold the very times of another run's, size for size,
// is a copy of it, in one result or among results given together.
#pragma once

#include "tools/zorm/result/result_json.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zorm {

// Times printed with few digits may agree by chance: a time's telling digits
// are its significant digits past the second, trailing zeros left out
// (0.0357142857 has seven, 0.0000000260 none), since runs of one program
// on one machine agree in their first two. Runs count as copies only when
// their times hold at least this many telling digits in all, so that two
// runs agree that far by chance less than once in a million.
inline constexpr int telling_digits_of_a_copy = 6;

struct CopiedRun {
    std::size_t run = 0; // the copy's index in its result's runs
    std::string fault;   // "FILE:runs[3].lines: its 62 times are those of runs[1], size for size: ..."
};

// The runs of the last result that repeat a run before them: an earlier run
// of that result, or a run of any result before it.
std::vector<CopiedRun> copies_in_last(const std::vector<const LoadedResult*>& results);

} // namespace zorm
