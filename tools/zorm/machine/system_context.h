// The machine and the build a result was measured with: result.json's
// context and results/system.txt. The parts that read system texts are pure
// functions, so that they can be tested on fixed texts.
#pragma once

#include "tools/zorm/result/result_json.h"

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

// PRETTY_NAME (else NAME) of /etc/os-release, without its quotes.
std::string os_release_name(std::string_view os_release);

// "now 2994 MHz, at most 3500 MHz" from cpuinfo's "cpu MHz" and cpufreq's
// cpuinfo_max_freq (kHz), either of which may be missing.
std::string clock_text(std::string_view cpuinfo, std::string_view max_freq_khz);

// The processors, cores and threads, from the physical package of every
// online CPU and the hyper-thread siblings of the first.
void set_topology(Context& context, const std::vector<int>& package_ids, int threads_of_first_cpu);

Context gather_context();

// results/system.txt: the same facts as result.json's context, for people.
std::string system_text(const Result& result);

} // namespace zorm
