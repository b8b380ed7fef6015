#include "tools/zorm/report/report.h"

#include <gtest/gtest.h>

namespace zorm {
} // namespace zorm
