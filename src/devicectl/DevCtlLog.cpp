/*
 * Passes failures, text lines and system-log lines on to the logging functions, putting the
 * arguments in their order; the trace mask holds back text lines only, not failures.
 */
#include "devicectl/DevCtlLog.h"

#include <syslog.h>

#include "core/log/Log.h"
#include "platform/syslog/SysLog.h"

namespace qv {

void DevCtlConsoleLog(const char* source, const char* function, uint32_t code, const char* text, uint16_t line)
{
    ConsoleLogPrint(line, source, function, code, text);
}

void DevCtlTextLog(int level, const char* text, const char* function, uint32_t code)
{
    if (dwTrcOnOffFlg & kTrcGateText)
        WriteLog(uint16_t(level), function, kLogKindHex, code, text);
}

void DevCtlSysLog(const char* text) { platform::WriteSystemLog(LOG_NOTICE, text); }

} // namespace qv
