// What the benchmarks that run each side in a process of its own share: a work folder for
// the run, and a child run measured by GNU time (wall time and peak resident memory: a
// child of the benchmark's large process would inherit its peak otherwise).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace qv::bench {

// A folder of the system's temporary folder made once per process: "<prefix>.XXXXXX".
inline std::filesystem::path WorkFolder(const char* prefix)
{
    static const std::filesystem::path folder = [prefix] {
        std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + ".XXXXXX")).string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        return std::filesystem::path(tmpl);
    }();
    return folder;
}

struct ChildRun {
    double seconds = 0;
    double peakMB = 0;
    bool ok = false;
};

// Runs args under GNU time, which writes the peak into peakFile; ok when it exits with 0.
inline ChildRun SpawnMeasured(std::vector<std::string> args, const std::filesystem::path& peakFile)
{
    args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", peakFile.string()});
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return {};
    int status = 0;
    waitpid(pid, &status, 0);
    ChildRun r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream in(peakFile);
    double kb = 0;
    in >> kb;
    r.peakMB = kb / 1024.0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && kb > 0;
    return r;
}

// A child whose standard output and error come through a pipe, read as they arrive.
struct OutputChild {
    pid_t pid = 0;
    int out = -1;
    std::string text;
    std::chrono::steady_clock::time_point started;

    // Reads until the text holds line or the time is up; false then.
    bool WaitFor(const std::string& line, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (text.find(line) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0)
                return false;
            text.append(buf, size_t(n));
        }
        return true;
    }
    // Seconds since the start.
    double Seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    // Drains what arrived without waiting, so the child never blocks on a full pipe.
    void Drain()
    {
        char buf[4096];
        while (::read(out, buf, sizeof buf) > 0) {
        }
    }
};

// Starts argv[0] with argv and exactly env, its output into the child's pipe.
inline bool SpawnWithOutput(OutputChild& c, std::vector<std::string> argv, std::vector<std::string> env)
{
    std::vector<char*> args, envp;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    c.started = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&c.pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    c.out = fds[0];
    return rc == 0;
}

} // namespace qv::bench
