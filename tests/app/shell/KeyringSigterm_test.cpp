// The application on the Wi-Fi model whose keyring is locked: start-up stores the set-up
// wizard's password, and the keyring puts up its prompt for the keyring's password. Whatever
// the keyring then does (never answers, answers late, drops the call), the application answers
// on the bus meanwhile and one SIGTERM ends it, at the prompt and after.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ApplicationProcess.h"

#include "platform/events/PrivateBus.h"
#include "support/PromptingSecretService.h"
#include "support/ReceptionPort.h"
#include "support/RunQueueWaits.h"
#include "support/TempHome.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using qv::test::PromptingSecretService;

// The pid of a bus name's owner, 0 when it has none.
pid_t BusNamePid(GDBusConnection* bus, const char* name)
{
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                                  g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    guint32 pid = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
    }
    return pid_t(pid);
}

// How long one call to the application over the bus waits for its answer: an event it has
// no handler for, answered (refused) on its main thread. The time the threads on the way
// (this one, the bus threads of both processes, the bus daemon, the application's main
// thread) waited for a core is a busy machine's: it is left out.
milliseconds BusAnswer(GDBusConnection* bus, pid_t application)
{
    qv::test::RunQueueWaits waits;
    waits.addThisThread();
    waits.addNamed(::getpid(), "gdbus");
    waits.add(BusNamePid(bus, "org.freedesktop.DBus"));
    waits.add(application);
    waits.addNamed(application, "QDBusConnection");
    waits.addNamed(application, "gdbus");
    waits.restart();
    const auto start = Clock::now();
    GVariant* reply = g_dbus_connection_call_sync(bus, "com.kyr.QuorvaneManager", "/com/kyr/QuorvaneManager",
                                                  "com.kyr.QuorvaneManager.zzzz", "zzzz", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    if (reply)
        g_variant_unref(reply);
    return waits.less(Clock::now() - start);
}

struct KeyringCase {
    const char* name;
    PromptingSecretService::Prompt prompt;
    bool afterThePrompt; // SIGTERM once the keyring has done what it does, else while it asks
};

class LockedKeyringSigterm : public testing::TestWithParam<KeyringCase> {};

TEST_P(LockedKeyringSigterm, TheBusIsAnsweredAndOneSigtermEndsTheApplication)
{
    const KeyringCase& c = GetParam();
    qv::test::TempHome home;
    qv::test::PrivateBus bus;
    PromptingSecretService keyring(c.prompt, milliseconds(1000));
    ASSERT_TRUE(keyring.ok());
    ASSERT_TRUE(qv::test::KeepOwnReceptionPort());
    const std::filesystem::path exe = qv::test::ApplicationProgram();
    ASSERT_FALSE(exe.empty());
    std::filesystem::create_directories(home.path() / "Pictures");
    const std::filesystem::path out = home.path() / "out.txt", console = home.path() / "console.txt";
    const pid_t pid = qv::test::StartApplication(exe, {"--simulated", "kT900-wifi"}, out, console,
                                                 qv::test::ExitCheck::NoneTimed);
    ASSERT_GT(pid, 0);
    qv::test::KillUnlessEnded reap{pid};

    int status = 0;
    bool ended = false;
    const auto asked = Clock::now() + std::chrono::seconds(60);
    while (keyring.Prompts() == 0 && !ended && Clock::now() < asked) {
        std::this_thread::sleep_for(milliseconds(5));
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    ASSERT_FALSE(ended) << qv::test::ReadFile(console);
    ASSERT_GT(keyring.Prompts(), 0) << "the keyring was never asked\n" << qv::test::ReadFile(console);
    if (c.afterThePrompt) {
        // Once the run's scan is over: a late answer came after 1 s, a dropped call failed.
        bool scanned = false;
        const auto end = Clock::now() + std::chrono::seconds(180);
        while (!scanned && !ended && Clock::now() < end) {
            std::this_thread::sleep_for(milliseconds(10));
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            scanned = qv::test::ReadFile(out).find("Scanned into ") != std::string::npos;
        }
        ASSERT_TRUE(scanned && !ended) << qv::test::ReadFile(console);
        if (c.prompt != PromptingSecretService::Prompt::Never) {
            EXPECT_GT(keyring.Ended(), 0);
        }
    }

    GDBusConnection* caller = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(caller, nullptr);
    BusAnswer(caller, pid); // the first call names the caller to the application
    milliseconds longest{0};
    for (int i = 0; i < 10; ++i) {
        longest = std::max(longest, BusAnswer(caller, pid));
        std::this_thread::sleep_for(milliseconds(10));
    }
    g_object_unref(caller);
    std::printf("[ measure ] %s: the bus answered within %lld ms\n", c.name, static_cast<long long>(longest.count()));
    EXPECT_LT(longest, milliseconds(100));

    // The end runs on the application's main thread: its waits for a core are left out,
    // read before the ended process is reaped.
    qv::test::RunQueueWaits waits;
    waits.add(pid);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    const auto sent = Clock::now();
    while (!ended && Clock::now() - sent < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(milliseconds(2));
        siginfo_t info{};
        ended = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    }
    const auto wall = Clock::now() - sent;
    const auto took = waits.less(wall);
    if (ended)
        ::waitpid(pid, &status, 0);
    reap.done = ended;
    std::printf("[ measure ] %s: SIGTERM to exit %lld ms, %lld ms less the waits for a core\n", c.name,
                static_cast<long long>(std::chrono::duration_cast<milliseconds>(wall).count()),
                static_cast<long long>(took.count()));
    ASSERT_TRUE(ended) << "SIGTERM did not end the application\n" << qv::test::ReadFile(console);
    EXPECT_LT(took, milliseconds(2000)) << qv::test::ReadFile(console);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << qv::test::ReadFile(console);
}

INSTANTIATE_TEST_SUITE_P(
    Keyrings, LockedKeyringSigterm,
    testing::Values(KeyringCase{"NeverAnswersAtThePrompt", PromptingSecretService::Prompt::Never, false},
                    KeyringCase{"NeverAnswersAfterThePrompt", PromptingSecretService::Prompt::Never, true},
                    KeyringCase{"AnswersLateAtThePrompt", PromptingSecretService::Prompt::Late, false},
                    KeyringCase{"AnswersLateAfterThePrompt", PromptingSecretService::Prompt::Late, true},
                    KeyringCase{"DropsTheCallAtThePrompt", PromptingSecretService::Prompt::Drop, false},
                    KeyringCase{"DropsTheCallAfterThePrompt", PromptingSecretService::Prompt::Drop, true}),
    [](const testing::TestParamInfo<KeyringCase>& info) { return std::string(info.param.name); });

} // namespace
