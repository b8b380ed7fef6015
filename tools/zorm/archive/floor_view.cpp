// zorm archive floor: each host's noise floor per program and settings, as
// archive check and compare --archive take it.
#include "tools/common/text.h"
#include "tools/zorm/archive/archive_command.h"
#include "tools/zorm/archive/noise_floor.h"

#include <cstdio>

namespace zorm {

CommandOutcome archive_floor(const std::string& archive, const FloorRequest& request)
{
    Checked<Store> opened = open_archive(archive, StoreUse::query);
    if (!opened.value)
        return archive_failure("floor", opened.problem);
    const Checked<std::vector<FloorPoint>> points = opened.value->floor_points({request.host, request.program, "", 0});
    if (!points.value)
        return archive_failure("floor", points.problem);
    CommandOutcome outcome;
    if (points.value->empty()) {
        outcome.text = "no result in the archive\n";
        return outcome;
    }
    // The points come by host, program and settings: one floor for each run of them.
    const std::vector<FloorPoint>& all = *points.value;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = start;
        while (end < all.size() && all[end].host == all[start].host && all[end].program == all[start].program &&
               all[end].settings == all[start].settings)
            ++end;
        const NoiseFloor floor = noise_floor(
            {all.begin() + static_cast<std::ptrdiff_t>(start), all.begin() + static_cast<std::ptrdiff_t>(end)});
        outcome.text += shown_text(all[start].host) + " " + shown_text(all[start].program) + " (" +
                        shown_text(all[start].settings) + "): " +
                        (floor.fraction ? significant_figure(*floor.fraction * 100.0, 2) + " %, " : std::string()) +
                        floor_basis_text(floor) + "\n";
        start = end;
    }
    return outcome;
}

} // namespace zorm
