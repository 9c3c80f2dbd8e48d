// A thread of its own that runs slow jobs one after another, so that the main loop never
// waits on them; each job's result is handed back through the poster the owner gives (the
// main thread's queue in the application), in the order the jobs were given.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qv {

class SerialWorker {
public:
    using Poster = std::function<void(std::function<void()>)>;

    // poster carries a finished job's hand-back to the thread that should see it.
    explicit SerialWorker(Poster poster);
    // Runs the jobs still waiting, then ends the thread; hand-backs not yet delivered are
    // the poster's to drop.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Any thread: work runs on the worker; then, if given, done is posted.
    void Run(std::function<void()> work, std::function<void()> done = nullptr);
    // Any thread: blocks until every job given before the call has run (its hand-back posted).
    void Wait();

private:
    void Loop();

    Poster m_poster;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::pair<std::function<void()>, std::function<void()>>> m_jobs; // guarded by m_mutex
    unsigned long long m_given = 0;    // guarded by m_mutex
    unsigned long long m_finished = 0; // guarded by m_mutex
    bool m_stop = false;               // guarded by m_mutex
    std::thread m_thread;
};

} // namespace qv
