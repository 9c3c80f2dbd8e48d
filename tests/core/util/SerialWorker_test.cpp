// The serial worker: jobs run off the caller's thread in the order given, and each hand-back
// reaches the poster after its job.
#include "core/util/SerialWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace qv {
namespace {

TEST(SerialWorker, RunsJobsInOrderOffTheCallersThreadAndHandsBackAfterEach)
{
    std::mutex mutex;
    std::vector<std::string> events; // guarded by mutex
    auto note = [&](std::string e) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(e));
    };
    std::vector<std::function<void()>> posted; // guarded by mutex
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> offThread{true};
    {
        SerialWorker worker([&](std::function<void()> f) {
            std::lock_guard lock(mutex);
            posted.push_back(std::move(f));
        });
        for (int i = 0; i < 3; ++i)
            worker.Run(
                [&, i] {
                    if (std::this_thread::get_id() == caller)
                        offThread = false;
                    note("work" + std::to_string(i));
                },
                [&, i] { note("done" + std::to_string(i)); });
        worker.Run([&] { note("work-only"); });
        worker.Wait();
        EXPECT_EQ(events, (std::vector<std::string>{"work0", "work1", "work2", "work-only"}));
        // A job given while the worker ends still runs.
        worker.Run([&] { note("last"); });
    }
    EXPECT_TRUE(offThread);
    EXPECT_EQ(events.back(), "last");
    // The hand-backs run where the poster puts them: here, in order.
    events.clear();
    for (auto& f : posted)
        f();
    EXPECT_EQ(events, (std::vector<std::string>{"done0", "done1", "done2"}));
}

} // namespace
} // namespace qv
