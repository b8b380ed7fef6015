/*
 * Checks the quoted includes of a source tree against a Markdown table. The table is parsed into
 * rows first, and the names in it are checked against the tree. Then the sources are listed,
 * through git where possible and by walking the folders otherwise; each is matched to its most
 * specific row, and its lines are read for includes that the row does not allow. Paths are
 * compared as text with forward slashes, relative to the top. Problems are collected as messages
 * and do not stop the check.
 */
#include "tests/style/include_layout.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <sstream>

namespace zorm {

namespace {

// Returns a view into the argument, which must outlive it. Taking "\r" as blank lets files with
// Windows line ends read the same.
std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A table may write "tools/" for a folder; within expects the name without the slash, since it
// looks for the slash itself.
std::string without_slash(std::string_view name)
{
    while (name.ends_with('/'))
        name.remove_suffix(1);
    return std::string(name);
}

// The names in backticks of a cell, in order.
std::vector<std::string> quoted_names(std::string_view cell)
{
    std::vector<std::string> names;
    for (std::size_t open = cell.find('`'); open != std::string_view::npos; open = cell.find('`', open)) {
        const std::size_t close = cell.find('`', open + 1);
        // A backtick without a partner ends the search, and the names found so far are kept.
        if (close == std::string_view::npos)
            break;
        names.push_back(without_slash(cell.substr(open + 1, close - open - 1)));
        open = close + 1;
    }
    return names;
}

// The line must begin with a bar once trimmed, as layout_rows checks beforehand, because the first
// character is dropped unseen. "| `a` | x |" gives "`a`" and "x". The cells are views into the
// line.
std::vector<std::string_view> cells_of(std::string_view line)
{
    std::vector<std::string_view> cells;
    line = trimmed(line);
    line.remove_prefix(1);
    // Without this, a closing bar would leave an empty last cell, and callers read the last cell
    // as the "may use" column.
    if (line.ends_with('|'))
        line.remove_suffix(1);
    for (std::size_t bar = line.find('|'); bar != std::string_view::npos; bar = line.find('|')) {
        cells.push_back(trimmed(line.substr(0, bar)));
        line.remove_prefix(bar + 1);
    }
    cells.push_back(trimmed(line));
    return cells;
}

// Whether path is the folder or file name, or lies below the folder.
bool within(const std::string& path, const std::string& name)
{
    // The slash test keeps "tools/common2/a.h" out of "tools/common".
    return path == name || (path.size() > name.size() && path.starts_with(name) && path[name.size()] == '/');
}

// Matches a tests folder at the top or at any depth.
bool in_tests_folder(const std::string& path)
{
    return path.starts_with("tests/") || path.find("/tests/") != std::string::npos;
}

bool is_source(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    return name.ends_with(".cpp") || name.ends_with(".h") || name.ends_with(".h.in") || name.ends_with(".hpp");
}

// The files git knows in the checkout at top, tracked or new but not ignored,
// so that build folders (wherever BUILD puts them, with what they unpack)
// are not taken for the tree; none when top is no checkout or git is missing.
std::optional<std::vector<std::string>> files_git_knows(const std::filesystem::path& top)
{
    // Without this test, git would search the parent folders and could answer for a checkout that
    // merely contains top. A plain existence test also accepts a .git that is a file, as in a
    // linked worktree.
    if (!std::filesystem::exists(top / ".git"))
        return std::nullopt;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's writing end; the reading end stays with the
    // parent.
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    const std::string top_text = top.string();
    // -z ends each name with a NUL and leaves unusual characters unquoted. The array points into
    // top_text, which therefore has to live until the spawn, and the null pointer ends the list.
    std::array<const char*, 9> argv = {"git",      "-C",       top_text.c_str(),     "ls-files", "-z",
                                       "--cached", "--others", "--exclude-standard", nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "git", &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its writing end, or the read loop below would never see the end of
    // the output.
    close(pipe_ends[1]);
    std::string listing;
    std::array<char, 65536> buffer{};
    // Reads to the end before waiting: a listing larger than the pipe's buffer would otherwise
    // block git while the parent waits for it.
    for (ssize_t got; (got = read(pipe_ends[0], buffer.data(), buffer.size())) > 0;)
        listing.append(buffer.data(), static_cast<std::size_t>(got));
    close(pipe_ends[0]);
    int status = 0;
    // The spawn result comes first, so that waitpid is not called when there is no child. Any
    // failure, a non-zero exit included, drops the listing and leaves the caller to walk the
    // folders.
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    std::vector<std::string> files;
    // Each name runs up to its NUL: "a.h\0b.h\0" gives two names and no empty third.
    for (std::size_t start = 0, end; (end = listing.find('\0', start)) != std::string::npos; start = end + 1)
        files.push_back(listing.substr(start, end - start));
    return files;
}

// The sources under top, from the top, sorted: those git knows in a
// checkout, else every one below top but in build trees and hidden folders.
std::vector<std::string> sources_under(const std::filesystem::path& top)
{
    std::vector<std::string> sources;
    if (const std::optional<std::vector<std::string>> known = files_git_knows(top)) {
        // Git still lists a tracked file that was deleted from disk, hence the look at the file
        // itself.
        for (const std::string& file : *known)
            if (is_source(file) && std::filesystem::is_regular_file(top / file))
                sources.push_back(file);
        std::sort(sources.begin(), sources.end());
        return sources;
    }
    // The iterator is written out because skipping a folder is a call on the iterator, not on the
    // entry.
    for (auto entry = std::filesystem::recursive_directory_iterator(top);
         entry != std::filesystem::recursive_directory_iterator(); ++entry) {
        const std::string name = entry->path().filename().string();
        if (entry->is_directory() &&
            (name.starts_with('.') || std::filesystem::exists(entry->path() / "CMakeCache.txt"))) {
            // Keeps the walk from descending into this folder; continue alone would just pass over
            // the entry.
            entry.disable_recursion_pending();
            continue;
        }
        if (entry->is_regular_file() && is_source(entry->path()))
            sources.push_back(std::filesystem::relative(entry->path(), top).generic_string());
    }
    std::sort(sources.begin(), sources.end());
    return sources;
}

// A name of the tree: a folder, a file, or a file the build makes from its .in.
bool in_tree(const std::filesystem::path& top, const std::string& name)
{
    // A table or an include may thus name "config.h" where the tree holds "config.h.in".
    return std::filesystem::exists(top / name) || std::filesystem::exists(top / (name + ".in"));
}

// The row a source belongs to: the one of the longest folder holding it.
const LayoutRow* row_of(const std::vector<LayoutRow>& rows, const std::string& source)
{
    const LayoutRow* found = nullptr;
    // With rows for "tools" and "tools/zorm", a source in tools/zorm/run gets the second. Of two
    // rows with the same folder the first wins, since the comparison is strict.
    for (const LayoutRow& row : rows)
        if (within(source, row.folder) && (found == nullptr || row.folder.size() > found->folder.size()))
            found = &row;
    return found;
}

// Gives text such as "tools/ may use core, driver" for the end of a message.
std::string rule_text(const LayoutRow& row)
{
    std::string text = row.folder + "/ may use ";
    if (row.may_use.empty())
        return text + "nothing beyond itself";
    for (std::size_t i = 0; i < row.may_use.size(); ++i)
        text += (i == 0 ? "" : ", ") + row.may_use[i];
    return text;
}

// Why the include breaks the table; none when it keeps to it.
std::optional<std::string> broken_rule(const std::filesystem::path& top, const LayoutRow& row,
                                       const std::string& source, const std::string& include)
{
    // Comes before the exemptions, so tests and "everything" rows must also name includes from the
    // top of the tree.
    if (!in_tree(top, include))
        return "not a file of the tree (includes are written from its top)";
    if (row.everything || in_tests_folder(source))
        return std::nullopt;
    // Comes before the row's own names: even a row that lists a tests folder does not open it to
    // other sources.
    if (in_tests_folder(include))
        return "only tests include from a tests folder";
    if (within(include, row.folder) || std::any_of(row.may_use.begin(), row.may_use.end(),
                                                   [&](const std::string& name) { return within(include, name); }))
        return std::nullopt;
    return rule_text(row);
}

// The name a line includes in quotes ("tools/common/text.h" of
// `#include "tools/common/text.h"`), or none for any other line.
std::optional<std::string> quoted_include(std::string_view line)
{
    line = trimmed(line);
    if (!line.starts_with('#'))
        return std::nullopt;
    // Trimming again after the "#" accepts "#  include" too.
    line = trimmed(line.substr(1));
    if (!line.starts_with("include"))
        return std::nullopt;
    line = trimmed(line.substr(std::string_view("include").size()));
    // An include in angle brackets ends here and is not checked.
    if (!line.starts_with('"'))
        return std::nullopt;
    const std::size_t end = line.find('"', 1);
    if (end == std::string_view::npos)
        return std::nullopt;
    return std::string(line.substr(1, end - 1));
}

} // namespace

std::vector<LayoutRow> layout_rows(std::string_view markdown)
{
    std::vector<LayoutRow> rows;
    std::istringstream lines{std::string(markdown)};
    std::string line;
    bool in_section = false;
    while (std::getline(lines, line)) {
        // Any line starting with "#" opens or closes the section, so a subheading under "##
        // Layout" ends the table's reach.
        if (line.starts_with('#')) {
            in_section = trimmed(line) == "## Layout";
            continue;
        }
        if (!in_section || !trimmed(line).starts_with('|'))
            continue;
        const std::vector<std::string_view> cells = cells_of(line);
        // cells_of returns at least one cell, so front() can be read before the count is tested.
        const std::vector<std::string> folder = quoted_names(cells.front());
        // Passes over the heading row and the dashes below it, along with rows whose first cell
        // does not start with its one quoted name.
        if (cells.size() < 2 || folder.size() != 1 || !cells.front().starts_with('`'))
            continue;
        // The first and last columns count; those between are ignored. "everything" must be the
        // whole cell, and the names are copied because the cells end with the line.
        rows.push_back({folder.front(), cells.back() == "everything", quoted_names(cells.back())});
    }
    return rows;
}

std::vector<std::string> layout_violations(const std::filesystem::path& top, const std::string& document)
{
    std::ifstream file(top / document);
    std::stringstream markdown;
    markdown << file.rdbuf();
    const std::vector<LayoutRow> rows = layout_rows(markdown.str());
    // A document that cannot be opened reads as empty text and ends here too. Going on without
    // rows would report each source as having no row.
    if (rows.empty())
        return {document + ": no layout table under \"## Layout\""};

    std::vector<std::string> violations;
    // Stale names in the table are reported even when no source uses them.
    for (const LayoutRow& row : rows) {
        if (!in_tree(top, row.folder))
            violations.push_back(document + ": the table has a row for " + row.folder + "/, which is not in the tree");
        for (const std::string& name : row.may_use)
            if (!in_tree(top, name))
                violations.push_back(document + ": the row of " + row.folder + "/ names " + name +
                                     ", which is not in the tree");
    }

    for (const std::string& source : sources_under(top)) {
        // The pointer leads into rows, which must not change while it is in use.
        const LayoutRow* row = row_of(rows, source);
        // Holds for test sources as well: they may include freely, but their folder still needs a
        // row that covers it.
        if (row == nullptr) {
            violations.push_back(source + ": no row of the layout table (" + document + ") holds its folder");
            continue;
        }
        std::ifstream text(top / source);
        std::string line;
        // Lines count from 1, as editors show them, so the message's file:line leads to the
        // include.
        for (int number = 1; std::getline(text, line); ++number) {
            const std::optional<std::string> included = quoted_include(line);
            if (!included)
                continue;
            if (const auto broken = broken_rule(top, *row, source, *included))
                violations.push_back(source + ":" + std::to_string(number) + ": #include \"" + *included +
                                     "\": " + *broken + " (" + document + ", Layout)");
        }
    }
    return violations;
}

} // namespace zorm
