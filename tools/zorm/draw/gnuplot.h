// Drawing with gnuplot: the script holds the data inline, and gnuplot writes
// the picture to its standard output, which goes to a temporary file that
// replaces the requested one only once gnuplot has succeeded.
#pragma once

#include <string>
#include <string_view>

namespace zorm {

enum class PictureFormat { png, svg };

enum class DrawOutcome { drawn, gnuplot_missing, failed };

// A gnuplot single-quoted string: nothing in it is special but the quote,
// which is doubled; control characters would end the command, so they become '?'.
std::string gnuplot_quoted(std::string_view text);

DrawOutcome draw_with_gnuplot(const std::string& script, const std::string& output_path, std::string& message);

} // namespace zorm
