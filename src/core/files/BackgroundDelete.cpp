#include "core/files/BackgroundDelete.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/files/FileDelete.h"
#include "core/files/FileErrors.h"
#include "core/util/SerialWorker.h"
#include "platform/folders/FolderEntries.h"
#include "platform/folders/Folders.h"
#include "platform/folders/TempFolderRename.h"
#include "platform/launch/ProcessIdentity.h"

namespace qv {
namespace {

// The removing thread: a serial worker, started on the first removal and again after a stop.
class Deleter {
public:
    void Add(std::function<void()> removal)
    {
        std::lock_guard lock(m_mutex);
        if (!m_worker)
            m_worker = std::make_unique<SerialWorker>(nullptr);
        m_worker->Run([removal = std::move(removal), probe = m_probe] {
            if (probe)
                probe();
            removal();
        });
    }
    void SetProbe(std::function<void()> probe)
    {
        std::lock_guard lock(m_mutex);
        m_probe = std::move(probe);
    }
    void Wait()
    {
        std::lock_guard lock(m_mutex);
        if (m_worker)
            m_worker->Wait();
    }
    // The worker removes what was given before its thread ends: a file asked to go does not stay.
    void Stop()
    {
        std::lock_guard lock(m_mutex);
        m_worker.reset();
    }

private:
    std::mutex m_mutex;
    std::unique_ptr<SerialWorker> m_worker; // guarded by m_mutex
    std::function<void()> m_probe;          // guarded by m_mutex
};

Deleter& TheDeleter()
{
    static Deleter deleter;
    return deleter;
}

// The tag of an aside name; start-up reads the pid back from it.
const char* const kAsideTag = ".deleting-";

// A hidden name of its own beside name, for the time it waits for its removal.
std::string AsideName(const std::string& name)
{
    static std::atomic<unsigned long> counter{0};
    char tag[48];
    std::snprintf(tag, sizeof tag, "%s%ld-%lu", kAsideTag, long(::getpid()), counter.fetch_add(1));
    return "." + name + tag;
}

// A decimal number as printf writes it: digits only, no leading zero, at most maxDigits.
bool PlainNumber(const std::string& s, size_t maxDigits)
{
    return !s.empty() && s.size() <= maxDigits && s.find_first_not_of("0123456789") == std::string::npos &&
           (s.size() == 1 || s[0] != '0');
}

// The pid in an aside name that AsideName made for one of names; 0 for any other name.
pid_t AsidePid(const std::string& entry, std::span<const char* const> names)
{
    for (const char* name : names) {
        const std::string prefix = "." + std::string(name) + kAsideTag;
        if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = entry.substr(prefix.size());
        const size_t dash = rest.find('-');
        if (dash == std::string::npos || !PlainNumber(rest.substr(0, dash), 10) || !PlainNumber(rest.substr(dash + 1), 20))
            return 0;
        const long long pid = std::stoll(rest.substr(0, dash));
        return pid > 0 && pid <= INT_MAX ? pid_t(pid) : 0;
    }
    return 0;
}

double Seconds(const timespec& t) { return double(t.tv_sec) + double(t.tv_nsec) / 1e9; }

// Whether the process of pid may still be removing a folder last changed at changed: one of
// this user that started before then. The start, counted from boot, is put on the wall
// clock; a second's room covers the clocks' grains.
bool MayStillBeRemoving(pid_t pid, const timespec& changed)
{
    struct stat proc {};
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &proc) != 0 || proc.st_uid != ::geteuid())
        return false;
    const std::optional<platform::ProcessIdentity> id = platform::IdentifyProcess(pid);
    const long ticks = ::sysconf(_SC_CLK_TCK);
    timespec boot {}, now {};
    if (!id || ticks <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return true;
    const double started = Seconds(now) - (Seconds(boot) - double(id->startTime) / double(ticks));
    return started <= Seconds(changed) + 1.0;
}

} // namespace

int RemoveLeftAsideTempFolders(std::span<const char* const> names)
{
    const std::filesystem::path temp = platform::ExistingTempFolder();
    if (temp.empty())
        return 0;
    const int dir = ::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return 0;
    std::vector<std::string> doomed;
    platform::ForEachEntryAt(dir, [&](const char* entry) {
        const pid_t pid = AsidePid(entry, names);
        struct stat st {};
        if (pid != 0 && ::fstatat(dir, entry, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == ::geteuid() && !MayStillBeRemoving(pid, st.st_ctim))
            doomed.emplace_back(entry);
    });
    ::close(dir);
    int removed = 0;
    for (const std::string& entry : doomed)
        removed += platform::RemoveFromTempFolder(entry) ? 1 : 0;
    return removed;
}

void DeleteFileInBackground(std::filesystem::path& url)
{
    if (url.empty())
        return;
    // In the same folder, so the rename never leaves the file system.
    std::filesystem::path away = url.parent_path() / AsideName(url.filename().string());
    if (::rename(url.c_str(), away.c_str()) != 0)
        DeleteFile(url);
    else
        TheDeleter().Add([away]() mutable { DeleteFile(away); });
    url.clear();
}

void DeleteTempFolderInBackground(const char* name)
{
    if (!name || !IsContainedRelativePath(name))
        return;
    const std::filesystem::path relative(name);
    const std::filesystem::path away = relative.parent_path() / AsideName(relative.filename().string());
    if (!platform::RenameInTempFolder(relative, away.filename().string()))
        platform::RemoveFromTempFolder(relative); // not there, or not ours: as before
    else
        TheDeleter().Add([away] { platform::RemoveFromTempFolder(away); });
}

void WaitForBackgroundDeletes()
{
    TheDeleter().Wait();
}

void SetBackgroundDeleteProbe(std::function<void()> probe)
{
    TheDeleter().SetProbe(std::move(probe));
}

void StopBackgroundDeletes()
{
    TheDeleter().Stop();
}

} // namespace qv
