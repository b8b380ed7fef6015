# Debian's hardening for the Linux builds: the flags dpkg-buildflags gives a
# package built with every hardening feature on (DEB_BUILD_MAINT_OPTIONS
# hardening=+all; a cross build asks for its target's), sorted by what they
# may change.
#
# - The programs are measured, so their code takes only what leaves the
#   timed code as it is: -D_FORTIFY_SOURCE (it changes calls of the C
#   library's string and printf functions into checked ones, and the kernel,
#   the trial runner and the clock call none; tests/hardening proves their
#   objects unchanged), the linker's -z relro and -z now (where the loader
#   binds symbols, and which pages it makes read-only after) and the format
#   warnings. PIE is the compiler's own default on Debian, for which
#   dpkg-buildflags gives no flag.
# - zorm and the tools take the code generators' protections too
#   (-fstack-protector-strong and whatever else dpkg-buildflags names among
#   -fstack-*, -fcf-protection and -mbranch-protection): they change the
#   trial runner's code, which is why the programs go without them.
#
# dpkg-buildflags' -g, -O2 and file-prefix map are left to the build type.
# The sanitizers' presets turn hardening off: _FORTIFY_SOURCE hides from
# AddressSanitizer the calls it checks. Without dpkg-buildflags (a machine
# that is not Debian's) the build warns and goes without.
#
# Sets ZORM_HARDENING_PROGRAM_OPTIONS (compile options of everything, applied
# here), ZORM_HARDENING_TOOL_OPTIONS (for tools/, which applies them) and
# applies ZORM_HARDENING_LINK_OPTIONS to everything linked.
option(ZORM_HARDENING "Build with Debian's hardening flags (from dpkg-buildflags)" ON)
set(ZORM_HARDENING_PROGRAM_OPTIONS "")
set(ZORM_HARDENING_TOOL_OPTIONS "")
set(ZORM_HARDENING_LINK_OPTIONS "")
if(NOT ZORM_HARDENING OR NOT ANALYZER_PLATFORM STREQUAL linux)
  return()
endif()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags not found (Debian: dpkg-dev): built without Debian's hardening flags")
  return()
endif()
set(buildflags_environment DEB_BUILD_MAINT_OPTIONS=hardening=+all)
if(CMAKE_CROSSCOMPILING)
  list(APPEND buildflags_environment DEB_HOST_ARCH=${ZORM_DEBIAN_ARCHITECTURE})
endif()
foreach(kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${buildflags_environment} ${DPKG_BUILDFLAGS} --get ${kind}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "`dpkg-buildflags --get ${kind}` failed (${status})")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  foreach(flag IN LISTS flags)
    if(flag MATCHES "^-D_FORTIFY_SOURCE=")
      # The C library fortifies only optimised code, and warns elsewhere.
      list(APPEND ZORM_HARDENING_PROGRAM_OPTIONS $<$<NOT:$<CONFIG:Debug>>:${flag}>)
    elseif(flag MATCHES "^-W(format|error=format-security|date-time)$")
      list(APPEND ZORM_HARDENING_PROGRAM_OPTIONS ${flag})
    elseif(flag MATCHES "^-f(stack-protector|stack-clash-protection|cf-protection)" OR
           flag MATCHES "^-mbranch-protection=")
      list(APPEND ZORM_HARDENING_TOOL_OPTIONS ${flag})
    elseif(flag MATCHES "^-Wl,-z,(relro|now)$")
      list(APPEND ZORM_HARDENING_LINK_OPTIONS ${flag})
    endif()
  endforeach()
endforeach()
add_compile_options(${ZORM_HARDENING_PROGRAM_OPTIONS})
add_link_options(${ZORM_HARDENING_LINK_OPTIONS})
list(JOIN ZORM_HARDENING_PROGRAM_OPTIONS " " program_options)
string(REGEX REPLACE "\\$<\\$<NOT:\\$<CONFIG:Debug>>:([^>]*)>" "\\1" program_options "${program_options}")
list(JOIN ZORM_HARDENING_LINK_OPTIONS " " link_options)
list(JOIN ZORM_HARDENING_TOOL_OPTIONS " " tool_options)
message(STATUS "Hardening of everything: ${program_options} ${link_options}; of zorm and the tools also: "
               "${tool_options}")
