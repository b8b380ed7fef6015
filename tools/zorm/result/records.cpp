#include "tools/zorm/result/records.h"

namespace zorm {

const char* outcome_name(Outcome outcome)
{
    return name_in(outcome_names, outcome);
}

} // namespace zorm
