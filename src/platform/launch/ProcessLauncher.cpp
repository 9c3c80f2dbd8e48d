#include "platform/launch/ProcessLauncher.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <utility>
#include <mutex>
#include <thread>

#include "platform/clock/Clock.h"
#include "platform/launch/GlibHandles.h"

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

// Starts the watcher of a child that has just been started here.
void AdoptChild(pid_t child)
{
    {
        Children& c = TheChildren();
        std::lock_guard lock(c.mutex);
        c.started[child] = true;
    }
    std::thread(WatchChild, child).detach();
}

// Runs in the child between fork and exec, so only async-signal-safe calls: a session of
// its own (a launched application lives on when this one ends) and no blocked signals.
void PrepareChild(gpointer)
{
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

struct LaunchedChildren {
    std::vector<pid_t> pids;
};

void ChildLaunched(GDesktopAppInfo*, GPid pid, gpointer data)
{
    AdoptChild(pid);
    static_cast<LaunchedChildren*>(data)->pids.push_back(pid);
}

// The negated errno that a spawn failure stands for.
int SpawnErrorCode(int code)
{
    static const std::pair<int, int> kErrnos[] = {
        {G_SPAWN_ERROR_ACCES, EACCES}, {G_SPAWN_ERROR_PERM, EPERM},     {G_SPAWN_ERROR_TOO_BIG, E2BIG},
        {G_SPAWN_ERROR_NOEXEC, ENOEXEC}, {G_SPAWN_ERROR_NAMETOOLONG, ENAMETOOLONG},
        {G_SPAWN_ERROR_NOENT, ENOENT},   {G_SPAWN_ERROR_NOMEM, ENOMEM},  {G_SPAWN_ERROR_NOTDIR, ENOTDIR},
        {G_SPAWN_ERROR_LOOP, ELOOP},     {G_SPAWN_ERROR_TXTBUSY, ETXTBSY}, {G_SPAWN_ERROR_ISDIR, EISDIR},
    };
    for (auto [spawn, err] : kErrnos)
        if (spawn == code)
            return -err;
    return -EIO;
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
    AdoptChild(child);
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

int LaunchApplicationWithDocuments(const ApplicationRecord& app, const std::vector<std::string>& documents, pid_t* pid)
{
    if (app.desktopFile.empty()) {
        // A plain executable takes the documents after its command.
        std::vector<std::string> argv = app.exec;
        argv.insert(argv.end(), documents.begin(), documents.end());
        return SpawnProcess(argv, pid);
    }
    GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(app.desktopFile.c_str()));
    if (!info)
        return kLaunchApplicationNotFound;
    // GIO fills the Exec line's field codes (one process per document for %f and %u),
    // runs Terminal=true entries in a terminal and hands DBusActivatable ones to the bus.
    GList* uris = nullptr;
    for (const std::string& d : documents) {
        GObjectPtr<GFile> file(g_file_new_for_path(d.c_str()));
        uris = g_list_append(uris, g_file_get_uri(file.get()));
    }
    LaunchedChildren launched;
    GError* error = nullptr;
    gboolean ok = g_desktop_app_info_launch_uris_as_manager(
        info.get(), uris, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), PrepareChild,
        nullptr, ChildLaunched, &launched, &error);
    g_list_free_full(uris, g_free);
    GErrorPtr owned(error);
    if (pid && !launched.pids.empty())
        *pid = launched.pids.front();
    if (ok)
        return 0;
    return error && error->domain == G_SPAWN_ERROR ? SpawnErrorCode(error->code) : -EIO;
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
