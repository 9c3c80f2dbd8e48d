// The built application's run command on a private X server: while the simulated scanner
// scans, the scan window is on the screen, found by its title among the server's windows.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/Localization.h"
#include "platform/events/PrivateBus.h"
#include "support/CommandOutput.h"
#include "support/TempHome.h"
#include "support/XvfbServer.h"

extern char** environ;

namespace qv::test {
namespace {

// The names of the server's windows, as xwininfo lists them.
std::string WindowTree(const std::string& display)
{
    return CommandOutput("xwininfo -root -tree -display " + display + " 2>/dev/null");
}

TEST(ScanWindowOnX, TheRunCommandShowsTheScanWindowWhileItScans)
{
    if (access("/usr/bin/xwininfo", X_OK) != 0)
        GTEST_SKIP() << "xwininfo is not installed";
    XvfbServer x;
    ASSERT_NO_FATAL_FAILURE(x.Start());
    if (IsSkipped())
        return;
    TempHome home;
    // A bus of its own: another start on a shared bus would be taken for the running instance.
    PrivateBus bus;
    std::filesystem::create_directories(home.path() / "Pictures");
    // The application is built beside the test programs.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "quorvane-manager";
    ASSERT_TRUE(std::filesystem::exists(exe)) << exe;

    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    char model[] = "zk-7342";
    char option[] = "--simulated";
    char* argv[] = {const_cast<char*>(exe.c_str()), option, model, nullptr};
    const std::filesystem::path console = home.path() / "console.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("DISPLAY");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_EQ(spawned, 0);

    const std::string title = LocalizedString("ScanWindowTitle");
    bool seen = false;
    bool ended = false; // an application that ended early shows nothing: no use waiting
    int status = 0;
    for (int i = 0; i < 1200 && !seen && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        seen = WindowTree(x.display()).find(title) != std::string::npos;
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(seen) << (ended ? "the application ended early:\n" : "") << ReadFile(console);
}

} // namespace
} // namespace qv::test
