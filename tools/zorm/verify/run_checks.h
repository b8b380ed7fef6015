// What a result.json's runs must say of themselves and of each other, and
// what each run's folder beside the result.json must agree with: the story
// zorm run writes, checked without the kernel. Each fault names its field:
// "FILE:runs[1].outcome: completed, but its exit_status is 1".
#pragma once

#include "tools/zorm/result/result_json.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zorm {

// Where messages about runs[i] of a result.json point: "FILE:runs[i]".
std::string run_place(const LoadedResult& loaded, std::size_t i);

// The run list as a whole against the settings: at least one run, each
// program of settings.programs in turn with its runs numbered 1 to
// settings.repeat, none twice, all of them unless the result is interrupted,
// and an interrupted run only as the last. An interleaved result's runs go
// block by block (run_sequence, records.h): each block holds every program
// once from each side, in its order, and a side missing from a block, a
// side run twice or a block out of order is a fault naming the field.
std::vector<std::string> check_run_list(const LoadedResult& loaded);

// One run on its own: its element type, outcome against its exit status and
// signal, its times, its net figure and final line, its program in its
// side's folders (interleaved), its folder's name and,
// where the result.json lies in a folder, that folder's console.txt and
// RESULTS against what the run says it printed and wrote.
std::vector<std::string> check_run_record(const LoadedResult& loaded, std::size_t i);

// The files beside a result.json that checking its runs reads: each run's
// console.txt and RESULTS, as check_run_record finds them.
std::vector<std::string> files_of_runs(const LoadedResult& loaded);

} // namespace zorm
