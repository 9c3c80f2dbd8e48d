/*
 * Runs queued jobs in order on one thread, outside the lock, so a job may itself call Run. Two
 * counters, jobs given and jobs finished, let Wait tell when the jobs before it are through.
 */
#include "core/util/SerialWorker.h"

namespace qv {

SerialWorker::SerialWorker(Poster poster) : m_poster(std::move(poster)), m_thread([this] { Loop(); }) {}

SerialWorker::~SerialWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SerialWorker::Run(std::function<void()> work, std::function<void()> done)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.emplace_back(std::move(work), std::move(done));
        ++m_given;
    }
    m_wake.notify_one();
}

void SerialWorker::Wait()
{
    std::unique_lock lock(m_mutex);
    // Jobs given later do not prolong the wait. A job must not call Wait, since its own count
    // rises only after it returns.
    const unsigned long long target = m_given;
    m_idle.wait(lock, [&] { return m_finished >= target; });
}

void SerialWorker::Loop()
{
    for (;;) {
        std::pair<std::function<void()>, std::function<void()>> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            // Stopping ends the loop only once the queue is empty, so the destructor's join drains
            // it first.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        if (job.first)
            job.first();
        if (job.second && m_poster)
            m_poster(std::move(job.second));
        {
            std::lock_guard lock(m_mutex);
            ++m_finished;
        }
        m_idle.notify_all();
    }
}

} // namespace qv
