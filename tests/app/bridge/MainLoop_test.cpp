/*
 * Tasks posted from another thread run in posting order, and Run returns the status given to Quit,
 * or 0 when a registered signal ends it.
 */
#include "app/bridge/MainLoop.h"

#include <csignal>
#include <thread>

#include <gtest/gtest.h>

TEST(MainLoop, RunsPostedTasksInOrderUntilQuit)
{
    qv::app::MainLoop loop;
    std::vector<int> seen;
    std::thread t([&] {
        for (int i = 0; i < 5; ++i)
            loop.Post([&seen, i] { seen.push_back(i); });
        loop.Post([&] { loop.Quit(3); });
    });
    EXPECT_EQ(loop.Run(), 3);
    t.join();
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(MainLoop, SignalEndsTheLoopWithStatusZero)
{
    qv::app::MainLoop loop;
    loop.StopOnSignals({SIGUSR1});
    loop.Post([] { raise(SIGUSR1); });
    EXPECT_EQ(loop.Run(), 0);
    // The signal's disposition belongs to the process and would outlast this loop.
    signal(SIGUSR1, SIG_DFL);
}
