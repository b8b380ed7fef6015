// The report's templates, report_page.html and report.md of this folder,
// which the build embeds (embed_text.cmake), so that zorm needs no file
// beside it to write a report.
#pragma once

#include <string_view>

namespace zorm {

extern const std::string_view report_page_template;
extern const std::string_view report_markdown_template;

} // namespace zorm
