// The built application on a private session bus: a second start asks the first to come
// forward and ends with 0 without logging anything of its own; the first logs the
// activation, and Ctrl-C ends it with 0 after its shutdown steps, logged in order.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/events/PrivateBus.h"
#include "support/TempHome.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

bool WaitForText(const fs::path& file, const std::string& text, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (qv::test::ReadFile(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(Instance, SecondStartBringsTheFirstForwardAndCtrlCEndsItAfterItsShutdownSteps)
{
    qv::test::TempHome home;
    qv::test::PrivateBus bus;
    const char* res = std::getenv("QV_RESOURCES_DIR");
    ASSERT_NE(res, nullptr);
    const fs::path exe = fs::path(res).parent_path().parent_path() / "bin/quorvane-manager";
    ASSERT_TRUE(fs::exists(exe)) << exe;

    // The first instance, with a registration file to open once it runs.
    const fs::path console = home.path() / "console.txt";
    pid_t first = 0;
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(posix_spawn(&first, exe.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_TRUE(WaitForText(console, "Launch finished", 60000)) << qv::test::ReadFile(console);

    // The second start hands its registration file over and ends at once with 0.
    const fs::path registration = home.path() / "com.x.app.plist";
    qv::test::WriteFile(registration, "<plist/>");
    const qv::test::CommandResult second = qv::test::RunServing({exe.string(), registration.string()}, 120000);
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(second.output.find("[Quorvane Manager]"), std::string::npos) << "the second start logged";
    EXPECT_TRUE(WaitForText(console, "Activated by another start of the application", 10000));
    const fs::path stored = home.path() / ".local/share/quorvane/Application Support/KYR/Quorvane/Quorvane Manager/Extension/com.x.app.plist";
    EXPECT_TRUE(WaitForText(stored, "<plist/>", 5000));

    ASSERT_EQ(kill(first, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = qv::test::ReadFile(console);
    size_t at = 0;
    for (int step = 1; step <= 13; ++step) {
        const size_t next = log.find("Shutdown step " + std::to_string(step) + ":", at);
        ASSERT_NE(next, std::string::npos) << "step " << step << " missing or out of order\n" << log;
        at = next;
    }
}

} // namespace
