/*
 * Formats and forwards the scan threads' messages; the trace mask gates the text log lines, but
 * not the console line or the file line.
 */
#include "devicectl/scanjob/ScanJobLog.h"

#include <cstdio>

#include "core/log/Log.h"
#include "devicectl/DevCtlLog.h"

namespace qv {

void JobConsoleLog(int line, const char* function, QVResult code, const char* message)
{
    ConsoleLogPrint(uint16_t(line), kDevCtlSource, function, code, message);
    if (dwTrcOnOffFlg & kTrcGateText)
        WriteLog(3, function, kLogKindHex, code, message);
}

void JobTraceLog(const char* function, const char* message)
{
    if (dwTrcOnOffFlg & kTrcGateText)
        WriteLog(0, function, kLogKindHex, 0, message);
}

void JobLogToFile(const char* format, unsigned long long value)
{
    char line[128];
    // The format must hold one unsigned long long conversion; longer text is cut to 127
    // characters.
    std::snprintf(line, sizeof line, format, value);
    WriteLogToFile(line);
}

} // namespace qv
