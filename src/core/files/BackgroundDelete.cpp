#include "core/files/BackgroundDelete.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/files/FileDelete.h"
#include "core/files/FileErrors.h"
#include "platform/folders/Folders.h"
#include "platform/folders/TempFolderRename.h"

namespace qv {
namespace {

class Deleter {
public:
    ~Deleter() { Stop(); }

    // False while a stop ends the thread: the caller removes the file itself.
    bool Add(std::function<void()> removal)
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        if (!m_thread.joinable()) {
            m_stop = false;
            m_thread = std::thread([this] { Loop(); });
        }
        m_queue.push_back(std::move(removal));
        ++m_given;
        m_wake.notify_one();
        return true;
    }
    void SetProbe(std::function<void()> probe)
    {
        std::lock_guard lock(m_mutex);
        m_probe = std::move(probe);
    }
    void Wait()
    {
        std::unique_lock lock(m_mutex);
        const unsigned long long target = m_given;
        m_idle.wait(lock, [&] { return m_done >= target; });
    }
    void Stop()
    {
        std::thread ending;
        {
            std::lock_guard lock(m_mutex);
            m_stop = m_stopping = true;
            ending = std::move(m_thread);
        }
        m_wake.notify_one();
        if (ending.joinable())
            ending.join();
        std::lock_guard lock(m_mutex);
        m_stopping = false;
    }

private:
    void Loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            // A stop still removes what was given: a file asked to go does not stay.
            if (m_queue.empty())
                return;
            std::function<void()> next = std::move(m_queue.front());
            m_queue.pop_front();
            const std::function<void()> probe = m_probe;
            lock.unlock();
            if (probe)
                probe();
            next();
            lock.lock();
            ++m_done;
            m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue;  // guarded by m_mutex
    unsigned long long m_given = 0;            // guarded by m_mutex
    unsigned long long m_done = 0;             // guarded by m_mutex
    bool m_stop = false;                       // guarded by m_mutex
    bool m_stopping = false;                   // guarded by m_mutex
    std::thread m_thread;                      // guarded by m_mutex
    std::function<void()> m_probe;             // guarded by m_mutex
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
    else if (!TheDeleter().Add([away]() mutable { DeleteFile(away); }))
        DeleteFile(away);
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
    else if (!TheDeleter().Add([away] { platform::RemoveFromTempFolder(away); }))
        platform::RemoveFromTempFolder(away);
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
