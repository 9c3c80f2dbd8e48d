// The polling mutex wait that the job threads and the PDF writer share.
#include <thread>

#include <gtest/gtest.h>

#include "devicectl/QVDevCtl.h"
#include "platform/clock/VirtualClock.h"

namespace qv {
namespace {

TEST(WaitForImageProcessArrayTest, LocksAFreeMutexAndRefusesNone)
{
    platform::ScopedVirtualClock clock;
    std::mutex m;
    // A null mutex is refused at once, even though -1 asks for a wait without limit.
    EXPECT_EQ(QVDevCtl::WaitForImageProcessArray(nullptr, 0, -1), kQVErrGeneral);
    ASSERT_EQ(QVDevCtl::WaitForImageProcessArray(&m, 0, -1), 0u);
    EXPECT_FALSE(m.try_lock()) << "the wait answers with the mutex held";
    m.unlock();
}

TEST(WaitForImageProcessArrayTest, GivesUpAfterItsTimeOutOnVirtualTime)
{
    platform::ScopedVirtualClock clock;
    std::mutex m;
    m.lock();
    const auto start = clock->Now();
    // The wait runs on a second thread because this one owns the mutex, and a std::mutex must not
    // be locked again by its owner.
    std::thread other([&] { EXPECT_EQ(QVDevCtl::WaitForImageProcessArray(&m, 0, 250), kQVJobErrLockTimeout); });
    // The join comes before the clock is read, so the whole wait is counted; 250 falls between two
    // tries, which is why 300 ms pass.
    other.join();
    // Tries every 100 ms: at 0, 100, 200 and 300 ms.
    EXPECT_EQ(platform::ElapsedMs(start, clock->Now()), 300);
    m.unlock();
}

TEST(WaitForImageProcessArrayTest, WaitsWithoutLimitUntilTheHolderLetsGo)
{
    platform::ScopedVirtualClock clock;
    std::mutex m;
    m.lock();
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        EXPECT_EQ(QVDevCtl::WaitForImageProcessArray(&m, 10, -1), 0u);
        got = true;
        // The waiter unlocks, since a std::mutex must be released by the thread that locked it.
        m.unlock();
    });
    // Until the waiter has slept 50 virtual ms, a false flag could just mean that its thread had
    // not begun.
    while (clock->Slept() < std::chrono::milliseconds(50))
        std::this_thread::yield();
    EXPECT_FALSE(got);
    m.unlock();
    waiter.join();
    EXPECT_TRUE(got);
}

} // namespace
} // namespace qv
