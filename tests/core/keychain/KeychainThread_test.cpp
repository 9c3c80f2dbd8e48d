#include "core/keychain/KeychainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "support/OwnTime.h"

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
        thread.Start();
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
    // This thread's own times: a busy machine's wait for a free core left out.
    auto start = qv::test::OwnTime();
    EXPECT_EQ(thread.Run([&, released] { released.wait(); order.push_back("held"); }, true),
              KeychainThread::Outcome::Pending);
    EXPECT_LT(start.elapsed(), milliseconds(500));

    start = qv::test::OwnTime();
    EXPECT_EQ(thread.Run([&] { order.push_back("read"); }, false), KeychainThread::Outcome::Pending);
    EXPECT_LT(start.elapsed(), milliseconds(20)) << "a read behind a held call waited";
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
    EXPECT_EQ(thread.Run([] {}, true), KeychainThread::Outcome::Stopped) << "a later call restarted the keychain";
    thread.Start();
    EXPECT_EQ(thread.Run([] {}, true), KeychainThread::Outcome::Done) << "a call after the start is made afresh";
}

// A call the keychain never lets end, not even once it is cancelled: the stop waits for it a
// bounded while and leaves it behind, its caller is answered, and nothing made after the stop
// (a worker's task that starts late) starts the keychain again. When the call does return at
// last, its thread ends without taking another call.
TEST_F(KeychainThreadTest, StopIsBoundedLeavesAHungCallBehindAndIsFinal)
{
    // What the hung call uses is its own, so it may outlive the test.
    auto release = std::make_shared<std::promise<void>>();
    auto returned = std::make_shared<std::atomic<bool>>(false);
    EXPECT_EQ(thread.Run([released = release->get_future().share(), returned] {
                  released.wait();
                  *returned = true;
              }, true),
              KeychainThread::Outcome::Pending);
    auto waiter = std::async(std::launch::async, [&] { return thread.Run([] {}, true); });
    auto other = std::async(std::launch::async, [&] {
        // Behind the hung call: as a worker's task waits for the keychain.
        std::this_thread::sleep_for(milliseconds(20));
        return thread.Run([] {}, false);
    });
    std::this_thread::sleep_for(milliseconds(50));

    // Timed on the stop's own thread, its waits for a core on a busy machine left out.
    milliseconds took{0};
    auto stopper = std::async(std::launch::async, [&] {
        const qv::test::OwnTime own;
        thread.Stop();
        took = own.elapsed();
    });
    const bool stopped = stopper.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    if (!stopped)
        release->set_value(); // the stop waits for the call: let it go so the test can end
    ASSERT_TRUE(stopped) << "the stop waited for a call that does not end";
    EXPECT_LE(took, KeychainThread::kStopWait + milliseconds(200));
    EXPECT_EQ(waiter.get(), KeychainThread::Outcome::Stopped);
    EXPECT_EQ(other.get(), KeychainThread::Outcome::Stopped);

    std::atomic<bool> late{false};
    EXPECT_EQ(thread.Run([&] { late = true; }, true), KeychainThread::Outcome::Stopped);
    EXPECT_FALSE(late) << "a call after the stop was made";

    // Started again, a new thread takes calls while the old one still hangs.
    thread.Start();
    EXPECT_EQ(thread.Run([] {}, false), KeychainThread::Outcome::Done);
    release->set_value();
    for (int i = 0; i < 100 && !*returned; ++i)
        std::this_thread::sleep_for(milliseconds(5));
    EXPECT_TRUE(*returned);
    EXPECT_EQ(thread.Run([] {}, false), KeychainThread::Outcome::Done);
    EXPECT_EQ(answered.load(), 0) << "the call left behind was announced as answered";
}

} // namespace
