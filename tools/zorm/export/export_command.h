// zorm export: results written for other programs and pages, each
// program's summary and on request each run, in one of the formats of
// exporters.h, to standard output or a file.
#pragma once

#include "tools/zorm/command.h"
#include "tools/zorm/export/exporters.h"

#include <string>
#include <vector>

namespace zorm {

struct ExportRequest {
    std::vector<std::string> results; // result.json files or the folders holding them
    ExportFormat format = ExportFormat::csv;
    bool runs = false;
    std::string output; // empty: standard output; else replaced only once complete
};

// Nothing is written unless every result reads, so that a file exported is
// never a part of what was asked for. The exit status is one of
// export_exit_meanings (tools/zorm/exit_status.h).
CommandOutcome export_results(const ExportRequest& request);

} // namespace zorm
