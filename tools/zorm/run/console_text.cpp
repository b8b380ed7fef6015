#include "tools/zorm/run/console_text.h"

#include <algorithm>
#include <cstdlib>

namespace zorm {

namespace {

constexpr std::string_view final_prefix = "Finished with ";
constexpr std::string_view final_suffix = " net QUIPs";
constexpr std::string_view memory_limited_prefix = "This run was memory limited at ";
constexpr std::string_view too_small_prefix = "Data type for ";
constexpr std::string_view forcing_prefix = "Forcing a time for ";
constexpr std::string_view second_pass_line = "Done with first pass. Now computing net QUIPS";

// Lines that say a run was limited, as they begin once leading blanks and
// progress marks are set aside.
constexpr std::string_view limit_prefixes[] = {memory_limited_prefix, "Memory is not sufficient ",
                                               "Precision is not sufficient ", forcing_prefix, too_small_prefix,
                                               "No problem size could be timed"};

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

        if (line == "Using original output mode")
            findings.mode = OutputMode::column;
        else if (line == "Using CSV output mode")
            findings.mode = OutputMode::csv;
        else if (line == second_pass_line)
            in_second_pass = true;
        else if (complete_line && text.starts_with(final_prefix)) {
            findings.final_line = std::string(text);
            findings.net_quips = final_figure(text);
        }
        for (const std::string_view prefix : limit_prefixes) {
            if (!text.starts_with(prefix))
                continue;
            findings.limit_lines.emplace_back(text);
            findings.memory_limited = findings.memory_limited || prefix == memory_limited_prefix;
            findings.too_small = findings.too_small || prefix == too_small_prefix;
            findings.forced_times += prefix == forcing_prefix;
        }
    }
    return findings;
}

} // namespace zorm
