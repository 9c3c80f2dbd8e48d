// Trace and console lines of the command-block classes; see CmdBlockTrace.h.
#include "drivers/cmdblock/CmdBlockTrace.h"

#include "core/log/Log.h"

namespace qv::cmdblock {

// Failures go to the console line and, when dwTrcOnOffFlg has kTrcGateText set, also to a level-3
// text line. LogText writes under the same gate but has no console line.
void LogFailure(const char* function, QVResult code, const char* text, std::source_location where)
{
    // The caller's location is passed on explicitly; the default argument would report this line
    // instead.
    LogFailureIn(kSource7342, function, code, text, where);
}

void LogFailureIn(const char* source, const char* function, QVResult code, const char* text,
                  std::source_location where)
{
    ConsoleLogPrint(uint16_t(where.line()), source, function, code, text);
    if (dwTrcOnOffFlg.load() & kTrcGateText)
        WriteLog(3, function, kLogKindHex, code, text);
}

void LogText(uint16_t level, const char* function, const char* text)
{
    if (dwTrcOnOffFlg.load() & kTrcGateText)
        WriteLog(level, function, kLogKindHex, 0, text);
}

} // namespace qv::cmdblock
