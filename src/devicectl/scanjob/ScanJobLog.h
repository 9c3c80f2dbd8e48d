// The console and trace lines of the scan job threads: failures go to the console line
// with this file family's source path, entries and exits to the trace ring when the
// trace mask selects the text lines.
#pragma once

#include "core/ResultCodes.h"

namespace qv {

// A failure: the console line, and a level-3 text line when the trace mask selects it.
void JobConsoleLog(int line, const char* function, QVResult code, const char* message);
// A level-0 text line ("Enter Function", "Exit Function") when the trace mask selects it.
void JobTraceLog(const char* function, const char* message);
// A formatted line of the OCR cost-time log in "Log.txt".
void JobLogToFile(const char* format, unsigned long long value);

} // namespace qv
