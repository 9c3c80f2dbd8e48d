// Trace and console lines of the command-block classes: every failure goes to the console
// line with the class's source path and, when the trace mask selects text lines, to a
// level-3 text line; operations mark their entry and exit as level-0 text lines.
#pragma once

#include <source_location>

#include "core/ResultCodes.h"
#include "core/log/TraceScope.h"

namespace qv::cmdblock {

inline constexpr const char* kSource7342 = "Manager/QVDeviceCtl/QVDevCtl7342";
inline constexpr const char* kSourceJ3960 = "Manager/QVDeviceCtl/QVDevCtlJ3960";

// Any thread: the console line and, under the trace mask, a level-3 text line.
void LogFailure(const char* function, QVResult code, const char* text,
                std::source_location where = std::source_location::current());
// The same with the source path of another class's file.
void LogFailureIn(const char* source, const char* function, QVResult code, const char* text,
                  std::source_location where = std::source_location::current());
// Any thread: a text line of that level when the trace mask selects text lines.
void LogText(uint16_t level, const char* function, const char* text);

// Writes "Enter Function" now and "Exit Function" when it goes out of scope.
using FunctionTrace = TraceScope;

} // namespace qv::cmdblock
