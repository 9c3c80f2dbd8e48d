// The application on the Wi-Fi model whose keyring is locked: start-up stores the set-up
// wizard's password, and the keyring puts up its prompt for the keyring's password. Whatever
// the keyring then does (never answers, answers late, drops the call), the application answers
// on the bus meanwhile and one SIGTERM ends it, at the prompt and after.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ApplicationProcess.h"
#include "../road/EndingTime.h"

#include "platform/events/PrivateBus.h"
#include "support/CommandOutput.h"
#include "support/PromptingSecretService.h"
#include "support/ReceptionPort.h"
#include "support/RunQueueWaits.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"
#include "support/XvfbServer.h"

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

    // The end's own time: the times its threads, and the simulated scanner it started, waited
    // for a core are left out, read before the ended process is reaped.
    qv::test::EndingTime timing(pid);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    const auto took = timing.WaitForEnd(std::chrono::seconds(10));
    ended = took.has_value();
    if (ended)
        ::waitpid(pid, &status, 0);
    reap.done = ended;
    ASSERT_TRUE(ended) << "SIGTERM did not end the application\n" << qv::test::ReadFile(console);
    std::printf("[ measure ] %s: SIGTERM to exit %lld ms, %lld ms less the waits for a core\n", c.name,
                static_cast<long long>(took->wall.count()), static_cast<long long>(took->own().count()));
    EXPECT_LT(took->own(), milliseconds(2000)) << qv::test::ReadFile(console);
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

// The user's own keyring daemon with its login keyring locked, on a bus of the test's own that
// starts the daemon's prompter on an X server of the test's own: a store asks the user for the
// keyring's password there, as on a desktop.
class LoginKeyring {
public:
    static constexpr const char* kDaemon = "/usr/bin/gnome-keyring-daemon";
    static constexpr const char* kPrompter = "/usr/libexec/gcr-prompter";

    // Call inside ASSERT_NO_FATAL_FAILURE; check IsSkipped() afterwards.
    void Start(const std::filesystem::path& home)
    {
        if (::access(kDaemon, X_OK) != 0 || ::access(kPrompter, X_OK) != 0)
            GTEST_SKIP() << "the keyring daemon or its prompter is not installed";
        ASSERT_NO_FATAL_FAILURE(m_x.Start("800x600x24"));
        if (testing::Test::IsSkipped())
            return;
        const std::filesystem::path services = home / "services";
        std::filesystem::create_directories(services);
        qv::test::WriteFile(services / "org.gnome.keyring.SystemPrompter.service",
                            std::string("[D-BUS Service]\nName=org.gnome.keyring.SystemPrompter\nExec=") + kPrompter + "\n");
        {
            // The prompter gets the bus's environment: the X server, the system's data, no
            // accessibility bus. The application keeps its own.
            qv::test::ScopedEnv prompter;
            prompter.Set("DISPLAY", m_x.display());
            prompter.Set("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
            prompter.Set("NO_AT_BRIDGE", "1");
            m_bus.emplace(services);
        }
        m_log = home / "keyring.txt";
        int input[2];
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
        const pid_t parent = ::getpid();
        m_daemon = ::fork();
        ASSERT_GE(m_daemon, 0);
        if (m_daemon == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(127);
            const int log = ::open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(input[0], 0);
            ::dup2(log, 1);
            ::dup2(log, 2);
            ::execl(kDaemon, kDaemon, "--foreground", "--unlock", "--components=secrets", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(input[0]);
        // The login keyring is made with this password, unlocked; then locked, as after a
        // desktop's screen lock.
        const char password[] = "login password";
        EXPECT_EQ(::write(input[1], password, sizeof password - 1), ssize_t(sizeof password - 1));
        ::close(input[1]);
        m_conn = Connect();
        ASSERT_NE(m_conn, nullptr);
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (!Answers() && Clock::now() < end)
            std::this_thread::sleep_for(milliseconds(20));
        ASSERT_TRUE(Answers()) << qv::test::ReadFile(m_log);
        const char* login[] = {"/org/freedesktop/secrets/collection/login", nullptr};
        GVariant* locked = g_dbus_connection_call_sync(
            m_conn, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
            g_variant_new("(^ao)", login), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        ASSERT_NE(locked, nullptr) << qv::test::ReadFile(m_log);
        g_variant_unref(locked);
        ASSERT_NO_FATAL_FAILURE(WatchPrompts());
    }
    ~LoginKeyring()
    {
        if (m_monitor) {
            g_dbus_connection_close_sync(m_monitor, nullptr, nullptr);
            g_object_unref(m_monitor);
        }
        if (m_conn) {
            g_dbus_connection_close_sync(m_conn, nullptr, nullptr);
            g_object_unref(m_conn);
        }
        if (m_daemon > 0) {
            ::kill(m_daemon, SIGTERM);
            ::waitpid(m_daemon, nullptr, 0);
        }
    }

    // The daemon still runs and answers a call on the bus.
    bool Alive()
    {
        if (m_daemon <= 0 || ::waitpid(m_daemon, nullptr, WNOHANG) != 0) {
            m_daemon = 0;
            return false;
        }
        return Answers();
    }
    // Prompts that the keyring was asked to show (by the application).
    int Prompts() const { return m_prompts; }
    // Prompts that the keyring was asked to dismiss.
    int Dismissals() const { return m_dismissals; }
    // A prompt of the keyring's is up on the X server.
    bool PromptShown() const
    {
        return !qv::test::CommandOutput("DISPLAY=" + m_x.display() +
                                        " xdotool search --onlyvisible --class gcr-prompter 2>/dev/null")
                    .empty();
    }
    std::string Log() const { return qv::test::ReadFile(m_log); }

private:
    bool Answers()
    {
        GVariant* reply = g_dbus_connection_call_sync(
            m_conn, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.freedesktop.Secret.Service", "Collections"), nullptr,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
        return reply != nullptr;
    }
    // A connection of the test's own to the bus, which outlives none of the test.
    static GDBusConnection* Connect()
    {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!address)
            return nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        if (connection)
            g_dbus_connection_set_exit_on_close(connection, FALSE);
        return connection;
    }
    // Counts the calls to a prompt's Prompt and Dismiss on the bus, from a monitor connection of its own.
    void WatchPrompts()
    {
        m_monitor = Connect();
        ASSERT_NE(m_monitor, nullptr);
        g_dbus_connection_add_filter(m_monitor, &CountPrompt, this, nullptr);
        const char* rules[] = {"type='method_call',interface='org.freedesktop.Secret.Prompt',member='Prompt'",
                               "type='method_call',interface='org.freedesktop.Secret.Prompt',member='Dismiss'",
                               nullptr};
        GVariant* reply = g_dbus_connection_call_sync(
            m_monitor, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
            "BecomeMonitor", g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }
    // A monitor only listens: what it sees is counted and never answered.
    static GDBusMessage* CountPrompt(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self)
    {
        if (!incoming)
            return message;
        if (g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
            g_strcmp0(g_dbus_message_get_member(message), "Prompt") == 0)
            ++static_cast<LoginKeyring*>(self)->m_prompts;
        if (g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
            g_strcmp0(g_dbus_message_get_member(message), "Dismiss") == 0)
            ++static_cast<LoginKeyring*>(self)->m_dismissals;
        if (g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
            g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_SIGNAL) {
            g_object_unref(message);
            return nullptr;
        }
        return message;
    }

    qv::test::XvfbServer m_x;
    std::optional<qv::test::PrivateBus> m_bus;
    std::filesystem::path m_log;
    pid_t m_daemon = 0;
    GDBusConnection* m_conn = nullptr;
    GDBusConnection* m_monitor = nullptr;
    std::atomic<int> m_prompts{0};
    std::atomic<int> m_dismissals{0};
};

// The time the process's main thread spent ready to run with no core free for it, as the
// kernel counts it; readable until the process is reaped.
std::chrono::nanoseconds QueuedTime(pid_t pid)
{
    std::ifstream stats("/proc/" + std::to_string(pid) + "/schedstat");
    uint64_t running = 0, queued = 0;
    stats >> running >> queued;
    return std::chrono::nanoseconds(queued);
}

// Quits at the login keyring's unlock prompt, twenty times one after another on the same
// daemon, each at another moment after the prompt came up: the daemon lives on and answers
// after each, and each quit ends the application within its bound.
TEST(LockedLoginKeyring, EachQuitAtItsUnlockPromptLeavesTheDaemonRunning)
{
    qv::test::TempHome home;
    LoginKeyring keyring;
    ASSERT_NO_FATAL_FAILURE(keyring.Start(home.path()));
    if (testing::Test::IsSkipped())
        return;
    ASSERT_TRUE(qv::test::KeepOwnReceptionPort());
    const std::filesystem::path exe = qv::test::ApplicationProgram();
    ASSERT_FALSE(exe.empty());
    std::filesystem::create_directories(home.path() / "Pictures");
    int alive = 0;
    for (int round = 0; round < 20; ++round) {
        const int after = round * 97; // from at once to about 2 s
        SCOPED_TRACE("a quit " + std::to_string(after) + " ms after the prompt");
        const std::filesystem::path out = home.path() / "out.txt", console = home.path() / "console.txt";
        const int before = keyring.Prompts();
        const pid_t pid = qv::test::StartApplication(exe, {"--simulated", "kT900-wifi"}, out, console,
                                                     qv::test::ExitCheck::NoneTimed);
        ASSERT_GT(pid, 0);
        qv::test::KillUnlessEnded reap{pid};
        bool ended = false;
        const auto asked = Clock::now() + std::chrono::seconds(60);
        siginfo_t info{};
        const auto exited = [&] {
            info = {};
            return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
        };
        while (!(keyring.Prompts() > before && keyring.PromptShown()) && !ended && Clock::now() < asked) {
            std::this_thread::sleep_for(milliseconds(20));
            ended = exited();
        }
        ASSERT_FALSE(ended) << qv::test::ReadFile(console);
        ASSERT_GT(keyring.Prompts(), before) << "the keyring was never asked\n" << qv::test::ReadFile(console);
        ASSERT_TRUE(keyring.PromptShown()) << keyring.Log();
        std::this_thread::sleep_for(milliseconds(after));

        // The time the application's main thread, which runs the end, waited for a core on a
        // busy machine is not the application's: it is left out.
        const auto queuedBefore = QueuedTime(pid);
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        const auto sent = Clock::now();
        while (!ended && Clock::now() - sent < std::chrono::seconds(60)) {
            std::this_thread::sleep_for(milliseconds(2));
            ended = exited();
        }
        const auto wall = Clock::now() - sent;
        const auto queued = ended ? QueuedTime(pid) - queuedBefore : std::chrono::nanoseconds(0);
        int status = 0;
        if (ended)
            ::waitpid(pid, &status, 0);
        reap.done = ended;
        // A quit that falls in the run's scan ends that scan first and keeps its pages, which
        // takes longer than the keychain's part: the bound is for a quit before it.
        const bool scanning = qv::test::ReadFile(out).find("Pressing the scanner's button") != std::string::npos;
        const auto took = std::chrono::duration_cast<milliseconds>(queued < wall ? wall - queued : wall * 0);
        std::printf("[ measure ] quit %d ms after the prompt%s: SIGTERM to exit %lld ms, of which %lld ms "
                    "waiting for a core\n",
                    after, scanning ? " (in the scan)" : "",
                    static_cast<long long>(std::chrono::duration_cast<milliseconds>(wall).count()),
                    static_cast<long long>(std::chrono::duration_cast<milliseconds>(queued).count()));
        ASSERT_TRUE(ended) << "SIGTERM did not end the application\n" << qv::test::ReadFile(console);
        if (!scanning) {
            EXPECT_LT(took, milliseconds(2000)) << qv::test::ReadFile(out) << qv::test::ReadFile(console);
        }
        EXPECT_EQ(keyring.Dismissals(), 0) << "the application dismissed the keyring's unlock prompt";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << qv::test::ReadFile(console);
        EXPECT_EQ(qv::test::ReadFile(console).find("CRITICAL"), std::string::npos) << qv::test::ReadFile(console);
        // What the daemon does with the call we left is done by now: it answers after it.
        std::this_thread::sleep_for(milliseconds(300));
        const bool lives = keyring.Alive();
        alive += lives;
        std::printf("[ measure ] the keyring daemon alive after %d of %d quits\n", alive, round + 1);
        ASSERT_TRUE(lives) << "the keyring daemon died at our quit\n" << keyring.Log();
    }
}

} // namespace
