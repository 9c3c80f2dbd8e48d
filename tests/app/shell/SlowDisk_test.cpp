// The application on a disk whose every flush takes a second (a busy disk, preloaded into the
// real process): from its first start to the scan's file, the main thread never waits for a
// flush (the settings, the set-up file, the files handed to other programs), so every call
// over the bus is answered well within one; what it saved is on the disk once one SIGTERM
// has ended it.
#include <signal.h>
#include <sys/wait.h>

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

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

TEST(SlowDisk, TheBusIsAnsweredWhileTheSettingsAndThePagesReachADiskThatFlushesSlowly)
{
    qv::test::TempHome home;
    qv::test::PrivateBus bus;
    ASSERT_TRUE(qv::test::KeepOwnReceptionPort());
    const std::filesystem::path exe = qv::test::ApplicationProgram();
    ASSERT_FALSE(exe.empty());
    std::filesystem::create_directories(home.path() / "Pictures");
    const std::filesystem::path out = home.path() / "out.txt", console = home.path() / "console.txt";
    qv::test::ScopedEnv env;
    env.Set("LD_PRELOAD", QV_SLOW_DISK_LIB);
    env.Set("QV_TEST_FSYNC_DELAY_MS", std::to_string(kFlush.count()));
    // The sanitisers' runtime of a sanitised build comes after the preloaded library.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.Set("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
    const pid_t pid =
        qv::test::StartApplication(exe, {"--simulated", "zk-7342"}, out, console, qv::test::ExitCheck::NoneTimed);
    ASSERT_GT(pid, 0);
    env.Set("LD_PRELOAD", std::nullopt);
    qv::test::KillUnlessEnded reap{pid};

    GDBusConnection* caller = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(caller, nullptr);
    // Every 10 ms from the start to the scan's file and a while after it; the start and the
    // rest are told apart in the figures.
    milliseconds longestAtStart{0}, longest{0};
    int answered = 0;
    bool ended = false, launched = false, scanned = false;
    int status = 0;
    std::optional<Clock::time_point> after;
    const auto limit = Clock::now() + std::chrono::seconds(180);
    while (!ended && Clock::now() < limit && (!after || Clock::now() < *after)) {
        if (const auto took = BusAnswer(caller)) {
            // The first call names the caller to the application.
            if (answered++ > 0) {
                milliseconds& phase = launched ? longest : longestAtStart;
                phase = std::max(phase, *took);
            }
        }
        if (!launched)
            launched = qv::test::ReadFile(console).find("Launch finished") != std::string::npos;
        std::this_thread::sleep_for(milliseconds(10));
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!scanned && (scanned = qv::test::ReadFile(out).find("Scanned into ") != std::string::npos))
            after = Clock::now() + std::chrono::seconds(2);
    }
    g_object_unref(caller);
    ASSERT_FALSE(ended) << qv::test::ReadFile(console);
    ASSERT_TRUE(scanned) << qv::test::ReadFile(console);
    std::printf("[ measure ] flushes of %lld ms: the bus answered within %lld ms at the start, %lld ms after it "
                "(%d calls)\n",
                static_cast<long long>(kFlush.count()), static_cast<long long>(longestAtStart.count()),
                static_cast<long long>(longest.count()), answered);
    EXPECT_GT(answered, 50);
    EXPECT_LT(longestAtStart, kFlush) << qv::test::ReadFile(console);
    EXPECT_LT(longest, kFlush) << qv::test::ReadFile(console);

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    reap.done = true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << qv::test::ReadFile(console);
    qv::platform::PlistValue stored;
    ASSERT_EQ(qv::platform::ReadPlistFile(qv::platform::PreferencesFile(qv::platform::kApplicationId), stored),
              qv::platform::PlistFileError::None);
    const qv::platform::PlistValue* version = stored.find("Plist New Version");
    ASSERT_NE(version, nullptr) << "the first start's settings never reached the disk";
    EXPECT_EQ(version->integer(), qv::app::kMigratedPlistVersion);
}

} // namespace
