// A private X server for one test (Xvfb on a free display number, no network). Skips
// the test when Xvfb is not installed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/SocketReady.h"

namespace qv::test {

// X servers start and end one at a time across the test processes: a server that ends removes
// its display's socket and lock files, which a server starting at that moment may have just
// taken for the same display number.
class XServerTurn {
public:
    XServerTurn() : m_fd(::open("/tmp/qv-test-xserver.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~XServerTurn()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    XServerTurn(const XServerTurn&) = delete;
    XServerTurn& operator=(const XServerTurn&) = delete;

private:
    int m_fd;
};

class XvfbServer {
public:
    // Call from SetUp inside ASSERT_NO_FATAL_FAILURE; check IsSkipped() afterwards.
    void Start(const char* screen = "320x240x24")
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            GTEST_SKIP() << "Xvfb is not installed";
        // The display number is chosen here, never by the server's own search: that search
        // binds the socket of every display it tries, and a try on a display in use replaces
        // that server's socket file and removes its lock file, so its clients cannot connect.
        XServerTurn turn;
        for (int number = kFirstDisplay; number < kFirstDisplay + kDisplays; ++number) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            if (::access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0 ||
                ::access(socket.c_str(), F_OK) == 0 || AbstractSocketInUse(socket))
                continue;
            const std::string display = ":" + std::to_string(number);
            m_server = fork();
            ASSERT_GE(m_server, 0);
            if (m_server == 0) {
                execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-nolisten", "tcp", "-screen", "0", screen,
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            // A server of someone else's that took the number meanwhile makes ours end: the
            // next number is tried then.
            for (int waited = 0; waited < 10000; waited += 5) {
                if (::waitpid(m_server, nullptr, WNOHANG) == m_server) {
                    m_server = 0;
                    break;
                }
                if (AcceptsConnections(socket)) {
                    m_display = display;
                    return;
                }
                ::usleep(5000);
            }
            if (m_server == 0)
                continue;
            FAIL() << "Xvfb on " << display << " does not accept connections";
        }
        FAIL() << "no free display for Xvfb";
    }
    ~XvfbServer()
    {
        if (m_server > 0) {
            XServerTurn turn;
            kill(m_server, SIGTERM);
            waitpid(m_server, nullptr, 0);
        }
    }

    const std::string& display() const { return m_display; }

private:
    static constexpr int kFirstDisplay = 20; // clear of a desktop's own displays
    static constexpr int kDisplays = 400;

    // Whether a server listens on the abstract socket of that name (Linux), which the
    // servers bind beside the file.
    static bool AbstractSocketInUse(const std::string& socket)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, socket.data(), socket.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address),
                                         socklen_t(offsetof(sockaddr_un, sun_path) + 1 + socket.size())) == 0;
        ::close(fd);
        return connected;
    }

    std::string m_display;
    pid_t m_server = 0;
};

} // namespace qv::test
