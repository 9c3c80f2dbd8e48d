/*
 * Holds a process-wide pointer to an installed clock, uses the system clock while that pointer is
 * null, and measures intervals and 1/60-second ticks on top of that choice.
 */
#include "platform/clock/Clock.h"

#include <atomic>

#include "platform/clock/SystemClock.h"

namespace qv::platform {
namespace {

SystemClock& TheSystemClock()
{
    // Built on the first call, so the initialiser of g_tickEpoch can already use it.
    static SystemClock clock;
    return clock;
}

std::atomic<Clock*> g_clock{nullptr};

// Ticks count from the first use of the clock, which is early in start-up.
const Clock::TimePoint g_tickEpoch = TheSystemClock().Now();

} // namespace

Clock& GetClock()
{
    Clock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : TheSystemClock();
}

void SetClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

int64_t ElapsedMs(Clock::TimePoint a, Clock::TimePoint b)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

uint32_t TickCount()
{
    Clock& c = GetClock();
    auto since = c.Now() - (&c == &TheSystemClock() ? g_tickEpoch : Clock::TimePoint{});
    // Multiplying before dividing keeps the fraction: 500,000 microseconds give 30 ticks. The cast
    // wraps to zero after 2^32 ticks, about 828 days.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count() * 60 /
                                 1000000);
}

} // namespace qv::platform
