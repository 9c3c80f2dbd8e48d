// Time for log records: the microsecond counter and local calendar time, both through the
// injectable clock so tests get fixed dates. Any thread may call them.
#pragma once

#include <cstdint>
#include <ctime>

// Microseconds since the clock's epoch (system start for the real clock).
uint64_t getCurrentTimes();
// The low 32 bits of a difference of two getCurrentTimes values: microseconds.
uint32_t CalculateIntervalTimes(uint64_t interval);

// The clock's calendar time as local time.
struct tm LogLocalTime();
// Eight u16: year, month 1-12, weekday 0-6 (0 = Sunday), day, hour, minute, second, and the
// microsecond counter (low 32 bits) modulo 1000.
void LogDateRecord(const struct tm& t, uint16_t out[8]);
