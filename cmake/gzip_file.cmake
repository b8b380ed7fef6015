# cmake -DINPUT=FILE -DOUTPUT=FILE.gz -P gzip_file.cmake
# Compresses as Debian wants manual pages and changelogs: at maximum
# compression, with neither the file's name nor its time in the header, so
# that the same text always gives the same bytes.
execute_process(COMMAND gzip -9nc ${INPUT} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip failed on ${INPUT}: ${status}")
endif()
