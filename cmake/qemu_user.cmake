# Running the programs of a Linux cross build (cmake/linux_cross.cmake) on
# this machine, under qemu-user in a root of the target's libraries made
# here: for the tests, and for help2man and the completion, which read zorm's
# own texts.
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

# The root qemu runs every program in (qemu -L): a path the program opens is
# looked up under it first, then on this machine. glibc's loader runs only
# the C library of its own build, and it looks in /lib/<triplet>/ first,
# then in this machine's loader cache: with the target's own libc6 installed
# here (multiarch, which libssl3:<arch> pulls in), the cross toolchain's
# folder as the root would give the cross loader that C library, and every
# child of fork() would hang or crash. So the root holds, as links, the
# cross toolchain's loader (lib/, by the name its programs ask for), its
# libraries in lib/<triplet>/ with the libraries zorm links and what they
# need beside them, and an empty etc/ld.so.cache, which the loader ignores
# in place of this machine's. The test emulated_root proves it.
set(ANALYZER_EMULATED_ROOT ${PROJECT_BINARY_DIR}/emulated-root)
set(root_libraries ${ANALYZER_EMULATED_ROOT}/lib/${ZORM_CROSS_TRIPLET})
file(REMOVE_RECURSE ${ANALYZER_EMULATED_ROOT})
file(MAKE_DIRECTORY ${root_libraries} ${ANALYZER_EMULATED_ROOT}/etc)
file(WRITE ${ANALYZER_EMULATED_ROOT}/etc/ld.so.cache "")
if(EXISTS ${ZORM_CROSS_SYSROOT}/lib/libc.so.6)
  if(NOT CMAKE_READELF)
    message(FATAL_ERROR "No readelf for ${ZORM_CROSS_TRIPLET} (Debian: binutils-${ZORM_CROSS_TRIPLET})")
  endif()
  # The loader the target's programs name; glibc's libc.so.6 names it too.
  execute_process(COMMAND ${CMAKE_READELF} --program-headers ${ZORM_CROSS_SYSROOT}/lib/libc.so.6
                  OUTPUT_VARIABLE headers RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT headers MATCHES "program interpreter: (/[^]\n]+)]")
    message(FATAL_ERROR "No program interpreter named in ${ZORM_CROSS_SYSROOT}/lib/libc.so.6")
  endif()
  set(interpreter ${CMAKE_MATCH_1})
  get_filename_component(interpreter_name ${interpreter} NAME)
  get_filename_component(interpreter_dir ${ANALYZER_EMULATED_ROOT}${interpreter} DIRECTORY)
  file(MAKE_DIRECTORY ${interpreter_dir})
  file(CREATE_LINK ${ZORM_CROSS_SYSROOT}/lib/${interpreter_name} ${ANALYZER_EMULATED_ROOT}${interpreter} SYMBOLIC)
  file(GLOB cross_libraries ${ZORM_CROSS_SYSROOT}/lib/*.so.*)
  foreach(library IN LISTS cross_libraries)
    get_filename_component(name ${library} NAME)
    file(CREATE_LINK ${library} ${root_libraries}/${name} SYMBOLIC)
  endforeach()
  # zorm's libraries by their sonames, and each library they need that the
  # root lacks, found beside them.
  set(wanted)
  if(ANALYZER_BUILD_ZORM)
    set(wanted ${OPENSSL_CRYPTO_LIBRARY} ${SQLite3_LIBRARIES})
  endif()
  while(wanted)
    list(POP_FRONT wanted library)
    file(REAL_PATH ${library} library)
    execute_process(COMMAND ${CMAKE_READELF} --dynamic ${library} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT dynamic MATCHES "Library soname: \\[([^]]+)\\]")
      message(FATAL_ERROR "No soname in ${library}, which zorm links")
    endif()
    file(CREATE_LINK ${library} ${root_libraries}/${CMAKE_MATCH_1} SYMBOLIC)
    get_filename_component(library_dir ${library} DIRECTORY)
    string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
    foreach(entry IN LISTS needed)
      string(REGEX REPLACE "^Shared library: \\[(.*)\\]$" "\\1" name "${entry}")
      if(NOT EXISTS ${root_libraries}/${name} AND NOT EXISTS ${ANALYZER_EMULATED_ROOT}/lib/${name})
        if(NOT EXISTS ${library_dir}/${name})
          message(FATAL_ERROR "${library} needs ${name}, found neither in ${ZORM_CROSS_SYSROOT}/lib nor beside it")
        endif()
        list(APPEND wanted ${library_dir}/${name})
      endif()
    endforeach()
  endwhile()
endif()

configure_file(${PROJECT_SOURCE_DIR}/tests/cross/emulator.sh.in ${CMAKE_CROSSCOMPILING_EMULATOR} @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

find_program(ANALYZER_HOST_CXX NAMES c++ g++ NO_CMAKE_FIND_ROOT_PATH)
if(NOT ANALYZER_HOST_CXX)
  message(FATAL_ERROR "No C++ compiler for this machine, which builds the launchers of the emulated programs (Debian: g++)")
endif()

# Marks tests as runs under qemu-user: skipped where it cannot run them, and
# not run where the emulated root fails its check (tests/cross).
function(analyzer_emulated_tests)
  set_tests_properties(${ARGN} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
  set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED emulated_root)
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
constexpr const char* target_root = R\"zorm(${ANALYZER_EMULATED_ROOT})zorm\";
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
