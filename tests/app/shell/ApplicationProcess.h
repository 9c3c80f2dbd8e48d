// The application's own program in the build tree, and a start of it as a separate process
// whose output goes into files, for the tests that signal and time the real process.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace qv::test {

// Beside the resources the tests are pointed at; empty when they are not.
inline std::filesystem::path ApplicationProgram()
{
    const char* res = std::getenv("QV_RESOURCES_DIR");
    return res ? std::filesystem::path(res).parent_path().parent_path() / "bin/quorvane-manager" : std::filesystem::path();
}

// How a start is timed. The leak check a sanitised build runs when a process exits takes up to a
// second on a busy machine and is no part of the application's own ending: a start whose exit
// is timed runs without it (every other start of the tests keeps it).
enum class ExitCheck { Leaks, NoneTimed };

// The program started with args, standard output into out and standard error into console;
// 0 when it could not be started.
inline pid_t StartApplication(const std::filesystem::path& exe, const std::vector<std::string>& args,
                              const std::filesystem::path& out, const std::filesystem::path& console,
                              ExitCheck check = ExitCheck::Leaks)
{
    std::vector<std::string> variables;
    bool asan = false;
    for (char** e = environ; *e; ++e) {
        variables.emplace_back(*e);
        if (check == ExitCheck::NoneTimed && variables.back().rfind("ASAN_OPTIONS=", 0) == 0) {
            variables.back() += ":detect_leaks=0";
            asan = true;
        }
    }
    if (check == ExitCheck::NoneTimed && !asan)
        variables.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{exe.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Kills and reaps the started process when the test ends before it did (a failed check).
struct KillUnlessEnded {
    pid_t pid;
    bool done = false;
    ~KillUnlessEnded()
    {
        if (!done) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

} // namespace qv::test
