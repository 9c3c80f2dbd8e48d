// What names one process for as long as it lives: its pid with its start time (a pid that
// is used again belongs to a process that started later), and the executable it runs now
// (which an exec changes). Any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace qv::platform {

struct ProcessIdentity {
    uint64_t startTime = 0; // clock ticks after boot
    uint64_t exeDevice = 0; // 0 with exeInode when the executable cannot be looked at (another user's)
    uint64_t exeInode = 0;
};

// Nothing when no process has the pid.
std::optional<ProcessIdentity> IdentifyProcess(pid_t pid);

} // namespace qv::platform
