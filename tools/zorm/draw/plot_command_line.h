// zorm plot and zorm net on the command line: their options, help and handlers.
#pragma once

#include "tools/zorm/command_line.h"

namespace zorm {

Command register_plot(CLI::App& parent);
Command register_net(CLI::App& parent);

} // namespace zorm
