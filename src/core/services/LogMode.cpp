// The process-wide command log mode; see LogMode.h.
#include "core/services/LogMode.h"

namespace qv {

std::atomic<int> LOG_MODE{0};

} // namespace qv
