// Text for people, shared by the tools: trimming, figures and byte counts,
// and fitting help to a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zorm {

std::string_view trimmed(std::string_view text);

// A figure for people, in one of the forms zorm prints:
// rounded to a whole number, "824249250";
std::string whole_figure(double value);
// with six decimals, as the programs print their net QUIPS, "824249249.774225";
std::string six_decimal_figure(double value);
// with the decimals given, "1.099";
std::string decimal_figure(double value, int decimals);
// to six (or the given) significant digits, in exponent form where that is
// shorter, "525384", "1e-09"; a p-value to two, "0.029".
std::string significant_figure(double value, int digits = 6);

// A byte count for people: "5.50 GB", "812 MB", "96 B": decimal units,
// three significant digits.
std::string format_bytes(double bytes);

// The text broken at spaces into lines of at most width characters. The
// text's own line breaks stay (an empty line parts paragraphs), runs of
// spaces become one, and a word longer than width has a line to itself.
std::string wrapped_text(std::string_view text, std::size_t width);

} // namespace zorm
