// Fuzzing what zorm run reads from a program's console as it comes, which
// any executable in --programs-dir may print: the findings, the progress,
// the banner and probe left out of a later run's display, the console
// taken in two pieces.
#include "tools/program_output/console_text.h"
#include "tools/zorm/run/console_view.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace zorm;
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)read_console(text);
    const RunProgress progress = run_progress(text);
    const std::size_t head_end = banner_and_probe_end(text);
    if (progress.sizes_timed < 0 || head_end > text.size())
        std::abort();
    // The first half's head as the program's first run's, the text shown in two pieces.
    RunConsole console{{}, text.substr(0, banner_and_probe_end(text.substr(0, size / 2))), 0, false};
    std::string shown(take_shown(console, std::string_view(text).substr(0, size / 2)));
    shown += take_shown(console, std::string_view(text).substr(size / 2));
    shown += take_rest(console);
    if (console.text != text || shown.size() > text.size() || !text.ends_with(shown))
        std::abort();
    return 0;
}
