// The process list as the kernel gives it: command names with spaces and parentheses, and
// zombies that no longer count as running.
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/launch/RunningProcesses.h"
#include "support/TempHome.h"

namespace qv::platform {
namespace {

TEST(RunningProcesses, ReadsCommandAndStateAndSkipsZombies)
{
    test::TempHome home;
    const auto proc = home.path() / "proc";
    test::WriteFile(proc / "12/stat", "12 (ZksLogCol) Z 1 12 12 0");
    test::WriteFile(proc / "13/stat", "13 (a (b) c) S 1 13 13 0");
    test::WriteFile(proc / "14/stat", "14 (KyrQvWifiTool) S 1 14 14 0");
    test::WriteFile(proc / "self/stat", "99 (self) R");
    test::WriteFile(proc / "15/stat", "15 (cut"); // ended while it was read
    auto list = ListRunningProcesses(proc);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_FALSE(IsCommandRunning(*list, "ZksLogCol"));
    EXPECT_TRUE(IsCommandRunning(*list, "a (b) c"));
    EXPECT_TRUE(IsCommandRunning(*list, "KyrQvWifiTool"));
    EXPECT_FALSE(IsCommandRunning(*list, "KyrQvWifi"));
    EXPECT_FALSE(ListRunningProcesses(home.path() / "none"));

    // The real list holds this process.
    auto real = ListRunningProcesses();
    ASSERT_TRUE(real);
    bool self = false;
    for (const auto& p : *real)
        self = self || p.pid == ::getpid();
    EXPECT_TRUE(self);
}

} // namespace
} // namespace qv::platform
