#include "tools/zorm/verify/line_checks.h"

#include "driver/sweep.h"
#include "tools/common/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

namespace zorm {

namespace {

// Integ and Memory as figures, for the arithmetic and the messages.
double integ_of(const DataLine& line)
{
    return static_cast<double>(line.subintervals);
}

double memory_of(const DataLine& line)
{
    return static_cast<double>(line.bytes);
}

// A line's size as the programs count it, or 0 when no program could time it.
std::int32_t size_of(const DataLine& line)
{
    return line.subintervals >= 1 && line.subintervals <= INT32_MAX ? static_cast<std::int32_t>(line.subintervals) : 0;
}

bool below_grid(std::int32_t size, const ProgramFacts& program)
{
    return size >= 1 && size < program.grid_width;
}

// The program printed Quality as time × quips with no decimals, where quips
// was quality / time rounded to a double. So time × quips is the quality
// improvement Q within two roundings of a double, a relative 2^-52, and "%.0f"
// rounds that to the nearest whole number: the printed figure lies within
// 0.5 + 2^-52 Q of Q. The bound below allows 2^-50 Q for the subtraction
// here; any digit changed moves the figure by at least 1.
bool quality_matches(double printed, double quality)
{
    return std::fabs(printed - quality) <= 0.5 + quality * 0x1p-50;
}

// Time carries ten decimals and QUIPS none; the values the program held lie
// within half a unit of their last printed digit (the half units), and their
// product is the quality improvement within a rounding of a double, since
// QUIPS was the quality improvement divided by Time. Both ranges are
// positive, so the product's range runs from corner to corner, and the
// quality must lie in it up to slack.
bool product_covers(const DataLine& line, double quality, double slack)
{
    const double lowest =
        std::max(0.0, line.time - time_half_unit(line)) * std::max(0.0, line.quips - quips_half_unit(line));
    const double highest = (line.time + time_half_unit(line)) * (line.quips + quips_half_unit(line));
    return lowest <= quality + slack && highest >= quality - slack;
}

// Against the kernel's own quality improvement only the printed digits of
// Time and QUIPS give room, and a few roundings of the products here.
bool product_matches_kernel(const DataLine& line, double quality)
{
    return product_covers(line, quality, std::max(line.time * line.quips, quality) * 0x1p-50);
}

// Where the kernel could not give it, the printed Quality stands in for the
// quality improvement, with the half unit of its own rounding.
bool product_matches_printed(const DataLine& line)
{
    return product_covers(line, line.quality, 0.5 + std::max(line.time * line.quips, line.quality) * 0x1p-50);
}

// What the program's kernel says of a line's Quality: not_computed for a size
// it never times or whose work arrays could not be had.
enum class KernelCheck { matches, differs, not_computed };

KernelCheck check_against_kernel(KernelReference& reference, const ProgramFacts& program, const DataLine& line)
{
    const std::int32_t size = size_of(line);
    if (!below_grid(size, program))
        return KernelCheck::not_computed;
    compute_qualities(reference, program, {size});
    const ReferenceQuality& expected = reference_quality(reference, program, size);
    if (!expected.computed)
        return KernelCheck::not_computed;
    return quality_matches(line.quality, expected.quality) ? KernelCheck::matches : KernelCheck::differs;
}

// Memory / Integ narrows the programs to those reporting that many bytes per
// subinterval (the figure most lines show, so that one edited line does not
// mislead); recomputing Quality from the smallest sizes up settles the rest.
std::vector<const ProgramFacts*> identify(const DataLines& data, KernelReference& reference)
{
    std::map<double, int> ratio_counts;
    for (const DataLine& line : data.lines)
        ratio_counts[memory_of(line) / integ_of(line)] += 1;
    const auto most_common = std::max_element(ratio_counts.begin(), ratio_counts.end(),
                                              [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<const ProgramFacts*> candidates;
    for (const ProgramFacts& program : program_table)
        if (most_common == ratio_counts.end() ||
            static_cast<double>(program.bytes_per_subinterval) == most_common->first)
            candidates.push_back(&program);
    if (candidates.empty())
        for (const ProgramFacts& program : program_table)
            candidates.push_back(&program);

    // The programs that share a figure of bytes part within the first few
    // thousand sizes (analyzer-f64's coarser grid shows from about 12000
    // subintervals); larger sizes would cost much and tell nothing more.
    // Each candidate's kernel gives them all in one pass.
    constexpr double largest_telling_size = 1 << 20;
    if (candidates.size() > 1) {
        std::vector<std::int32_t> telling_sizes;
        for (const DataLine& line : data.lines)
            if (integ_of(line) <= largest_telling_size)
                telling_sizes.push_back(size_of(line));
        for (const ProgramFacts* program : candidates)
            compute_qualities(reference, *program, telling_sizes);
    }
    bool all_matched = true;
    for (auto line = data.lines.rbegin();
         line != data.lines.rend() && candidates.size() > 1 && integ_of(*line) <= largest_telling_size; ++line) {
        std::vector<const ProgramFacts*> matching;
        for (const ProgramFacts* program : candidates) {
            // A size whose arrays could not be had tells nothing either way.
            const KernelCheck check = check_against_kernel(reference, *program, *line);
            if (check == KernelCheck::matches ||
                (check == KernelCheck::not_computed && below_grid(size_of(*line), *program)))
                matching.push_back(program);
        }
        if (matching.empty())
            all_matched = false;
        else
            candidates = matching;
    }
    // Programs the lines cannot tell apart are named together only when
    // their kernels agree with every line looked at.
    if (!all_matched)
        candidates.resize(1);
    return candidates;
}

// No program's sweep reaches beyond the widest grid of the table.
constexpr std::int64_t widest_grid_width =
    std::max_element(program_table.begin(), program_table.end(), [](const ProgramFacts& a, const ProgramFacts& b) {
        return a.grid_width < b.grid_width;
    })->grid_width;

// The sweep's sizes from 2 up to the first at or above largest, all below the widest grid.
std::vector<std::int32_t> sweep_up_to(std::int32_t largest)
{
    std::vector<std::int32_t> sweep;
    for (std::int32_t size = 2; size < widest_grid_width; size = next_sweep_size(size)) {
        sweep.push_back(size);
        if (size >= largest)
            break;
    }
    return sweep;
}

// The most lines any program's sweep can write.
const std::size_t longest_sweep = sweep_up_to(INT32_MAX).size();

struct Fault {
    std::size_t line;
    std::string text;
};

std::vector<Fault> check_sizes(const DataLines& data)
{
    std::vector<Fault> faults;
    const std::vector<std::int32_t> sweep = sweep_up_to(size_of(data.lines.front()));
    std::size_t next = 0;
    std::string previous; // the next smaller size in the file, once there is one
    for (std::size_t i = data.lines.size(); i-- > 0;) {
        const DataLine& line = data.lines[i];
        const std::int32_t size = size_of(line);
        std::vector<std::string> missing;
        while (next < sweep.size() && size != 0 && sweep[next] < size)
            missing.push_back(std::to_string(sweep[next++]));
        if (!missing.empty()) {
            std::string list = missing.front();
            for (std::size_t m = 1; m < missing.size(); ++m)
                list += ", " + missing[m];
            faults.push_back(
                {i, (missing.size() == 1 ? "size " + list + " is missing " : "sizes " + list + " are missing ") +
                        (previous.empty() ? "below " + whole_figure(integ_of(line))
                                          : "between " + previous + " and " + whole_figure(integ_of(line))) +
                        ": the sweep times every size from 2 up"});
        }
        if (next < sweep.size() && sweep[next] == size) {
            ++next;
        } else {
            std::string near = next == 0 ? "" : std::to_string(sweep[next - 1]);
            if (next < sweep.size())
                near += (near.empty() ? "" : " and ") + std::to_string(sweep[next]);
            faults.push_back({i, "Integ " + whole_figure(integ_of(line)) + " is not a size of the sweep" +
                                     (near.empty() ? std::string() : " (its sizes nearby are " + near + ")")});
        }
        previous = whole_figure(integ_of(line));
    }
    return faults;
}

// A figure as it was read, every digit of it: "980.4".
std::string exact_figure(double value)
{
    char text[400]; // the longest double in fixed notation has 309 digits before its point
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return error == std::errc() ? std::string(text, end) : significant_figure(value);
}

// What the programs print of each line regardless of the kernel: QUIPS and
// Quality without decimals, and times that never fall as sizes grow (the
// second pass re-times or forces a smaller size until it is not slower).
std::vector<Fault> check_line_figures(const DataLines& data, std::size_t i)
{
    std::vector<Fault> faults;
    const DataLine& line = data.lines[i];
    const std::pair<const char*, double> whole_fields[] = {{"QUIPS", line.quips}, {"Quality", line.quality}};
    for (const auto& [field, value] : whole_fields)
        if (value != std::floor(value))
            faults.push_back({i, std::string(field) + " " + exact_figure(value) +
                                     " is not a whole number: the programs print it without decimals"});
    if (i > 0 && line.time > data.lines[i - 1].time)
        faults.push_back({i, "Time " + decimal_figure(line.time, 10) + " is longer than " +
                                 decimal_figure(data.lines[i - 1].time, 10) + " at " +
                                 whole_figure(integ_of(data.lines[i - 1])) + " subintervals (" + data.places[i - 1] +
                                 "): times never fall as sizes grow"});
    return faults;
}

// Each fault as "PLACE: what is wrong", in the order of the lines.
std::vector<std::string> fault_texts(const DataLines& data, std::vector<Fault> faults)
{
    std::stable_sort(faults.begin(), faults.end(), [](const Fault& a, const Fault& b) { return a.line < b.line; });
    std::vector<std::string> texts;
    texts.reserve(faults.size());
    for (const Fault& fault : faults)
        texts.push_back(data.places[fault.line] + ": " + fault.text);
    return texts;
}

// A Quality that the program's kernel does not give may be what another
// program's kernel of the same bytes gives (the fault says so): those
// programs' kernels at all such lines in one pass each.
void compute_other_kernels(const DataLines& data, const ProgramFacts& program, KernelReference& reference)
{
    std::vector<std::int32_t> differing;
    for (const DataLine& line : data.lines) {
        const ReferenceQuality& expected = reference_quality(reference, program, size_of(line));
        if (expected.computed && !quality_matches(line.quality, expected.quality))
            differing.push_back(size_of(line));
    }
    if (differing.empty())
        return;
    for (const ProgramFacts& other : program_table)
        if (&other != &program && other.bytes_per_subinterval == program.bytes_per_subinterval)
            compute_qualities(reference, other, differing);
}

// What one line shows: its faults, and its size when its Quality could not be checked.
struct LineFindings {
    std::vector<Fault> faults;
    std::optional<UncheckedSize> unchecked;
};

LineFindings check_line(const DataLines& data, std::size_t i, const ProgramFacts& program, KernelReference& reference)
{
    LineFindings findings;
    std::vector<Fault>& faults = findings.faults;
    const DataLine& line = data.lines[i];
    const std::int32_t size = size_of(line);
    const std::string program_name(program.program);
    if (!below_grid(size, program))
        faults.push_back({i, whole_figure(integ_of(line)) + " subintervals is not below " + program_name +
                                 "'s grid width " + whole_figure(static_cast<double>(program.grid_width)) +
                                 ": the program never times it"});

    const double bytes = integ_of(line) * static_cast<double>(program.bytes_per_subinterval);
    if (memory_of(line) != bytes)
        faults.push_back({i, "Memory " + whole_figure(memory_of(line)) + " is not Integ × " +
                                 std::to_string(program.bytes_per_subinterval) + " = " + whole_figure(bytes) + " (" +
                                 program_name + " reports " + std::to_string(program.bytes_per_subinterval) +
                                 " bytes per subinterval)"});

    const ReferenceQuality& expected = reference_quality(reference, program, size);
    if (below_grid(size, program) && !expected.computed)
        findings.unchecked = UncheckedSize{size, expected.bytes_needed};
    if (expected.computed && !quality_matches(line.quality, expected.quality)) {
        std::string text = "Quality " + whole_figure(line.quality) + " is not the quality improvement " +
                           whole_figure(expected.quality) + " that " + program_name + "'s kernel gives at " +
                           whole_figure(integ_of(line)) + " subintervals";
        for (const ProgramFacts& other : program_table) {
            if (&other != &program && other.bytes_per_subinterval == program.bytes_per_subinterval &&
                check_against_kernel(reference, other, line) == KernelCheck::matches)
                text += "; it is what " + std::string(other.program) + "'s kernel gives";
        }
        faults.push_back({i, text});
    }

    if (expected.computed && !product_matches_kernel(line, expected.quality))
        faults.push_back({i, "Time × QUIPS is " + decimal_figure(line.time * line.quips, 4) +
                                 ", which within the printed digits is not the quality improvement " +
                                 decimal_figure(expected.quality, 4) + " that " + program_name + "'s kernel gives at " +
                                 whole_figure(integ_of(line)) + " subintervals"});
    if (!expected.computed && !product_matches_printed(line))
        faults.push_back({i, "Time × QUIPS is " + decimal_figure(line.time * line.quips, 4) +
                                 ", which does not round to Quality " + whole_figure(line.quality) +
                                 " within the printed digits"});
    return findings;
}

} // namespace

std::vector<std::int32_t> sizes_of(const DataLines& data)
{
    std::vector<std::int32_t> sizes;
    for (const DataLine& line : data.lines)
        sizes.push_back(size_of(line));
    return sizes;
}

std::vector<std::string> check_lines_before_kernel(const DataLines& data)
{
    if (data.lines.size() > longest_sweep)
        return {data.source + ": " + std::to_string(data.lines.size()) + " data lines, more than the " +
                std::to_string(longest_sweep) + " sizes of the longest sweep any program makes"};
    if (data.lines.empty())
        return {};
    std::vector<Fault> faults = check_sizes(data);
    for (std::size_t i = 0; i < data.lines.size(); ++i) {
        const std::vector<Fault> line = check_line_figures(data, i);
        faults.insert(faults.end(), line.begin(), line.end());
    }
    return fault_texts(data, std::move(faults));
}

LinesVerdict check_lines_with_kernel(const DataLines& data, KernelReference& reference)
{
    LinesVerdict verdict;
    if (data.lines.empty())
        return verdict;
    const std::vector<const ProgramFacts*> candidates = identify(data, reference);
    verdict.program = candidates.front();
    for (std::size_t c = 1; c < candidates.size(); ++c)
        verdict.also_matching.push_back(candidates[c]->program);

    compute_qualities(reference, *verdict.program, sizes_of(data));
    compute_other_kernels(data, *verdict.program, reference);

    std::vector<Fault> faults;
    for (std::size_t i = 0; i < data.lines.size(); ++i) {
        const LineFindings line = check_line(data, i, *verdict.program, reference);
        faults.insert(faults.end(), line.faults.begin(), line.faults.end());
        if (line.unchecked)
            verdict.unchecked.push_back(*line.unchecked);
    }
    verdict.faults = fault_texts(data, std::move(faults));
    verdict.net_quips = net_quips(data.lines);
    return verdict;
}

std::string describe_lines(const DataLines& data, const LinesVerdict& verdict)
{
    std::string programs = verdict.program == nullptr ? "" : std::string(verdict.program->program);
    for (const std::string_view other : verdict.also_matching)
        programs += " or " + std::string(other);
    if (!programs.empty())
        programs += ", ";
    if (data.lines.empty())
        return programs + "no data line";
    return programs + std::to_string(data.lines.size()) + (data.lines.size() == 1 ? " size" : " sizes") + " from " +
           whole_figure(integ_of(data.lines.back())) + " to " + whole_figure(integ_of(data.lines.front()));
}

std::string describe_unchecked(const LinesVerdict& verdict)
{
    if (verdict.unchecked.empty())
        return {};
    const UncheckedSize& largest = verdict.unchecked.front();
    const UncheckedSize& smallest = verdict.unchecked.back();
    const std::string sizes = verdict.unchecked.size() == 1
                                  ? "1 size, " + std::to_string(largest.size) + " subintervals"
                                  : std::to_string(verdict.unchecked.size()) + " sizes from " +
                                        std::to_string(smallest.size) + " to " + std::to_string(largest.size) +
                                        " subintervals";
    return "Quality not checked at " + sizes + ": recomputing it needs " +
           format_bytes(static_cast<double>(smallest.bytes_needed)) +
           (verdict.unchecked.size() == 1 ? "" : " to " + format_bytes(static_cast<double>(largest.bytes_needed))) +
           ", more than this machine can give";
}

} // namespace zorm
