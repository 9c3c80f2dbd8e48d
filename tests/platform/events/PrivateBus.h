// A session bus of the test's own (its own dbus-daemon, its address in
// DBUS_SESSION_BUS_ADDRESS for the test's scope), open to every user so that a caller
// under another uid can reach the receiver and be refused by it. Also: running a command
// while the test's Qt loop keeps serving events.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include "support/ScopedEnv.h"
#include "support/ServeEvents.h"
#include "support/SocketReady.h"

extern char** environ;

namespace qv::test {

// Serves Qt events until done() or timeoutMs passed; done()'s last answer.
inline bool ServeUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        ServeEventsFor(5);
    }
    return true;
}

struct CommandResult {
    int status = -1; // exit code; -1 when it did not end in time
    std::string output; // standard output and error
    pid_t pid = 0;
};

// Runs argv (no shell) while serving Qt events, so that a receiver of this thread answers it.
inline CommandResult RunServing(const std::vector<std::string>& argv, int timeoutMs = 10000)
{
    CommandResult result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int rc = posix_spawnp(&result.pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return result;
    }
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    int wstatus = 0;
    bool ended = ServeUntil(
        [&] {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
                result.output.append(buf, size_t(n));
            return ::waitpid(result.pid, &wstatus, WNOHANG) == result.pid;
        },
        timeoutMs);
    if (!ended) {
        ::kill(result.pid, SIGKILL);
        ::waitpid(result.pid, &wstatus, 0);
    } else {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
            result.output.append(buf, size_t(n));
        result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128;
    }
    ::close(fds[0]);
    return result;
}

class PrivateBus {
public:
    // serviceDir: the bus starts the services described there when they are called for (with
    // the environment of the test at this construction); none by default.
    explicit PrivateBus(const std::filesystem::path& serviceDir = {})
    {
        char tmpl[] = "/tmp/qvbus.XXXXXX";
        if (!::mkdtemp(tmpl))
            throw std::runtime_error("mkdtemp failed");
        m_dir = tmpl;
        // Another uid must reach the socket to be refused by the receiver, not by the file system.
        std::filesystem::permissions(m_dir, std::filesystem::perms(0755));
        m_address = "unix:path=" + (m_dir / "socket").string();
        std::ofstream(m_dir / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>"
            << m_address
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy>"
            << (serviceDir.empty() ? std::string() : "<servicedir>" + serviceDir.string() + "</servicedir>")
            << "</busconfig>\n";
        std::string config = "--config-file=" + (m_dir / "bus.conf").string();
        const char* args[] = {"dbus-daemon", "--nofork", "--nopidfile", config.c_str(), nullptr};
        // The bus ends with the test process, also when the test is killed or stops on a
        // sanitizer report, and it never holds the test's output: a runner waits for that
        // output to close, and a bus left behind would hold the runner until its time-out.
        const pid_t parent = ::getpid();
        m_daemon = ::fork();
        if (m_daemon < 0)
            throw std::runtime_error("dbus-daemon could not be started");
        if (m_daemon == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(127);
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, 0);
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            ::execvp(args[0], const_cast<char**>(args));
            ::_exit(127);
        }
        AcceptsConnectionsWithin(m_dir / "socket", 10000);
        m_env.Set("DBUS_SESSION_BUS_ADDRESS", m_address);
    }
    ~PrivateBus()
    {
        ::kill(m_daemon, SIGTERM);
        ::waitpid(m_daemon, nullptr, 0);
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return m_address; }

private:
    std::filesystem::path m_dir;
    std::string m_address;
    pid_t m_daemon = 0;
    ScopedEnv m_env;
};

} // namespace qv::test
