/*
 * Starts a permission tool as a child process and waits for it with a time limit. The decimal mode
 * is first read as octal and cut down to owner bits, then handed to the tool as text. A child that
 * outlasts the limit is killed and reaped before the call returns.
 */
#include "core/files/Permission.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/clock/Clock.h"

extern char** environ;

namespace qv {
namespace {

constexpr int kPollMs = 50;
constexpr int kTimeoutMs = 10000;

// The decimal digits of mode read as octal digits; -1 when one is not octal.
int OctalFromDigits(int mode)
{
    if (mode < 0 || mode > 7777)
        return -1;
    int value = 0, scale = 1;
    // 755 gives 5 * 1 + 5 * 8 + 7 * 64 = 493, which is octal 755.
    for (int m = mode; m > 0; m /= 10, scale *= 8) {
        int digit = m % 10;
        if (digit > 7)
            return -1;
        value += digit * scale;
    }
    return value;
}

} // namespace

bool RunPermissionTool(const std::filesystem::path& tool, const char* path, int mode)
{
    struct stat st {};
    if (!path || stat(path, &st) != 0 || access(tool.c_str(), X_OK) != 0)
        return false;
    int octal = OctalFromDigits(mode);
    if (octal < 0)
        return false;
    // With 755 a folder gets 700 and a file 600; set-id and sticky bits are dropped too.
    octal &= S_ISDIR(st.st_mode) ? 0700 : 0600;
    char modeText[8];
    std::snprintf(modeText, sizeof modeText, "%o", static_cast<unsigned>(octal));

    std::string toolPath = tool.string();
    std::string target = path;
    // "--" keeps a path that starts with "-" from being read as an option.
    char* argv[] = {toolPath.data(), modeText, const_cast<char*>("--"), target.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, toolPath.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    for (int waited = 0;; waited += kPollMs) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0 && errno != EINTR)
            return false;
        // Tested after waitpid, so a tool that ends during the last sleep still counts: 200
        // sleeps, 201 looks.
        if (waited >= kTimeoutMs)
            break;
        platform::SleepMs(kPollMs);
    }
    // Do not leave the tool behind.
    kill(pid, SIGKILL);
    // SIGKILL cannot be ignored, so this blocking wait ends and leaves no zombie.
    waitpid(pid, nullptr, 0);
    return false;
}

bool ConvertFileAndDirectoryPermission(const char* path, int mode)
{
    return RunPermissionTool("/bin/chmod", path, mode);
}

} // namespace qv
