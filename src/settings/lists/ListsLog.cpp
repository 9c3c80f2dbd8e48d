/*
 * Forwards a list operation's text to the shared log, dropping it here when the trace mask
 * excludes text lines.
 */
#include "settings/lists/ListsLog.h"

#include "core/log/Log.h"

namespace qv::settings {

namespace {
constexpr uint32_t kListLogCode = static_cast<uint32_t>(-4960);
}

void ListsTextLog(const char* function, const char* text)
{
    if (dwTrcOnOffFlg & kTrcGateText)
        WriteLog(3, function, kLogKindErrno, kListLogCode, text);
}

} // namespace qv::settings
