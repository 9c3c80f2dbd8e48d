// How long the calling thread took over a span, less the time it spent ready to run with no
// core free for it (the kernel's count of its waits in the run queue): what the span took of
// the thread's own, whatever else keeps a busy machine's cores. A wait of the thread's own (a
// lock, a reply, a sleep) stays in it, and so does its own work.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>

namespace qv::test {

class OwnTime {
public:
    OwnTime() : m_start(std::chrono::steady_clock::now()), m_queued(Queued()) {}

    std::chrono::milliseconds elapsed() const
    {
        const auto wall = std::chrono::steady_clock::now() - m_start;
        const auto queued = Queued() - m_queued;
        return std::chrono::duration_cast<std::chrono::milliseconds>(queued < wall ? wall - queued
                                                                                     : decltype(wall)::zero());
    }

    // The calling thread's time in the run queue since it started.
    static std::chrono::nanoseconds Queued()
    {
        std::ifstream stats("/proc/thread-self/schedstat");
        uint64_t running = 0, waiting = 0;
        stats >> running >> waiting;
        return std::chrono::nanoseconds(waiting);
    }

private:
    std::chrono::steady_clock::time_point m_start;
    std::chrono::nanoseconds m_queued;
};

} // namespace qv::test
