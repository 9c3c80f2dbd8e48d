// The time some threads, of this process or of others, spent ready to run with no core free
// for them (the kernel's count of their waits in the run queue), over a span they all take
// part in: a call through a bus daemon to another process waits for a core in each of them
// on a busy machine. That time is the machine's, not the code's; a span less it holds a
// bound however loaded the machine, while a sleep, a lock or a late answer stays in it.
// Name only the threads on the span's path: each one's waits are subtracted, and a thread
// that wants a core all through the span (a busy worker beside it) would hide the code's own
// slowness behind its long wait.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace qv::test {

class RunQueueWaits {
public:
    // The main thread of process pid (readable until the process is reaped).
    void add(pid_t pid) { add(pid, "", true); }
    // The threads of process pid whose name starts with name (every thread for an empty
    // name), the ones there now and the ones started later.
    void addNamed(pid_t pid, const std::string& name) { add(pid, name, false); }
    // The calling thread.
    void addThisThread()
    {
        m_groups.push_back({"/proc/" + std::to_string(::getpid()) + "/task/" + std::to_string(::gettid()), "", true, {}});
        m_groups.back().at = Read(m_groups.back());
    }

    // Counts from now on.
    void restart()
    {
        for (Group& g : m_groups)
            g.at = Read(g);
    }
    // The waits of all the threads since the last restart (or add). A thread that has ended
    // since counts nothing; one started since counts all its waits.
    std::chrono::nanoseconds waited() const
    {
        int64_t sum = 0;
        for (const Group& g : m_groups)
            for (const auto& [tid, now] : Read(g)) {
                const auto before = g.at.find(tid);
                const int64_t from = before == g.at.end() ? 0 : before->second;
                sum += now > from ? now - from : 0;
            }
        return std::chrono::nanoseconds(sum);
    }
    // A span that began at the last restart less the waits: what it took of the threads' own.
    template <class Duration>
    std::chrono::milliseconds less(Duration span) const
    {
        const auto own = std::chrono::duration_cast<std::chrono::nanoseconds>(span) - waited();
        return std::chrono::duration_cast<std::chrono::milliseconds>(own.count() > 0 ? own
                                                                                      : std::chrono::nanoseconds(0));
    }

private:
    struct Group {
        std::string folder; // a thread's folder when one, else the process's
        std::string name;
        bool one;
        std::map<std::string, int64_t> at; // queued time by thread
    };
    void add(pid_t pid, const std::string& name, bool one)
    {
        m_groups.push_back({"/proc/" + std::to_string(pid), name, one, {}});
        m_groups.back().at = Read(m_groups.back());
    }
    static std::map<std::string, int64_t> Read(const Group& g)
    {
        std::map<std::string, int64_t> out;
        if (g.one) {
            if (const int64_t q = Queued(g.folder + "/schedstat"); q >= 0)
                out[""] = q;
            return out;
        }
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator(g.folder + "/task", ec)) {
            std::ifstream comm(task.path() / "comm");
            std::string threadName;
            std::getline(comm, threadName);
            if (threadName.rfind(g.name, 0) != 0)
                continue;
            if (const int64_t q = Queued(task.path() / "schedstat"); q >= 0)
                out[task.path().filename().string()] = q;
        }
        return out;
    }
    // -1 when the thread is gone.
    static int64_t Queued(const std::filesystem::path& stats)
    {
        std::ifstream in(stats);
        int64_t running = 0, queued = -1;
        in >> running >> queued;
        return queued;
    }

    std::vector<Group> m_groups;
};

} // namespace qv::test
