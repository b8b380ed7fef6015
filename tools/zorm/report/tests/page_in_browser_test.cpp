// The report's pages rendered for real, in headless Chromium (Debian:
// chromium), with every network access refused: a proxy on a local port that
// nothing listens on, and no host name resolved. Skipped where Chromium is
// missing; ZORM_TEST_CHROMIUM names another browser binary.
#include "tools/zorm/report/report.h"

#include "harness/files.h"
#include "harness/run_program.h"
#include "tools/zorm/report/tests/report_fixtures.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace zorm {

namespace {

std::optional<std::string> find_chromium()
{
    if (const char* named = std::getenv("ZORM_TEST_CHROMIUM"); named != nullptr && *named != '\0')
        return std::string(named);
    const char* path = std::getenv("PATH");
    std::string folders = path == nullptr ? "/usr/bin:/bin" : path;
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        for (const char* name : {"chromium", "chromium-browser"}) {
            const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate.string();
        }
        start = end + 1;
    }
    return std::nullopt;
}

// A port on the loopback address that nothing listens on: one the system
// gave out and that was closed again at once.
int closed_local_port()
{
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 1;
    if (sock >= 0 && ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (sock >= 0)
        ::close(sock);
    return port;
}

constexpr int window_width = 1280;
constexpr int window_height = 16000;

// Chromium on the page, with a profile of its own and no network; the
// action is --dump-dom or --screenshot=FILE.
ProgramRun open_in_chromium(const std::string& chromium, const std::filesystem::path& page, const std::string& action,
                            const ScratchFolder& folder)
{
    const std::filesystem::path profile = folder.path / ("profile" + std::to_string(closed_local_port()));
    std::filesystem::create_directories(profile);
    std::vector<std::string> command = {chromium,
                                        "--headless",
                                        "--disable-gpu",
                                        "--disable-quic",
                                        "--no-first-run",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--disable-sync",
                                        "--user-data-dir=" + profile.string(),
                                        "--proxy-server=127.0.0.1:" + std::to_string(closed_local_port()),
                                        "--host-resolver-rules=MAP * ~NOTFOUND",
                                        "--window-size=" + std::to_string(window_width) + "," +
                                            std::to_string(window_height)};
    // Chromium's sandbox refuses to start as root (as CI runs).
    if (::geteuid() == 0)
        command.push_back("--no-sandbox");
    command.push_back(action);
    command.push_back("file://" + std::filesystem::absolute(page).string());
    RunOptions options;
    options.deadline = std::chrono::minutes(2);
    return run_program(command, folder.path, options);
}

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<png_byte> pixels; // RGB, row by row
};

Screenshot read_png(const std::filesystem::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Screenshot shot;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return shot;
    image.format = PNG_FORMAT_RGB;
    shot.pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, shot.pixels.data(), 0, nullptr) == 0)
        return {};
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    return shot;
}

struct Drawn {
    int content_height = 0; // down to the last row that is not all background
    double inked = 0.0;     // the share of the content's pixels that are not background
};

// The page's background is white.
Drawn measure(const Screenshot& shot)
{
    Drawn drawn;
    std::size_t inked = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const png_byte* pixel = &shot.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(shot.width) +
                                                  static_cast<std::size_t>(x)) *
                                                 3];
            if (pixel[0] < 250 || pixel[1] < 250 || pixel[2] < 250) {
                ++inked;
                drawn.content_height = y + 1;
            }
        }
    drawn.inked = drawn.content_height == 0
                      ? 0.0
                      : static_cast<double>(inked) / (static_cast<double>(shot.width) * drawn.content_height);
    return drawn;
}

struct PageCase {
    const char* name;
    std::vector<std::string> results;
    int lowest;                     // the least content height that holds the page's pictures and tables
    std::vector<std::string> texts; // in the page's DOM
};

class ReportInBrowser : public testing::Test {
protected:
    void SetUp() override
    {
        const std::optional<std::string> found = find_chromium();
        if (!found)
            GTEST_SKIP() << "chromium not found (Debian: chromium; or name it in ZORM_TEST_CHROMIUM)";
        chromium = *found;
    }
    std::string chromium;
};

} // namespace

TEST_F(ReportInBrowser, PagesRenderWholeWithoutTheNetwork)
{
    const PageCase cases[] = {
        {"one result",
         {fixture_result},
         2000,
         {"1.001 G", "needs 6 counted runs", "1.165 G", "bench-host", "L1d 32 KiB", "L2 1 MiB",
          "memory limited: the sweep ended here", "Valid: every run"}},
        {"a comparison",
         {compare_a, compare_b},
         5000,
         {"885.0 M", "1.0994", "inconclusive", "about 4 runs per side", "alpha", "beta", "L2 512 KiB"}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::filesystem::path page = folder.path / "report.html";
        const CommandOutcome outcome = report_files(c.results, {page.string(), false, "zorm test"});
        ASSERT_EQ(outcome.exit_status, 0) << outcome.messages;

        const ProgramRun dom = open_in_chromium(chromium, page, "--dump-dom", folder);
        ASSERT_EQ(dom.exit_status, 0) << dom.err;
        for (const std::string& text : c.texts)
            EXPECT_NE(dom.out.find(text), std::string::npos) << text;
        // Complete: every picture and the footer after the last run's lines.
        const std::string html = read_file(page);
        const auto count = [](const std::string& text, const std::string& what) {
            std::size_t n = 0;
            for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(count(dom.out, "<svg"), count(html, "<svg"));
        EXPECT_GE(count(dom.out, "<svg"), c.results.size() + 1);
        EXPECT_NE(dom.out.find("<footer id=\"end\">"), std::string::npos);
        EXPECT_EQ(dom.out.find("<script"), std::string::npos);
        expect_nothing_outside(html);

        const std::filesystem::path shot_path = folder.path / "page.png";
        const ProgramRun shot_run = open_in_chromium(chromium, page, "--screenshot=" + shot_path.string(), folder);
        ASSERT_EQ(shot_run.exit_status, 0) << shot_run.err;
        const Screenshot shot = read_png(shot_path);
        ASSERT_EQ(shot.width, window_width);
        const Drawn drawn = measure(shot);
        EXPECT_GT(drawn.inked, 0.02) << "the page is blank";
        EXPECT_GE(drawn.content_height, c.lowest);
        EXPECT_LT(drawn.content_height, window_height - 100) << "the page runs on past the window";
    }
}

// A result whose host, processor and findings hold HTML and script: the
// browser shows them as text and finds no element they would have made.
TEST_F(ReportInBrowser, TextsFromTheResultStayText)
{
    ScratchFolder folder;
    const std::string hostile = write_hostile_result(folder.path / hostile_folder_name);
    const std::filesystem::path page = folder.path / "report.html";
    const CommandOutcome outcome = report_files({hostile}, {page.string(), false, "zorm test"});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.messages;
    const ProgramRun dom = open_in_chromium(chromium, page, "--dump-dom", folder);
    ASSERT_EQ(dom.exit_status, 0) << dom.err;
    expect_only_escaped(dom.out);
    EXPECT_NE(dom.out.find("&lt;script&gt;alert(1)&lt;/script&gt; | pipe"), std::string::npos);
    EXPECT_NE(dom.out.find("&lt;b&gt;bold&lt;/b&gt; &amp;amp; &lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;"),
              std::string::npos);
    EXPECT_NE(dom.out.find("<footer id=\"end\">"), std::string::npos);
}

} // namespace zorm
