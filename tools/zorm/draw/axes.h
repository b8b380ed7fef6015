// The axes of zorm's pictures, laid out by zorm rather than left to gnuplot,
// so that every picture reads at a glance: tic labels in as many significant
// digits as tell each from its neighbours, in one unit per axis (an SI prefix
// for QUIPS, binary units for bytes, dates or times of day for a time axis,
// whatever its span), and a range with room on every side, so that no point,
// bar or mark touches the frame.
#pragma once

#include <string>
#include <vector>

namespace zorm {

struct Tic {
    std::string label; // empty for a minor tic
    double at = 0.0;
};

struct Axis {
    double low = 0.0;
    double high = 1.0;
    std::vector<Tic> tics;
    bool logarithmic = false; // base 2
    std::string title;        // "QUIPS", "date of the result (UTC)"
};

// How a value axis labels its figures: with an SI prefix shared by all its
// labels ("1.8 G"), or plain ("0.98"); whether it starts at zero.
struct ValueScale {
    bool prefixed = true;
    bool from_zero = true;
};

// A linear axis over the values, with steps of 1, 2 or 5 times a power of
// ten and a margin beyond the outermost values.
Axis value_axis(const std::vector<double>& values, ValueScale scale, std::string title);

// The memory axis: logarithmic, labelled in binary units at powers of two
// ("1 KiB", "32 KiB", "1 MiB"), as many as the range holds a few of, with a
// minor tic at every power of two between; a margin beyond the outermost
// sizes.
Axis memory_axis(const std::vector<double>& bytes);

// A time axis over seconds since 1970 (UTC): steps of seconds to years, as
// the span asks, labelled as such ("10:30", "2026-12-01", "2026-12"; the date
// beside the time of day where the day changes).
Axis time_axis(const std::vector<double>& seconds);

// gnuplot's commands for the axis as its x or y axis: the range, the tics,
// the scale and the title.
std::string axis_commands(const Axis& axis, char name);

} // namespace zorm
