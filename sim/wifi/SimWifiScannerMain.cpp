// The simulated Wi-Fi scanner as a process of its own, on a loopback address:
//   qv-sim-wifi [--product kT900|kT300] [--address 127.x.y.z] [--discovery-port N]
//               [--password TEXT] [--host-id HEX] [--sheets N]
// It prints its discovery and control ports and answers until it is interrupted.
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "sim/render/PageRenderer.h"
#include "sim/wifi/SimWifiScanner.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

bool Loopback(const std::string& address)
{
    in_addr a{};
    return inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

int Usage()
{
    std::fprintf(stderr, "usage: qv-sim-wifi [--product kT900|kT300] [--address 127.x.y.z] [--discovery-port N] "
                         "[--password TEXT] [--host-id HEX] [--sheets N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    qv::sim::SimWifiOptions options;
    int sheets = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        if (arg == "--product" && (value == "kT900" || value == "kT300")) {
            options.productId = value == "kT300" ? 0x13F4 : 0x132B;
            options.name = value + "-Sim";
        } else if (arg == "--address") {
            options.address = value;
        } else if (arg == "--discovery-port") {
            options.discoveryPort = uint16_t(std::strtoul(value.c_str(), nullptr, 10));
        } else if (arg == "--password" && value.size() <= 63) {
            options.password = value;
        } else if (arg == "--host-id") {
            options.ownerHostId = std::strtoull(value.c_str(), nullptr, 16);
        } else if (arg == "--sheets") {
            sheets = std::atoi(value.c_str());
        } else {
            return Usage();
        }
    }
    // It never answers anywhere but on this machine.
    if (!Loopback(options.address)) {
        std::fprintf(stderr, "qv-sim-wifi: %s is not a loopback address\n", options.address.c_str());
        return 2;
    }
    qv::sim::SimWifiScanner scanner(options);
    if (sheets > 0) {
        qv::sim::PageLayout layout = qv::sim::PageRenderer::OneTextLine(300);
        const auto jpeg = qv::sim::PageRenderer::RenderJpeg(layout);
        scanner.Model().LoadSheets(std::vector<qv::sim::SimSheet>(
            size_t(sheets), qv::sim::SimSheet{jpeg, jpeg, uint32_t(layout.areaHeightMm / 25.4 * 300)}));
    }
    if (!scanner.Start()) {
        std::fprintf(stderr, "qv-sim-wifi: cannot listen on %s\n", options.address.c_str());
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("discovery %s:%u control %u\n", options.address.c_str(), scanner.DiscoveryPort(),
                scanner.ControlPort());
    std::fflush(stdout);
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    scanner.Stop();
    return 0;
}
