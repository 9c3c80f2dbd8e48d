// How long a process took to end from outside, in the terms a busy machine cannot blur: the
// whole span, and the part of it in which a thread of the process or of a process it started
// (a simulated scanner, a helper) was ready to run with no core free for it (the kernel's
// per-thread run-queue count, sampled while it ends). The span less that part is what the end
// needed of its own: its work and its own waits (a sleep, a join of a sleeping thread, a slow
// poll). Printed beside it: the part in which none of those threads ran or was ready. The
// counts stay readable until the process is reaped, so the end is seen with waitid's WNOWAIT
// and the caller reaps it afterwards.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

class EndingTime {
public:
    struct Span {
        std::chrono::milliseconds wall{0};   // signal to exit
        std::chrono::milliseconds queued{0}; // some thread ready to run and no core for it
        std::chrono::milliseconds idle{0};   // no thread running or ready
        // The span less the waits for a core: what the process needed of its own.
        std::chrono::milliseconds own() const { return wall > queued ? wall - queued : std::chrono::milliseconds(0); }
    };

    // Before the signal: the counts of the threads the process has now.
    explicit EndingTime(pid_t pid) : m_pid(pid), m_last(Threads()) {}

    // Waits up to limit for the process to end, sampling its threads every few milliseconds;
    // the span when it ended (not yet reaped), nothing when it did not.
    std::optional<Span> WaitForEnd(std::chrono::milliseconds limit)
    {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto before = start;
        std::chrono::nanoseconds queued{0}, idle{0};
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            siginfo_t info{};
            const bool ended = waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                               info.si_pid == m_pid;
            const auto now = Clock::now();
            const std::chrono::nanoseconds step = now - before;
            before = now;
            // Over the step: the longest run-queue wait of one thread stands for the time some
            // thread waited for a core (never more than the step: they overlap), and the step
            // less all the threads' running and waiting for what none of them was doing.
            std::chrono::nanoseconds longestQueued{0}, busy{0};
            const auto threads = Threads();
            for (const auto& [tid, counts] : threads) {
                const auto was = m_last.find(tid);
                const Counts from = was == m_last.end() ? Counts{} : was->second;
                longestQueued = std::max(longestQueued, counts.queued - from.queued);
                busy += counts.running - from.running + counts.queued - from.queued;
            }
            queued += std::min(longestQueued, step);
            idle += busy < step ? step - busy : std::chrono::nanoseconds(0);
            for (const auto& [tid, counts] : threads)
                m_last[tid] = counts;
            if (ended) {
                using std::chrono::duration_cast;
                using std::chrono::milliseconds;
                return Span{duration_cast<milliseconds>(now - start), duration_cast<milliseconds>(queued),
                            duration_cast<milliseconds>(idle)};
            }
            if (now - start > limit)
                return std::nullopt;
        }
    }

private:
    struct Counts {
        std::chrono::nanoseconds running{0}, queued{0};
    };

    // The threads of the process and of the processes it started, by thread id.
    std::map<long, Counts> Threads() const
    {
        std::map<long, Counts> out;
        std::vector<long> processes{long(m_pid)};
        for (size_t i = 0; i < processes.size(); ++i) {
            const std::string tasks = "/proc/" + std::to_string(processes[i]) + "/task";
            DIR* dir = opendir(tasks.c_str());
            if (!dir)
                continue;
            while (const dirent* e = readdir(dir)) {
                if (e->d_name[0] == '.')
                    continue;
                const std::string task = tasks + "/" + e->d_name;
                std::ifstream stats(task + "/schedstat");
                uint64_t running = 0, queued = 0;
                if (stats >> running >> queued)
                    out[std::stol(e->d_name)] = {std::chrono::nanoseconds(running), std::chrono::nanoseconds(queued)};
                std::ifstream children(task + "/children");
                for (long child = 0; children >> child;)
                    processes.push_back(child);
            }
            closedir(dir);
        }
        return out;
    }

    pid_t m_pid;
    std::map<long, Counts> m_last;
};

} // namespace qv::test
