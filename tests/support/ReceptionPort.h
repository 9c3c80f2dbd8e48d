// Reception ports for tests that start the whole application on a simulated Wi-Fi scanner.
// The application listens there for the scanners' power-on announcements, on loopback when its
// scanner is simulated: runs side by side that all kept the default (53220) would each try to
// open it, and every run but the first would stop at the alert that says the port is taken.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "settings/QVMainConfig.h"

namespace qv::test {

// A loopback UDP port among those the application takes that is not its default (53221 to
// 65535), bound to *fd for the caller to keep or close; 0 when none is free. The search starts
// from the process number, so test processes side by side pick apart.
inline uint16_t BindLoopbackReceptionPort(int* fd)
{
    constexpr int kFirst = 53221, kCount = 65535 - kFirst + 1;
    const int start = int(getpid() % kCount);
    for (int i = 0; i < kCount; ++i) {
        const auto port = uint16_t(kFirst + (start + i) % kCount);
        const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            break;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            *fd = s;
            return port;
        }
        ::close(s);
    }
    *fd = -1;
    return 0;
}

// Gives the profile in the current home a reception port of its own, unless it names one
// already (a test that chose the port itself); false when the profile could not take it.
inline bool KeepOwnReceptionPort()
{
    constexpr long kReceptionPortKey = 114;
    settings::QVMainConfig config;
    if (config.openConfig(0) != 0)
        return false;
    bool ok = true;
    if (config.readObjectValueForKey(kReceptionPortKey) == nullptr) {
        int fd = -1;
        const uint16_t port = BindLoopbackReceptionPort(&fd);
        if (fd >= 0)
            ::close(fd);
        ok = port != 0;
        if (ok)
            config.saveConfigValue(long(port), kReceptionPortKey);
    }
    config.closeConfig();
    return ok;
}

} // namespace qv::test
