# Running the programs of a Linux cross build (cmake/linux_cross.cmake) on
# this machine, under qemu-user with the target's C library from Debian's
# cross packages: for the tests, and for help2man, which reads zorm's help.
#
# ctest starts every test program through the emulator script written here
# (CMAKE_CROSSCOMPILING_EMULATOR), which skips the test (status 77, with the
# reason) where qemu-user or the target's C library is missing. A program
# that is started by another (a program, zorm or the stand-in, by a test or
# by zorm run; zorm by help2man) is started through its launcher, a small
# program of this machine (tests/cross/qemu_launcher.cpp): without
# binfmt_misc this machine cannot start the target's programs itself, and a
# script in their place would lose the name they are started by, which they
# print.
set(ANALYZER_LAUNCHER_DIR ${PROJECT_BINARY_DIR}/emulated)
file(MAKE_DIRECTORY ${ANALYZER_LAUNCHER_DIR})

# Whether what is built can be run here at all (the manual page of zorm needs
# it; the tests skip without it). qemu is started by its full path where it
# is found, so that a test's own PATH cannot hide it.
find_program(ANALYZER_QEMU_PATH ${ZORM_QEMU} NO_CMAKE_FIND_ROOT_PATH)
if(ANALYZER_QEMU_PATH AND EXISTS "${ANALYZER_QEMU_PATH}" AND EXISTS ${ZORM_CROSS_SYSROOT}/lib/libc.so.6)
  set(ANALYZER_CAN_EMULATE TRUE)
  set(ANALYZER_QEMU ${ANALYZER_QEMU_PATH})
else()
  set(ANALYZER_CAN_EMULATE FALSE)
  set(ANALYZER_QEMU ${ZORM_QEMU})
endif()

configure_file(${PROJECT_SOURCE_DIR}/tests/cross/emulator.sh.in ${CMAKE_CROSSCOMPILING_EMULATOR} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

find_program(ANALYZER_HOST_CXX NAMES c++ g++ NO_CMAKE_FIND_ROOT_PATH)
if(NOT ANALYZER_HOST_CXX)
  message(FATAL_ERROR "No C++ compiler for this machine, which builds the launchers of the emulated programs (Debian: g++)")
endif()

# Marks tests as runs under qemu-user: skipped where it cannot run them.
function(analyzer_emulated_tests)
  set_tests_properties(${ARGN} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
endfunction()

# The launcher of a program target, ${ANALYZER_LAUNCHER_DIR}/<target>, built
# with everything by the target <target>_launcher; its path goes into
# `variable`. The paths reach it as raw string literals in a generated
# header, so that no character in them needs escaping.
function(analyzer_qemu_launcher program_target variable)
  set(launcher ${ANALYZER_LAUNCHER_DIR}/${program_target})
  if(NOT TARGET ${program_target}_launcher)
    set(header ${ANALYZER_LAUNCHER_DIR}/${program_target}.launch.h)
    file(GENERATE OUTPUT ${header} CONTENT
"// Written by cmake/qemu_user.cmake: what the launcher of ${program_target} starts.
namespace zorm {
constexpr const char* qemu_program = R\"zorm(${ANALYZER_QEMU})zorm\";
constexpr const char* target_sysroot = R\"zorm(${ZORM_CROSS_SYSROOT})zorm\";
constexpr const char* target_program = R\"zorm($<TARGET_FILE:${program_target}>)zorm\";
} // namespace zorm
")
    set(source ${PROJECT_SOURCE_DIR}/tests/cross/qemu_launcher.cpp)
    add_custom_command(OUTPUT ${launcher}
      COMMAND ${ANALYZER_HOST_CXX} -std=c++20 -O2 -Wall -Wextra -include ${header} -o ${launcher} ${source}
      DEPENDS ${source} ${header}
      COMMENT "Building the launcher of ${program_target} under ${ANALYZER_QEMU}"
      VERBATIM)
    add_custom_target(${program_target}_launcher ALL DEPENDS ${launcher})
  endif()
  set(${variable} ${launcher} PARENT_SCOPE)
endfunction()
