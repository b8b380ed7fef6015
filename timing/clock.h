// The benchmark's only source of time: the platform's millisecond tick count.
#pragma once

namespace zorm {

// The tick count in seconds (count × 0.001): whole milliseconds, never negative.
double now_seconds();

// The step by which a reading advances: busy-waits for the first reading that
// differs from a first one and returns the difference, which is never zero.
double measure_timer_resolution();

} // namespace zorm
