// The benchmark's only source of time. The standard programs read the
// platform's millisecond tick count; the fine-clock programs, compiled from
// the same source with ANALYZER_FINE_CLOCK, its nanosecond counter
// (core/clock_kinds.h). Everything that reads the clock is the same in both.
#pragma once

namespace zorm {

// The standard clock: the tick count in seconds (count × 0.001), whole
// milliseconds, never negative. The fine clock: the nanosecond count in
// seconds (count / 10⁹), never negative.
double now_seconds();

// The step by which a reading advances: busy-waits for the first reading that
// differs from a first one and returns the difference, which is never zero.
double measure_timer_resolution();

} // namespace zorm
