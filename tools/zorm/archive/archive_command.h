// zorm archive: results kept in the store and read back. add verifies each
// result it does not hold already (unless told not to) and stores it in a
// transaction of its own; check-store checks the whole store;
// list, show and export read what is stored; trend draws a program's history
// per host; check holds each host's newest result against its history; hosts
// sets the fleet's hosts side by side.
#pragma once

#include "tools/zorm/archive/store.h"
#include "tools/zorm/command.h"
#include "tools/zorm/compare/compare.h"
#include "tools/zorm/draw/gnuplot.h"
#include "tools/zorm/verify/verify.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorm {

struct AddRequest {
    std::vector<std::string> results; // result.json files or the folders holding them
    std::vector<std::string> tags;
    bool verify = true;
    VerifyOptions verify_options;
    // The results were verified by zorm verify just before (as the fleet's
    // play does): kept as verified, and recorded so, without verifying
    // them again.
    bool already_verified = false;
};

// Exit status 0 when every result is stored (or was already), 1 when one was
// refused or unreadable (the others are still stored) or the store failed.
CommandOutcome archive_add(const std::string& archive, const AddRequest& request);

// The whole store checked, page by page (SQLite's integrity check): exit
// status 0 when it is sound, 1 when it is damaged, naming what was found.
CommandOutcome archive_check_store(const std::string& archive);

CommandOutcome archive_list(const std::string& archive, const EntryFilter& filter);
CommandOutcome archive_show(const std::string& archive, std::int64_t id);
// The stored result.json byte for byte: on standard output, or into output
// (replaced only once complete) when it is not empty.
CommandOutcome archive_export(const std::string& archive, std::int64_t id, const std::string& output);

struct TrendRequest {
    std::string program;
    std::string host;    // empty: every host
    std::string picture; // empty: no picture; ".svg" draws SVG, anything else PNG
};
CommandOutcome archive_trend(const std::string& archive, const TrendRequest& request);

// The script of trend's picture: the program's median per host over time,
// each point with the range of its runs; the title names the conditions the
// runs were held to ("memory capped at 512 MiB").
std::string trend_picture_script(const std::vector<ProgramPoint>& history, const Picture& picture,
                                 const std::vector<std::string>& conditions = {});
// The conditions of the results the points come from, as the title tells
// them: the fine clock where its builds are the program, and the memory cap
// they share, or the caps that differ among them.
std::vector<std::string> trend_conditions(const std::vector<ProgramPoint>& points);

// program: empty for every program.
CommandOutcome archive_hosts(const std::string& archive, const std::string& program);

// check's baseline, unless a tag names one: this many results before the
// newest of the same host, program and build.
inline constexpr int check_history = 5;

struct CheckRequest {
    std::string host;         // empty: every host
    std::string program;      // empty: every program
    std::string baseline_tag; // empty: the results before the newest
    int history = check_history;
    // As zorm compare takes them: --alpha, --threshold (in percent), --json.
    CompareOptions compare;
};
// For each host and program, the newest result against its baseline with
// compare's verdict. Exit status 1 when a newest result is slower.
CommandOutcome archive_check(const std::string& archive, const CheckRequest& request);

struct FloorRequest {
    std::string host;    // empty: every host
    std::string program; // empty: every program
};
// Per host, program and settings, the noise floor (noise_floor.h) and what
// it rests on (floor_view.cpp).
CommandOutcome archive_floor(const std::string& archive, const FloorRequest& request);

// The store named, or the default one.
Checked<Store> open_archive(const std::string& archive, StoreUse use);
// A command that ends on a problem: exit status 1 and the problem, said by
// the subcommand ("zorm archive list: ..."), on standard error.
CommandOutcome archive_failure(std::string_view subcommand, const Problem& problem);
// Empty when the subcommand named may write output; otherwise its refusal
// (exit status 2): output is the store or one of the files SQLite keeps
// beside it, which replacing would destroy.
CommandOutcome refused_output(std::string_view subcommand, const std::string& archive, const std::string& output);

} // namespace zorm
