/*
 * Runs one helper program as a child process and holds back callbacks until that child can receive
 * them. launch() spawns it, then a bus watcher and a series of timed checks both lead to
 * NameAppeared(), which accepts the bus name only from the child's own pid. Readiness, a failed
 * start or the last failed check ends in Flush(), which runs whatever whenReady() queued. m_child
 * and m_ready are the shared state: isRunning() reaps an ended child and clears both, so the other
 * methods ask it before they rely on the pid.
 */
#include "ui/scan/NotifierHelperProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>

#include "app/bridge/MainThreadCheck.h"
#include "core/log/ConsoleLog.h"
#include "platform/clock/Clock.h"
#include "settings/lists/MainBundleInfo.h"

extern char** environ;

namespace qv::ui {
namespace {

using namespace std::chrono_literals;

// With a first wait of 500 ms the checks fall at 0.5, 1.5, 2.5, 3.5 and 4.5 seconds, and the fifth
// gives up.
constexpr int kChecks = 5;
constexpr auto kCheckPeriod = 1000ms;
// How long a helper asked to end may take before it is killed.
constexpr int64_t kEndWaitMs = 2000;

void Log(const std::string& text) { ConsoleLogPrint(uint16_t(__LINE__), __FILE__, "NotifierHelper", 0, text.c_str()); }

std::string BesideOurselves(const std::string& name)
{
    // The error_code overload keeps a failed read from throwing. The bare name is then used, which
    // posix_spawn resolves against the current directory, not PATH.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? name : (self.parent_path() / name).string();
}

} // namespace

// m_plan is declared before m_program, so it already holds the moved plan when its executable is
// read here.
NotifierHelperProcess::NotifierHelperProcess(LaunchPlan plan) : m_plan(std::move(plan)), m_program(BesideOurselves(m_plan.executable))
{
}

NotifierHelperProcess::~NotifierHelperProcess() { close(); }

bool NotifierHelperProcess::isRunning()
{
    if (m_child <= 0)
        return false;
    int status = 0;
    // WNOHANG makes this a poll that returns 0 while the child lives. An ended child is reaped by
    // the same call, after which its pid may be reused, so m_child must not survive it.
    const pid_t r = ::waitpid(m_child, &status, WNOHANG);
    if (r == 0)
        return true;
    // Ended (and now reaped), or no longer ours.
    m_child = 0;
    m_ready = false;
    return false;
}

pid_t NotifierHelperProcess::pid() { return isRunning() ? m_child : 0; }

void NotifierHelperProcess::launch()
{
    app::AssertMainThread("NotifierHelperProcess::launch");
    if (isRunning())
        return;
    m_ready = false;
    m_checks = 0;
    const std::string domain = settings::MainBundleIdentifier();
    char* argv[] = {const_cast<char*>(m_program.c_str()), const_cast<char*>(domain.c_str()), nullptr};
    pid_t child = 0;
    // posix_spawn returns the error number instead of setting errno, so err is what gets logged.
    if (int err = ::posix_spawn(&child, m_program.c_str(), nullptr, nullptr, argv, environ)) {
        // The program is missing or cannot run: the messages have no one to go to.
        Log(m_program + ": " + std::strerror(err));
        Flush();
        return;
    }
    m_child = child;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The child may take its name before this watch begins, and then no signal comes; the timed
    // checks cover that gap.
    m_watcher = std::make_unique<QDBusServiceWatcher>(QString::fromStdString(m_plan.busName), bus,
                                                      QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(m_watcher.get(), &QDBusServiceWatcher::serviceRegistered, this, [this] { NameAppeared(); });
    m_checkTimer.start(std::chrono::duration_cast<std::chrono::milliseconds>(m_plan.firstWait), false,
                       [this] { Check(); });
}

void NotifierHelperProcess::NameAppeared()
{
    if (m_ready || m_child <= 0)
        return;
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    QDBusReply<uint> owner = bus ? bus->servicePid(QString::fromStdString(m_plan.busName)) : QDBusReply<uint>();
    // Only our own child counts: another process holding the name is not our helper.
    if (!owner.isValid() || pid_t(owner.value()) != m_child)
        return;
    // Set before Flush(), so that a callback which calls whenReady() again is run at once instead
    // of being queued.
    m_ready = true;
    m_checkTimer.stop();
    m_watcher.reset();
    Flush();
}

void NotifierHelperProcess::Check()
{
    NameAppeared();
    // A child that has ended is given up at once, without using up the remaining checks.
    if (m_ready || !isRunning()) {
        if (!m_ready) {
            Log(m_plan.notLaunchedText);
            Flush();
        }
        return;
    }
    if (++m_checks >= kChecks) {
        Log(m_plan.notLaunchedText);
        Flush();
        return;
    }
    m_checkTimer.start(kCheckPeriod, false, [this] { Check(); });
}

void NotifierHelperProcess::whenReady(std::function<void()> send)
{
    // isRunning() also clears m_ready when the helper has died since, so the callback is then not
    // sent to a dead process.
    if (m_ready && isRunning()) {
        send();
        return;
    }
    m_waiting.push_back(std::move(send));
    if (!m_checkTimer.isActive() && !m_watcher)
        Flush(); // no launch under way: nothing to wait for
}

void NotifierHelperProcess::Flush()
{
    std::vector<std::function<void()>> waiting;
    // The queue is emptied before anything runs: a callback may call whenReady(), and growing the
    // vector during the loop would invalidate the iteration.
    waiting.swap(m_waiting);
    for (auto& send : waiting)
        send();
}

void NotifierHelperProcess::close()
{
    m_checkTimer.stop();
    m_watcher.reset();
    // Callbacks still waiting are dropped here without being run, unlike in Flush().
    m_waiting.clear();
    m_ready = false;
    if (m_child <= 0)
        return;
    // The calling thread blocks while the child ends: up to 200 polls of 10 ms, then SIGKILL and a
    // blocking wait that reaps it.
    if (isRunning()) {
        ::kill(m_child, SIGTERM);
        // Real time: a process is ending, whatever clock the rest runs on.
        for (int64_t waited = 0; waited < kEndWaitMs; waited += 10) {
            if (::waitpid(m_child, nullptr, WNOHANG) != 0) {
                m_child = 0;
                return;
            }
            ::usleep(10'000);
        }
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
    }
    m_child = 0;
}

} // namespace qv::ui
