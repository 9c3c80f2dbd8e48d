// The helper thread of the duplex faces: one job at a time, handed over under a mutex.
#include "platform/imaging/FacePair.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include <sched.h>

namespace qv::imaging {
namespace {

class FaceHelper {
public:
    ~FaceHelper()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // Runs job on the helper thread and front here; false (nothing run) when the helper
    // cannot be started.
    bool Run(const std::function<void()>& job, const std::function<void()>& front)
    {
        std::lock_guard turn(m_turn);
        {
            std::lock_guard lock(m_mutex);
            if (!m_thread.joinable()) {
                try {
                    m_thread = std::thread([this] { Loop(); });
                } catch (const std::system_error&) {
                    return false;
                }
            }
            m_job = &job;
            m_done = false;
        }
        m_wake.notify_all();
        // The helper holds a reference to job: wait for it however front ends.
        struct Wait {
            FaceHelper& helper;
            ~Wait()
            {
                std::unique_lock lock(helper.m_mutex);
                helper.m_wake.wait(lock, [this] { return helper.m_done; });
            }
        } wait{*this};
        front();
        return true;
    }

private:
    void Loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_job; });
            if (m_stop)
                return;
            const std::function<void()>* job = m_job;
            lock.unlock();
            (*job)();
            lock.lock();
            m_job = nullptr;
            m_done = true;
            m_wake.notify_all();
        }
    }

    std::mutex m_turn;  // one sheet at a time
    std::mutex m_mutex; // guards m_job, m_done, m_stop and the thread's start
    std::condition_variable m_wake;
    const std::function<void()>* m_job = nullptr;
    bool m_done = false;
    bool m_stop = false;
    std::thread m_thread;
};

FaceHelper& Helper()
{
    static FaceHelper helper;
    return helper;
}

} // namespace

bool SecondCoreFree()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                                   : int(std::thread::hardware_concurrency());
    if (cores < 2)
        return false;
    double load = 0;
    // Without a load figure the cores are taken as free.
    return getloadavg(&load, 1) != 1 || load <= cores - 1;
}

void RunFaces(const std::function<void()>& front, const std::function<void()>& back, bool sideBySide)
{
    if (sideBySide && Helper().Run(back, front))
        return;
    front();
    back();
}

} // namespace qv::imaging
