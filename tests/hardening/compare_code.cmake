# cmake -DOBJDUMP=PATH -DOBJECT_LISTS=FILE -P compare_code.cmake
# FILE sets hardened_objects and unhardened_objects, the objects of the same
# sources built with and without the programs' hardening options. Each pair
# must disassemble alike, relocations included (a call that the hardening
# turned into a checked one differs only there).
cmake_minimum_required(VERSION 3.25)
include(${OBJECT_LISTS})

# An object's source, from its path: CMakeFiles/<target>.dir/<source>.o, a
# source outside the target's folder reached through __/ for each "..".
function(source_of output_variable object)
  string(REGEX REPLACE "^.*/CMakeFiles/[^/]+\\.dir/(__/)*" "" source "${object}")
  set(${output_variable} "${source}" PARENT_SCOPE)
endfunction()

# The disassembly without its heading, which names the object's file.
function(disassembly output_variable object)
  execute_process(COMMAND ${OBJDUMP} --disassemble --reloc --no-show-raw-insn ${object}
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR text STREQUAL "")
    message(FATAL_ERROR "${OBJDUMP} could not disassemble ${object} (${status})")
  endif()
  string(REGEX REPLACE "^.*file format[^\n]*\n" "" text "${text}")
  set(${output_variable} "${text}" PARENT_SCOPE)
endfunction()

set(compared 0)
set(differing "")
foreach(unhardened IN LISTS unhardened_objects)
  source_of(source ${unhardened})
  set(hardened "")
  foreach(candidate IN LISTS hardened_objects)
    source_of(candidate_source ${candidate})
    if(candidate_source STREQUAL source)
      set(hardened ${candidate})
    endif()
  endforeach()
  if(hardened STREQUAL "")
    message(FATAL_ERROR "no object of the programs is built from ${source}")
  endif()
  disassembly(plain_code ${unhardened})
  disassembly(hardened_code ${hardened})
  if(NOT plain_code STREQUAL hardened_code)
    string(APPEND differing "\n  ${source}")
  endif()
  math(EXPR compared "${compared} + 1")
endforeach()
if(compared EQUAL 0)
  message(FATAL_ERROR "no object compared")
endif()
if(NOT differing STREQUAL "")
  message(FATAL_ERROR "The hardening options change the code the programs time, in:${differing}\n"
                      "Leave the option that does so to zorm (cmake/hardening.cmake).")
endif()
message(STATUS "${compared} objects of the timed code are the same with and without the programs' hardening")
