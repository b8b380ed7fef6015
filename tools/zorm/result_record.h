// What verify and compare take from a result.json: plain records of the
// fields they need, and a strict reader of them. Every field read must be
// there with its type; fields the writer adds beyond these are passed over.
#pragma once

#include "tools/plot/results_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int result_schema = 1;

struct RunRecord {
    std::string place; // "FILE:runs[N]", where messages about the run point
    std::string program;
    int run = 0;
    std::string folder; // the run's own folder, relative to the result.json's
    std::string outcome; // "completed", "failed" or "interrupted"
    std::optional<double> net_quips;
    std::optional<std::string> final_line;
    std::vector<ResultsLine> lines; // as in RESULTS, largest first; line_number counts from 1
};

struct ProgramRecord {
    std::string program;
    int runs = 0;
    int counted_runs = 0; // completed runs with a net figure
    std::optional<double> median_net_quips;
    std::optional<double> min_net_quips;
    std::optional<double> max_net_quips;
    std::optional<double> spread_percent; // (max - min) / median * 100
};

// One line of the run's context for people: "processor", "compile_flags",
// "environment: governor", ...
struct ContextItem {
    std::string name;
    std::string value;
};

struct ResultRecord {
    std::string path;
    std::string host;
    std::string date;
    bool interrupted = false;
    std::vector<ContextItem> context; // the tool's revision, the context's fields and the environment's findings
    std::vector<RunRecord> runs;
    std::vector<ProgramRecord> programs;
};

// Empty when the record was read; otherwise every problem found, each
// "FILE:LINE: what is wrong" for text that is not JSON, else "FILE:FIELD: ...".
std::vector<Problem> read_result_record(const std::string& path, const std::string& text, ResultRecord& record);

// The figures of one program's counted runs, as the programs section gives them.
ProgramRecord summarize_runs(const ResultRecord& record, std::string_view program);

// The counted run whose net figure is nearest the median (the first on a tie); null without one.
const RunRecord* median_run(const ResultRecord& record, std::string_view program);
