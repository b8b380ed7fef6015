# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) for the package of a Linux cross
# build, once the files are staged: sets CPACK_DEBIAN_PACKAGE_DEPENDS from the
# libraries the staged programs need, as dpkg-shlibdeps does for a native
# package.
#
# This machine has the target's C and C++ libraries only as Debian's cross
# packages (libc6-arm64-cross and the like, in CPACK_ZORM_CROSS_SYSROOT/lib):
# the target's own libraries, converted by dpkg-cross. dpkg-shlibdeps reads
# them and their shlibs and symbols files, whose dependencies name the cross
# packages (libgcc-s1-arm64-cross) or the target's, qualified with its
# architecture (libc6:arm64). The target's names are those without the
# suffix or the qualifier. Where no version comes out (libstdc++6's shlibs
# file names none, and its cross package has no symbols file), the version
# of the library linked against is the minimum: never lower than the programs
# need. zorm's libcrypto and SQLite, where they come unpacked
# (CPACK_ZORM_TARGET_LIBRARIES, cmake/fetch_target_libraries.sh), are read
# with the symbols files of their packages, which name the target's own.
cmake_minimum_required(VERSION 3.25)
set(architecture ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})

set(scratch ${CPACK_TEMPORARY_DIRECTORY}/../shlibdeps)
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch}/debian)
file(WRITE ${scratch}/debian/control "Source: ${CPACK_PACKAGE_NAME}\n\nPackage: ${CPACK_PACKAGE_NAME}\nArchitecture: any\n")
file(GLOB programs ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*)
set(arguments)
if(CPACK_ZORM_TARGET_LIBRARIES)
  list(APPEND arguments -S${CPACK_ZORM_TARGET_LIBRARIES})
endif()
foreach(program IN LISTS programs)
  list(APPEND arguments -e${program})
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${architecture}
                        dpkg-shlibdeps -O -l${CPACK_ZORM_CROSS_SYSROOT}/lib ${arguments}
                WORKING_DIRECTORY ${scratch}
                OUTPUT_VARIABLE found ERROR_VARIABLE problems RESULT_VARIABLE status)
file(REMOVE_RECURSE ${scratch})
if(NOT status EQUAL 0 OR NOT found MATCHES "shlibs:Depends=([^\n]*)")
  message(FATAL_ERROR "dpkg-shlibdeps found no dependencies for the ${architecture} programs (${status}): ${problems}")
endif()

string(REPLACE ", " ";" cross_dependencies "${CMAKE_MATCH_1}")
set(dependencies)
foreach(dependency IN LISTS cross_dependencies)
  if(NOT dependency MATCHES "^([^ :(]+)(:${architecture})?( \\(.*\\))?$")
    message(FATAL_ERROR "dpkg-shlibdeps gave a dependency of a form not understood here: ${dependency}")
  endif()
  set(version "${CMAKE_MATCH_3}")
  string(REGEX REPLACE "-${architecture}-cross$" "" package "${CMAKE_MATCH_1}")
  if(version STREQUAL "")
    execute_process(COMMAND dpkg-query --showformat=\${Version} --show ${package}-${architecture}-cross
                    OUTPUT_VARIABLE linked_version RESULT_VARIABLE status ERROR_QUIET)
    # The upstream part: 12.2.0-14cross1 -> 12.2.0.
    string(REGEX REPLACE "-[^-]*$" "" linked_version "${linked_version}")
    if(NOT status EQUAL 0 OR linked_version STREQUAL "")
      message(FATAL_ERROR "No version of ${package}-${architecture}-cross, the library ${package} was linked against")
    endif()
    set(version " (>= ${linked_version})")
  endif()
  list(APPEND dependencies "${package}${version}")
endforeach()
list(JOIN dependencies ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
message(STATUS "Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
