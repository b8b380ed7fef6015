// The layout table as a rule: which folder's sources may include what. The
// table is the one in the Markdown document under its heading "## Layout";
// its first column names a folder, its last what that folder may use: every
// name in backticks is a folder (with all below it) or a file of the tree,
// and a last column of "everything" allows all. Besides what its row names,
// a source may include from its own row's folder and all below it, and a
// source in a tests folder may include everything; no other source includes
// from a tests folder. Every include is written from the top of the tree.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

struct LayoutRow {
    std::string folder;               // "tools/zorm/run", without the slash
    bool everything = false;          // the last column is "everything"
    std::vector<std::string> may_use; // folders and files, from the top
};

// The rows of the table under "## Layout"; none when there is no such table.
std::vector<LayoutRow> layout_rows(std::string_view markdown);

// Every way the C++ sources under top cross the table of the document (a
// path from top), one line each that names the file and line, the include
// and the rule it breaks; and every name of the table that is not in the
// tree. Build trees (a folder holding a CMakeCache.txt) and hidden folders
// are not read.
std::vector<std::string> layout_violations(const std::filesystem::path& top, const std::string& document);

} // namespace zorm
