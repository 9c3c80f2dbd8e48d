/*
 * Reads the clock for log records, both as a running microsecond count and as local calendar
 * fields packed into eight 16-bit numbers.
 */
#include "core/log/LogTime.h"

#include <chrono>

#include "platform/clock/Clock.h"

uint64_t getCurrentTimes()
{
    auto since = qv::platform::Now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

// Wraps after 2^32 microseconds, about 71.6 minutes; longer intervals lose their upper bits.
uint32_t CalculateIntervalTimes(uint64_t interval) { return static_cast<uint32_t>(interval & 0xFFFFFFFFu); }

struct tm LogLocalTime()
{
    time_t now = std::chrono::system_clock::to_time_t(qv::platform::GetClock().WallNow());
    struct tm t {};
    localtime_r(&now, &t);
    return t;
}

void LogDateRecord(const struct tm& t, uint16_t out[8])
{
    out[0] = static_cast<uint16_t>(t.tm_year + 1900);
    out[1] = static_cast<uint16_t>(t.tm_mon + 1);
    out[2] = static_cast<uint16_t>(t.tm_wday);
    out[3] = static_cast<uint16_t>(t.tm_mday);
    out[4] = static_cast<uint16_t>(t.tm_hour);
    out[5] = static_cast<uint16_t>(t.tm_min);
    out[6] = static_cast<uint16_t>(t.tm_sec);
    // Comes from the counter, not from t: a count of 1234567 gives 567.
    out[7] = static_cast<uint16_t>(static_cast<uint32_t>(getCurrentTimes()) % 1000);
}
