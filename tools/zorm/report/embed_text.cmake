# Writes a C++ source that holds a text file of the source tree as a
# std::string_view, so that the program carries the file and needs nothing
# beside it at run time. Run as
#   cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DNAME=IDENTIFIER -P embed_text.cmake
# The text goes into a raw string literal, whose closing delimiter it must
# not hold itself.
file(READ "${INPUT}" text)
set(delimiter "zorm_embedded")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string's closing delimiter )${delimiter}\"")
endif()
file(WRITE "${OUTPUT}.new"
  "// Generated at build time from ${INPUT}: edit that file, not this one.\n"
  "#include <string_view>\n\n"
  "namespace zorm {\n\n"
  "extern const std::string_view ${NAME};\n"
  "const std::string_view ${NAME} = R\"${delimiter}(${text})${delimiter}\";\n\n"
  "} // namespace zorm\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
