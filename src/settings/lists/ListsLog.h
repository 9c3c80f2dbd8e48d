// The log lines the list operations write: the text-log line of a refused position or a
// missing value (level 3, kind 1, code -4960, written when the trace mask selects text
// lines) and the console line of a failure.
// Threads: any thread.
#pragma once

#include <string>

#include "core/log/ConsoleLog.h"

namespace qv::settings {

void ListsTextLog(const char* function, const char* text);

// A console line of a failure, with the caller's file, function and line.
#define QV_CONSOLE(text) ConsoleLogPrint(static_cast<uint16_t>(__LINE__), __FILE__, __func__, 0, (text))

} // namespace qv::settings
