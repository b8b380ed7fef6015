/*
 * Turns a host's past results into one typical relative change and picks the threshold that
 * comparisons are judged with. floor_facts reduces a result to one point per program, and
 * noise_floor later reads a series of such points, oldest first, and yields the floor with its
 * basis. choose_threshold weighs that floor against the given threshold and words the choice.
 * floors_of_results does the archive reading for a set of loaded results, while floor_settings
 * supplies the text by which points are matched, so both writing and querying must go through it.
 */
#include "tools/zorm/archive/noise_floor.h"

#include "tools/common/text.h"
#include "tools/zorm/result/summary.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace zorm {

// The text serves as a key: floor_facts puts it in each point and floors_of_results queries with
// it. A change of wording would part new points from those already kept.
std::string floor_settings(const RunSettings& settings)
{
    // Written out from the settings the check's baseline matches, so that the
    // floor and the baseline never disagree on what makes figures comparable;
    // the standard clock adds nothing, as before there was another.
    const MeasuringSettings measuring = measuring_settings(settings);
    const std::string clock = clock_phrase(measuring.clock);
    return (measuring.memory_bytes ? "memory cap " + std::to_string(*measuring.memory_bytes) + " bytes"
                                   : std::string("no memory cap")) +
           (measuring.pinned ? ", pinned" : ", unpinned") + (clock.empty() ? "" : ", " + clock);
}

namespace {

// exp of the median |log| of the ratios, minus 1.
double typical_change(const std::vector<double>& ratios)
{
    // Logarithms make a rise and the matching fall count alike: 1.25 and 0.8 are the same distance
    // from 1. Ratios 1.02, 0.97 and 1.05 give 0.0198, 0.0305 and 0.0488; the middle one turns back
    // into 0.031, a change of 3.1 %. The ratios must be positive, which usable sees to.
    std::vector<double> logs;
    logs.reserve(ratios.size());
    for (const double ratio : ratios)
        logs.push_back(std::fabs(std::log(ratio)));
    return std::exp(median_of(logs)) - 1.0;
}

// Figures that pass can be divided and have their logarithm taken; a NaN already fails the
// comparison with zero.
bool usable(const std::optional<double>& figure)
{
    return figure && *figure > 0.0 && std::isfinite(*figure);
}

std::string percent(double fraction)
{
    return significant_figure(fraction * 100.0, 2) + " %";
}

} // namespace

NoiseFloor noise_floor(const std::vector<FloorPoint>& points)
{
    // Of 25 points the loop starts at index 5 and reads the last 20; with 20 or fewer it reads
    // them all.
    const std::size_t first = points.size() > floor_results ? points.size() - floor_results : 0;
    std::vector<double> same_build;
    std::vector<double> consecutive;
    // The last point with a usable median, not simply the one before: a result without counted
    // runs is stepped over and does not break the chain. Builds X, X, Y, Y, X give two changes,
    // one within each pair, as the steps to Y and back to X are left out.
    const FloorPoint* previous = nullptr;
    for (std::size_t i = first; i < points.size(); ++i) {
        const FloorPoint& point = points[i];
        if (usable(point.same_build_ratio))
            same_build.push_back(*point.same_build_ratio);
        if (!usable(point.median))
            continue;
        // A new build changes the figures by itself: its first result starts anew.
        if (previous != nullptr && previous->build == point.build)
            consecutive.push_back(*point.median / *previous->median);
        previous = &point;
    }
    // The order of this list is the preference: three A/A ratios win over any number of
    // consecutive changes, and the two kinds are never pooled.
    for (const auto& [basis, ratios] : {std::pair{FloorBasis::same_build_results, &same_build},
                                        std::pair{FloorBasis::consecutive_results, &consecutive}})
        if (static_cast<int>(ratios->size()) >= least_floor_values)
            return {basis, typical_change(*ratios), static_cast<int>(ratios->size())};
    // Without a floor the count is the fuller of the two lists, still below the minimum; callers
    // must test fraction, not values.
    return {FloorBasis::none, std::nullopt, static_cast<int>(std::max(same_build.size(), consecutive.size()))};
}

std::string floor_basis_text(const NoiseFloor& floor)
{
    switch (floor.basis) {
    case FloorBasis::same_build_results:
        return "the median gap between the two sides of its " + std::to_string(floor.values) +
               " A/A interleaved results";
    case FloorBasis::consecutive_results:
        return "the median change between " + std::to_string(floor.values + 1) +
               " of its results of one build, one after the other";
    case FloorBasis::none:
        break;
    }
    return "no noise floor: fewer than " + std::to_string(least_floor_values) +
           " A/A results or changes between results of one build in the archive";
}

FloorChoice choose_threshold(double threshold, const NoiseFloor& floor, const std::string& host)
{
    const std::string given = "--threshold " + percent(threshold);
    if (!floor.fraction)
        return {threshold, false, "threshold " + percent(threshold) + ": " + given + "; " + floor_basis_text(floor)};
    const std::string of_floor = "the noise floor " + percent(*floor.fraction) + " of " + shown_text(host) + " (" +
                                 floor_basis_text(floor) + ")";
    // A floor equal to the threshold leaves the given one in force. With 0.01 given, a floor of
    // 0.024 is used and one of 0.006 is only mentioned.
    if (*floor.fraction > threshold)
        return {*floor.fraction, true, "threshold " + percent(*floor.fraction) + ": " + of_floor + ", above " + given};
    return {threshold, false, "threshold " + percent(threshold) + ": " + given + ", above " + of_floor};
}

Checked<std::vector<ResultsFloor>> floors_of_results(const std::string& path, const std::vector<LoadedResult>& results)
{
    std::vector<ResultsFloor> floors;
    // An empty list is a success that means no floors apply; only a missing or unreadable archive
    // is a problem.
    if (path.empty() || results.empty())
        return {floors};
    const Result& first = results.front().result;
    const std::string settings = floor_settings(first.settings);
    // A floor is one host's under one set of settings.
    for (const LoadedResult& loaded : results)
        if (loaded.result.host != first.host || floor_settings(loaded.result.settings) != settings)
            return {floors};
    // The archive's queries take one that is not there for an empty one, but
    // compare names this one for its floors: a name mistyped must not judge
    // with none.
    if (std::error_code error; !std::filesystem::exists(path, error))
        return {.problem = path + ": no archive there (zorm archive add makes one)"};
    Checked<Store> store = Store::open(path, StoreUse::query);
    if (!store.value)
        return {.problem = store.problem};
    // Each program gets an entry even when its history is too short; its floor then has the basis
    // none.
    for (const std::string& program : first.settings.programs) {
        const Checked<std::vector<FloorPoint>> points = store.value->floor_points({first.host, program, settings, 0});
        if (!points.value)
            return {.problem = points.problem};
        floors.push_back({program, noise_floor(*points.value), first.host});
    }
    return {floors};
}

std::vector<FloorPoint> floor_facts(const Result& result)
{
    // An interleaved result is split so that the median stands for side A alone; otherwise the
    // whole result is taken as side A and side B stays empty.
    const Result side_a = result.settings.interleaved ? side_result(result, Side::a) : result;
    const Result side_b = result.settings.interleaved ? side_result(result, Side::b) : Result{};
    std::vector<FloorPoint> facts;
    for (const ProgramSummary& summary : summarize_result(side_a)) {
        FloorPoint point;
        point.program = summary.program;
        point.settings = floor_settings(result.settings);
        point.median = summary.sample.median;
        if (result.settings.interleaved) {
            // The same executable in every run of both sides: an A/A result.
            std::vector<std::string> hashes;
            for (const RunRecord& run : result.runs)
                if (run.program == summary.program)
                    hashes.push_back(run.binary.sha256);
            // One differing hash among the runs, or an empty first one, rules the result out as
            // A/A, since the gap between sides could then come from the build. With medians 200
            // for A and 206 for B the ratio kept is 1.03.
            const bool same = !hashes.empty() && !hashes.front().empty() &&
                              std::all_of(hashes.begin(), hashes.end(),
                                          [&](const std::string& hash) { return hash == hashes.front(); });
            const SampleSummary b = summarize_sample(counted_figures(side_b.runs, summary.program));
            if (same && usable(point.median) && usable(b.median))
                point.same_build_ratio = *b.median / *point.median;
        }
        facts.push_back(point);
    }
    return facts;
}

} // namespace zorm
