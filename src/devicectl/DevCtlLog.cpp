#include "devicectl/DevCtlLog.h"

namespace qv {

// The core services' log calls are bound here when they are available.
void DevCtlConsoleLog(const char*, const char*, uint32_t, const char*) {}
void DevCtlTextLog(int, const char*) {}

} // namespace qv

namespace qv {
void DevCtlSysLog(const char*) {}
} // namespace qv
