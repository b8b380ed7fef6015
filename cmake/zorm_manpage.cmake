# cmake -DZORM=PATH -DINCLUDE_DIR=DIR -DWORK_DIR=DIR -DGZIP_SCRIPT=FILE -P zorm_manpage.cmake
# Writes zorm's manual pages, gzipped, into WORK_DIR/pages/: zorm(1) and, the
# way git has a page per command, zorm-SUBCOMMAND(1) for every subcommand
# that `zorm --help` lists under "Subcommands:". Each page is made from the
# built zorm's own help, so that it cannot drift from the program:
#
# - NAME from the first line of the help, SYNOPSIS from its usage lines (a
#   subcommand's subcommands, zorm archive's, each with its own), OPTIONS from
#   its arguments and options, DESCRIPTION from its closing paragraphs, EXIT
#   STATUS from the paragraph that begins "Exit status:", the version from
#   `zorm --version`;
# - COMMANDS: on zorm(1) each subcommand's page with its summary, on a
#   subcommand's page a subsection for each of its subcommands, made from
#   their help as above;
# - SEE ALSO: on zorm(1) the subcommands' pages, on theirs zorm(1);
# - and what no help says, ENVIRONMENT, FILES, EXAMPLES and other pages to
#   see above all, from the page's hand-written part, INCLUDE_DIR/<page>.h2m.
#
# The hand-written parts are in help2man's include format, with its rules:
# text before the first section is a comment; "[SECTION]" or "[<SECTION]"
# puts its text before the section's generated text, "[>SECTION]" after it,
# "[=SECTION]" in its place, and a NAME or SYNOPSIS given replaces the
# generated one. A subcommand without its .h2m gets a page of what its help
# says, and a warning; the package's tests then fail on the missing sections.
#
# A cross build's zorm is its launcher, which runs it under qemu-user.
cmake_minimum_required(VERSION 3.25)
# The same pages from the same program on every machine and in every locale.
set(ENV{LC_ALL} C)

function(zorm_help output_variable)
  execute_process(COMMAND ${ZORM} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR text STREQUAL "")
    list(JOIN ARGN " " words)
    message(FATAL_ERROR "`zorm ${words} --help` failed (${status})")
  endif()
  set(${output_variable} "${text}" PARENT_SCOPE)
endfunction()

# Takes the first line off TEXT_VARIABLE into LINE_VARIABLE, without its line
# end and trailing blanks. Texts are read line by line so, never as a CMake
# list, which would take their brackets and semicolons for list syntax.
macro(take_line text_variable line_variable)
  string(FIND "${${text_variable}}" "\n" taken_end)
  if(taken_end LESS 0)
    set(${line_variable} "${${text_variable}}")
    set(${text_variable} "")
  else()
    string(SUBSTRING "${${text_variable}}" 0 ${taken_end} ${line_variable})
    math(EXPR taken_end "${taken_end} + 1")
    string(SUBSTRING "${${text_variable}}" ${taken_end} -1 ${text_variable})
  endif()
  string(REGEX REPLACE "[ \t\r]+$" "" ${line_variable} "${${line_variable}}")
endmacro()

# A command's subcommands are the first words of the lines under the heading
# "Subcommands:" of its help, up to the next empty line.
function(subcommands_of output_variable help)
  set(found)
  set(in_subcommands FALSE)
  while(NOT help STREQUAL "")
    take_line(help line)
    string(TOLOWER "${line}" lower_line)
    if(lower_line MATCHES "^subcommands:$")
      set(in_subcommands TRUE)
    elseif(in_subcommands AND line MATCHES "^[ \t]+([a-z][a-z0-9-]*)")
      list(APPEND found ${CMAKE_MATCH_1})
    elseif(in_subcommands)
      break()
    endif()
  endwhile()
  set(${output_variable} "${found}" PARENT_SCOPE)
endfunction()

# Roff shows a help line's every character as written: backslashes, minus
# signs, and a dot or an apostrophe at its start.
function(roff_escaped output_variable text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${output_variable} "${text}" PARENT_SCOPE)
endfunction()

# A usage line as a synopsis: the command's words in bold, the rest with
# every name in italics.
function(synopsis_markup output_variable usage)
  string(REGEX MATCH "^[a-z][a-z0-9-]*( [a-z][a-z0-9-]*)*" command "${usage}")
  string(LENGTH "${command}" length)
  string(SUBSTRING "${usage}" ${length} -1 rest)
  string(STRIP "${rest}" rest)
  roff_escaped(command "${command}")
  roff_escaped(rest "${rest}")
  string(REGEX REPLACE "([A-Za-z][A-Za-z0-9_]*)" "\\\\fI\\1\\\\fR" rest "${rest}")
  set(${output_variable} ".B ${command}\n${rest}\n" PARENT_SCOPE)
endfunction()

# Reads a command's help into PREFIX_summary (its first line), PREFIX_usage
# (its usage, each argument named as its list names it), PREFIX_entries (its
# arguments and options as tagged paragraphs: an option's names in bold, its
# value in italics), PREFIX_commands and PREFIX_summary_<command> (its
# subcommands and their summaries), PREFIX_description (the paragraphs after
# the lists) and PREFIX_exit_status (the paragraph that begins "Exit
# status:", without those words). The text is filled by man at the reader's
# width.
function(read_help prefix help)
  set(summary "")
  set(usage "")
  set(entries "")
  set(commands "")
  set(description "")
  set(exit_status "")
  set(paragraph "") # the paragraph being read, in plain text
  set(list "")      # the list being read: Positionals, Options or Subcommands
  set(renamed "")   # each argument's name and the name its list gives it
  string(APPEND help "\n")
  while(NOT help STREQUAL "")
    take_line(help line)
    if(line STREQUAL "")
      set(list "")
      if(paragraph MATCHES "^Exit status: (.*)$")
        set(exit_status "${CMAKE_MATCH_1}")
      elseif(NOT paragraph STREQUAL "")
        string(APPEND description ".PP\n${paragraph}")
      endif()
      set(paragraph "")
    elseif(summary STREQUAL "")
      set(summary "${line}")
    elseif(line MATCHES "^Usage: (.*)$")
      set(usage "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^(Positionals|Options|Subcommands):$")
      set(list ${CMAKE_MATCH_1})
    elseif(list STREQUAL "Subcommands" AND line MATCHES "^  ([a-z][a-z0-9-]*)  +(.*)$")
      list(APPEND commands ${CMAKE_MATCH_1})
      set(summary_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    elseif(NOT list STREQUAL "" AND line MATCHES "^  ([^ ]+)( [^ ]+( [^ ]+)*)?(  +(.*))?$")
      set(name "${CMAKE_MATCH_1}")
      string(STRIP "${CMAKE_MATCH_2}" argument)
      set(text "${CMAKE_MATCH_5}")
      string(REGEX REPLACE " ?REQUIRED$" "" argument "${argument}")
      string(REGEX REPLACE " ?\\.\\.\\.$" "" value "${argument}")
      roff_escaped(value "${value}")
      string(REGEX MATCH " ?\\.\\.\\.$" repeated "${argument}")
      if(list STREQUAL "Positionals")
        set(tag "\\fI${value}\\fR${repeated}")
        string(REGEX REPLACE " .*$" "" argument_name "${argument}")
        list(APPEND renamed "${name}=${argument_name}")
      else()
        roff_escaped(name "${name}")
        string(REPLACE "," "\\fR, \\fB" name "${name}")
        set(tag "\\fB${name}\\fR")
        if(NOT value STREQUAL "")
          string(APPEND tag " \\fI${value}\\fR${repeated}")
        endif()
      endif()
      string(APPEND entries ".TP\n${tag}\n")
      if(NOT text STREQUAL "")
        roff_escaped(text "${text}")
        string(APPEND entries "${text}\n")
      endif()
    elseif(NOT list STREQUAL "" AND line MATCHES "^   +(.*)$")
      roff_escaped(text "${CMAKE_MATCH_1}")
      string(APPEND entries "${text}\n")
    else()
      roff_escaped(text "${line}")
      string(APPEND paragraph "${text}\n")
    endif()
  endwhile()
  foreach(pair IN LISTS renamed)
    string(REGEX MATCH "^([^=]*)=(.*)$" pair "${pair}")
    string(REGEX REPLACE "(^| |\\[)${CMAKE_MATCH_1}(\\.\\.\\.|)(\\]|$| )" "\\1${CMAKE_MATCH_2}\\2\\3" usage "${usage}")
  endforeach()
  string(REGEX REPLACE "\n$" "" exit_status "${exit_status}")
  foreach(part IN ITEMS summary usage entries commands description exit_status)
    set(${prefix}_${part} "${${part}}" PARENT_SCOPE)
  endforeach()
  foreach(command IN LISTS commands)
    set(${prefix}_summary_${command} "${summary_${command}}" PARENT_SCOPE)
  endforeach()
endfunction()

# The exit statuses "0 done, 1 a result refused, 2 bad command line." as a
# list, a tagged paragraph for each status.
function(exit_status_markup output_variable text)
  string(REGEX REPLACE "\\.$" "" text "${text}")
  string(REGEX REPLACE "\n" " " text "${text}")
  string(REGEX REPLACE ", ([0-9]+) ([a-z])" "\n\\1 \\2" text "${text}")
  set(markup "")
  while(NOT text STREQUAL "")
    take_line(text item)
    if(NOT item MATCHES "^([0-9]+) (.*)$")
      message(FATAL_ERROR "An exit status not understood: \"${item}\"")
    endif()
    string(APPEND markup ".TP\n.B ${CMAKE_MATCH_1}\n${CMAKE_MATCH_2}\n")
  endwhile()
  set(${output_variable} "${markup}" PARENT_SCOPE)
endfunction()

# A page's hand-written parts: include_<SECTION> and include_how_<SECTION>
# (before, after or instead of the generated text), and include_sections,
# the sections in the order the file gives them.
function(read_include file)
  set(sections "")
  if(EXISTS ${file})
    file(READ ${file} text)
  else()
    set(text "")
  endif()
  set(section "")
  while(NOT text STREQUAL "")
    take_line(text line)
    if(line MATCHES "^\\[([<=>]?)([A-Za-z][A-Za-z ]*)\\]$")
      string(TOUPPER "${CMAKE_MATCH_2}" section)
      string(REPLACE " " "_" key "${section}")
      set(how_${key} "${CMAKE_MATCH_1}")
      set(text_${key} "")
      list(APPEND sections "${key}")
    elseif(line MATCHES "^/.*/[ism]*$" AND section STREQUAL "")
      message(FATAL_ERROR "${file}: help2man's /pattern/ blocks are not used for zorm's pages; name a [SECTION]")
    elseif(NOT section STREQUAL "")
      string(APPEND text_${key} "${line}\n")
    endif()
  endwhile()
  foreach(key IN LISTS sections)
    # The empty lines before the next section are the file's, not the page's.
    string(REGEX REPLACE "\n\n+$" "\n" text_${key} "${text_${key}}")
    set(include_${key} "${text_${key}}" PARENT_SCOPE)
    set(include_how_${key} "${how_${key}}" PARENT_SCOPE)
  endforeach()
  set(include_sections "${sections}" PARENT_SCOPE)
endfunction()

# The page's sections in man's order: the generated ones (generated_<KEY>)
# with the hand-written parts of read_include where they go.
set(section_order NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS EXIT_STATUS ENVIRONMENT FILES EXAMPLES AUTHOR
                  REPORTING_BUGS COPYRIGHT SEE_ALSO)
function(page_sections output_variable)
  # Sections of the include file's own go after EXIT STATUS, in its order.
  set(order "")
  foreach(key IN LISTS section_order)
    if(key STREQUAL "ENVIRONMENT")
      foreach(own IN LISTS include_sections)
        if(NOT own IN_LIST section_order)
          list(APPEND order ${own})
        endif()
      endforeach()
    endif()
    list(APPEND order ${key})
  endforeach()
  set(markup "")
  foreach(key IN LISTS order)
    set(text "${generated_${key}}")
    if(DEFINED include_${key})
      if(include_how_${key} STREQUAL "=" OR key STREQUAL "NAME" OR key STREQUAL "SYNOPSIS")
        set(text "${include_${key}}")
      elseif(include_how_${key} STREQUAL ">")
        set(text "${text}${include_${key}}")
      else()
        set(text "${include_${key}}${text}")
      endif()
    endif()
    if(NOT text STREQUAL "")
      string(REPLACE "_" " " heading "${key}")
      string(REGEX REPLACE "^\\.PP\n" "" text "${text}")
      string(APPEND markup ".SH \"${heading}\"\n${text}")
    endif()
  endforeach()
  set(${output_variable} "${markup}" PARENT_SCOPE)
endfunction()

# Writes WORK_DIR/pages/PAGE.1.gz: the page of `zorm WORDS...` (zorm itself
# for none), of the given help.
function(write_page page help)
  set(words "${ARGN}")
  read_help(command "${help}")
  read_include(${INCLUDE_DIR}/${page}.h2m)
  if(NOT EXISTS ${INCLUDE_DIR}/${page}.h2m)
    message(WARNING "${INCLUDE_DIR}/${page}.h2m is missing: ${page}(1) has no ENVIRONMENT, FILES, EXAMPLES "
                    "or SEE ALSO")
  endif()

  roff_escaped(name "${page}")
  string(SUBSTRING "${command_summary}" 0 1 first)
  string(SUBSTRING "${command_summary}" 1 -1 rest)
  string(TOLOWER "${first}" first)
  roff_escaped(rest "${rest}")
  set(generated_NAME "${name} \\- ${first}${rest}\n")
  synopsis_markup(generated_SYNOPSIS "${command_usage}")
  set(generated_DESCRIPTION "${command_description}")
  set(generated_OPTIONS "${command_entries}")
  set(generated_COMMANDS "")
  foreach(subcommand IN LISTS command_commands)
    roff_escaped(summary "${command_summary_${subcommand}}")
    if(words STREQUAL "")
      # zorm(1) names each subcommand's page.
      string(APPEND generated_COMMANDS ".TP\n.BR zorm\\-${subcommand} (1)\n${summary}\n")
    else()
      # A subcommand's subcommands are sections of its page.
      zorm_help(inner_help ${words} ${subcommand})
      read_help(inner "${inner_help}")
      synopsis_markup(inner_synopsis "${inner_usage}")
      string(APPEND generated_SYNOPSIS ".br\n${inner_synopsis}")
      string(APPEND generated_COMMANDS ".SS \"zorm ${words} ${subcommand}\"\n${summary}\n${inner_entries}"
                                       "${inner_description}")
      if(NOT inner_exit_status STREQUAL "")
        string(APPEND generated_COMMANDS ".PP\nExit status: ${inner_exit_status}\n")
      endif()
    endif()
  endforeach()
  # zorm(1) refers to every subcommand's page, each of those to zorm(1).
  if(words STREQUAL "")
    list(TRANSFORM command_commands PREPEND ".BR zorm\\-" OUTPUT_VARIABLE references)
    list(TRANSFORM references APPEND " (1)")
    list(JOIN references ",\n" generated_SEE_ALSO)
    string(APPEND generated_SEE_ALSO "\n")
  else()
    set(generated_SEE_ALSO ".BR zorm (1)\n")
  endif()
  set(generated_EXIT_STATUS "")
  if(NOT command_exit_status STREQUAL "")
    exit_status_markup(generated_EXIT_STATUS "${command_exit_status}")
  endif()
  page_sections(sections)

  string(TOUPPER "${page}" title)
  roff_escaped(title "${title}")
  list(JOIN words " " command_line)
  string(STRIP "zorm ${command_line}" command_line)
  file(WRITE ${WORK_DIR}/${page}.1
       ".\\\" Made by cmake/zorm_manpage.cmake from `${command_line} --help` and man/${page}.h2m.\n"
       ".TH ${title} 1 \"${page_date}\" \"${zorm_version}\" \"User Commands\"\n"
       # Filled flush left, words unbroken, as git's pages are: a path or an
       # option is never cut at a hyphen of man's (HY is what groff's man
       # macros turn hyphenation back on with, after an example).
       ".ad l\n.nh\n.nr HY 0\n${sections}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DINPUT=${WORK_DIR}/${page}.1 -DOUTPUT=${WORK_DIR}/pages/${page}.1.gz
                          -P ${GZIP_SCRIPT} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${page}(1) could not be compressed")
  endif()
endfunction()

execute_process(COMMAND ${ZORM} --version OUTPUT_VARIABLE zorm_version RESULT_VARIABLE status)
# The page's footer names zorm and its version, without the revision.
string(REGEX MATCH "^zorm [^ \n]+" zorm_version "${zorm_version}")
if(NOT status EQUAL 0 OR zorm_version STREQUAL "")
  message(FATAL_ERROR "`zorm --version` failed (${status})")
endif()
roff_escaped(zorm_version "${zorm_version}")
# The month, as help2man gives it; SOURCE_DATE_EPOCH, when set, fixes it.
string(TIMESTAMP page_date "%B %Y" UTC)

zorm_help(main_help)
subcommands_of(subcommands "${main_help}")
if(NOT subcommands)
  message(FATAL_ERROR "`zorm --help` lists no subcommand under \"Subcommands:\"")
endif()

# A page for zorm and for each subcommand it lists, and nothing else.
file(REMOVE_RECURSE ${WORK_DIR}/pages)
file(MAKE_DIRECTORY ${WORK_DIR}/pages)
write_page(zorm "${main_help}")
foreach(subcommand IN LISTS subcommands)
  zorm_help(help ${subcommand})
  write_page(zorm-${subcommand} "${help}" ${subcommand})
endforeach()
file(GLOB includes RELATIVE ${INCLUDE_DIR} ${INCLUDE_DIR}/zorm-*.h2m)
foreach(include IN LISTS includes)
  string(REGEX REPLACE "^zorm-(.*)\\.h2m$" "\\1" subcommand "${include}")
  if(NOT subcommand IN_LIST subcommands)
    message(WARNING "${INCLUDE_DIR}/${include} is the page of a subcommand that zorm does not list")
  endif()
endforeach()
