// What the report's tests share: the result fixtures, a result whose texts
// hold HTML, script and Markdown, and the checks that a page stands alone
// and shows such texts only as text.
#pragma once

#include "harness/files.h"
#include "tools/common/text.h"
#include "tools/zorm/result/result_json.h"
#include "tools/zorm/result/summary.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <string>
#include <vector>

namespace zorm {

inline const std::string fixture_result = std::string(ZORM_FIXTURES) + "/result/result.json";
inline const std::string compare_a = std::string(ZORM_FIXTURES) + "/compare/a/result.json";
inline const std::string compare_b = std::string(ZORM_FIXTURES) + "/compare/b/result.json";

inline constexpr const char* hostile_host = "<script>alert(1)</script> | pipe";
inline constexpr const char* hostile_processor = "\"><img src=x onerror=alert(2)>";
inline constexpr const char* hostile_finding = "<b>bold</b> &amp; </td></tr></table>";
inline constexpr const char* hostile_folder_name = "<i>name</i> & 'quotes' \"too\"";

// The fixture result with HTML and script in its host, processor and
// findings, written as folder/result.json; its path.
inline std::string write_hostile_result(const std::filesystem::path& folder)
{
    nlohmann::ordered_json result = nlohmann::ordered_json::parse(read_file(fixture_result));
    result["host"] = hostile_host;
    result["context"]["processor"] = hostile_processor;
    result["environment"][0]["finding"] = hostile_finding;
    result["environment"][0]["advice"] = "<style>body{display:none}</style>";
    const std::filesystem::path path = folder / "result.json";
    write_file(path, result.dump(1));
    return path.string();
}

// A compare fixture's analyzer-f64 alone, with three more runs, each 1000
// net QUIPS above one of the three it has (its lines' printed digits leave
// that much room), written with its run folders as folder/result.json; its
// path. Six runs give the median an interval, and a comparison one.
inline std::string write_six_runs(const std::string& fixture, const std::filesystem::path& folder)
{
    const std::filesystem::path from = std::filesystem::path(fixture).parent_path();
    Result result = read_result_file(fixture).value->result;
    std::erase_if(result.runs, [](const RunRecord& run) { return run.program != "analyzer-f64"; });
    result.settings.programs = {"analyzer-f64"};
    result.settings.repeat = 6;
    for (std::size_t i = 0; i < 3; ++i) {
        std::filesystem::create_directories(folder / result.runs[i].folder);
        std::filesystem::copy(from / result.runs[i].folder, folder / result.runs[i].folder);
        RunRecord more = result.runs[i];
        more.run += 3;
        more.folder = "analyzer-f64/" + std::to_string(more.run);
        more.console.net_quips = *more.console.net_quips + 1000.0;
        const std::string final_line = "Finished with " + six_decimal_figure(*more.console.net_quips) + " net QUIPs";
        std::filesystem::create_directories(folder / more.folder);
        std::filesystem::copy(from / result.runs[i].folder / "RESULTS", folder / more.folder / "RESULTS");
        std::string console = read_file(from / result.runs[i].folder / "console.txt");
        console.replace(console.find(*more.console.final_line), more.console.final_line->size(), final_line);
        write_file(folder / more.folder / "console.txt", console);
        more.console.final_line = final_line;
        result.runs.push_back(more);
    }
    result.programs = summarize_programs(result.runs, result.settings.programs);
    const std::filesystem::path path = folder / "result.json";
    write_file(path, result_to_json_text(result));
    return path.string();
}

// The tags of an HTML text: what lies between each '<' and the next '>'.
// Text escapes every '<', so a tag begins at each one.
inline std::vector<std::string> html_tags(const std::string& html)
{
    std::vector<std::string> tags;
    for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1))
        tags.push_back(html.substr(at + 1, html.find('>', at) - at - 1));
    return tags;
}

// The values of an attribute (src, href, ...) in the tags, with either quote or none.
inline std::vector<std::string> attribute_values(const std::string& html, const std::string& attribute)
{
    std::vector<std::string> values;
    for (const std::string& tag : html_tags(html))
        for (std::size_t at = tag.find(attribute + "="); at != std::string::npos;
             at = tag.find(attribute + "=", at + 1)) {
            if (at > 0 && tag[at - 1] != ' ' && tag[at - 1] != ':' && tag[at - 1] != '\n' && tag[at - 1] != '\t')
                continue;
            std::size_t start = at + attribute.size() + 1;
            const char quote = start < tag.size() ? tag[start] : ' ';
            const bool quoted = quote == '\'' || quote == '"';
            start += quoted ? 1 : 0;
            const std::size_t end = tag.find(quoted ? quote : ' ', start);
            values.push_back(tag.substr(start, end == std::string::npos ? std::string::npos : end - start));
        }
    return values;
}

// Nothing the page refers to lies outside it: every src and href points
// into the page, and no style fetches anything.
inline void expect_nothing_outside(const std::string& page)
{
    EXPECT_TRUE(attribute_values(page, "src").empty());
    for (const std::string& href : attribute_values(page, "href"))
        EXPECT_TRUE(href.starts_with("#")) << href;
    for (std::size_t at = page.find("url("); at != std::string::npos; at = page.find("url(", at + 1))
        EXPECT_EQ(page.substr(at, 5), "url(#") << page.substr(at, 40);
    EXPECT_EQ(page.find("@import"), std::string::npos);
}

// No element or attribute of the page runs or fetches anything, nor one that
// a hostile text would make; and those texts are nowhere as they were.
inline void expect_only_escaped(const std::string& page)
{
    const std::regex handler(R"(\son[a-z]+\s*=)");
    int styles = 0;
    for (const std::string& tag : html_tags(page)) {
        const std::string name = tag.substr(0, tag.find_first_of(" \n\t/"));
        for (const char* element : {"script", "img", "iframe", "object", "embed", "link", "b", "i"})
            EXPECT_NE(name, element) << "<" << tag << ">";
        styles += name == "style";
        EXPECT_FALSE(std::regex_search(tag, handler)) << "<" << tag << ">";
    }
    EXPECT_EQ(styles, 1) << "the page's own style only";
    for (const char* text : {hostile_host, hostile_processor, hostile_finding, hostile_folder_name})
        EXPECT_EQ(page.find(text), std::string::npos) << text;
    expect_nothing_outside(page);
}

} // namespace zorm
