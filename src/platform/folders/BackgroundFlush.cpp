#include "platform/folders/BackgroundFlush.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace qv::platform {
namespace {

struct Flush {
    std::filesystem::path file;
    bool newName = false;
};

// Never destroyed, and its thread never joined: a flush blocked on the disk at exit must not
// hold the process's end, and the thread touches nothing else.
struct Flusher {
    std::mutex mutex;
    std::condition_variable wake, done;
    std::deque<Flush> queue;
    uint64_t queued = 0, made = 0;
    bool running = false;

    void Run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return !queue.empty(); });
            Flush next = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            FlushFile(next.file, O_RDONLY);
            if (next.newName)
                FlushFile(next.file.parent_path().empty() ? "." : next.file.parent_path(), O_RDONLY | O_DIRECTORY);
            lock.lock();
            ++made;
            done.notify_all();
        }
    }

    static void FlushFile(const std::filesystem::path& path, int flags)
    {
        // A file replaced or removed meanwhile has nothing of ours left to flush.
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            return;
        ::fsync(fd);
        ::close(fd);
    }
};

Flusher& TheFlusher()
{
    static Flusher* flusher = new Flusher;
    return *flusher;
}

} // namespace

void FlushInBackground(const std::filesystem::path& file, bool newName)
{
    Flusher& f = TheFlusher();
    std::lock_guard lock(f.mutex);
    f.queue.push_back({file, newName});
    ++f.queued;
    if (!f.running) {
        f.running = true;
        std::thread([&f] { f.Run(); }).detach();
    }
    f.wake.notify_one();
}

void WaitForBackgroundFlushes()
{
    Flusher& f = TheFlusher();
    std::unique_lock lock(f.mutex);
    const uint64_t until = f.queued;
    f.done.wait(lock, [&] { return f.made >= until; });
}

} // namespace qv::platform
