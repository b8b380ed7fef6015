# cmake -DZORM=PATH [-DEMULATOR=PATH] -DOUTPUT=FILE -P write_completion.cmake
# Writes zorm's completion for bash, as `zorm --bash-completion` prints it;
# a zorm of a cross build prints it under the build's emulator.
cmake_minimum_required(VERSION 3.25)
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})
execute_process(COMMAND ${EMULATOR} ${ZORM} --bash-completion OUTPUT_FILE ${OUTPUT}.partial RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(READ ${OUTPUT}.partial said)
  file(REMOVE ${OUTPUT}.partial)
  message(FATAL_ERROR "`zorm --bash-completion` failed (${status}): ${said}")
endif()
file(RENAME ${OUTPUT}.partial ${OUTPUT})
