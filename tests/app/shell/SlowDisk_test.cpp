// The application on a disk whose every flush takes a second (a busy disk, preloaded into the
// real process): from its first start to the scan's file, the main thread never waits for a
// flush (the settings, the set-up file, the files handed to other programs), so every call
// over the bus is answered as soon as by the same application on a disk that flushes at once,
// started beside it at the same moment (a flush waited for would add a second); what it saved
// is on the disk once one SIGTERM has ended it.
#include <signal.h>
#include <sys/wait.h>

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ApplicationProcess.h"

#include "app/shell/SettingsMigration.h"
#include "platform/events/PrivateBus.h"
#include "platform/folders/Folders.h"
#include "platform/plist/PlistValue.h"
#include "support/ReceptionPort.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kFlush(1000);

// How long one call to the application over the bus waits for its answer (an event it has no
// handler for, refused on its main thread); nullopt while it has no name on the bus yet.
std::optional<milliseconds> BusAnswer(GDBusConnection* bus)
{
    const auto start = Clock::now();
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "com.kyr.QuorvaneManager", "/com/kyr/QuorvaneManager",
                                                  "com.kyr.QuorvaneManager.zzzz", "zzzz", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, nullptr, &error);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    if (reply)
        g_variant_unref(reply);
    const bool noName = error && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN);
    if (error)
        g_error_free(error);
    return noName ? std::nullopt : std::optional<milliseconds>(took);
}

// One start of the application on the simulated zk-7342, in a home and on a bus of its own,
// called over that bus every 10 ms by a thread of the test's own; the longest answers it gave
// at its start (until its launch finished) and after it.
struct Start {
    qv::test::TempHome home;
    qv::test::PrivateBus bus;
    std::filesystem::path out = home.path() / "out.txt", console = home.path() / "console.txt";
    std::filesystem::path prefs = qv::platform::PreferencesFile(qv::platform::kApplicationId);
    // Where the preloaded disk notes a flush of the main thread.
    std::filesystem::path mainThreadFlushes = home.path() / "main-thread-flushes.txt";
    pid_t pid = 0;
    GDBusConnection* caller = nullptr;
    int answered = 0;
    milliseconds longestAtStart{0}, longest{0};
    bool launched = false;
    std::atomic<bool> scanned{false}, stop{false};
    std::thread calls;

    // Started with the extra environment variables of env (a disk of its own).
    explicit Start(const std::vector<std::pair<std::string, std::string>>& env)
    {
        if (!qv::test::KeepOwnReceptionPort())
            return;
        std::filesystem::create_directories(home.path() / "Pictures");
        qv::test::ScopedEnv scoped;
        scoped.Set("QV_TEST_FSYNC_MAIN_THREAD_LOG", mainThreadFlushes.string());
        for (const auto& [name, value] : env)
            scoped.Set(name, value);
        pid = qv::test::StartApplication(qv::test::ApplicationProgram(), {"--simulated", "zk-7342"}, out, console,
                                         qv::test::ExitCheck::NoneTimed);
        caller = g_dbus_connection_new_for_address_sync(
            bus.address().c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (pid > 0 && caller)
            calls = std::thread([this] {
                while (!stop) {
                    Ask();
                    std::this_thread::sleep_for(milliseconds(10));
                }
            });
    }
    ~Start()
    {
        Stop();
        if (caller)
            g_object_unref(caller);
    }
    void Stop()
    {
        stop = true;
        if (calls.joinable())
            calls.join();
    }
    // One call and a look at what the application printed.
    void Ask()
    {
        if (const auto took = BusAnswer(caller)) {
            // The first call names the caller to the application.
            if (answered++ > 0) {
                milliseconds& phase = launched ? longest : longestAtStart;
                phase = std::max(phase, *took);
            }
        }
        if (!launched)
            launched = qv::test::ReadFile(console).find("Launch finished") != std::string::npos;
        if (!scanned)
            scanned = qv::test::ReadFile(out).find("Scanned into ") != std::string::npos;
    }
};

TEST(SlowDisk, TheBusIsAnsweredWhileTheSettingsAndThePagesReachADiskThatFlushesSlowly)
{
    ASSERT_FALSE(qv::test::ApplicationProgram().empty());
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The sanitisers' runtime of a sanitised build comes after the preloaded library.
    Start slow({{"LD_PRELOAD", QV_SLOW_DISK_LIB},
                {"QV_TEST_FSYNC_DELAY_MS", std::to_string(kFlush.count())},
                {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}});
    ASSERT_GT(slow.pid, 0);
    qv::test::KillUnlessEnded reapSlow{slow.pid};
    // The same start beside it, on a disk that flushes at once.
    Start beside({});
    ASSERT_GT(beside.pid, 0);
    qv::test::KillUnlessEnded reapBeside{beside.pid};
    ASSERT_NE(slow.caller, nullptr);
    ASSERT_NE(beside.caller, nullptr);

    // From the start to the scan's file of both and a while after it, both called at the
    // same moments; the start and the rest are told apart in the figures.
    int status = 0;
    bool slowEnded = false, besideEnded = false;
    std::optional<Clock::time_point> after;
    const auto limit = Clock::now() + std::chrono::seconds(240);
    while (!slowEnded && !besideEnded && Clock::now() < limit && (!after || Clock::now() < *after)) {
        std::this_thread::sleep_for(milliseconds(10));
        slowEnded = ::waitpid(slow.pid, &status, WNOHANG) == slow.pid;
        besideEnded = ::waitpid(beside.pid, &status, WNOHANG) == beside.pid;
        if (!after && slow.scanned && beside.scanned)
            after = Clock::now() + std::chrono::seconds(2);
    }
    slow.Stop();
    beside.Stop();
    const std::string flushedOnMain = qv::test::ReadFile(slow.mainThreadFlushes);
    ASSERT_FALSE(slowEnded) << qv::test::ReadFile(slow.console);
    ASSERT_FALSE(besideEnded) << qv::test::ReadFile(beside.console);
    ASSERT_TRUE(slow.scanned) << qv::test::ReadFile(slow.console);
    ASSERT_TRUE(beside.scanned) << qv::test::ReadFile(beside.console);
    std::printf("[ measure ] flushes of %lld ms: the bus answered within %lld ms at the start, %lld ms after it "
                "(%d calls); on a disk that flushes at once, beside it: %lld ms and %lld ms (%d calls)\n",
                static_cast<long long>(kFlush.count()), static_cast<long long>(slow.longestAtStart.count()),
                static_cast<long long>(slow.longest.count()), slow.answered,
                static_cast<long long>(beside.longestAtStart.count()), static_cast<long long>(beside.longest.count()),
                beside.answered);
    EXPECT_GT(slow.answered, 50);
    EXPECT_TRUE(flushedOnMain.empty()) << flushedOnMain;
    EXPECT_LT(slow.longestAtStart, beside.longestAtStart + kFlush) << qv::test::ReadFile(slow.console);
    EXPECT_LT(slow.longest, beside.longest + kFlush) << qv::test::ReadFile(slow.console);

    ASSERT_EQ(::kill(beside.pid, SIGTERM), 0);
    ASSERT_EQ(::waitpid(beside.pid, &status, 0), beside.pid);
    reapBeside.done = true;
    ASSERT_EQ(::kill(slow.pid, SIGTERM), 0);
    ASSERT_EQ(::waitpid(slow.pid, &status, 0), slow.pid);
    reapSlow.done = true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << qv::test::ReadFile(slow.console);
    qv::platform::PlistValue stored;
    ASSERT_EQ(qv::platform::ReadPlistFile(slow.prefs, stored),
              qv::platform::PlistFileError::None);
    const qv::platform::PlistValue* version = stored.find("Plist New Version");
    ASSERT_NE(version, nullptr) << "the first start's settings never reached the disk";
    EXPECT_EQ(version->integer(), qv::app::kMigratedPlistVersion);
}

} // namespace
