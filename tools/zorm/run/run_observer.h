// What zorm run tells as it goes, to whatever shows it. The run calls these
// at each step and shows nothing itself; RunDisplay (run_display.h) is what
// zorm shows of them on standard error. The summary is the command's text,
// which the front door writes on standard output.
#pragma once

#include "tools/zorm/result/records.h"
#include "tools/zorm/result/summary.h"
#include "tools/zorm/run/child_process.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

// A run about to start.
struct RunStart {
    std::size_t index = 0; // its place among the plan's runs, from 0
    std::string program;
    int run = 1;              // of the program's runs, from 1
    std::optional<int> cpu;   // none: unpinned
    int expected_sizes = 0;   // the sizes its sweep should reach (estimate.h)
    std::optional<Side> side; // interleaved: its side; its run is its block
};

class RunObserver {
public:
    virtual ~RunObserver() = default;

    // One of zorm's own lines: an environment finding, a problem, a note.
    virtual void line(const std::string& text) = 0;
    // A run is about to start, and then its program.
    virtual void run_starting(const RunStart& start) = 0;
    virtual void program_starting() = 0;
    // A piece of the program's console as it came, as far as zorm keeps it.
    virtual void console(std::string_view chunk) = 0;
    // About a second has passed without console; asked for only while the
    // observer wants to hear it.
    virtual bool wants_ticks() const = 0;
    virtual void tick() = 0;
    // The program has ended, with all of its console that zorm kept; then
    // its run is recorded.
    virtual void program_ended(const ChildRun& child) = 0;
    virtual void run_ended(const RunRecord& record) = 0;
};

} // namespace zorm
