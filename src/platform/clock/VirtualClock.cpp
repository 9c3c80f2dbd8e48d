/*
 * Keeps time as one atomic nanosecond count that sleeps, waits and Advance add to. Monotonic and
 * calendar time both derive from it, so they move together.
 */
#include "platform/clock/VirtualClock.h"

#include <algorithm>
#include <thread>

namespace qv::platform {

namespace {
// Real time a virtual wait gives other threads before it moves time forward.
constexpr auto kRealSlice = std::chrono::microseconds(200);
} // namespace

VirtualClock::VirtualClock(WallTime wallStart, Duration waitStep)
    : m_wallStart(wallStart), m_waitStep(waitStep)
{
}

Clock::TimePoint VirtualClock::Now() const { return TimePoint(Duration(m_now.load())); }

Clock::WallTime VirtualClock::WallNow() const
{
    return m_wallStart + std::chrono::duration_cast<std::chrono::system_clock::duration>(Duration(m_now.load()));
}

void VirtualClock::Advance(Duration d) { m_now.fetch_add(d.count()); }

void VirtualClock::SleepFor(Duration d)
{
    if (d.count() > 0) {
        m_now.fetch_add(d.count());
        m_slept.fetch_add(d.count());
    }
    std::this_thread::yield();
}

bool VirtualClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Duration timeout,
                           const std::function<bool()>& pred)
{
    // A negative time-out counts as zero; pred is still tested once before the wait gives up.
    const int64_t deadline = m_now.load() + std::max<int64_t>(timeout.count(), 0);
    for (;;) {
        if (pred())
            return true;
        const int64_t now = m_now.load();
        if (now >= deadline)
            return false;
        // Releases the lock for the slice, so another thread can take it and change what pred
        // reads.
        cv.wait_for(lock, kRealSlice);
        if (pred())
            return true;
        // Another thread may have moved time already; only advance up to the deadline.
        int64_t cur = m_now.load();
        // With cur at 95 ms, a 10 ms step and a deadline of 100 ms, target is 100 ms.
        const int64_t target = std::min(cur + m_waitStep.count(), deadline);
        // A failed exchange reloads cur, so the loop ends without a step once another thread has
        // reached target.
        while (cur < target && !m_now.compare_exchange_weak(cur, target)) {
        }
    }
}

} // namespace qv::platform
