# cmake -DZIP=FILE -DFOLDER=NAME -DPROGRAMS=NAMES -P check_win32_zip.cmake
# The zip holds its one folder with the programs' .exe files (the five and
# their fine-clock builds, as PROGRAMS names them) and the two READMEs, and
# nothing else.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${ZIP} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list ${ZIP}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" actual "${listing}")
list(FILTER actual EXCLUDE REGEX "/$")
set(expected ${FOLDER}/README.txt ${FOLDER}/README.md)
foreach(program IN LISTS PROGRAMS)
  list(APPEND expected ${FOLDER}/${program}.exe)
endforeach()
list(SORT actual)
list(SORT expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "${ZIP} holds\n  ${actual}\nnot\n  ${expected}")
endif()
