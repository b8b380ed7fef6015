// The fleet view: hosts of one processor model set side by side, program by
// program, to find the one that is off.
#pragma once

#include "tools/zorm/archive/store.h"
#include "tools/zorm/statistics/statistics.h"

#include <optional>
#include <string>
#include <vector>

namespace zorm {

// A host is off when its median lies further from the fleet's median than
// both this many times the fleet's robust spread (the scaled median absolute
// deviation of the hosts' ratios) and compare's noise threshold: a fleet of
// identical figures has no spread, yet a difference below the noise is not a
// finding.
inline constexpr double fleet_spread_multiple = 3.0;
// Fewer hosts than this cannot tell which one is off.
inline constexpr int fleet_minimum_hosts = 3;

struct FleetHost {
    ProgramPoint newest; // the host's newest result for the program
    double ratio = 0.0;  // its median over the fleet's
    bool off = false;
};

struct FleetGroup {
    std::string program;
    std::string processor;
    double median = 0.0;         // the fleet's: the median of its hosts' medians
    double spread_percent = 0.0; // the robust spread of the hosts' ratios
    double limit_percent = 0.0;  // how far from the fleet a host may lie
    std::vector<FleetHost> hosts;
    std::vector<std::string> left_out; // hosts whose newest result has no counted run
};

// newest: per host and program its newest result, as Store::newest gives
// them. Groups by program, then processor model; hosts by name.
std::vector<FleetGroup> fleet_view(const std::vector<ProgramPoint>& newest);

} // namespace zorm
