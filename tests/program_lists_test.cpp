// The lists of the programs that cannot read C++ (CMake's, the Win32
// start-up script's and the fleet role's) name the programs of the table of
// element types, in its order, with the probe's figures where they carry them;
// those that build or start the fine-clock programs too name them as the table
// of clock kinds does.
#include "core/clock_kinds.h"
#include "core/element_types.h"
#include "harness/files.h"
#include "tests/support/probe_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace zorm {

namespace {

const std::string source_dir = ANALYZER_SOURCE_DIR;

std::vector<std::string> table_programs()
{
    return {program_names.begin(), program_names.end()};
}

std::vector<std::string> fine_clock_programs()
{
    std::vector<std::string> programs;
    for (const std::string_view program : program_names)
        programs.push_back(program_with_clock(program, ClockKind::fine));
    return programs;
}

// The standard programs, then their fine-clock builds.
std::vector<std::string> standard_and_fine_programs()
{
    std::vector<std::string> programs = table_programs();
    for (std::string& fine : fine_clock_programs())
        programs.push_back(std::move(fine));
    return programs;
}

std::vector<std::string> words_of(const std::string& text, char separator = ' ')
{
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; std::getline(stream, word, separator);)
        if (!word.empty())
            words.push_back(word);
    return words;
}

// The rest of the first line of `text` that starts with `start`.
std::string line_after(const std::string& text, const std::string& start)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(start))
            return line.substr(start.size());
    return "";
}

// The words of a YAML flow sequence on one line: "[a, b, c]".
std::vector<std::string> flow_sequence(const std::string& text)
{
    const std::size_t open = text.find('[');
    const std::size_t close = text.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return {};
    std::string items = text.substr(open + 1, close - open - 1);
    std::erase(items, ' ');
    return words_of(items, ',');
}

std::vector<std::string> cmake_programs(const std::string& types)
{
    std::vector<std::string> programs;
    for (const std::string& type : words_of(types, ','))
        programs.push_back("analyzer-" + type);
    return programs;
}

TEST(ProgramLists, CMakeBuildsTheProgramsOfTheTableWithEachClock)
{
    EXPECT_EQ(cmake_programs(ANALYZER_CMAKE_PROGRAMS), table_programs()) << "CMakeLists.txt: ANALYZER_PROGRAMS";
    EXPECT_EQ(cmake_programs(ANALYZER_CMAKE_FINE_PROGRAMS), fine_clock_programs())
        << "CMakeLists.txt: ANALYZER_FINE_PROGRAMS";
}

TEST(ProgramLists, Win32StartupScriptKnowsEveryProgramAndItsProbe)
{
    const std::string script = read_file(source_dir + "/tests/win32/startup_test.sh");
    ASSERT_FALSE(script.empty());
    // The patterns after "case $name in", up to the ")" that ends them:
    // "analyzer-i64 | analyzer-f64 | ... | \<newline> analyzer-i64-fine | ...) ;;".
    const std::string after_case = script.substr(script.find("case $name in\n") + 14);
    std::string patterns = after_case.substr(0, after_case.find(')'));
    std::ranges::replace_if(
        patterns, [](char c) { return c == '|' || c == '\\' || c == '\n'; }, ' ');
    const std::vector<std::string> listed = words_of(patterns);
    EXPECT_EQ(listed, standard_and_fine_programs()) << "startup_test.sh: the programs it accepts";

    // Each fine-clock program finds the figures of its standard program.
    for_each_element_type([&]<typename Element>() {
        const auto& row = element_row<Element>;
        const std::string programs =
            std::string(row.program) + " | " + program_with_clock(row.program, ClockKind::fine);
        const std::string figures = line_after(script, "    " + programs + ") read -r ");
        ASSERT_FALSE(figures.empty()) << "startup_test.sh: no probe figures for " << programs;
        const std::size_t quote = figures.find("<<<\"");
        ASSERT_NE(quote, std::string::npos) << figures;
        const std::vector<std::string> values = words_of(figures.substr(quote + 4, figures.rfind('"') - quote - 4));
        const std::string lines = probe_lines<Element>();
        ASSERT_EQ(values.size(), 6u) << figures;
        EXPECT_EQ(lines, "Apparent number of bits of accuracy: " + values[0] +
                             "\nMaximum associative whole number:    " + values[1] +
                             "\nMaximum number of bits of index:     30\nMaximum representable index:         "
                             "1073741824\n\nIndex-limited data accuracy:         " +
                             values[2] + " bits\nMaximum usable whole number:         " + values[3] +
                             "\nGrid: " + values[4] + " wide by " + values[5] + " high.\n")
            << "startup_test.sh: probe figures of " << row.program;
    });
}

// The programs a host runs by default, and those the role's settings accept.
TEST(ProgramLists, FleetRoleRunsAndAcceptsTheProgramsOfTheTable)
{
    struct RoleList {
        const char* file;    // below the role's folder
        const char* section; // the list is the first line after this one that starts with `start`
        const char* start;
    };
    const RoleList lists[] = {
        {"defaults/main.yml", "", "zorm_fleet_programs: "},
        {"meta/main.yml", "      zorm_fleet_programs:\n", "        choices: "},
    };
    for (const RoleList& list : lists) {
        const std::string text = read_file(source_dir + "/deploy/ansible/roles/zorm_fleet/" + list.file);
        const std::size_t section = text.find(list.section);
        ASSERT_NE(section, std::string::npos) << list.file << ": no \"" << list.section << '"';
        const std::string line = line_after(text.substr(section), list.start);
        ASSERT_FALSE(line.empty()) << list.file << ": no line \"" << list.start << "...\"";
        EXPECT_EQ(flow_sequence(line), table_programs()) << list.file << ": " << list.start << line;
    }
}

} // namespace

} // namespace zorm
