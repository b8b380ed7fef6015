// What zorm run's summary adds below the figures: a drift across the runs'
// order (per side in an interleaved result), the runs that other work
// disturbed, and the blocks of an interleaved result, B against A.
#pragma once

#include "tools/zorm/result/records.h"

#include <string>

namespace zorm {

// Empty when there is nothing to tell.
std::string findings_text(const Result& result);

} // namespace zorm
