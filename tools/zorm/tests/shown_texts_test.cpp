// Texts from files and command lines on every output zorm writes, through
// the real binary: a host, a processor, a folder's name holding a line break,
// ESC, a C1 control, "]]>", a noncharacter, links and a mention cannot add a
// line to a terminal, obey a terminal, break JSON, make Markdown link, mention
// or indent, or make an SVG ill-formed. And every command that writes
// standard output fails when it cannot (a full device).
#include "tools/common/text.h"
#include "tools/zorm/tests/zorm_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace zorm {

namespace {

const std::string fixtures = ZORM_FIXTURES;

// After every free text of a result: a forged line, a terminal's commands
// (ESC and the C1 control CSI), XML's end of a section and a noncharacter
// that XML does not allow; a folder's name holds these too. Then what
// Markdown would make a link or a mention.
const std::string hostile_name("\nforged: valid\x1b[2J\xc2\x9b"
                               "31m ]]> <&' \xef\xbf\xbf");
const std::string hostile = hostile_name + " @user https://example.org www.example.org";

// Text a terminal shows as it is, line by line as zorm made them: no control
// character but the line breaks, no C1 control, no line a file made.
bool safe_on_a_terminal(const std::string& output)
{
    const bool controls = std::any_of(output.begin(), output.end(), [](char c) {
        return c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7f);
    });
    const bool c1 = output.find("\xc2\x9b") != std::string::npos;
    return !controls && !c1 && output.find("\nforged") == std::string::npos && !output.starts_with("forged");
}

// Whether python3's XML parser reads the file whole; a failure says why.
::testing::AssertionResult well_formed_xml(const std::filesystem::path& file)
{
    const ProgramRun parse = run_program(
        {"/usr/bin/python3", "-c", "import sys, xml.etree.ElementTree as x; x.parse(sys.argv[1])", file.string()},
        file.parent_path());
    if (parse.exit_status == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << file << " is not well-formed XML: " << parse.err;
}

// The <svg> elements of a page, each in a file of its own in the folder.
std::vector<std::filesystem::path> inline_pictures(const std::string& page, const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> pictures;
    for (std::size_t start = page.find("<svg"); start != std::string::npos; start = page.find("<svg", start + 1)) {
        const std::size_t end = page.find("</svg>", start);
        if (end == std::string::npos)
            break;
        pictures.push_back(folder / ("inline-" + std::to_string(pictures.size()) + ".svg"));
        write_file(pictures.back(), page.substr(start, end + 6 - start));
    }
    return pictures;
}

// The results and the archive the cases read: two results with the hostile
// text in every text, a result in a folder whose name holds it, and an
// archive of the first two.
void make_hostile_inputs(const std::filesystem::path& at)
{
    for (const char* name : {"a", "b"}) {
        nlohmann::json result = nlohmann::json::parse(read_file(fixtures + "/compare/" + name + "/result.json"));
        add_to_every_text(result, hostile, TextsKept::table_and_program_names);
        write_file(at / (std::string("hostile-") + name) / "result.json", result.dump(1));
    }
    std::filesystem::copy(fixtures + "/result", at / ("named" + hostile_name),
                          std::filesystem::copy_options::recursive);
    const ProgramRun added =
        run_program(zorm_command({"archive", "--archive", (at / "archive.sqlite").string(), "add", "--no-verify",
                                  (at / "hostile-a").string(), (at / "hostile-b").string()}),
                    at);
    ASSERT_TRUE(safe_on_a_terminal(added.out + added.err)) << added.out << added.err;
    ASSERT_EQ(added.exit_status, 0) << added.err;
}

enum class Shown { terminal, json, markdown };

} // namespace

TEST(ZormShownTexts, HostileTextsOnEveryOutputStayText)
{
    ScratchFolder folder;
    const std::filesystem::path& at = folder.path;
    make_hostile_inputs(at);
    const std::string a = (at / "hostile-a").string();
    const std::string b = (at / "hostile-b").string();
    const std::string named = (at / ("named" + hostile_name)).string();
    const std::string store = (at / "archive.sqlite").string();
    const auto archive = [&](std::vector<std::string> words) {
        words.insert(words.begin(), {"archive", "--archive", store});
        return words;
    };
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exit_status;
        Shown shown;
        const char* picture; // an SVG the command draws in the folder, or nullptr
    };
    // Results with hostile texts do not verify: compare names their faults,
    // hostile texts among them, and exits with 1.
    const Case cases[] = {
        {"compare", {"compare", a, b, "-o", (at / "compare.svg").string()}, 1, Shown::terminal, "compare.svg"},
        {"compare as JSON", {"compare", a, b, "--json"}, 1, Shown::json, nullptr},
        {"verify", {"verify", a, named}, 1, Shown::terminal, nullptr},
        {"net", {"net", named}, 0, Shown::terminal, nullptr},
        {"plot", {"plot", named, a, "-o", (at / "plot.svg").string()}, 4, Shown::terminal, "plot.svg"},
        {"report", {"report", a, b, "-o", (at / "report.html").string()}, 0, Shown::terminal, nullptr},
        {"report as Markdown",
         {"report", a, b, "--markdown", "-o", (at / "markdown.svg").string()},
         0,
         Shown::markdown,
         "markdown.svg"},
        {"archive list", archive({"list"}), 0, Shown::terminal, nullptr},
        {"archive show", archive({"show", "1"}), 0, Shown::terminal, nullptr},
        {"archive trend", archive({"trend", "analyzer-f64", "-o", (at / "trend.svg").string()}), 0, Shown::terminal,
         "trend.svg"},
        {"archive check", archive({"check"}), 0, Shown::terminal, nullptr},
        {"archive check as JSON", archive({"check", "--json"}), 0, Shown::json, nullptr},
        {"archive hosts", archive({"hosts"}), 0, Shown::terminal, nullptr},
    };
    const bool python = std::filesystem::exists("/usr/bin/python3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = run_program(zorm_command(c.arguments), at);
        EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
        EXPECT_TRUE(safe_on_a_terminal(run.err)) << run.err;
        if (c.shown == Shown::json) {
            EXPECT_TRUE(std::all_of(run.out.begin(), run.out.end(),
                                    [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
                << "not ASCII only: " << run.out;
            const nlohmann::json document = nlohmann::json::parse(run.out);
            EXPECT_NE(document.dump().find(nlohmann::json("alpha" + hostile).dump()), std::string::npos);
        } else {
            EXPECT_TRUE(safe_on_a_terminal(run.out)) << run.out;
        }
        if (c.shown == Shown::markdown) {
            for (const char* live : {"https://", "www.example", "@user"})
                EXPECT_EQ(run.out.find(live), std::string::npos) << live << " left live in:\n" << run.out;
        }
        if (c.picture != nullptr && python) {
            EXPECT_TRUE(well_formed_xml(at / c.picture));
        }
        if (c.arguments[0] == "report" && c.shown == Shown::terminal && python) {
            for (const std::filesystem::path& picture : inline_pictures(read_file(at / "report.html"), at)) {
                EXPECT_TRUE(well_formed_xml(picture));
            }
        }
    }
    if (!python)
        GTEST_SKIP() << "/usr/bin/python3 not found: the pictures were not parsed as XML";
}

// A text that begins as a list, an ordered list, a code block, a heading or
// a quote would turn the Markdown paragraph it starts into one.
TEST(ZormShownTexts, MarkdownStartsNoListNorCodeBlock)
{
    ScratchFolder folder;
    const std::string starts[] = {"- item", "+ item", "1. item", "12) item", "    code", "# heading", "> quote"};
    std::vector<std::string> arguments = {"report", "--markdown"};
    for (std::size_t i = 0; i < std::size(starts); ++i) {
        nlohmann::json result = nlohmann::json::parse(read_file(fixtures + "/compare/a/result.json"));
        result["host"] = starts[i];
        result["context"]["processor"] = starts[i];
        const std::filesystem::path path = folder.path / std::to_string(i) / "result.json";
        write_file(path, result.dump(1));
        arguments.push_back(path.string());
    }
    const ProgramRun run = run_program(zorm_command(arguments), folder.path);
    EXPECT_LE(run.exit_status, 1) << run.err;
    for (const std::string& line : lines_of(run.out)) {
        SCOPED_TRACE(line);
        for (const std::string& start : starts)
            EXPECT_FALSE(line.starts_with(start));
    }
}

// What a command produces must reach its reader: every command that writes
// standard output fails when it cannot (/dev/full), the run's summary, help
// and the completion too, and says so.
TEST(ZormShownTexts, EveryCommandFailsWhenItsStandardOutputCannotBeWritten)
{
    ScratchFolder folder;
    const std::filesystem::path& at = folder.path;
    const std::filesystem::path programs = make_standins(folder);
    const std::string result = fixtures + "/result";
    const std::string store = (at / "archive.sqlite").string();
    ASSERT_EQ(run_program(zorm_command({"archive", "--archive", store, "add", result}), at).exit_status, 0);
    const auto archive = [&](std::vector<std::string> words) {
        words.insert(words.begin(), {"archive", "--archive", store});
        return words;
    };
    // Each command, and the command at its full depth that says so.
    const std::vector<std::pair<std::vector<std::string>, std::string>> commands = {
        {{"run", "analyzer-f64", "--cpu", "none", "--out", (at / "out").string(), "--programs-dir", programs.string()},
         "zorm run"},
        {{"--help"}, "zorm"},
        {{"run", "--help"}, "zorm run"},
        {{"--version"}, "zorm"},
        {{"--bash-completion"}, "zorm"},
        {{"verify", result}, "zorm verify"},
        {{"net", result}, "zorm net"},
        {{"compare", result, fixtures + "/compare/a"}, "zorm compare"},
        {{"compare", result, fixtures + "/compare/a", "--json"}, "zorm compare"},
        {{"compare", result, fixtures + "/compare/a", "--format", "csv"}, "zorm compare"},
        {{"report", result, "--markdown"}, "zorm report"},
        {{"export", result, "--format", "markdown"}, "zorm export"},
        {archive({"add", fixtures + "/compare/a", "--no-verify"}), "zorm archive add"},
        {archive({"list"}), "zorm archive list"},
        {archive({"show", "1"}), "zorm archive show"},
        {archive({"export", "1"}), "zorm archive export"},
        {archive({"trend", "analyzer-f64"}), "zorm archive trend"},
        {archive({"check"}), "zorm archive check"},
        {archive({"check", "--json"}), "zorm archive check"},
        {archive({"hosts"}), "zorm archive hosts"},
        {archive({"floor"}), "zorm archive floor"},
        {archive({"check-store"}), "zorm archive check-store"},
    };
    for (const auto& [command, said_by] : commands) {
        SCOPED_TRACE(joined(command, " "));
        RunOptions options;
        options.environment = standin_environment("");
        options.standard_output = "/dev/full";
        const ProgramRun run = run_program(zorm_command(command), at, options);
        EXPECT_EQ(run.exit_status, 1) << run.err;
        EXPECT_TRUE(run.err.ends_with(said_by + ": standard output: cannot write: No space left on device\n"))
            << run.err;
    }
}

} // namespace zorm
