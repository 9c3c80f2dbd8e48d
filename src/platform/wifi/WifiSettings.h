// Where the framework looks for scanners and how long it waits. Production reads these
// from the application's settings; tests point them at a loopback address.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace qv::platform {

struct QvWifiSettings {
    // Where search requests of a general search go (IPv4, dotted).
    std::string broadcastAddress = "255.255.255.255";
    // The UDP port scanners listen on for search requests.
    uint16_t discoveryPort = 52217;
    // The local address the finder's sockets bind to (answers, power-on announcements).
    std::string localAddress = "0.0.0.0";
    // Every exchange with a scanner ends within its time-out (real time: these are sockets).
    std::chrono::milliseconds connectTimeout{3000};
    std::chrono::milliseconds exchangeTimeout{10000};
    // The hardware-status call with its normal-timeout switch clear (polls).
    std::chrono::milliseconds shortTimeout{1000};
    // Time the scanner may take for one page's image data.
    std::chrono::milliseconds imageTimeout{60000};
};

} // namespace qv::platform
