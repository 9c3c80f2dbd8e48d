// The device-control core's calls into the logging of the core services, in one place:
// failures go to the console line with their source file, text lines to the trace ring
// (when the trace mask lets text through), and a few lines to the system log.
#pragma once

#include <cstdint>

#include "core/log/TraceScope.h"

namespace qv {

// A failure: the source file (as "Manager/QVUSBDriver/QVUSBDriver"), the operation, the code and the text.
void DevCtlConsoleLog(const char* source, const char* function, uint32_t code, const char* text,
                      uint16_t line = __builtin_LINE());
// The source file the device-control object's own failures name.
inline constexpr const char* kDevCtlSource = "Manager/QVDeviceCtl/QVDevCtl";
// A failure of the device-control object, with the caller's line.
inline void DevCtlFail(const char* function, uint32_t code, const char* text, uint16_t line = __builtin_LINE())
{
    DevCtlConsoleLog(kDevCtlSource, function, code, text, line);
}
// A text line at level (0 trace ... 3 error) under the operation's name.
void DevCtlTextLog(int level, const char* text, const char* function, uint32_t code = 0);
// A line for the system log.
void DevCtlSysLog(const char* text);
// "Enter Function" and "Exit Function" lines of an operation (name as "QVDevCtl::CreateDevice").
using DevCtlTraceScope = TraceScope;

} // namespace qv
