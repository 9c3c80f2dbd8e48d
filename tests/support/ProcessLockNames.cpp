// Test processes run side by side, and each would number its device locks from 0: a
// process that recreates a lock name would replace another process's lock. Numbering
// from the process id keeps the names of each test process apart.
#include <unistd.h>

#include "devicectl/QVUSBDriver.h"

namespace {
const bool g_numberedByProcess = [] {
    qv::g_uiLockID = uint32_t(getpid()) * 64;
    return true;
}();
} // namespace
