// The device-control core's calls into the logging of the core services, in one place:
// failures go to the console line with their source file, trace lines to the text log.
#pragma once

#include <cstdint>

namespace qv {

// A failure: the source file (as "Manager/QVUSBDriver/QVUSBDriver"), the operation, the code and the text.
void DevCtlConsoleLog(const char* source, const char* function, uint32_t code, const char* text);
// A text-log line at level (0 trace ... 3 error).
void DevCtlTextLog(int level, const char* text);

} // namespace qv

namespace qv {
// A line for the system log.
void DevCtlSysLog(const char* text);
} // namespace qv
