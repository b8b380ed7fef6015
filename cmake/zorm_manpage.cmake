# cmake -DZORM=PATH -DHELP2MAN=PATH -DINCLUDE=FILE.h2m -DWORK_DIR=DIR -P zorm_manpage.cmake
# Writes DIR/zorm.1: help2man's page from `zorm --help` and `zorm --version`,
# the hand-written parts from INCLUDE, and one section per subcommand holding
# that subcommand's own `zorm SUBCOMMAND --help`.
#
# help2man hands its command to a shell, so it is given the bare name "zorm"
# and finds it on PATH: no path of the build tree is ever read by a shell, and
# the page shows "zorm" where the help shows the name it was started under.
get_filename_component(zorm_dir ${ZORM} DIRECTORY)
set(ENV{PATH} "${zorm_dir}:$ENV{PATH}")
# The same page from the same program on every machine and in every locale.
set(ENV{LC_ALL} C)

function(zorm_help output_variable)
  execute_process(COMMAND zorm ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR text STREQUAL "")
    list(JOIN ARGN " " words)
    message(FATAL_ERROR "`zorm ${words} --help` failed (${status})")
  endif()
  set(${output_variable} "${text}" PARENT_SCOPE)
endfunction()

# The subcommands are the first words of the lines under the heading
# "Subcommands:" of zorm's help, up to the next empty line.
zorm_help(main_help)
string(REPLACE ";" "\\;" main_help "${main_help}")
string(REPLACE "\n" ";" main_lines "${main_help}")
set(subcommands)
set(in_subcommands FALSE)
foreach(line IN LISTS main_lines)
  string(TOLOWER "${line}" lower_line)
  if(lower_line MATCHES "^subcommands:[ \t]*$")
    set(in_subcommands TRUE)
  elseif(in_subcommands AND line MATCHES "^[ \t]+([a-z][a-z0-9-]*)")
    list(APPEND subcommands ${CMAKE_MATCH_1})
  elseif(in_subcommands)
    break()
  endif()
endforeach()
if(NOT subcommands)
  message(FATAL_ERROR "`zorm --help` lists no subcommand under \"Subcommands:\"")
endif()

# Each subcommand's help goes into the page as it is printed, escaped so that
# roff shows every character as written: backslashes, minus signs, and a dot
# or an apostrophe at the start of a line.
set(sections "")
foreach(subcommand IN LISTS subcommands)
  zorm_help(text ${subcommand})
  string(STRIP "${text}" text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(TOUPPER "${subcommand}" upper)
  string(APPEND sections "[ZORM ${upper}]\n.nf\n${text}\n.fi\n\n")
endforeach()
file(WRITE ${WORK_DIR}/zorm-subcommands.h2m "${sections}")

execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --include=${INCLUDE} --include=${WORK_DIR}/zorm-subcommands.h2m
          --output=${WORK_DIR}/zorm.1 zorm
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (${status})")
endif()
