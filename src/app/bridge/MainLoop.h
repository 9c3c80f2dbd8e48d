// The main thread's loop: runs posted tasks in order until asked to quit; SIGINT and
// SIGTERM ask it to quit through a self-pipe, so the handler does nothing unsafe.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>

namespace qv::app {

class MainLoop {
public:
    MainLoop();
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // Any thread: queue task for the main thread.
    void Post(std::function<void()> task);
    // Any thread: end Run after the task running now.
    void Quit(int status = 0);
    // Main thread: the loop quits when one of the signals arrives.
    void StopOnSignals(std::initializer_list<int> sigs);
    // Main thread: runs until Quit; answers the status given to Quit.
    int Run();

private:
    int m_wakeFds[2] = {-1, -1};
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks; // guarded by m_mutex
    bool m_quit = false;                       // guarded by m_mutex
    int m_status = 0;                          // guarded by m_mutex
};

} // namespace qv::app
