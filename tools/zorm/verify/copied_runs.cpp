/*
 * Finds repeated runs by walking all results in order and remembering the first run seen with each
 * set of sizes and times. A hash narrows the search and an exact comparison decides, so a hash
 * collision cannot produce a false report. Runs of earlier results serve only as possible
 * originals; copies are reported for the last result alone.
 */
#include "tools/zorm/verify/copied_runs.h"

#include "tools/zorm/result/fields.h"
#include "tools/zorm/verify/run_checks.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace zorm {

namespace {

// The significant digits of a line's time as printed, past the second,
// trailing zeros left out.
int telling_digits(const DataLine& line)
{
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", line.time_decimals, line.time);
    std::string digits;
    // Drops the point and the leading zeros. A time printed as 0.0001230000 gives 1230000, then
    // 123 without its trailing zeros, which leaves one telling digit after the first two.
    for (const char* c = text; *c != '\0'; ++c)
        if (*c >= '0' && *c <= '9' && !(digits.empty() && *c == '0'))
            digits += *c;
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return digits.size() > 2 ? static_cast<int>(digits.size()) - 2 : 0;
}

// The digits add up over the lines, so many coarse times can tell as much as a few fine ones.
bool telling(const RunRecord& run)
{
    int digits = 0;
    for (const DataLine& line : run.lines)
        digits += telling_digits(line);
    return digits >= telling_digits_of_a_copy;
}

// Times are compared exactly, with no tolerance, and line by line in file order: a copy repeats
// the printed figures, so both parse to the same double.
bool same_times(const RunRecord& a, const RunRecord& b)
{
    if (a.lines.size() != b.lines.size())
        return false;
    for (std::size_t i = 0; i < a.lines.size(); ++i)
        if (a.lines[i].subintervals != b.lines[i].subintervals || a.lines[i].time != b.lines[i].time)
            return false;
    return true;
}

// The sizes and times of a run's lines, hashed: runs of one hash are then
// compared line by line.
std::size_t times_hash(const RunRecord& run)
{
    // Must use just the fields same_times compares: if anything else were mixed in, equal runs
    // could hash apart and never meet.
    std::size_t hash = run.lines.size();
    for (const DataLine& line : run.lines) {
        hash = hash * 1000003u ^ std::hash<std::int64_t>{}(line.subintervals);
        hash = hash * 1000003u ^ std::hash<double>{}(line.time);
    }
    return hash;
}

struct RunAt {
    std::size_t result;
    std::size_t run;
};

} // namespace

std::vector<CopiedRun> copies_in_last(const std::vector<const LoadedResult*>& results)
{
    std::vector<CopiedRun> copies;
    if (results.empty())
        return copies;
    // A multimap, since different runs may share a hash. Indexes are stored to find each run again
    // in results.
    std::unordered_multimap<std::size_t, RunAt> seen;
    const std::size_t last = results.size() - 1;
    for (std::size_t r = 0; r < results.size(); ++r) {
        const std::vector<RunRecord>& runs = results[r]->result.runs;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            // A run passed over here is not remembered either, so it can never be named as an
            // original.
            if (runs[i].lines.empty() || !telling(runs[i]))
                continue;
            const std::size_t hash = times_hash(runs[i]);
            const auto [first, end] = seen.equal_range(hash);
            const auto original = std::find_if(first, end, [&](const auto& entry) {
                return same_times(results[entry.second.result]->result.runs[entry.second.run], runs[i]);
            });
            if (original == end) {
                // Only a run with no match is stored, so a third copy is reported against the
                // first run, not the second.
                seen.insert({hash, {r, i}});
                continue;
            }
            // A caller that adds one result at a time thus hears of each copy once.
            if (r != last)
                continue;
            const RunAt& at = original->second;
            // The file is named only when the original lies in another result.
            const std::string other = at.result == r ? std::string() : results[at.result]->path + ":";
            copies.push_back({i, run_place(*results[r], i) + "." + field_name(&RunRecord::lines) + ": its " +
                                     std::to_string(runs[i].lines.size()) + " times are those of " + other +
                                     field_name(&Result::runs) + "[" + std::to_string(at.run) +
                                     "], size for size: two runs never time every size alike, so it is a copy"});
        }
    }
    return copies;
}

} // namespace zorm
