// zorm compare on the command line: its options, its help and its handler;
// and the criteria of a comparison, which zorm report takes as compare does.
#pragma once

#include "tools/zorm/command_line.h"

#include <string>

namespace zorm {

Command register_compare(CLI::App& parent);

// --alpha and --threshold, for compare and for report.
void add_criteria_options(CLI::App* command, std::string& alpha, std::string& threshold);

// --allow-different-settings, for compare and for the archive's check.
void add_different_settings_flag(CLI::App* command, bool& allow);

} // namespace zorm
