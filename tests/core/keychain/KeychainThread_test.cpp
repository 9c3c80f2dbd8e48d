#include "core/keychain/KeychainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {

using qv::KeychainThread;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The keychain thread with this thread's waits bounded, as the application's main thread
// has them; left as it was found.
class KeychainThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        thread.BoundWaitsOfThisThread(milliseconds(50));
        thread.SetAnsweredHandler([this] { ++answered; });
    }
    void TearDown() override
    {
        thread.SetAnsweredHandler(nullptr);
        thread.UnboundWaits();
    }
    KeychainThread& thread = KeychainThread::Instance();
    std::atomic<int> answered{0};
};

// A call the keychain holds (a prompt) answers the bound thread Pending in its wait; reads
// behind it are not made, writes wait in line, and all run in order once it answers.
TEST_F(KeychainThreadTest, AHeldCallAnswersPendingAndTheRestRunInOrderAfterIt)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::string> order;
    auto start = Clock::now();
    EXPECT_EQ(thread.Run([&, released] { released.wait(); order.push_back("held"); }, true),
              KeychainThread::Outcome::Pending);
    EXPECT_LT(Clock::now() - start, milliseconds(500));

    start = Clock::now();
    EXPECT_EQ(thread.Run([&] { order.push_back("read"); }, false), KeychainThread::Outcome::Pending);
    EXPECT_LT(Clock::now() - start, milliseconds(20)) << "a read behind a held call waited";
    EXPECT_EQ(thread.Run([&] { order.push_back("write"); }, true), KeychainThread::Outcome::Pending);
    EXPECT_EQ(answered.load(), 0);

    release.set_value();
    // Another thread waits for its answer without a bound.
    std::string seen;
    std::thread([&] {
        EXPECT_EQ(thread.Run([&] { seen = "other"; }, false), KeychainThread::Outcome::Done);
    }).join();
    EXPECT_EQ(seen, "other");
    EXPECT_EQ(order, (std::vector<std::string>{"held", "write"}));
    EXPECT_EQ(answered.load(), 2); // the held call and the write behind it

    // Answered, the keychain answers the bound thread in time again.
    EXPECT_EQ(thread.Run([&] { order.push_back("read"); }, false), KeychainThread::Outcome::Done);
}

// Shut down, the keychain answers every caller at once: the queued calls are not made, and a
// caller on another thread waiting in line goes on.
TEST_F(KeychainThreadTest, StopDropsWhatIsQueuedAndAnswersEveryoneAtOnce)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> heldRan{false}, queuedRan{false};
    EXPECT_EQ(thread.Run([&, released] { released.wait(); heldRan = true; }, true), KeychainThread::Outcome::Pending);
    auto waiter = std::async(std::launch::async, [&] { return thread.Run([&] { queuedRan = true; }, true); });
    std::this_thread::sleep_for(milliseconds(50));

    auto stopper = std::async(std::launch::async, [&] { thread.Stop(); });
    EXPECT_EQ(waiter.get(), KeychainThread::Outcome::Stopped);
    release.set_value(); // the held call ends (a cancelled prompt does the same)
    stopper.get();
    EXPECT_TRUE(heldRan);
    EXPECT_FALSE(queuedRan);
    EXPECT_EQ(answered.load(), 0) << "no answer is announced while shutting down";
    EXPECT_EQ(thread.Run([] {}, true), KeychainThread::Outcome::Done) << "a later call is made afresh";
}

} // namespace
