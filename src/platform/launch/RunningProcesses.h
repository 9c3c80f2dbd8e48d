// The running processes as the kernel lists them (/proc): each one's id, command name and
// state. Used to keep tools that must not run beside the manager apart. Any thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

struct RunningProcess {
    pid_t pid = 0;
    std::string command; // the kernel's command name (at most 15 bytes)
    char state = '?';    // 'Z' for a zombie
};

// Every process of procFolder (normally /proc); nullopt when the folder cannot be read.
std::optional<std::vector<RunningProcess>> ListRunningProcesses(const std::filesystem::path& procFolder = "/proc");
// True when a process other than a zombie has exactly this command name.
bool IsCommandRunning(const std::vector<RunningProcess>& processes, std::string_view command);

} // namespace qv::platform
