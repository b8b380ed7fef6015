/*
 * Reads a benchmark's results text into numbers, tests that they can be used, and computes the net
 * QUIPS with a bound on the error that the printed rounding brings. parse_results judges only the
 * form of the text and keeps the number of decimals of Time and QUIPS, from which the bound is
 * later worked out. check_results then judges the values and their order, and should pass before
 * the sums are taken, since they divide by the time of the line before. Problems are returned as
 * text, and the first one found ends the work.
 */
#include "tools/program_output/results_file.h"

#include "driver/net_quips.h"
#include "driver/run_values.h"
#include "tools/common/files.h"
#include "tools/common/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

namespace zorm {

namespace {

// The column names joined by `between`: "Time, QUIPS, ..." for a message.
std::string joined_columns(std::string_view between)
{
    std::string joined;
    for (const std::string_view column : results_columns)
        joined += (joined.empty() ? std::string() : std::string(between)) + std::string(column);
    return joined;
}

// Only the path is escaped here; a message that quotes the file's own text must pass it through
// shown_text first, as parse_results does.
std::string at_line(const std::string& path, int line_number, const std::string& message)
{
    return shown_text(path) + ":" + std::to_string(line_number) + ": " + message;
}

// The lines are views into text, which must outlive them. A final line break adds no empty line:
// "a\nb\n" gives two lines, as does "a\nb", while an empty line in between is kept.
std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The programs also run on Windows, whose text files end lines with CR LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim_blanks(std::string_view field)
{
    while (!field.empty() && is_blank(field.front()))
        field.remove_prefix(1);
    while (!field.empty() && is_blank(field.back()))
        field.remove_suffix(1);
    return field;
}

// CSV keeps empty fields, so "1,,2" gives three, the middle one empty. In column mode a run of
// blanks parts fields just once, and blanks at either end add none.
std::vector<std::string_view> split_fields(std::string_view line, ResultsMode mode)
{
    std::vector<std::string_view> fields;
    if (mode == ResultsMode::csv) {
        // At least one field is pushed, so an empty line gives one empty field here and none in
        // column mode; either count is wrong for a data line.
        while (true) {
            const std::size_t separator = line.find(field_separator(mode));
            fields.push_back(trim_blanks(line.substr(0, separator)));
            if (separator == std::string_view::npos)
                break;
            line.remove_prefix(separator + 1);
        }
        return fields;
    }
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i]))
            ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_blank(line[i]))
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

bool fields_are_column_names(const std::vector<std::string_view>& fields)
{
    // The form of equal with both ends also compares the lengths, so a header with a column too
    // few or too many does not match.
    return std::equal(fields.begin(), fields.end(), results_columns.begin(), results_columns.end());
}

// A field's number and the decimals it was printed with.
struct PrintedNumber {
    double value = 0.0;
    int decimals = 0;
};

// Plain decimal notation only, as the programs print it; the whole field must
// be the number.
std::optional<PrintedNumber> parse_number(std::string_view field)
{
    const char* end = field.data() + field.size();
    double value = 0.0;
    // from_chars ignores the locale and takes neither leading blanks nor a '+'. With the fixed
    // format it stops at the 'e' of "1e5", which the test against end then refuses. It does accept
    // "inf" and "nan", hence the test for a finite value.
    const auto [stop, error] = std::from_chars(field.data(), end, value, std::chars_format::fixed);
    if (field.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    const std::size_t point = field.find('.');
    // "12.50" has five characters and its point at index 2, which gives 2 decimals. The trailing
    // zero counts, since it tells how finely the figure was rounded.
    const auto decimals = point == std::string_view::npos ? 0 : static_cast<int>(field.size() - point - 1);
    return PrintedNumber{value, decimals};
}

// Integ and Memory, the last two columns, are sizes: whole numbers, held in
// 64 bits; the least figure beyond them is 2^63.
constexpr std::size_t first_size_column = 3;
// Ties the index to the table of columns, so that moving or adding a column fails to compile
// instead of mixing up figures.
static_assert(results_columns[first_size_column] == "Integ" && results_columns.size() == first_size_column + 2);
// 2^63 is exact as a double, but 2^63 - 1 is not and would round up to it, so the limit is tested
// with >= against this value.
constexpr double beyond_sizes = 9223372036854775808.0;

// Integ or Memory as the whole number it is; 0, no size, for a figure that
// is not a whole number of at least 1.
std::int64_t size_of_figure(double value)
{
    // Written as a negation so that NaN fails as well. The range must be settled before the cast,
    // which is undefined for values that do not fit.
    if (!(value >= 1.0) || value != std::floor(value) || value >= beyond_sizes)
        return 0;
    return static_cast<std::int64_t>(value);
}

double half_unit(int decimals)
{
    // A figure printed with 2 decimals lies within 0.005 of the value it was rounded from; one
    // without decimals, within 0.5.
    return 0.5 * std::pow(10.0, -decimals);
}

} // namespace

Checked<ResultsFile> parse_results(const std::string& path, const std::string& text)
{
    ResultsFile results{path, curve_label(path), ResultsMode::column, {}};
    const std::vector<std::string_view> lines = split_lines(text);
    if (lines.empty())
        return {.problem = shown_text(path) + ": empty file: no header line"};
    // A run writes one line per sample it kept, and it keeps no more than its table holds.
    if (lines.size() - 1 > static_cast<std::size_t>(sample_capacity))
        return {.problem =
                    at_line(path, sample_capacity + 2,
                            "more than " + std::to_string(sample_capacity) + " data lines, more than a run writes")};
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].size() > results_line_limit)
            return {.problem = at_line(path, static_cast<int>(i) + 1,
                                       "longer than " + std::to_string(results_line_limit) +
                                           " bytes, longer than any line a run writes")};

    const std::string_view header = lines[0];
    // A comma anywhere in the header settles which mode is tried, and the data lines must then
    // keep to that mode.
    const bool has_comma = header.find(field_separator(ResultsMode::csv)) != std::string_view::npos;
    if (has_comma && fields_are_column_names(split_fields(header, ResultsMode::csv)))
        results.mode = ResultsMode::csv;
    else if (!has_comma && fields_are_column_names(split_fields(header, ResultsMode::column)))
        results.mode = ResultsMode::column;
    else
        return {.problem = at_line(path, 1,
                                   "header is neither \"" + joined_columns(" ") + "\" (column mode) nor \"" +
                                       joined_columns(",") + "\" (CSV mode)")};

    for (std::size_t i = 1; i < lines.size(); ++i) {
        const int line_number = static_cast<int>(i) + 1;
        const std::vector<std::string_view> fields = split_fields(lines[i], results.mode);
        // An empty line among the data fails here too. Past this test the number of fields equals
        // the size of numbers, which keeps the index f below within bounds.
        if (fields.size() != results_columns.size())
            return {.problem =
                        at_line(path, line_number,
                                "expected " + std::to_string(results_columns.size()) + " " +
                                    (results.mode == ResultsMode::csv ? "comma-separated" : "blank-separated") +
                                    " fields (" + joined_columns(", ") + "), found " + std::to_string(fields.size()))};
        std::array<PrintedNumber, results_columns.size()> numbers{};
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const std::optional<PrintedNumber> number = parse_number(fields[f]);
            const std::string field = std::string(results_columns[f]) + " \"" + shown_text(fields[f]) + "\"";
            if (!number)
                return {.problem = at_line(path, line_number, field + " is not a number")};
            // Refused here to give the true reason: size_of_figure would turn such a figure into
            // 0, and check_results would then complain that it is not a whole number of at least
            // 1.
            if (f >= first_size_column && number->value >= beyond_sizes)
                return {.problem = at_line(path, line_number,
                                           field + " is above 9223372036854775807, more than a run writes")};
            numbers[f] = *number;
        }
        // The values follow the order of DataLine's members. An Integ of 12.5 becomes 0 here
        // without a message, and check_results refuses it afterwards.
        results.lines.push_back(
            {numbers[0].value, numbers[1].value, numbers[2].value, size_of_figure(numbers[first_size_column].value),
             size_of_figure(numbers[first_size_column + 1].value), numbers[0].decimals, numbers[1].decimals});
    }
    return {std::move(results)};
}

// The result is parsed but not yet checked; check_results remains for the caller to run.
Checked<ResultsFile> read_results_file(const std::string& path)
{
    const Checked<std::string> text = read_whole_file(path);
    if (!text.value)
        return {.problem = text.problem};
    return parse_results(path, *text.value);
}

double time_half_unit(const DataLine& line)
{
    return half_unit(line.time_decimals);
}

double quips_half_unit(const DataLine& line)
{
    return half_unit(line.quips_decimals);
}

int line_number(const ResultsFile& results, std::size_t index)
{
    return results.first_line_number + static_cast<int>(index);
}

Problem check_results(const ResultsFile& results)
{
    for (std::size_t i = 0; i < results.lines.size(); ++i) {
        const DataLine& line = results.lines[i];
        const int number = line_number(results, i);
        // A zero time would divide the net QUIPS by zero.
        if (!(line.time > 0.0))
            return at_line(results.path, number, "Time must be positive");
        if (line.quips < 0.0 || line.quality < 0.0)
            return at_line(results.path, number, "QUIPS and Quality must not be negative");
        // This also catches figures such as 12.5 that size_of_figure turned into 0.
        if (line.subintervals < 1 || line.bytes < 1)
            return at_line(results.path, number, "Integ and Memory must be whole numbers of at least 1");
        if (i == 0)
            continue;
        // Both sizes must fall strictly, so a repeated size is refused as well. The sums rely on
        // this order, as they pair each line with the next larger size just before it. Times are
        // not compared.
        const DataLine& larger = results.lines[i - 1];
        if (line.subintervals >= larger.subintervals || line.bytes >= larger.bytes)
            return at_line(results.path, number,
                           "sizes not in falling order: Integ and Memory must be smaller than on line " +
                               std::to_string(line_number(results, i - 1)));
    }
    return {};
}

std::string curve_label(const std::string& path)
{
    const std::filesystem::path file(path);
    if (file.filename() != results_name)
        return file.filename().string();
    // The path is made absolute first, so that a bare file name still finds the name of the folder
    // it lies in; normalizing then removes "." and ".." parts, which would make poor labels.
    const std::filesystem::path folder = std::filesystem::absolute(file).lexically_normal().parent_path();
    std::string name = folder.filename().string();
    // A file right in the root folder has no folder name to offer, so its own name serves.
    if (name.empty())
        return file.filename().string();
    // zorm run's layout, <program>/<run>/RESULTS.
    const std::string program = folder.parent_path().filename().string();
    // A folder named only with digits says little alone: "3" inside "double" becomes "double run
    // 3", whereas "3b" is used as it is.
    if (name.find_first_not_of("0123456789") == std::string::npos && !program.empty())
        return program + " run " + name;
    return name;
}

double net_quips(const std::vector<DataLine>& lines)
{
    if (lines.empty())
        return 0.0;
    // The first line, the largest size, counts in full. Each later one adds its QUIPS weighted by
    // how much its time falls below the line before: after 100 QUIPS at time 4, a line of 80 QUIPS
    // at time 2 adds 80 * (1 - 2/4) = 40, making 140.
    double net = lines[0].quips;
    for (std::size_t i = 1; i < lines.size(); ++i)
        net = add_net_quips_share(net, lines[i].quips, lines[i].time, lines[i - 1].time);
    return net;
}

double net_quips_rounding_bound(const std::vector<DataLine>& lines)
{
    if (lines.empty())
        return 0.0;
    // The first term has no weight, so its error is just the rounding of its QUIPS. magnitude
    // gathers the absolute sizes of the terms, so that terms of opposite sign do not hide the
    // rounding of the sum.
    double bound = quips_half_unit(lines[0]);
    double magnitude = std::fabs(lines[0].quips);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const DataLine& line = lines[i];
        const DataLine& larger = lines[i - 1];
        // Each term is q (1 - t / T); bound it over every q, t and T that
        // print as shown. T - half unit stays positive: T prints as at
        // least one unit of its last digit.
        const double q_low = line.quips - quips_half_unit(line);
        const double q_high = line.quips + quips_half_unit(line);
        // The weight is lowest with the longest t and the shortest T. For times printed as 2.0 and
        // 4.0 it runs from 1 - 2.05/3.95, about 0.481, to 1 - 1.95/4.05, about 0.519.
        const double weight_low = 1.0 - (line.time + time_half_unit(line)) / (larger.time - time_half_unit(larger));
        const double weight_high = 1.0 - (line.time - time_half_unit(line)) / (larger.time + time_half_unit(larger));
        // A product of two ranges has its extremes at the corners. All four are needed because a
        // weight is negative when the smaller size took longer, and which corner is lowest then
        // changes.
        const std::array<double, 4> corners = {q_low * weight_low, q_low * weight_high, q_high * weight_low,
                                               q_high * weight_high};
        const double term = net_quips_share(line.quips, line.time, larger.time);
        const auto [lowest, highest] = std::minmax_element(corners.begin(), corners.end());
        // The range is not even about the term, so the farther end counts. With 80 QUIPS printed
        // without decimals and the weights above, the term 40 may be off by about 1.76. Adding up
        // these worst cases keeps the bound valid even if all errors point the same way.
        bound += std::max(*highest - term, term - *lowest);
        magnitude += std::fabs(term);
    }
    // The sum's own rounding in double, and the six decimals the program prints.
    return bound + 1e-12 * magnitude + 5e-7;
}

} // namespace zorm
