#include "platform/launch/ProcessLauncher.h"
#include "platform/launch/DocumentHandOff.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <optional>
#include <utility>
#include <vector>
#include <mutex>
#include <thread>

#include "platform/clock/Clock.h"
#include "platform/launch/GlibHandles.h"
#include "platform/launch/ProcessIdentity.h"

extern char** environ;

namespace qv::platform {
namespace {

struct Children {
    std::mutex mutex;
    std::condition_variable ended;
    std::map<pid_t, int> exitStatus; // guarded by mutex; children that have ended
    std::map<pid_t, bool> started;   // guarded by mutex; every child started here
    std::map<pid_t, uint64_t> startTime; // guarded by mutex; of each child, read as it started
    std::map<pid_t, std::chrono::steady_clock::time_point> endTime; // guarded by mutex; as it ended
    std::map<pid_t, std::vector<std::function<void()>>> whenEnded;  // guarded by mutex; WhenChildEnds
};

Children& TheChildren()
{
    static Children* c = new Children; // outlives the watcher threads at exit
    return *c;
}

std::mutex& ObserverMutex()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

std::function<void(const ChildEvent&)>& Observer()
{
    static auto* o = new std::function<void(const ChildEvent&)>;
    return *o;
}

void Notify(const ChildEvent& e)
{
    std::lock_guard lock(ObserverMutex());
    if (Observer())
        Observer()(e);
}

// Records a child's end and reaps it. The end is recorded while the child is still a zombie
// holding its pid, and only then reaped: no other process can take the pid while we would
// still call it running.
void ChildEnded(pid_t pid, const siginfo_t& info)
{
    // The wait status waitpid would give.
    int status = info.si_code == CLD_EXITED   ? (info.si_status & 0xFF) << 8
                 : info.si_code == CLD_DUMPED ? (info.si_status & 0x7F) | 0x80
                                              : info.si_status & 0x7F;
    Children& c = TheChildren();
    std::vector<std::function<void()>> then;
    {
        std::lock_guard lock(c.mutex);
        c.exitStatus[pid] = status;
        c.endTime[pid] = std::chrono::steady_clock::now();
        if (auto it = c.whenEnded.find(pid); it != c.whenEnded.end()) {
            then = std::move(it->second);
            c.whenEnded.erase(it);
        }
    }
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    c.ended.notify_all();
    Notify({pid, false, {}, {}});
    for (auto& f : then)
        f();
}

// One thread watches every child started here: each child's pidfd, and a wake-up for a new
// child or the stop. A child without a pidfd is looked at every second.
struct Watcher {
    std::mutex mutex;
    std::map<pid_t, int> children; // guarded by mutex; pid -> its pidfd, or -1
    int wake = -1;                 // eventfd
    bool stopped = false;          // guarded by mutex; from StopChildWatcher to StartChildWatcher
    uint64_t generation = 0;       // guarded by mutex; bumped by each stop: its thread ends
    std::thread thread;            // guarded by mutex
};

Watcher& TheWatcher()
{
    static Watcher* w = new Watcher; // as the children's records, never freed
    return *w;
}

void Wake(Watcher& w)
{
    const uint64_t one = 1;
    while (::write(w.wake, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void WatchLoop(Watcher& w, uint64_t generation)
{
    for (;;) {
        std::vector<pollfd> fds{{w.wake, POLLIN, 0}};
        std::vector<pid_t> pids;
        bool blind = false;
        {
            std::lock_guard lock(w.mutex);
            if (w.generation != generation)
                return;
            for (const auto& [pid, fd] : w.children) {
                pids.push_back(pid);
                if (fd >= 0)
                    fds.push_back({fd, POLLIN, 0});
                else
                    blind = true;
            }
        }
        while (::poll(fds.data(), fds.size(), blind ? 1000 : -1) < 0 && errno == EINTR) {
        }
        if (fds[0].revents & POLLIN) {
            uint64_t n = 0;
            (void)!::read(w.wake, &n, sizeof n);
        }
        for (pid_t pid : pids) {
            siginfo_t info{};
            if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid)
                continue;
            {
                std::lock_guard lock(w.mutex);
                if (auto it = w.children.find(pid); it != w.children.end()) {
                    if (it->second >= 0)
                        ::close(it->second);
                    w.children.erase(it);
                }
            }
            ChildEnded(pid, info);
        }
    }
}

void WatchChild(pid_t pid)
{
    Watcher& w = TheWatcher();
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    std::lock_guard lock(w.mutex);
    if (w.wake < 0)
        w.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    w.children[pid] = fd;
    // Stopped, the child is kept on the list unwatched: the next start watches it.
    if (!w.stopped && !w.thread.joinable())
        w.thread = std::thread(WatchLoop, std::ref(w), w.generation);
    Wake(w);
}

// Starts watching a child that has just been started here.
void AdoptChild(pid_t child, const std::filesystem::path& path, const std::string& id)
{
    {
        // Unreaped, the child keeps its pid: its start time is read while it surely is ours.
        const auto identity = IdentifyProcess(child);
        Children& c = TheChildren();
        std::lock_guard lock(c.mutex);
        c.started[child] = true;
        c.exitStatus.erase(child); // a pid used again by a new child of ours
        c.endTime.erase(child);
        c.whenEnded.erase(child);
        c.startTime[child] = identity ? identity->startTime : 0;
    }
    // Announced before the watcher can announce its end.
    Notify({child, true, path, id});
    WatchChild(child);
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
    const ApplicationRecord* app = nullptr;
};

void ChildLaunched(GDesktopAppInfo*, GPid pid, gpointer data)
{
    auto* launched = static_cast<LaunchedChildren*>(data);
    AdoptChild(pid, launched->app->path, launched->app->id);
    launched->pids.push_back(pid);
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

int SpawnAs(const std::vector<std::string>& argv, pid_t* pid, const std::filesystem::path* path, const std::string& id);

} // namespace

void SetChildObserver(std::function<void(const ChildEvent&)> observer)
{
    std::lock_guard lock(ObserverMutex());
    Observer() = std::move(observer);
}

bool WhenChildEnds(pid_t pid, std::function<void()> then)
{
    Children& c = TheChildren();
    std::lock_guard lock(c.mutex);
    if (!c.started.count(pid) || c.exitStatus.count(pid))
        return false;
    c.whenEnded[pid].push_back(std::move(then));
    return true;
}

void StopChildWatcher()
{
    Watcher& w = TheWatcher();
    std::thread thread;
    {
        std::lock_guard lock(w.mutex);
        if (w.stopped)
            return;
        // Final: a child started from now on is not watched, so no watcher outlives this.
        w.stopped = true;
        ++w.generation;
        if (!w.thread.joinable())
            return;
        Wake(w);
        thread = std::move(w.thread);
    }
    thread.join();
    Children& c = TheChildren();
    std::lock_guard lock(c.mutex);
    c.whenEnded.clear(); // what they would reach goes after this
}

void StartChildWatcher()
{
    Watcher& w = TheWatcher();
    std::lock_guard lock(w.mutex);
    if (!w.stopped)
        return;
    w.stopped = false;
    if (!w.children.empty() && !w.thread.joinable())
        w.thread = std::thread(WatchLoop, std::ref(w), w.generation);
}

int SpawnProcess(const std::vector<std::string>& argv, pid_t* pid)
{
    return SpawnAs(argv, pid, nullptr, {});
}

namespace {

int SpawnAs(const std::vector<std::string>& argv, pid_t* pid, const std::filesystem::path* path, const std::string& id)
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
    AdoptChild(child, path ? *path : std::filesystem::path(argv[0]), id);
    if (pid)
        *pid = child;
    return 0;
}

} // namespace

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

uint64_t StartTimeOfStartedProcess(pid_t pid)
{
    {
        Children& c = TheChildren();
        std::lock_guard lock(c.mutex);
        if (auto it = c.startTime.find(pid); it != c.startTime.end())
            return it->second;
    }
    const auto identity = IdentifyProcess(pid);
    return identity ? identity->startTime : 0;
}

std::optional<std::chrono::steady_clock::time_point> EndOfStartedProcess(pid_t pid)
{
    Children& c = TheChildren();
    std::lock_guard lock(c.mutex);
    if (auto it = c.endTime.find(pid); it != c.endTime.end())
        return it->second;
    return std::nullopt;
}

bool IsChildOfThisProcess(pid_t pid)
{
    Children& c = TheChildren();
    std::lock_guard lock(c.mutex);
    return c.started.count(pid) != 0;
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

namespace {

// The Exec line with its one-document code made the list code ("%f" "%F", "%u" "%U"), or
// "%F" added when it has no file code; nullopt when it takes a list already.
std::optional<std::string> ExecTakingAList(const std::string& exec)
{
    std::string out;
    bool single = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        out += exec[i];
        if (exec[i] != '%' || i + 1 == exec.size())
            continue;
        const char code = exec[++i];
        if (code == 'F' || code == 'U')
            return std::nullopt;
        if (!single && (code == 'f' || code == 'u')) {
            out += char(code - 'a' + 'A');
            single = true;
            continue;
        }
        out += code; // "%%" and the other codes stay
    }
    return single ? out : out + " %F";
}

// The entry as GIO reads it, its Exec line taking every document at once when asked and
// it would start one process a document; null when it does not read as an application.
GDesktopAppInfo* EntryFor(const ApplicationRecord& app, size_t documents, bool oneRun)
{
    if (oneRun && documents > 1) {
        if (GKeyFilePtr keys = LoadKeyFile(app.desktopFile.c_str(), G_KEY_FILE_KEEP_TRANSLATIONS)) {
            const char* group = G_KEY_FILE_DESKTOP_GROUP;
            const bool onTheBus = g_key_file_get_boolean(keys.get(), group, "DBusActivatable", nullptr);
            const std::string exec = TakeString(g_key_file_get_string(keys.get(), group, "Exec", nullptr));
            // The bus hands an application every document in one call already.
            if (!onTheBus && !exec.empty())
                if (const std::optional<std::string> list = ExecTakingAList(exec)) {
                    g_key_file_set_string(keys.get(), group, "Exec", list->c_str());
                    return g_desktop_app_info_new_from_keyfile(keys.get());
                }
        }
    }
    return g_desktop_app_info_new_from_filename(app.desktopFile.c_str());
}

int LaunchWithDocuments(const ApplicationRecord& app, const std::vector<std::string>& documents, pid_t* pid,
                        bool oneRun)
{
    if (app.desktopFile.empty()) {
        // A plain executable takes the documents after its command.
        std::vector<std::string> argv = app.exec;
        argv.insert(argv.end(), documents.begin(), documents.end());
        return SpawnAs(argv, pid, &app.path, app.id);
    }
    GObjectPtr<GDesktopAppInfo> info(EntryFor(app, documents.size(), oneRun));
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
    launched.app = &app;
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

} // namespace

int LaunchApplicationWithDocuments(const ApplicationRecord& app, const std::vector<std::string>& documents, pid_t* pid)
{
    return LaunchWithDocuments(app, documents, pid, false);
}

int LaunchApplicationOnceWithDocuments(const ApplicationRecord& app, const std::vector<std::string>& documents,
                                       pid_t* pid)
{
    return LaunchWithDocuments(app, documents, pid, true);
}

int LaunchApplicationWithArguments(const ApplicationRecord& app, const std::vector<std::string>& arguments, pid_t* pid)
{
    std::vector<std::string> argv;
    for (const std::string& a : app.exec)
        if (!(a.size() == 2 && a[0] == '%'))
            argv.push_back(a);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return SpawnAs(argv, pid, &app.path, app.id);
}

} // namespace qv::platform
