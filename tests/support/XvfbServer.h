// A private X server for one test (Xvfb on a display number it picks, no network). Skips
// the test when Xvfb is not installed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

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
        // Xvfb picks a free display itself and writes its number to the pipe.
        XServerTurn turn;
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        m_server = fork();
        ASSERT_GE(m_server, 0);
        if (m_server == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                  screen, static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        m_display = ":" + number;
        // A client started next connects through the server's socket: the server must be
        // taking connections there by then.
        ASSERT_TRUE(AcceptsConnectionsWithin("/tmp/.X11-unix/X" + number, 10000))
            << "Xvfb on " << m_display << " does not accept connections";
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
    std::string m_display;
    pid_t m_server = 0;
};

} // namespace qv::test
