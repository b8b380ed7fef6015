// The figures per program that a result.json holds beside its runs, each
// against the same figure computed from the runs by the writer's own
// summary: every field of programs[] that the field table lists.
#pragma once

#include "tools/zorm/result/result_json.h"

#include <optional>
#include <string>
#include <vector>

namespace zorm {

// "FILE:programs[0]: mean_net_quips 9000000000.000000 is not 1000906354.962893
// from its runs", and a program whose runs have no summary or two. A file
// written before the statistics added to schema 1 holds none of them, and
// is checked without them.
std::vector<std::string> check_programs(const LoadedResult& loaded);

// A program's name in a message, with its side in an interleaved result:
// "analyzer-f64 side B".
std::string summarized_name(const std::string& program, std::optional<Side> side);

} // namespace zorm
