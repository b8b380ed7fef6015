// What a result's runs tell of the machine beside their figures: a drift
// across the order they were made in (the trend test of the statistics),
// and the runs that other work disturbed. zorm run's summary, compare and
// the report say them in these words.
#pragma once

#include "tools/zorm/result/records.h"
#include "tools/zorm/statistics/statistics.h"

#include <optional>
#include <string>
#include <vector>

namespace zorm {

// The trend of a program's counted figures (of one side), in run order.
TrendTest drift_of(const std::vector<RunRecord>& runs, const std::string& program, std::optional<Side> side,
                   double alpha);

// "the figures fell 15 % from the first run to the last (p = 0.0079): the
// machine drifted while it ran; compare interleaved runs"; for a side of an
// interleaved result the advice is that the paired comparison is not
// fooled by it. The trend must be one at its alpha.
std::string drift_text(const TrendTest& trend, bool interleaved);

// The counted runs of a program (of one side) that other work disturbed.
std::vector<const RunRecord*> disturbed_runs(const std::vector<RunRecord>& runs, const std::string& program,
                                             std::optional<Side> side);

} // namespace zorm
