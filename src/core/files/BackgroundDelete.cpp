#include "core/files/BackgroundDelete.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/files/FileDelete.h"
#include "core/files/FileErrors.h"
#include "core/util/SerialWorker.h"
#include "platform/folders/Folders.h"
#include "platform/folders/TempFolderRename.h"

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

// A hidden name of its own beside name, for the time it waits for its removal.
std::string AsideName(const std::string& name)
{
    static std::atomic<unsigned long> counter{0};
    char tag[48];
    std::snprintf(tag, sizeof tag, ".deleting-%ld-%lu", long(::getpid()), counter.fetch_add(1));
    return "." + name + tag;
}

} // namespace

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
