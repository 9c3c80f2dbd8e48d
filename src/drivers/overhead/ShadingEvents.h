// The event-log entries and trace markers of the overhead scanner's shading and its cache
// files.
#pragma once

#include <cstdint>
#include <string>

namespace qv::overhead {

inline constexpr uint8_t kPlaceShadingLoad = 213; // 0xD5
inline constexpr uint8_t kPlaceShadingApply = 216; // 0xD8

// Event 10000, level 2, kind 4 at place with the record {value, 0, code, subCode}.
void LogShadingEvent(uint8_t place, int32_t value, uint8_t code, uint8_t subCode);
// The trace record text with a zero record, under the trace gate.
void ShadingMarker(const char* text);
// The trace record text with the path (16-bit length, at most 254 characters).
void ShadingPathMarker(const char* text, const std::string& path);

} // namespace qv::overhead
