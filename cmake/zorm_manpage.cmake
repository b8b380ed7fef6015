# cmake -DZORM=PATH -DHELP2MAN=PATH -DINCLUDE=FILE.h2m -DWORK_DIR=DIR -P zorm_manpage.cmake
# Writes DIR/zorm.1: help2man's page from `zorm --help` and `zorm --version`,
# the hand-written parts from INCLUDE, and one section per subcommand made
# from that subcommand's own `zorm SUBCOMMAND --help`.
#
# help2man hands its command to a shell, so it is given the bare name "zorm"
# and finds it on PATH: no path of the build tree is ever read by a shell, and
# the page shows "zorm" where the help shows the name it was started under.
cmake_minimum_required(VERSION 3.20)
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

# A command's subcommands are the first words of the lines under the heading
# "Subcommands:" of its help, up to the next empty line.
function(subcommands_of output_variable help)
  string(REPLACE ";" "\\;" help "${help}")
  string(REPLACE "\n" ";" lines "${help}")
  set(found)
  set(in_subcommands FALSE)
  foreach(line IN LISTS lines)
    string(TOLOWER "${line}" lower_line)
    if(lower_line MATCHES "^subcommands:[ \t]*$")
      set(in_subcommands TRUE)
    elseif(in_subcommands AND line MATCHES "^[ \t]+([a-z][a-z0-9-]*)")
      list(APPEND found ${CMAKE_MATCH_1})
    elseif(in_subcommands)
      break()
    endif()
  endforeach()
  set(${output_variable} "${found}" PARENT_SCOPE)
endfunction()

zorm_help(main_help)
subcommands_of(subcommands "${main_help}")
if(NOT subcommands)
  message(FATAL_ERROR "`zorm --help` lists no subcommand under \"Subcommands:\"")
endif()

# Roff shows a help line's every character as written: backslashes, minus
# signs, and a dot or an apostrophe at its start.
function(roff_escaped output_variable text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${output_variable} "${text}" PARENT_SCOPE)
endfunction()

# A subcommand's help as man markup that the reader's terminal fills at its
# own width: CLI11's headings ("Options:") become subsections, each option
# line and the lines indented under it a tagged paragraph with the option's
# name in bold and its argument in italics, the usage line and every other
# block of text a paragraph. The help is read line by line through
# string(FIND), not as a CMake list, which would take its brackets and
# semicolons for list syntax.
function(subcommand_markup output_variable help)
  set(markup "")
  set(state start) # start, break (after an empty line), text, entry
  string(APPEND help "\n")
  while(NOT help STREQUAL "")
    string(FIND "${help}" "\n" end)
    string(SUBSTRING "${help}" 0 ${end} line)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${help}" ${end} -1 help)
    string(REGEX REPLACE "[ \t\r]+$" "" line "${line}")
    if(line STREQUAL "")
      if(NOT state STREQUAL "start")
        set(state break)
      endif()
    elseif(state STREQUAL "break" AND line MATCHES "^[A-Z][A-Za-z ]*:$")
      string(APPEND markup ".SS \"${line}\"\n")
      set(state heading)
    elseif(line MATCHES "^  ([^ ]+)( [^ ]+( [^ ]+)*)?(  +(.*))?$")
      roff_escaped(name "${CMAKE_MATCH_1}")
      roff_escaped(argument "${CMAKE_MATCH_2}")
      roff_escaped(description "${CMAKE_MATCH_5}")
      string(APPEND markup ".TP\n\\fB${name}\\fR")
      if(NOT argument STREQUAL "")
        string(STRIP "${argument}" argument)
        string(APPEND markup " \\fI${argument}\\fR")
      endif()
      string(APPEND markup "\n")
      if(NOT description STREQUAL "")
        string(APPEND markup "${description}\n")
      endif()
      set(state entry)
    elseif(state STREQUAL "entry" AND line MATCHES "^   +(.*)$")
      roff_escaped(escaped_line "${CMAKE_MATCH_1}")
      string(APPEND markup "${escaped_line}\n")
    else()
      string(STRIP "${line}" line)
      roff_escaped(escaped_line "${line}")
      if(line MATCHES "^Usage: " OR NOT state STREQUAL "text")
        if(NOT state STREQUAL "start")
          string(APPEND markup ".PP\n")
        endif()
        set(state text)
      endif()
      string(APPEND markup "${escaped_line}\n")
      if(line MATCHES "^Usage: ")
        set(state break)
      endif()
    endif()
  endwhile()
  set(${output_variable} "${markup}" PARENT_SCOPE)
endfunction()

# A section per subcommand, and one per subcommand of those (zorm archive's).
set(sections "")
foreach(subcommand IN LISTS subcommands)
  zorm_help(text ${subcommand})
  subcommand_markup(markup "${text}")
  string(TOUPPER "${subcommand}" upper)
  string(APPEND sections "[ZORM ${upper}]\n${markup}\n")
  subcommands_of(inner "${text}")
  foreach(inner_subcommand IN LISTS inner)
    zorm_help(inner_text ${subcommand} ${inner_subcommand})
    subcommand_markup(markup "${inner_text}")
    string(TOUPPER "${inner_subcommand}" inner_upper)
    string(APPEND sections "[ZORM ${upper} ${inner_upper}]\n${markup}\n")
  endforeach()
endforeach()
file(WRITE ${WORK_DIR}/zorm-subcommands.h2m "${sections}")

execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --include=${INCLUDE} --include=${WORK_DIR}/zorm-subcommands.h2m
          --output=${WORK_DIR}/zorm.1 zorm
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (${status})")
endif()
