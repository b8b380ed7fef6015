# Writes the source revision into OUTPUT, touching it only when it changed so
# that an unchanged tree rebuilds nothing. Outside a git checkout: "unknown".
find_package(Git QUIET)
set(revision "unknown")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} describe --always --dirty
                  OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND NOT described STREQUAL "")
    set(revision "${described}")
  endif()
endif()
set(text "// Written at build time by write_revision.cmake.\nnamespace zorm {\nextern const char* const build_revision;\nconst char* const build_revision = \"${revision}\";\n} // namespace zorm\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old_text)
endif()
if(NOT old_text STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
