/*
 * Runs queued tasks one at a time on the thread inside Run, which sleeps in poll on a non-blocking
 * pipe. Post and Quit change the shared state under m_mutex and then write a zero byte to wake it.
 * A routed signal writes its own nonzero number, which Run turns into Quit(0).
 */
#include "app/bridge/MainLoop.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "app/bridge/SignalPipe.h"

namespace qv::app {

MainLoop::MainLoop()
{
    if (pipe2(m_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wakeFds[0] = m_wakeFds[1] = -1;
}

MainLoop::~MainLoop()
{
    // Must come before the close, or a later signal could write to a descriptor number already
    // reused.
    StopRoutingSignalsTo(m_wakeFds[1]);
    for (int fd : m_wakeFds)
        if (fd >= 0)
            close(fd);
}

void MainLoop::Post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    unsigned char b = 0;
    [[maybe_unused]] ssize_t n = write(m_wakeFds[1], &b, 1);
}

void MainLoop::Quit(int status)
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_status = status;
    }
    unsigned char b = 0;
    [[maybe_unused]] ssize_t n = write(m_wakeFds[1], &b, 1);
}

void MainLoop::StopOnSignals(std::initializer_list<int> sigs)
{
    RouteSignalsTo(m_wakeFds[1], sigs);
}

int MainLoop::Run()
{
    for (;;) {
        struct pollfd pfd {m_wakeFds[0], POLLIN, 0};
        int r = poll(&pfd, 1, -1);
        if (r < 0 && errno != EINTR)
            return 1;
        unsigned char buf[64];
        ssize_t n;
        bool signalled = false;
        while ((n = read(m_wakeFds[0], buf, sizeof buf)) > 0)
            for (ssize_t i = 0; i < n; ++i)
                signalled |= buf[i] != 0;
        if (signalled)
            Quit(0);
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(m_mutex);
                // Tested before each task, so Quit leaves the tasks still queued unrun.
                if (m_quit)
                    return m_status;
                if (m_tasks.empty())
                    break;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            // Called without the lock, so a task may itself call Post or Quit.
            task();
        }
    }
}

} // namespace qv::app
