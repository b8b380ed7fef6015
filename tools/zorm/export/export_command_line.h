// zorm export on the command line: its options, its help and its handler.
#pragma once

#include "tools/zorm/command_line.h"

namespace zorm {

Command register_export(CLI::App& parent);

} // namespace zorm
