# The Win32 build's one deliverable beyond the programs: zorm-<version>-win32.zip
# in the build folder, holding the five programs' .exe files and those of
# their fine-clock builds, README.txt (how to run them, for people without
# Wine or a compiler) and README.md (the results form that the programs'
# banner names).
set(win32_folder ${package_name}-${PROJECT_VERSION}-win32)
set(win32_stage ${PROJECT_BINARY_DIR}/zip/${win32_folder})
set(win32_zip ${PROJECT_BINARY_DIR}/${win32_folder}.zip)
# Windows' own editors want CR LF line ends.
configure_file(${PROJECT_SOURCE_DIR}/packaging/README-win32.txt.in ${win32_stage}/README.txt @ONLY NEWLINE_STYLE CRLF)

set(win32_programs)
set(win32_copies)
foreach(type IN LISTS ANALYZER_PROGRAMS ANALYZER_FINE_PROGRAMS)
  list(APPEND win32_programs analyzer-${type})
  list(APPEND win32_copies COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:analyzer-${type}> ${win32_stage}/)
endforeach()
add_custom_command(OUTPUT ${win32_zip}
  ${win32_copies}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${win32_stage}/
  COMMAND ${CMAKE_COMMAND} -E rm -f ${win32_zip}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${win32_zip} --format=zip ${win32_folder}
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/zip
  DEPENDS ${win32_programs} ${win32_stage}/README.txt ${PROJECT_SOURCE_DIR}/README.md
  COMMENT "Packing ${win32_folder}.zip")
add_custom_target(win32_zip ALL DEPENDS ${win32_zip})

if(ANALYZER_BUILD_TESTS)
  add_test(NAME win32_zip_contents
    COMMAND ${CMAKE_COMMAND} -DZIP=${win32_zip} -DFOLDER=${win32_folder} "-DPROGRAMS=${win32_programs}"
            -P ${PROJECT_SOURCE_DIR}/tests/package/check_win32_zip.cmake)
  set_tests_properties(win32_zip_contents PROPERTIES LABELS package)
endif()
