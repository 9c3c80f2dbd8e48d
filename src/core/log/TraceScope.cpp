/*
 * Brackets an operation with two text lines, written by constructor and destructor, each testing
 * the trace mask for itself.
 */
#include "core/log/TraceScope.h"

#include "core/log/TextLog.h"
#include "core/log/TraceRing.h"

namespace qv {

TraceScope::TraceScope(const char* function) : m_function(function)
{
    if (dwTrcOnOffFlg & kTrcGateText)
        WriteLog(0, m_function, kLogKindHex, 0, "Enter Function");
}

TraceScope::~TraceScope()
{
    // Cancel leaves m_function null, which suppresses this line.
    if (m_function && (dwTrcOnOffFlg & kTrcGateText))
        WriteLog(0, m_function, kLogKindHex, 0, "Exit Function");
}

} // namespace qv
