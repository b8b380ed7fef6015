/*
 * Sets the hosts of one processor side by side for each program and reports which lie too far from
 * the rest. archive_hosts opens the archive, takes the newest results from the store and passes
 * them to fleet_view, which does all the arithmetic and the judging. The printing loop then reads
 * the finished groups and decides nothing itself apart from wording. Hosts without a usable median
 * travel separately through the groups, so that they are still listed but never enter a median.
 */
#include "tools/zorm/archive/fleet_view.h"

#include "tools/common/text.h"
#include "tools/zorm/archive/archive_command.h"
#include "tools/zorm/compare/comparison_text.h"
#include "tools/zorm/statistics/statistics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace zorm {

namespace {

// The median absolute deviation scaled to estimate a standard deviation of
// normally distributed figures.
constexpr double mad_to_deviation = 1.4826;

} // namespace

std::vector<FleetGroup> fleet_view(const std::vector<ProgramPoint>& newest)
{
    // The map's key order gives the view its order, program first and then processor, whatever
    // order the points come in.
    std::map<std::pair<std::string, std::string>, FleetGroup> groups;
    for (const ProgramPoint& point : newest) {
        FleetGroup& group = groups[{point.figures.program, point.processor}];
        group.program = point.figures.program;
        group.processor = point.processor;
        // Only a positive median gets in, which keeps the division by the fleet's median below
        // away from zero.
        if (point.figures.sample.median && *point.figures.sample.median > 0.0)
            group.hosts.push_back({point, 0.0, false});
        else
            group.left_out.push_back(point.host);
    }
    std::vector<FleetGroup> view;
    for (auto& [key, group] : groups) {
        // A group with no counted host keeps its zeros; the printing must test for this before it
        // shows a median.
        if (!group.hosts.empty()) {
            std::vector<double> medians;
            for (const FleetHost& host : group.hosts)
                medians.push_back(*host.newest.figures.sample.median);
            group.median = median_of(medians);
            std::vector<double> deviations;
            for (FleetHost& host : group.hosts) {
                // The ratios need the fleet's median, so this is a second pass over the hosts, and
                // the verdicts need the limit, so they take a third.
                host.ratio = *host.newest.figures.sample.median / group.median;
                deviations.push_back(std::fabs(host.ratio - 1.0));
            }
            // Medians 80, 98, 100, 101 and 102 have the median 100 and deviations 0.2, 0.02, 0,
            // 0.01 and 0.02, whose median is 0.02. The spread is then 2.97 % and three times it
            // 8.9 %, so unless compare's threshold is larger only the host at 80, 20 % away, is
            // off. One outlier hardly moves either median.
            group.spread_percent = 100.0 * mad_to_deviation * median_of(deviations);
            group.limit_percent =
                std::max(fleet_spread_multiple * group.spread_percent, 100.0 * ComparisonCriteria{}.threshold);
            const bool enough = static_cast<int>(group.hosts.size()) >= fleet_minimum_hosts;
            for (FleetHost& host : group.hosts)
                host.off = enough && 100.0 * std::fabs(host.ratio - 1.0) > group.limit_percent;
        }
        view.push_back(std::move(group));
    }
    return view;
}

CommandOutcome archive_hosts(const std::string& archive, const std::string& program)
{
    Checked<Store> opened = open_archive(archive, StoreUse::query);
    if (!opened.value)
        return archive_failure("hosts", opened.problem);
    const Checked<std::vector<ProgramPoint>> newest = opened.value->newest(program, "");
    if (!newest.value)
        return archive_failure("hosts", newest.problem);
    CommandOutcome outcome;
    int off = 0;
    for (const FleetGroup& group : fleet_view(*newest.value)) {
        outcome.text += shown_text(group.program) + " on " + shown_text(group.processor) + ": ";
        if (group.hosts.empty()) {
            outcome.text += "no host with a counted run\n";
        } else {
            outcome.text += "fleet median " + prefixed_figure(group.median) + " net QUIPS of " +
                            std::to_string(group.hosts.size()) + (group.hosts.size() == 1 ? " host" : " hosts");
            if (static_cast<int>(group.hosts.size()) < fleet_minimum_hosts)
                outcome.text += ", too few to tell which is off\n";
            else
                outcome.text += ", spread " + percent_figure(group.spread_percent) + "; off beyond " +
                                percent_figure(group.limit_percent) + "\n";
        }
        // Measured on the shown text, as the padding below is, so that the unsigned subtraction
        // cannot wrap round.
        std::size_t width = 0;
        for (const FleetHost& host : group.hosts)
            width = std::max(width, shown_text(host.newest.host).size());
        for (const FleetHost& host : group.hosts) {
            const ProgramPoint& point = host.newest;
            const std::string shown_host = shown_text(point.host);
            std::string line = "  " + shown_host + std::string(width - shown_host.size(), ' ') + "  #" +
                               std::to_string(point.id) + "  " + shown_text(point.date) + "  " +
                               prefixed_figure(*point.figures.sample.median) + " net QUIPS  ratio " +
                               ratio_text(host.ratio);
            if (host.off) {
                // The figures are rates, so a ratio of 0.8 gives -20 and reads as slower.
                const double percent = 100.0 * (host.ratio - 1.0);
                line += "  OFF: " + percent_figure(std::fabs(percent)) + " " + (percent < 0.0 ? "slower" : "faster") +
                        " than the fleet";
                ++off;
            }
            outcome.text += line + "\n";
        }
        for (const std::string& host : group.left_out)
            outcome.text += "  " + shown_text(host) + "  no counted run in its newest result\n";
    }
    if (newest.value->empty())
        outcome.text =
            "no result in the archive" + (program.empty() ? std::string() : " of " + shown_text(program)) + "\n";
    else
        outcome.text += std::to_string(off) + (off == 1 ? " host is" : " hosts are") + " off\n";
    return outcome;
}

} // namespace zorm
