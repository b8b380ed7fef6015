#include "tools/program_output/console_text.h"

#include "driver/console_lines.h"
#include "driver/run_values.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iterator>

namespace zorm {

namespace {

// A console line's fixed text: its format without the line breaks and blanks
// before it, up to its first conversion or its end.
constexpr std::string_view text_before_conversion(std::string_view format)
{
    format.remove_prefix(std::min(format.find_first_not_of("\n "), format.size()));
    return format.substr(0, format.find_first_of("%\n"));
}

// The fixed text after a format's first conversion, up to the line's end.
constexpr std::string_view text_after_conversion(std::string_view format)
{
    const std::size_t conversion = format.find('%');
    const std::size_t conversion_end =
        conversion == std::string_view::npos ? conversion : format.find_first_of("diouxXfFeEgGaAcsp", conversion + 1);
    if (conversion_end == std::string_view::npos)
        return {};
    format.remove_prefix(conversion_end + 1);
    return format.substr(0, format.find('\n'));
}

constexpr std::string_view grid_prefix = text_before_conversion(grid_line_format);
constexpr std::string_view final_prefix = text_before_conversion(final_line_format);
constexpr std::string_view final_suffix = text_after_conversion(final_line_format);
constexpr std::string_view memory_limited_prefix = text_before_conversion(memory_limited_format);
constexpr std::string_view too_small_prefix = text_before_conversion(too_small_format);
constexpr std::string_view forced_time_prefix = text_before_conversion(forced_time_format);
// A final line cut short by a crash is told from a whole one by the text after its figure.
static_assert(!final_prefix.empty() && !final_suffix.empty());
// The sweep's marks are told from every line before them by their first character.
static_assert(!grid_prefix.empty() && grid_prefix.front() != '.');
constexpr char sweep_mark = '.';

// Lines that say a run was limited, as they begin once leading blanks and
// progress marks are set aside.
constexpr std::string_view limit_prefixes[] = {memory_limited_prefix,
                                               text_before_conversion(memory_not_sufficient_format),
                                               text_before_conversion(precision_not_sufficient_format),
                                               forced_time_prefix,
                                               too_small_prefix,
                                               text_before_conversion(nothing_timed_format)};

// A real run's limit lines are always kept: one forced time per size it
// stores, and one of each other kind.
static_assert(kept_limit_lines >= sample_capacity + std::size(limit_prefixes) - 1);

// A line as the findings keep it: cut to kept_line_bytes, before a UTF-8
// character that would not fit whole.
std::string kept_line(std::string_view line)
{
    if (line.size() <= kept_line_bytes)
        return std::string(line);
    std::size_t cut = kept_line_bytes;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(line.substr(0, cut));
}

// The final line's figure, when the whole line is exactly what the program
// prints; a line cut off by a crash has no figure.
std::optional<double> final_figure(std::string_view line)
{
    if (!line.starts_with(final_prefix) || !line.ends_with(final_suffix))
        return std::nullopt;
    const std::string number(line.substr(final_prefix.size(), line.size() - final_prefix.size() - final_suffix.size()));
    if (number.empty() || number.find_first_not_of("0123456789.-") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size())
        return std::nullopt;
    return value;
}

// The size a memory-limited line names, right after its fixed text.
std::optional<std::int64_t> memory_limited_size(std::string_view text)
{
    const std::string_view number = text.substr(memory_limited_prefix.size());
    std::int64_t size = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), size);
    if (error != std::errc() || end == number.data())
        return std::nullopt;
    return size;
}

} // namespace

ConsoleFindings read_console(std::string_view console)
{
    ConsoleFindings findings;
    bool in_second_pass = false;
    while (!console.empty()) {
        const std::size_t end = console.find('\n');
        std::string_view line = console.substr(0, end);
        const bool complete_line = end != std::string_view::npos;
        console.remove_prefix(complete_line ? end + 1 : console.size());
        if (line.ends_with('\r'))
            line.remove_suffix(1);

        if (in_second_pass)
            findings.retimings += static_cast<int>(std::count(line.begin(), line.end(), '#'));
        // Progress marks run on into the line that ends them ("....\nThis run"
        // begins on its own line, but " Forcing" follows "###" directly).
        const std::string_view text = line.substr(std::min(line.find_first_not_of(".# "), line.size()));

        if (line == text_before_conversion(original_mode_line))
            findings.mode = OutputMode::column;
        else if (line == text_before_conversion(csv_mode_line))
            findings.mode = OutputMode::csv;
        else if (line == text_before_conversion(second_pass_line))
            in_second_pass = true;
        else if (complete_line && text.starts_with(final_prefix)) {
            findings.final_line = kept_line(text);
            findings.net_quips = final_figure(text);
        }
        for (const std::string_view prefix : limit_prefixes) {
            if (!text.starts_with(prefix))
                continue;
            if (findings.limit_lines.size() < kept_limit_lines)
                findings.limit_lines.push_back(kept_line(text));
            else
                ++findings.limit_lines_left_out;
            if (prefix == memory_limited_prefix) {
                findings.memory_limited = true;
                findings.memory_limited_at = memory_limited_size(text);
            }
            findings.too_small = findings.too_small || prefix == too_small_prefix;
            findings.forced_times += prefix == forced_time_prefix;
        }
    }
    return findings;
}

std::size_t banner_and_probe_end(std::string_view console)
{
    std::size_t start = 0;
    while (start < console.size()) {
        const std::size_t end = console.find('\n', start);
        if (end == std::string_view::npos)
            return 0;
        if (console.substr(start, end - start).starts_with(grid_prefix))
            return end + 1;
        start = end + 1;
    }
    return 0;
}

RunProgress run_progress(std::string_view console)
{
    const std::size_t probe_end = banner_and_probe_end(console);
    if (probe_end == 0)
        return {};
    // The calibration's one message, if any, comes before the marks; no line
    // before them starts with a mark.
    std::size_t start = probe_end;
    while (start < console.size() && console[start] != sweep_mark) {
        const std::size_t end = console.find('\n', start);
        if (end == std::string_view::npos)
            return {RunPhase::calibrating, 0};
        start = end + 1;
    }
    if (start >= console.size())
        return {RunPhase::calibrating, 0};
    // A sweep stores at most sample_capacity sizes: marks beyond that are no
    // sweep's, and are not looked at (a console that floods with them is read
    // again as each piece of it comes).
    const std::string_view marks = console.substr(start, sample_capacity + 1);
    const std::size_t marks_end = std::min(marks.find_first_not_of(sweep_mark), marks.size());
    return {marks_end < marks.size() ? RunPhase::second_pass : RunPhase::sweeping,
            static_cast<int>(std::min<std::size_t>(marks_end, sample_capacity))};
}

} // namespace zorm
