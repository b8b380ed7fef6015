// The machine and the build a result was measured with: result.json's
// context and results/system.txt. The parts that read system texts are pure
// functions, so that they can be tested on fixed texts.
#pragma once

#include "tools/zorm/result/result_json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

// The value of the first "key : value" line of /proc/cpuinfo.
std::string cpuinfo_field(std::string_view cpuinfo, std::string_view key);

// What the processor is called. x86 kernels name it in cpuinfo's "model
// name"; arm64, riscv64 and s390x ones do not, so then it is the core's
// micro-architecture (riscv64's "uarch"), the board the device tree names
// (single-board computers), the arm64 core's implementer and part numbers,
// the instruction set (riscv64's "isa") or the vendor (s390x's "IBM/S390"),
// in that order; empty when none is there.
std::string processor_name(std::string_view cpuinfo, std::string_view device_tree_model);

// The block of /proc/cpuinfo that describes one CPU ("processor : cpu" up to
// the blank line after it); the whole text when no block names that CPU.
std::string_view cpuinfo_of_cpu(std::string_view cpuinfo, int cpu);

// PRETTY_NAME (else NAME) of /etc/os-release, without its quotes.
std::string os_release_name(std::string_view os_release);

// "now 2994 MHz, at most 3500 MHz" from cpuinfo's "cpu MHz" and cpufreq's
// cpuinfo_max_freq (kHz), either of which may be missing.
std::string clock_text(std::string_view cpuinfo, std::string_view max_freq_khz);

// The processors, cores and threads, from the physical package of every
// online CPU and the hyper-thread siblings of the first.
void set_topology(Context& context, const std::vector<int>& package_ids, int threads_of_first_cpu);

// What the build facts read when none of the programs is zorm's own build.
inline constexpr const char* not_zorm_build = "unknown: the programs are not zorm's build";

// The machine as the runs see it: the processor's name and flags and the
// caches of the CPU they are pinned to (the first online one when they are
// not pinned); zorm's own build facts only when some program is zorm's build.
Context gather_context(std::optional<int> cpu, bool programs_built_with_zorm);

// results/system.txt: the same facts as result.json's context, for people.
std::string system_text(const Result& result);

} // namespace zorm
