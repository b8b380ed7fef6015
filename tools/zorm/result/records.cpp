#include "tools/zorm/result/records.h"

namespace zorm {

const char* outcome_name(Outcome outcome)
{
    switch (outcome) {
    case Outcome::completed:
        return "completed";
    case Outcome::interrupted:
        return "interrupted";
    case Outcome::failed:
        break;
    }
    return "failed";
}

} // namespace zorm
