// Text for people, shared by the tools: trimming, figures and byte counts,
// fitting help to a terminal, and texts from files shown safely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

std::string_view trimmed(std::string_view text);

// The texts one after the other, the separator between each two.
std::string joined(const std::vector<std::string>& parts, const char* separator);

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

// The forms zorm shows measured figures in, one per kind of figure, so that
// the same figure reads the same in every view:
//
// a figure to four (or the given) significant digits with an SI prefix,
// "1.840 G", "805.0 M", "2.750 k", "700.0": net QUIPS in summaries and tables;
std::string prefixed_figure(double value, int digits = 4);
// the prefix such a figure takes, as a power of 1000 (0 for none, 3 for
// "G"), and a figure in that unit with the decimals given, "1.8 G": the
// labels of an axis, which share one unit;
int prefix_thousands(double value);
std::string prefixed_figure_in(double value, int thousands, int decimals);
// a measured percentage, two significant digits and never fewer than its
// whole ones, "5.7 %", "0.15 %", "12 %";
std::string percent_figure(double percent);
// a fraction given as a setting, as a percentage with the digits it was
// given to, "1 %", "2.5 %", "95 %";
std::string percent_text(double fraction);
// a p-value to two significant digits, "0.029", and below the smallest
// worth telling apart, "< 0.0001"; with its name, "p = 0.029", "p < 0.0001";
std::string p_figure(double p);
std::string p_value_text(double p);
// a confidence level, three significant digits, "95 %", "97.1 %"; and the
// confidence an interval reaches beside the level asked for, "95 %
// confidence" where they agree so, else "97.1 % confidence, 95 % asked for".
std::string level_text(double fraction);
std::string confidence_text(double reached, double asked);

// Byte counts in and out of the tools share one unit system, IEC's binary
// units: a KiB is 1024 bytes, a MiB 1024 KiB, and so on.
//
// A byte count for people: "5.12 GiB", "812 MiB", "96 B", three significant
// digits.
std::string format_bytes(double bytes);

// A byte count that is a whole number of its unit, "32 KiB", "1 MiB",
// "96 B": the labels of a memory axis, and the limits zorm's help states.
std::string whole_bytes_text(std::uint64_t bytes);

// A byte count as a setting or a size is best read: in its unit where it is
// a whole number of it of at most four digits ("512 MiB", "48 KiB"), else to
// three significant digits ("23.5 GiB").
std::string byte_count_text(std::uint64_t bytes);

// A positive whole number of bytes, or of KiB, MiB, GiB or TiB with their
// names or initials as suffix ("200000K", "300MiB", "2G"); none when the
// text is anything else or the count overflows.
std::optional<std::int64_t> parse_byte_count(std::string_view text);

// The suffixes parse_byte_count takes, for messages and help: "K or KiB, M or MiB, ...".
std::string byte_suffixes_text();

// The text broken at spaces into lines of at most width characters. The
// text's own line breaks stay (an empty line parts paragraphs), runs of
// spaces become one, and a word longer than width has a line to itself.
std::string wrapped_text(std::string_view text, std::size_t width);

// A text read from a file or the system, as zorm may show it on a terminal or
// in a picture: control characters (NUL, ESC, line breaks, DEL), the C1
// controls and bytes that are not UTF-8 become escapes ("\n", "\t", "\r",
// "\x1b"), so that the text stays on its line and cannot move the cursor,
// change colours or cut the output short; so do U+FFFE and U+FFFF, which are
// no characters. Printable text, UTF-8 included, stays as it is.
std::string shown_text(std::string_view text);

// The same for a whole output of many lines: its own line breaks stay.
std::string shown_lines(std::string_view text);

// A text as one cell of a Markdown table, or where it begins a line: it
// cannot end the cell or the row, nor start markup (emphasis, links, HTML,
// code), a link of an address, a mention, a list or a code block of its own.
// Every Markdown table zorm writes (the report, compare's, the exports)
// escapes its cells with this one rule.
std::string markdown_cell(std::string_view text);

} // namespace zorm
