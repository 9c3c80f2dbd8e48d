#include "platform/launch/ProcessLauncher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/clock/Clock.h"

extern char** environ;

namespace qv::platform {
namespace {

struct Children {
    std::mutex mutex;
    std::condition_variable ended;
    std::map<pid_t, int> exitStatus; // guarded by mutex; children that have ended
    std::map<pid_t, bool> started;   // guarded by mutex; every child started here
};

Children& TheChildren()
{
    static Children* c = new Children; // outlives the watcher threads at exit
    return *c;
}

void WatchChild(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Children& c = TheChildren();
    {
        std::lock_guard lock(c.mutex);
        c.exitStatus[pid] = status;
    }
    c.ended.notify_all();
}

bool IsFileCode(const std::string& arg)
{
    return arg == "%f" || arg == "%F" || arg == "%u" || arg == "%U";
}

} // namespace

int SpawnProcess(const std::vector<std::string>& argv, pid_t* pid)
{
    if (argv.empty() || argv[0].empty())
        return kLaunchParamErr;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // A launched application lives on when this one ends.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    pid_t child = 0;
    int rc = ::posix_spawnp(&child, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return -rc;
    {
        Children& c = TheChildren();
        std::lock_guard lock(c.mutex);
        c.started[child] = true;
    }
    std::thread(WatchChild, child).detach();
    if (pid)
        *pid = child;
    return 0;
}

bool IsProcessRunning(pid_t pid)
{
    Children& c = TheChildren();
    {
        std::lock_guard lock(c.mutex);
        if (c.started.count(pid))
            return c.exitStatus.count(pid) == 0;
    }
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

bool WaitForProcessExit(pid_t pid, int64_t timeoutMs, int* exitStatus)
{
    Children& c = TheChildren();
    std::unique_lock lock(c.mutex);
    if (!c.started.count(pid))
        return false;
    bool ended = GetClock().WaitFor(lock, c.ended, std::chrono::milliseconds(timeoutMs),
                                    [&] { return c.exitStatus.count(pid) != 0; });
    if (ended && exitStatus)
        *exitStatus = c.exitStatus[pid];
    return ended;
}

std::vector<std::vector<std::string>> ExpandExecLine(const ApplicationRecord& app,
                                                     const std::vector<std::string>& documents)
{
    bool perDocument = false, hasFileCode = false;
    for (const std::string& a : app.exec) {
        hasFileCode = hasFileCode || IsFileCode(a);
        perDocument = perDocument || a == "%f" || a == "%u";
    }
    auto build = [&](const std::vector<std::string>& docs) {
        std::vector<std::string> argv;
        for (const std::string& a : app.exec) {
            if (IsFileCode(a)) {
                argv.insert(argv.end(), docs.begin(), docs.end());
            } else if (a == "%i") {
                if (!app.icon.empty()) {
                    argv.push_back("--icon");
                    argv.push_back(app.icon);
                }
            } else if (a == "%c") {
                argv.push_back(app.name);
            } else if (a == "%k") {
                if (!app.desktopFile.empty())
                    argv.push_back(app.desktopFile.string());
            } else if (a.size() == 2 && a[0] == '%' && a[1] != '%') {
                // deprecated codes are dropped
            } else {
                std::string out;
                for (size_t i = 0; i < a.size(); ++i) {
                    if (a[i] == '%' && i + 1 < a.size()) {
                        if (a[i + 1] == '%')
                            out.push_back('%');
                        ++i; // a code inside an argument expands to nothing
                    } else {
                        out.push_back(a[i]);
                    }
                }
                argv.push_back(std::move(out));
            }
        }
        if (!hasFileCode)
            argv.insert(argv.end(), docs.begin(), docs.end());
        return argv;
    };
    std::vector<std::vector<std::string>> lines;
    if (perDocument && documents.size() > 1) {
        for (const std::string& d : documents)
            lines.push_back(build({d}));
    } else {
        lines.push_back(build(documents));
    }
    return lines;
}

int LaunchApplicationWithDocuments(const ApplicationRecord& app, const std::vector<std::string>& documents, pid_t* pid)
{
    bool first = true;
    for (const auto& argv : ExpandExecLine(app, documents)) {
        pid_t child = 0;
        if (int rc = SpawnProcess(argv, &child))
            return rc;
        if (first && pid)
            *pid = child;
        first = false;
    }
    return 0;
}

int LaunchApplicationWithArguments(const ApplicationRecord& app, const std::vector<std::string>& arguments, pid_t* pid)
{
    std::vector<std::string> argv;
    for (const std::string& a : app.exec)
        if (!(a.size() == 2 && a[0] == '%'))
            argv.push_back(a);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return SpawnProcess(argv, pid);
}

} // namespace qv::platform
