// result.json's field tables (docs/result-format.md): each record's fields in
// the order the file holds them, under their names there. The writer and the
// reader (result_json.cpp) follow them, and whatever else names a field (a
// message of verify, compare's build fields, a row of the report) takes the
// name from here by the member that holds it, so that a field renamed here is
// renamed everywhere.
#pragma once

#include "tools/zorm/result/records.h"

#include <cstdint>
#include <tuple>
#include <type_traits>

namespace zorm {

// Whether a file may lack a field: those added to schema 1 after its first
// files were written, which read as their defaults from a file without them.
enum class Presence { required, added };

// How a field's value is shown to people where it is not shown as recorded:
// a count of bytes in binary units ("23.5 GiB").
enum class Shown { as_recorded, bytes };

// One field of a record: its name in result.json, the member that holds it,
// for a whole number the least value the reader accepts (the largest is what
// the member's type holds), whether older files may lack it, the label it is
// shown under to people where that is not its name, and how its value is
// shown to them.
template <typename Record, typename Value>
struct Field {
    const char* name;
    Value Record::*member;
    std::int64_t lowest = 0;
    Presence presence = Presence::required;
    const char* label = nullptr;
    Shown shown = Shown::as_recorded;

    template <typename Held>
    constexpr auto& in(Held& record) const
    {
        return record.*member;
    }
};

template <typename Record, typename Value>
Field(const char*, Value Record::*, std::int64_t = 0, Presence = Presence::required, const char* = nullptr,
      Shown = Shown::as_recorded) -> Field<Record, Value>;

// A field that result.json lists among a record's own, held by a record
// inside it: a run's console findings, a program's sample summary.
template <typename Record, typename Part, typename Value>
struct PartField {
    const char* name;
    Part Record::*part;
    Value Part::*member;
    std::int64_t lowest = 0;
    Presence presence = Presence::required;
    const char* label = nullptr;
    Shown shown = Shown::as_recorded;

    template <typename Held>
    constexpr auto& in(Held& record) const
    {
        return (record.*part).*member;
    }
};

template <typename Record, typename Part, typename Value>
PartField(const char*, Part Record::*, Value Part::*, std::int64_t = 0, Presence = Presence::required,
          const char* = nullptr, Shown = Shown::as_recorded) -> PartField<Record, Part, Value>;

// The schema is read, and a file of another one refused, before any other field.
inline constexpr const char* schema_name = "schema";

constexpr auto describe(std::type_identity<ToolInfo>)
{
    return std::tuple{Field{"name", &ToolInfo::name}, Field{"version", &ToolInfo::version},
                      Field{"revision", &ToolInfo::revision}};
}

constexpr auto describe(std::type_identity<Interleaving>)
{
    return std::tuple{Field{"against", &Interleaving::against}, Field{"order", &Interleaving::order},
                      Field{"seed", &Interleaving::seed}};
}

constexpr auto describe(std::type_identity<RunSettings>)
{
    constexpr auto required = Presence::required;
    return std::tuple{
        Field{"programs", &RunSettings::programs},
        Field{"repeat", &RunSettings::repeat, 1, required, "runs per program"},
        Field{"cpu", &RunSettings::cpu, 0, required, "CPU the runs were pinned to"},
        Field{"memory_bytes", &RunSettings::memory_bytes, 0, required, "memory cap", Shown::bytes},
        Field{"programs_dir", &RunSettings::programs_dir, 0, Presence::added, "programs folder (--programs-dir)"},
        Field{"interleaved", &RunSettings::interleaved, 0, Presence::added, "interleaved with (--against)"}};
}

constexpr auto describe(std::type_identity<SideFacts>)
{
    return std::tuple{Field{"side", &SideFacts::side},
                      Field{"folders", &SideFacts::folders},
                      Field{"built_with_zorm", &SideFacts::built_with_zorm},
                      Field{"compiler", &SideFacts::compiler},
                      Field{"compiler_version", &SideFacts::compiler_version},
                      Field{"build_type", &SideFacts::build_type},
                      Field{"compile_flags", &SideFacts::compile_flags}};
}

constexpr auto describe(std::type_identity<Disturbance>)
{
    return std::tuple{Field{"seconds", &Disturbance::seconds},
                      Field{"cpu_share", &Disturbance::cpu_share},
                      Field{"machine_share", &Disturbance::machine_share},
                      Field{"steal_share", &Disturbance::steal_share},
                      Field{"load_at_start", &Disturbance::load_at_start},
                      Field{"load_at_end", &Disturbance::load_at_end},
                      Field{"disturbed", &Disturbance::disturbed},
                      Field{"reason", &Disturbance::reason}};
}

constexpr auto describe(std::type_identity<CacheInfo>)
{
    return std::tuple{Field{"level", &CacheInfo::level}, Field{"type", &CacheInfo::type},
                      Field{"size", &CacheInfo::size}};
}

constexpr auto describe(std::type_identity<Context>)
{
    constexpr auto required = Presence::required;
    constexpr auto added = Presence::added;
    return std::tuple{Field{"processor", &Context::processor},
                      Field{"flags", &Context::flags, 0, added, "processor flags"},
                      Field{"clock", &Context::clock},
                      Field{"logical_cpus", &Context::logical_cpus, 0, required, "logical CPUs"},
                      Field{"sockets", &Context::sockets},
                      Field{"cores_per_socket", &Context::cores_per_socket, 0, required, "cores per socket"},
                      Field{"threads_per_core", &Context::threads_per_core, 0, required, "threads per core"},
                      Field{"caches_of_cpu", &Context::caches_of_cpu, 0, added, "CPU whose caches are listed"},
                      Field{"caches", &Context::caches},
                      Field{"memory_bytes", &Context::memory_bytes, 0, required, "memory", Shown::bytes},
                      Field{"os", &Context::os, 0, required, "operating system"},
                      Field{"kernel", &Context::kernel},
                      Field{"compiler", &Context::compiler},
                      Field{"compiler_version", &Context::compiler_version, 0, required, "compiler version"},
                      Field{"build_type", &Context::build_type, 0, required, "build type"},
                      Field{"compile_flags", &Context::compile_flags, 0, required, "compile flags"}};
}

constexpr auto describe(std::type_identity<Finding>)
{
    return std::tuple{Field{"check", &Finding::check}, Field{"finding", &Finding::finding},
                      Field{"advice", &Finding::advice}};
}

constexpr auto describe(std::type_identity<Binary>)
{
    return std::tuple{Field{"path", &Binary::path}, Field{"sha256", &Binary::sha256},
                      Field{"built_with_zorm", &Binary::built_with_zorm}};
}

constexpr auto describe(std::type_identity<ResourceUsage>)
{
    return std::tuple{Field{"user_seconds", &ResourceUsage::user_seconds},
                      Field{"system_seconds", &ResourceUsage::system_seconds},
                      Field{"voluntary_context_switches", &ResourceUsage::voluntary_context_switches},
                      Field{"involuntary_context_switches", &ResourceUsage::involuntary_context_switches},
                      Field{"minor_page_faults", &ResourceUsage::minor_page_faults},
                      Field{"major_page_faults", &ResourceUsage::major_page_faults}};
}

constexpr auto describe(std::type_identity<ConfidenceInterval>)
{
    return std::tuple{Field{"low", &ConfidenceInterval::low}, Field{"high", &ConfidenceInterval::high},
                      Field{"confidence", &ConfidenceInterval::confidence}};
}

constexpr auto describe(std::type_identity<DataLine>)
{
    return std::tuple{Field{"time", &DataLine::time}, Field{"quips", &DataLine::quips},
                      Field{"quality", &DataLine::quality}, Field{"subintervals", &DataLine::subintervals},
                      Field{"bytes", &DataLine::bytes}};
}

constexpr auto describe(std::type_identity<RunRecord>)
{
    using Console = ConsoleFindings;
    constexpr auto console = &RunRecord::console;
    return std::tuple{Field{"program", &RunRecord::program},
                      Field{"element_type", &RunRecord::element_type},
                      Field{"run", &RunRecord::run, 1},
                      Field{"side", &RunRecord::side, 0, Presence::added},
                      Field{"block", &RunRecord::block, 1, Presence::added},
                      Field{"folder", &RunRecord::folder},
                      Field{"cpu", &RunRecord::cpu},
                      Field{"outcome", &RunRecord::outcome},
                      Field{"exit_status", &RunRecord::exit_status},
                      Field{"signal", &RunRecord::signal, 1},
                      Field{"wall_seconds", &RunRecord::wall_seconds},
                      Field{"peak_rss_bytes", &RunRecord::peak_rss_bytes},
                      Field{"binary", &RunRecord::binary, 0, Presence::added},
                      Field{"usage", &RunRecord::usage, 0, Presence::added},
                      Field{"disturbance", &RunRecord::disturbance, 0, Presence::added},
                      PartField{"mode", console, &Console::mode},
                      PartField{"net_quips", console, &Console::net_quips},
                      PartField{"final_line", console, &Console::final_line},
                      PartField{"limit_lines", console, &Console::limit_lines},
                      PartField{"memory_limited", console, &Console::memory_limited},
                      PartField{"memory_limited_at", console, &Console::memory_limited_at, 1, Presence::added},
                      PartField{"too_small", console, &Console::too_small},
                      PartField{"retimings", console, &Console::retimings},
                      PartField{"forced_times", console, &Console::forced_times},
                      PartField{"limit_lines_left_out", console, &Console::limit_lines_left_out, 0, Presence::added},
                      Field{"lines", &RunRecord::lines}};
}

constexpr auto describe(std::type_identity<ProgramSummary>)
{
    constexpr auto sample = &ProgramSummary::sample;
    return std::tuple{
        Field{"program", &ProgramSummary::program},
        Field{"side", &ProgramSummary::side, 0, Presence::added},
        Field{"runs", &ProgramSummary::runs},
        PartField{"counted_runs", sample, &SampleSummary::count},
        PartField{"median_net_quips", sample, &SampleSummary::median},
        PartField{"min_net_quips", sample, &SampleSummary::min},
        PartField{"max_net_quips", sample, &SampleSummary::max},
        Field{"spread_percent", &ProgramSummary::spread_percent},
        PartField{"mean_net_quips", sample, &SampleSummary::mean, 0, Presence::added},
        PartField{"standard_deviation", sample, &SampleSummary::standard_deviation, 0, Presence::added},
        PartField{"coefficient_of_variation", sample, &SampleSummary::coefficient_of_variation, 0, Presence::added},
        PartField{"median_interval", sample, &SampleSummary::median_interval, 0, Presence::added},
        PartField{"median_interval_runs", sample, &SampleSummary::median_interval_count, 0, Presence::added},
        Field{"wall_seconds", &ProgramSummary::wall_seconds},
        Field{"peak_rss_bytes", &ProgramSummary::peak_rss_bytes},
        Field{"notes", &ProgramSummary::notes}};
}

constexpr auto describe(std::type_identity<Result>)
{
    return std::tuple{Field{schema_name, &Result::schema},
                      Field{"tool", &Result::tool},
                      Field{"date", &Result::date},
                      Field{"host", &Result::host},
                      Field{"interrupted", &Result::interrupted},
                      Field{"command_line", &Result::command_line, 0, Presence::added},
                      Field{"settings", &Result::settings},
                      Field{"context", &Result::context},
                      Field{"environment", &Result::environment},
                      Field{"sides", &Result::sides, 0, Presence::added},
                      Field{"runs", &Result::runs},
                      Field{"programs", &Result::programs}};
}

template <typename Record>
concept Described = requires
{
    describe(std::type_identity<Record>{});
};

template <typename AnyField>
constexpr const char* label_of(const AnyField& field)
{
    return field.label == nullptr ? field.name : field.label;
}

// Whether a field is the one a member (or a part's member) holds.
template <typename AnyField, typename... Members>
constexpr bool holds(const AnyField&, Members...)
{
    return false;
}

template <typename Record, typename Value>
constexpr bool holds(const Field<Record, Value>& field, Value Record::*member)
{
    return field.member == member;
}

template <typename Record, typename Part, typename Value>
constexpr bool holds(const PartField<Record, Part, Value>& field, Part Record::*part, Value Part::*member)
{
    return field.part == part && field.member == member;
}

// The field of Record's table that the members lead to: one member of
// Record, or one of Record and one of the part it names. A member no field
// holds does not compile.
template <typename Record, typename... Members>
consteval auto find_field(Members... members)
{
    struct Found {
        const char* name = nullptr;
        const char* label = nullptr;
    } found;
    std::apply(
        [&](const auto&... field) {
            ((found = holds(field, members...) ? Found{field.name, label_of(field)} : found), ...);
        },
        describe(std::type_identity<Record>{}));
    if (found.name == nullptr)
        throw "no field of result.json is held there";
    return found;
}

// The name in result.json of a member's field: field_name(&Context::compiler)
// is "compiler", field_name(&RunRecord::console, &ConsoleFindings::too_small)
// "too_small".
template <typename Record, typename Value>
consteval const char* field_name(Value Record::*member)
{
    return find_field<Record>(member).name;
}

template <typename Record, typename Part, typename Value>
consteval const char* field_name(Part Record::*part, Value Part::*member)
{
    return find_field<Record>(part, member).name;
}

// The label a member's field is shown under to people.
template <typename Record, typename Value>
consteval const char* field_label(Value Record::*member)
{
    return find_field<Record>(member).label;
}

} // namespace zorm
