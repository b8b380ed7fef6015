// What zorm run shows of its runs (console_view.h tells how): zorm's own
// lines, the line that starts each run, the program's console as it comes
// (each program's banner and probe once), the status of the run going on
// with the sizes swept and an estimate of the time left, and the line that
// ends each run.
#pragma once

#include "tools/zorm/run/console_view.h"
#include "tools/zorm/run/estimate.h"
#include "tools/zorm/run/progress.h"
#include "tools/zorm/run/run_observer.h"
#include "tools/zorm/run/run_plan.h"

#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace zorm {

class RunDisplay final : public RunObserver {
public:
    // command_start: when zorm run began, which the line that starts a run counts from.
    RunDisplay(const RunPlan& plan, const timespec& command_start);

    void line(const std::string& text) override;
    void run_starting(const RunStart& start) override;
    void program_starting() override;
    void console(std::string_view chunk) override;
    bool wants_ticks() const override;
    void tick() override;
    void program_ended(const ChildRun& child) override;
    void run_ended(const RunRecord& record) override;

private:
    void show_where_it_stands();

    ConsoleView view_;
    timespec command_start_;
    int repeat_;
    std::vector<PlannedRun> runs_;                   // every run of the plan, for the estimates
    std::map<std::string, std::string> first_heads_; // each program's banner and probe, from its first run
    StatusLine status_;                              // of the run going on
    std::size_t current_ = 0;                        // its place in runs_
    RunConsole console_;                             // its console
    timespec program_start_{};
};

} // namespace zorm
