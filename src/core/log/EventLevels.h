// The event log's levels and results, shared by the event log and the dumps of the trace
// ring that its warnings and errors start.
#pragma once

#include <cstdint>

// Event levels.
inline constexpr uint16_t kEvtLevelInfo = 0;
inline constexpr uint16_t kEvtLevelWarn = 1;
inline constexpr uint16_t kEvtLevelErr = 2;

// Results of the event log and the dump.
inline constexpr uint32_t kEvtErrNoMemory = 2; // or the ring is not mapped
inline constexpr uint32_t kEvtErrLockBusy = 0x10000;
inline constexpr uint32_t kEvtErrString = 0x10001;
inline constexpr uint32_t kEvtErrVersion = 0x10010;
inline constexpr uint32_t kEvtErrNoText = 0x10020;
