/*
 * Checks that a ScopedVirtualClock replaces the clock behind the platform's time calls for as long
 * as it lives. Waits and sleeps then move virtual time, so long time-outs finish quickly, and the
 * last test checks that the replacement ends with the scope.
 */
#include "platform/clock/VirtualClock.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/OwnTime.h"

using namespace std::chrono_literals;
using qv::platform::ScopedVirtualClock;

TEST(VirtualClock, LongTimeOutElapsesOnVirtualTimeOnly)
{
    ScopedVirtualClock clock;
    std::mutex m;
    std::condition_variable cv;
    const qv::test::OwnTime realStart; // a busy machine's wait for a free core left out
    auto start = qv::platform::Now();
    std::unique_lock lock(m);
    // The predicate is never true, so only the time-out can end this wait: 120 s must show as at
    // least 120000 ms of virtual time.
    bool got = qv::platform::GetClock().WaitFor(lock, cv, 120s, [] { return false; });
    EXPECT_FALSE(got);
    EXPECT_GE(qv::platform::ElapsedMs(start, qv::platform::Now()), 120000);
    EXPECT_LT(realStart.elapsed(), 10s);
}

TEST(VirtualClock, WaitEndsWhenAnotherThreadSignals)
{
    ScopedVirtualClock clock;
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    std::thread t([&] {
        qv::platform::SleepMs(500);
        std::lock_guard lock(m);
        ready = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    EXPECT_TRUE(qv::platform::GetClock().WaitFor(lock, cv, 3600s, [&] { return ready; }));
    // Had the wait timed out, the thread could still need m, and joining with it held would hang.
    lock.unlock();
    t.join();
}

TEST(VirtualClock, SleepsAdvanceTimeAndTicks)
{
    ScopedVirtualClock clock;
    uint32_t t0 = qv::platform::TickCount();
    qv::platform::SleepMs(1000);
    // Ticks run at 60 a second, so 1000 ms gives 60; the unsigned difference stays right if the
    // counter wraps.
    EXPECT_EQ(qv::platform::TickCount() - t0, 60u);
    EXPECT_EQ(clock->Slept(), std::chrono::nanoseconds(1s));
    auto wall = clock->WallNow();
    clock->Advance(2s);
    EXPECT_EQ(clock->WallNow() - wall, std::chrono::system_clock::duration(2s));
}

TEST(SystemClock, IsRestoredAfterScope)
{
    {
        ScopedVirtualClock clock;
        EXPECT_EQ(&qv::platform::GetClock(), &*clock);
    }
    auto a = qv::platform::Now();
    qv::platform::SleepMs(2);
    EXPECT_GE(qv::platform::ElapsedMs(a, qv::platform::Now()), 2);
}
