/*
 * Answers the clock interface straight from the standard library's clocks, sleeps and condition
 * variables, keeping no state of its own.
 */
#include "platform/clock/SystemClock.h"

#include <thread>

namespace qv::platform {

Clock::TimePoint SystemClock::Now() const
{
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

Clock::WallTime SystemClock::WallNow() const { return std::chrono::system_clock::now(); }

void SystemClock::SleepFor(Duration d)
{
    if (d.count() > 0)
        std::this_thread::sleep_for(d);
}

bool SystemClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          Duration timeout, const std::function<bool()>& pred)
{
    // Tests pred before blocking and again after each wake-up, so a spurious one does not end the
    // wait early.
    return cv.wait_for(lock, timeout, pred);
}

} // namespace qv::platform
