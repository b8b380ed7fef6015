# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) once the package's files are staged:
# strips the programs as Debian's dh_strip strips a package's programs, of
# their symbols and of the compiler's .comment and .note sections.
# (CPack's own stripping keeps .comment, where every compiler that built a
# part of the program leaves its version; result.json records the compiler
# that built the programs.) CPACK_ZORM_STRIP is the build's strip, the
# target's in a cross build.
cmake_minimum_required(VERSION 3.25)
file(GLOB programs ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*)
if(NOT programs)
  message(FATAL_ERROR "No program staged in ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin")
endif()
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_ZORM_STRIP} --remove-section=.comment --remove-section=.note ${program}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CPACK_ZORM_STRIP} failed on ${program} (${status})")
  endif()
endforeach()
