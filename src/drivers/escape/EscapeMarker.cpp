// Marker records of the escape-code operations; see EscapeMarker.h.
#include "drivers/escape/EscapeMarker.h"

#include <string>

#include "core/log/TraceRing.h"

namespace qv::escape {

namespace {

// Writes trace records when a Marker is created and destroyed, through one gate on the trace mask.
constexpr uint16_t kTypeGeneral = 0xFFF0;

void Write(const char* function, const char* suffix)
{
    if (dwTrcOnOffFlg.load() <= 15)
        return;
    const std::string text = std::string(function) + suffix;
    WriteMarkerRecord(text.c_str());
}

} // namespace

void WriteMarkerRecord(const char* text)
{
    if (dwTrcOnOffFlg.load() <= 15)
        return;
    const uint8_t zeros[8] = {};
    WriteTraceLog(kTypeGeneral, sizeof zeros, zeros, text);
}

// Only the pointer is kept, so the name must outlive the marker; callers declare it first for that
// reason.
Marker::Marker(const char* function) : m_function(function) { Write(function, " start"); }

Marker::~Marker()
{
    if (m_function)
        Write(m_function, " end");
}

} // namespace qv::escape
