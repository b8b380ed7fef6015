// What qemu-user cannot show, for the tests it keeps from running under
// emulation: a Linux cross build compiles its tests with
// ANALYZER_TESTS_UNDER_QEMU (tests/CMakeLists.txt), and such a test skips
// there with the reason.
#pragma once

namespace zorm {

#ifdef ANALYZER_TESTS_UNDER_QEMU
inline constexpr bool under_emulation = true;
#else
inline constexpr bool under_emulation = false;
#endif

inline constexpr const char* emulation_ignores_memory_caps =
    "qemu-user ignores RLIMIT_AS (setrlimit succeeds, getrlimit then says unlimited, and nothing is capped), so "
    "zorm run --memory caps nothing under emulation";

inline constexpr const char* emulation_hides_missing_programs =
    "qemu-user runs posix_spawn's child as a plain fork, which cannot report that the program is missing";

inline constexpr const char* emulation_hides_the_programs_folder =
    "under qemu-user each program is a launcher that starts qemu on the program in the build folder, so the "
    "stand-in cannot see which programs folder, side A's or the slower side B's, it was started from";

} // namespace zorm
