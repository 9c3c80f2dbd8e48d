// The process-wide command log mode ("LogMode" of the support-tool settings file), read
// once at start-up by the application shell. 1 turns on the device command log.
#pragma once

#include <atomic>

namespace qv {

extern std::atomic<int> LOG_MODE;

} // namespace qv
