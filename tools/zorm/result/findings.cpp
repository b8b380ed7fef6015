/*
 * Sifts a result's runs by program and side for signs that the machine was not steady. drift_of
 * passes the counted figures to the trend test and drift_text puts that test's outcome into words,
 * while disturbed_runs goes over the same records on its own.
 */
#include "tools/zorm/result/findings.h"

#include "tools/common/text.h"
#include "tools/zorm/result/summary.h"

#include <cmath>

namespace zorm {

TrendTest drift_of(const std::vector<RunRecord>& runs, const std::string& program, std::optional<Side> side,
                   double alpha)
{
    return trend_test(counted_figures(runs, program, side), alpha);
}

std::string drift_text(const TrendTest& trend, bool interleaved)
{
    // An absent change reads as 0.0 and so as "rose". The sign goes into the word alone: -15.0
    // becomes "fell" and 15.
    const double change = trend.change_percent.value_or(0.0);
    const std::string direction = change < 0.0 ? "fell" : "rose";
    return "the figures " + direction + " " + significant_figure(std::fabs(change), 2) +
           " % from the first run to the last (p = " + significant_figure(trend.p, 2) +
           "): the machine drifted while it ran; " +
           (interleaved ? "both sides' runs of a block shared its state, and the paired comparison sees only what "
                          "differs within blocks"
                        : "compare interleaved runs (zorm run --against)");
}

std::vector<const RunRecord*> disturbed_runs(const std::vector<RunRecord>& runs, const std::string& program,
                                             std::optional<Side> side)
{
    std::vector<const RunRecord*> disturbed;
    // A side of none matches only runs without a side, not those of both. The pointers reach into
    // runs, so they last only while that vector is left unchanged.
    for (const RunRecord& run : runs)
        if (run.program == program && run.side == side && counts(run) && run.disturbance && run.disturbance->disturbed)
            disturbed.push_back(&run);
    return disturbed;
}

} // namespace zorm
