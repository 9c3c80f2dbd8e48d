// The one clock every wait, time-out and poll of the system goes through.
// Production code uses the system clock; tests install a VirtualClock so that a
// 120-second time-out runs in milliseconds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace qv::platform {

class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;

    // Monotonic time: measures time-outs and intervals.
    virtual TimePoint Now() const = 0;
    // Calendar time: dates in logs, file names and records.
    virtual WallTime WallNow() const = 0;
    virtual void SleepFor(Duration d) = 0;
    // Waits on cv until pred holds or the time-out runs out; answers pred's last value.
    // lock must hold the mutex that guards what pred reads.
    virtual bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         Duration timeout, const std::function<bool()>& pred) = 0;
};

// The clock in force; the system clock unless a test installed another.
Clock& GetClock();
// Installs clock (not owned) for the whole process; nullptr restores the system clock.
void SetClock(Clock* clock);

// Convenience wrappers over GetClock().
inline Clock::TimePoint Now() { return GetClock().Now(); }
inline void SleepFor(Clock::Duration d) { GetClock().SleepFor(d); }
inline void SleepMs(int64_t ms) { GetClock().SleepFor(std::chrono::milliseconds(ms)); }
// Milliseconds between a and b (b later).
int64_t ElapsedMs(Clock::TimePoint a, Clock::TimePoint b);
// Ticks of 1/60 s since the clock's epoch (process start for the system clock).
uint32_t TickCount();

} // namespace qv::platform
