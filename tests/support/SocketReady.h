// Whether a server of the test's own (a bus daemon, say) accepts connections on its Unix
// socket yet: the socket's file is there from the server's bind, a moment before it listens.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace qv::test {

inline bool AcceptsConnections(const std::filesystem::path& socketPath)
{
    const std::string path = socketPath.string();
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path)
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Waits up to ms for the server to accept connections.
inline bool AcceptsConnectionsWithin(const std::filesystem::path& socketPath, int ms)
{
    for (int waited = 0; waited < ms; waited += 5) {
        if (AcceptsConnections(socketPath))
            return true;
        ::usleep(5000);
    }
    return AcceptsConnections(socketPath);
}

} // namespace qv::test
