# Running cross-built Win32 programs as tests, under Wine. Every such test
# runs in one Wine prefix in the build tree, which the fixture "wine_prefix"
# (tests/win32) makes afresh before them and removes after them.
set(WINE_PREFIX_DIR ${CMAKE_BINARY_DIR}/wine-prefix)
find_program(WINE_SERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine)

# Marks the tests as runs under Wine: in the test prefix, without Wine's
# debugging chatter, once the prefix exists.
function(analyzer_emulated_tests)
  set_tests_properties(${ARGN} PROPERTIES
    ENVIRONMENT "WINEPREFIX=${WINE_PREFIX_DIR};WINEDEBUG=-all"
    FIXTURES_REQUIRED wine_prefix
    TIMEOUT 300)
endfunction()
