/*
 * Parses the stat file of each numerically named entry into a snapshot, which the command check
 * then searches without reading /proc again.
 */
#include "platform/launch/RunningProcesses.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace qv::platform {

std::optional<std::vector<RunningProcess>> ListRunningProcesses(const std::filesystem::path& procFolder)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(procFolder, ec);
    if (ec)
        return std::nullopt;
    std::vector<RunningProcess> out;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        // all_of is true for an empty name, so that is ruled out first.
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        // "pid (comm) S ...": the command may hold spaces and parentheses; it ends at the last ')'.
        std::ifstream in(entry.path() / "stat");
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string stat = ss.str();
        // For "7 (a b) c) S 1", open is 2 and close is 9: the command is the 6 characters "a b)
        // c", and the state at 11 is 'S'.
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open || close + 2 >= stat.size())
            continue; // ended while we looked
        RunningProcess p;
        p.pid = pid_t(std::stol(name));
        p.command = stat.substr(open + 1, close - open - 1);
        p.state = stat[close + 2];
        out.push_back(std::move(p));
    }
    return out;
}

bool IsCommandRunning(const std::vector<RunningProcess>& processes, std::string_view command)
{
    // A zombie has ended but stays listed until its parent reaps it.
    for (const RunningProcess& p : processes)
        if (p.command == command && p.state != 'Z')
            return true;
    return false;
}

} // namespace qv::platform
