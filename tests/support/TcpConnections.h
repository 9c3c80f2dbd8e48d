// The application's TCP connections as the kernel lists them, for the tests that check which
// scanners a process is connected to.
#pragma once

#include <arpa/inet.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace qv::test {

// The established TCP connections whose far end is at this IPv4 address: the application's
// connections to the scanner listening there.
inline int ConnectionsTo(const std::string& address)
{
    in_addr wanted{};
    if (inet_pton(AF_INET, address.c_str(), &wanted) != 1)
        return -1;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", wanted.s_addr);
    std::ifstream table("/proc/net/tcp");
    int n = 0;
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream in(line);
        std::string slot, local, remote, state;
        in >> slot >> local >> remote >> state;
        n += remote.rfind(hex, 0) == 0 && state == "01";
    }
    return n;
}

} // namespace qv::test
