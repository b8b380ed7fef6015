#include "tools/zorm/draw/axes.h"

#include "tools/common/text.h"
#include "tools/zorm/draw/gnuplot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace zorm {

namespace {

// Room beyond the outermost values, as a fraction of their span: enough for
// a point's mark and an error bar's cap.
constexpr double margin_fraction = 0.06;
// At most this many steps between the outermost labelled tics (at least
// half as many).
constexpr int steps_wanted = 8;
// At most this many labelled tics, on a time or memory axis.
constexpr int most_labels = 7;

// 1, 2 or 5 times a power of ten, the smallest that parts the span into at
// most the steps given.
double rounded_step(double span, int steps)
{
    const double raw = span / steps;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double factor = raw / power;
    return (factor <= 1.0 ? 1.0 : factor <= 2.0 ? 2.0 : factor <= 5.0 ? 5.0 : 10.0) * power;
}

// The decimals that tell apart the figures of tics a step apart: a step of
// 1, 2 or 5 times 10^-d needs d.
int step_decimals(double step)
{
    return std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
}

std::vector<double> finite_values(const std::vector<double>& values)
{
    std::vector<double> finite;
    std::copy_if(values.begin(), values.end(), std::back_inserter(finite),
                 [](double value) { return std::isfinite(value); });
    return finite;
}

} // namespace

Axis value_axis(const std::vector<double>& values, ValueScale scale, std::string title)
{
    Axis axis;
    axis.title = std::move(title);
    const std::vector<double> finite = finite_values(values);
    const double lowest = finite.empty() ? 0.0 : *std::min_element(finite.begin(), finite.end());
    const double highest = finite.empty() ? 1.0 : *std::max_element(finite.begin(), finite.end());
    double low = scale.from_zero ? std::min(lowest, 0.0) : lowest;
    double high = highest;
    if (high <= low) {
        const double half = high != 0.0 ? std::fabs(high) * 0.05 : 0.5;
        low -= half;
        high += half;
    }
    const double margin = margin_fraction * (high - low);
    axis.low = low == 0.0 && lowest >= margin ? 0.0 : low - margin;
    axis.high = high + margin;

    const double step = rounded_step(axis.high - axis.low, steps_wanted);
    const int thousands = scale.prefixed ? prefix_thousands(std::max(std::fabs(axis.low), std::fabs(axis.high))) : 0;
    const int decimals = step_decimals(step / std::pow(1000.0, thousands));
    const auto first = static_cast<long>(std::ceil(axis.low / step));
    const auto last = static_cast<long>(std::floor(axis.high / step));
    for (long k = first; k <= last; ++k) {
        const double at = static_cast<double>(k) * step;
        axis.tics.push_back(
            {k == 0 ? std::string("0") : prefixed_figure_in(at, thousands, decimals), k == 0 ? 0.0 : at});
    }
    return axis;
}

namespace {

// The labelled tics of a memory axis over [low, high]: one at every
// `every`-th power of two, and a minor one at each power between.
std::vector<Tic> memory_tics(double low, double high, int every)
{
    constexpr int highest_power = 62;
    std::vector<Tic> tics;
    for (int power = std::max(0, static_cast<int>(std::ceil(std::log2(low))));
         power <= std::min(highest_power, static_cast<int>(std::floor(std::log2(high)))); ++power) {
        const std::uint64_t bytes = std::uint64_t{1} << power;
        tics.push_back({power % every == 0 ? whole_bytes_text(bytes) : std::string(), static_cast<double>(bytes)});
    }
    return tics;
}

std::size_t labelled_count(const std::vector<Tic>& tics)
{
    return static_cast<std::size_t>(
        std::count_if(tics.begin(), tics.end(), [](const Tic& tic) { return !tic.label.empty(); }));
}

} // namespace

Axis memory_axis(const std::vector<double>& bytes)
{
    Axis axis;
    axis.logarithmic = true;
    axis.title = "memory of the work arrays (logarithmic scale)";
    std::vector<double> positive;
    std::copy_if(bytes.begin(), bytes.end(), std::back_inserter(positive),
                 [](double value) { return value > 0.0 && std::isfinite(value); });
    // A margin of a fifth of a decade on each side keeps the end points and
    // the outermost marks off the frame.
    constexpr double margin_factor = 1.6;
    axis.low = positive.empty() ? 64.0 : *std::min_element(positive.begin(), positive.end()) / margin_factor;
    axis.high = positive.empty() ? 65536.0 : *std::max_element(positive.begin(), positive.end()) * margin_factor;
    // A range too short to hold two labelled powers of two is widened until it does.
    while (labelled_count(memory_tics(axis.low, axis.high, 1)) < 2) {
        axis.low /= 2.0;
        axis.high *= 2.0;
    }
    const int powers = static_cast<int>(std::log2(axis.high / axis.low));
    int every = 10;
    for (const int candidate : {1, 2, 5, 10})
        if (powers / candidate <= most_labels + 1) {
            every = candidate;
            break;
        }
    axis.tics = memory_tics(axis.low, axis.high, every);
    return axis;
}

namespace {

constexpr double minute = 60.0;
constexpr double hour = 3600.0;
constexpr double day = 86400.0;
constexpr double week = 7 * day;
constexpr double mean_month = 30.436875 * day;

// A step of a time axis: seconds, or whole months, and how its tics are labelled.
struct TimeStep {
    double seconds = 0.0;
    int months = 0;
    const char* format = "%Y-%m-%d";
};

constexpr std::array<TimeStep, 30> time_steps = {{
    {1, 0, "%H:%M:%S"},
    {2, 0, "%H:%M:%S"},
    {5, 0, "%H:%M:%S"},
    {10, 0, "%H:%M:%S"},
    {15, 0, "%H:%M:%S"},
    {30, 0, "%H:%M:%S"},
    {minute, 0, "%H:%M"},
    {2 * minute, 0, "%H:%M"},
    {5 * minute, 0, "%H:%M"},
    {10 * minute, 0, "%H:%M"},
    {15 * minute, 0, "%H:%M"},
    {30 * minute, 0, "%H:%M"},
    {hour, 0, "%H:%M"},
    {2 * hour, 0, "%H:%M"},
    {3 * hour, 0, "%H:%M"},
    {6 * hour, 0, "%H:%M"},
    {12 * hour, 0, "%H:%M"},
    {day, 0, "%Y-%m-%d"},
    {2 * day, 0, "%Y-%m-%d"},
    {week, 0, "%Y-%m-%d"},
    {0, 1, "%Y-%m"},
    {0, 2, "%Y-%m"},
    {0, 3, "%Y-%m"},
    {0, 6, "%Y-%m"},
    {0, 12, "%Y"},
    {0, 24, "%Y"},
    {0, 60, "%Y"},
    {0, 120, "%Y"},
    {0, 600, "%Y"},
    {0, 1200, "%Y"},
}};

std::tm utc_of(double seconds)
{
    const auto time = static_cast<std::time_t>(std::llround(seconds));
    std::tm utc{};
    ::gmtime_r(&time, &utc);
    return utc;
}

std::string time_label(double seconds, const char* format)
{
    const std::tm utc = utc_of(seconds);
    char text[64];
    std::strftime(text, sizeof text, format, &utc);
    return text;
}

// The tics of a step over [low, high]: whole multiples of a step in seconds
// from midnight UTC (weeks from a Monday), or the first of every so many
// months.
std::vector<double> time_tic_positions(double low, double high, const TimeStep& step)
{
    std::vector<double> positions;
    if (step.months == 0) {
        // 1970-01-05 was a Monday.
        const double offset = step.seconds == week ? 4 * day : 0.0;
        for (double k = std::ceil((low - offset) / step.seconds); offset + k * step.seconds <= high; ++k)
            positions.push_back(offset + k * step.seconds);
        return positions;
    }
    const std::tm start = utc_of(low);
    int month = (start.tm_year * 12 + start.tm_mon) / step.months * step.months;
    for (;; month += step.months) {
        std::tm first{};
        first.tm_year = month / 12;
        first.tm_mon = month % 12;
        first.tm_mday = 1;
        const auto at = static_cast<double>(::timegm(&first));
        if (at > high)
            return positions;
        if (at >= low)
            positions.push_back(at);
    }
}

} // namespace

Axis time_axis(const std::vector<double>& seconds)
{
    Axis axis;
    axis.title = "date of the result (UTC)";
    const std::vector<double> finite = finite_values(seconds);
    if (finite.empty())
        return axis;
    const double earliest = *std::min_element(finite.begin(), finite.end());
    const double latest = *std::max_element(finite.begin(), finite.end());
    // One result alone stands in the middle of two hours.
    const double margin = latest > earliest ? std::max(margin_fraction * (latest - earliest), 30.0) : hour;
    axis.low = earliest - margin;
    axis.high = latest + margin;
    const double span = axis.high - axis.low;
    const TimeStep* step = &time_steps.back();
    for (const TimeStep& candidate : time_steps)
        if (span / (candidate.months == 0 ? candidate.seconds : candidate.months * mean_month) <= most_labels) {
            step = &candidate;
            break;
        }
    const bool time_of_day = step->months == 0 && step->seconds < day;
    if (time_of_day)
        axis.title = "time of the result (UTC)";
    std::string previous_date;
    for (const double at : time_tic_positions(axis.low, axis.high, *step)) {
        std::string label = time_label(at, step->format);
        // The date beside the time of day, on the first tic and where the day changes.
        if (const std::string date = time_label(at, "%Y-%m-%d"); time_of_day && date != previous_date) {
            label = date + " " + label;
            previous_date = date;
        }
        axis.tics.push_back({label, at});
    }
    return axis;
}

std::string axis_commands(const Axis& axis, char name)
{
    const std::string axis_name(1, name);
    std::string commands =
        axis.logarithmic ? "set logscale " + axis_name + " 2\n" : "unset logscale " + axis_name + "\n";
    commands += "set " + axis_name + "range [" + gnuplot_number(axis.low) + ":" + gnuplot_number(axis.high) + "]\n";
    std::string tics;
    for (const Tic& tic : axis.tics)
        tics += (tics.empty() ? "" : ", ") + gnuplot_quoted(tic.label) + " " + gnuplot_number(tic.at) +
                (tic.label.empty() ? " 1" : "");
    commands += tics.empty() ? "unset " + axis_name + "tics\n" : "set " + axis_name + "tics (" + tics + ")\n";
    return commands + "set " + axis_name + "label " + gnuplot_quoted(axis.title) + "\n";
}

} // namespace zorm
