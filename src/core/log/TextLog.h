// Text lines in the trace ring (record type 0x601). Callers test kTrcGateText first:
//   if (dwTrcOnOffFlg & kTrcGateText) WriteLog(0, "QVDevCtl::Start", 0, 0, "Enter Function");
#pragma once

#include <cstdint>
#include <string>

// Levels: 0 trace, 1 to 3 failures of rising weight.
// Kinds of the error text: 0 and 2 the code in hex, 1 the errno text, 3 the localised text.
inline constexpr uint16_t kLogKindHex = 0;
inline constexpr uint16_t kLogKindErrno = 1;
inline constexpr uint16_t kLogKindHex2 = 2;
inline constexpr uint16_t kLogKindLocalized = 3;

// Any thread: formats one line and appends it to the ring.
void WriteLog(uint16_t level, const char* function, uint16_t kind, uint32_t code, const char* message);

// The line WriteLog appends, at most 1,023 characters (exposed for tests).
std::string FormatLogLine(uint16_t level, const char* function, uint16_t kind, uint32_t code, const char* message);
