// What the benchmarks that run each side in a process of its own share: a work folder for
// the run, and a child run measured by GNU time (wall time and peak resident memory: a
// child of the benchmark's large process would inherit its peak otherwise).
#pragma once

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

} // namespace qv::bench
