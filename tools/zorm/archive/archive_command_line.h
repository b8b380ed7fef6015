// zorm archive on the command line: its subcommands (add, list, show, export,
// trend, check, hosts), their options, help and handlers.
#pragma once

#include "tools/zorm/command_line.h"

namespace zorm {

Command register_archive(CLI::App& parent);

} // namespace zorm
