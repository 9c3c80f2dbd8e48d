// Event and trace records of the shading load and its cache files.
#include "drivers/overhead/ShadingEvents.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/log/EventLog.h"
#include "core/log/TraceRing.h"
#include "drivers/escape/EscapeMarker.h"

namespace qv::overhead {

void LogShadingEvent(uint8_t place, int32_t value, uint8_t code, uint8_t subCode)
{
    uint8_t record[8] = {};
    // The value fills bytes 0 to 3 in the machine's byte order; bytes 4 and 5 stay zero.
    std::memcpy(record, &value, 4);
    record[6] = code;
    record[7] = subCode;
    WriteSysLog("J620M", 10000, kEvtLevelErr, 4, place, sizeof record, record, kEvtInsertDeviceName, kEvtInsertEnd);
}

void ShadingMarker(const char* text)
{
    escape::WriteMarkerRecord(text);
}

void ShadingPathMarker(const char* text, const std::string& path)
{
    // Returns before any record is built unless the trace level is 16 or more.
    if (dwTrcOnOffFlg.load() <= 15)
        return;
    // Cut before narrowing to 16 bits: a 300-byte path is recorded as 254 bytes, so the record is
    // never longer than 256.
    const uint16_t length = uint16_t(std::min<size_t>(path.size(), 254));
    std::vector<uint8_t> record(2 + length);
    std::memcpy(record.data(), &length, 2);
    std::memcpy(record.data() + 2, path.data(), length);
    WriteTraceLog(0xFFF0, uint32_t(record.size()), record.data(), text);
}

} // namespace qv::overhead
