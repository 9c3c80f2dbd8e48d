// A clock for tests: time moves only when someone sleeps, waits or calls Advance,
// so long time-outs and poll loops run at once and deterministically.
//
// A sleep advances the shared virtual time by its length and yields. A wait on a
// condition variable lets other threads run for a short real slice, and when its
// predicate still fails, moves virtual time forward by the wait step (never past
// the deadline), so time-outs expire after a bounded amount of real time.
#pragma once

#include <atomic>

#include "platform/clock/Clock.h"

namespace qv::platform {

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(WallTime wallStart = WallTime{std::chrono::seconds(1'800'000'000)},
                          Duration waitStep = std::chrono::milliseconds(10));

    TimePoint Now() const override;
    WallTime WallNow() const override;
    void SleepFor(Duration d) override;
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Duration timeout,
                 const std::function<bool()>& pred) override;

    void Advance(Duration d);
    // Total time slept through SleepFor, across threads.
    Duration Slept() const { return Duration(m_slept.load()); }

private:
    std::atomic<int64_t> m_now{0};
    std::atomic<int64_t> m_slept{0};
    WallTime m_wallStart;
    Duration m_waitStep;
};

// Installs a VirtualClock for the lifetime of the object (tests).
class ScopedVirtualClock {
public:
    ScopedVirtualClock() { SetClock(&m_clock); }
    ~ScopedVirtualClock() { SetClock(nullptr); }
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;
    VirtualClock& operator*() { return m_clock; }
    VirtualClock* operator->() { return &m_clock; }

private:
    VirtualClock m_clock;
};

} // namespace qv::platform
