// zorm report: results as something people share. One HTML page that needs
// nothing beside it (its pictures inline as SVG, its styles inline, no
// script and no request), or the headline and comparison tables as
// GitHub-flavoured Markdown. For one result the page shows the headline per
// program, the QUIPS curves with the caches and memory limits marked, the
// verification of every run, the machine, settings and environment, and
// each run's data lines folded away; several results add the comparison.
// The page and the Markdown come from templates in this folder
// (report_page.html, report.md), which the build embeds.
#pragma once

#include "tools/zorm/command.h"
#include "tools/zorm/compare/compare.h"

#include <string>
#include <string_view>
#include <vector>

namespace zorm {

inline constexpr const char* default_report_name = "report.html";

struct ReportOptions {
    // The page; with markdown, the picture the Markdown refers to (.png or
    // .svg), none when empty.
    std::string output;
    bool markdown = false;
    // The zorm that makes the report, "zorm 1.0, revision d33e01f", which the page names.
    std::string made_by;
    // The comparison's criteria as compare takes them (--alpha, --threshold).
    std::string alpha = CompareOptions{}.alpha;
    std::string threshold = CompareOptions{}.threshold;
    bool allow_different_settings = false; // --allow-different-settings, as compare takes it
};

// Arguments are result.json files or the folders holding them. The exit
// status is one of report_exit_meanings (tools/zorm/exit_status.h).
CommandOutcome report_files(const std::vector<std::string>& paths, const ReportOptions& options);

// gnuplot's SVG as an element of the page: from its <svg> tag on, every id
// it defines and refers to given the prefix, so that the pictures of one
// page cannot take each other's symbols. Empty when the text holds no <svg>.
std::string inline_svg(std::string_view svg, std::string_view prefix);

} // namespace zorm
