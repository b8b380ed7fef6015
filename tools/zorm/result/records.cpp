#include "tools/zorm/result/records.h"

namespace zorm {

const char* outcome_name(Outcome outcome)
{
    return name_in(outcome_names, outcome);
}

MeasuringSettings measuring_settings(const RunSettings& settings)
{
    return {settings.memory_bytes, settings.cpu.has_value(), settings.clock};
}

std::string clock_phrase(ClockKind clock)
{
    return clock == ClockKind::standard ? std::string() : std::string(clock_kind_row(clock).name) + " clock";
}

} // namespace zorm
