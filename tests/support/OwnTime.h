// How long the calling thread took over a span, less the time it spent ready to run with no
// core free for it (the kernel's count of its waits in the run queue): what the span took of
// the thread's own, whatever else keeps a busy machine's cores. A wait of the thread's own (a
// lock, a reply, a sleep) stays in it, and so does its own work; waited() is the waits alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>

namespace qv::test {

class OwnTime {
public:
    OwnTime() : m_start(std::chrono::steady_clock::now()), m_stats(Stats()) {}

    // The span less the thread's time in the run queue.
    std::chrono::milliseconds elapsed() const { return Less(Stats().queued - m_stats.queued); }
    // The span less that and the thread's time on a core: how long it waited on its own
    // account (a lock, a reply, a sleep), however slowly a busy machine ran its work.
    std::chrono::milliseconds waited() const
    {
        const Counts now = Stats();
        return Less(now.queued - m_stats.queued + now.running - m_stats.running);
    }
    // The thread's time on a core over the span.
    std::chrono::milliseconds worked() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Stats().running - m_stats.running);
    }

private:
    struct Counts {
        std::chrono::nanoseconds running, queued;
    };
    static Counts Stats()
    {
        std::ifstream stats("/proc/thread-self/schedstat");
        uint64_t running = 0, queued = 0;
        stats >> running >> queued;
        return {std::chrono::nanoseconds(running), std::chrono::nanoseconds(queued)};
    }
    std::chrono::milliseconds Less(std::chrono::nanoseconds part) const
    {
        const auto wall = std::chrono::steady_clock::now() - m_start;
        return std::chrono::duration_cast<std::chrono::milliseconds>(part < wall ? wall - part
                                                                                   : decltype(wall)::zero());
    }

    std::chrono::steady_clock::time_point m_start;
    Counts m_stats;
};

} // namespace qv::test
