// Drawing with gnuplot: the script holds the data inline, and gnuplot writes
// the picture to its standard output, which zorm gathers and writes to a
// temporary file that replaces the requested one only once gnuplot has
// succeeded and every byte is written.
#pragma once

#include "tools/common/problem.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorm {

enum class PictureFormat { png, svg };

// The one rule for every picture zorm draws: a name ending in .png gives PNG,
// one ending in .svg gives SVG, and any other is refused.
Checked<PictureFormat> picture_format_of(const std::string& path);

struct Picture {
    std::string output_path;
    PictureFormat format = PictureFormat::png;
    int width = 1024;
    int height = 768;
};

// What every zorm picture sets first: the terminal for its format and size,
// and the grid; its axes follow (axes.h).
std::string script_header(const Picture& picture);

// A number as gnuplot reads it back exactly.
std::string gnuplot_number(double value);

// An inline data block, "$name << EOD", one "x y" line per point, "EOD".
std::string data_block(const std::string& name, const std::vector<std::pair<double, double>>& points);

// A gnuplot single-quoted string: nothing in it is special but the quote,
// which is doubled; control characters would end the command, and are shown
// escaped as on a terminal (shown_text).
std::string gnuplot_quoted(std::string_view text);

// Draws the script's picture into output_path; the problem says why not
// (no gnuplot to run, of kind ProblemKind::gnuplot_missing: drawing is then
// left out, which is not a failure of what zorm run measured; or gnuplot
// failed, or the file not written).
Problem draw_with_gnuplot(const std::string& script, const std::string& output_path);

// The script's SVG picture, for a page that holds it inline, with its texts
// escaped as svg_with_texts_escaped does; the problem as draw_with_gnuplot's.
Checked<std::string> picture_from_gnuplot(const std::string& script);

// gnuplot's SVG with its texts escaped as XML: gnuplot escapes '<' and '&'
// in them but not '>', so that a text holding "]]>" (a host, say) makes the
// picture ill-formed. Every '>' outside markup (tags, comments and CDATA
// sections) becomes "&gt;"; the rest stays as it is.
std::string svg_with_texts_escaped(std::string_view svg);

} // namespace zorm
