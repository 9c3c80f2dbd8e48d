// The simulated Wi-Fi scanner as a process of its own, on a loopback address:
//   qv-sim-wifi [--product kT900|kT300] [--address 127.x.y.z] [--discovery-port N]
//               [--password TEXT] [--host-id HEX] [--sheets N] [--mac xx:xx:xx:xx:xx:xx] [--panel]
// It prints its discovery and control ports and answers until it is interrupted. With
// --panel, lines on its standard input work its panel: "button" presses the scan button, "load N" puts N
// more sheets into the hopper, "sheets" prints "sheets N" (those left); when its input
// ends (the program that started it went) it ends too.
// Signals reach it where no panel does (it is the child of the program that started it):
// SIGUSR1 switches it off and on (its connections drop, its reservation goes); SIGUSR2
// switches answering every handshake with a wrong proof on or off.
#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "sim/demo/SimulatedRun.h"
#include "sim/wifi/SimWifiScanner.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_drops = 0;
volatile std::sig_atomic_t g_proofToggles = 0;

void OnSignal(int) { g_stop = 1; }
void OnDrop(int) { g_drops = g_drops + 1; }
void OnProofToggle(int) { g_proofToggles = g_proofToggles + 1; }

bool Loopback(const std::string& address)
{
    in_addr a{};
    return inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

int Usage()
{
    std::fprintf(stderr, "usage: qv-sim-wifi [--product kT900|kT300] [--address 127.x.y.z] [--discovery-port N] "
                         "[--password TEXT] [--host-id HEX] [--sheets N] [--mac xx:xx:xx:xx:xx:xx] [--panel]\n");
    return 2;
}

bool ParseMac(const std::string& text, uint8_t mac[6])
{
    unsigned v[6];
    char end = 0;
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &end) != 6)
        return false;
    for (int i = 0; i < 6; ++i)
        mac[i] = uint8_t(v[i]);
    return true;
}

// The run's A4 sheets of the model, text and a photo on both faces, each drawn again at
// the resolution and no longer than the window a scan asks for.
void LoadSheets(qv::sim::SimWifiScanner& scanner, const std::string& product, int count)
{
    scanner.Model().LoadSheets(
        qv::sim::SimulatedRun::RenderSheets(product == "kT300" ? "kT300" : "kT900-wifi", {.count = count}));
}

// One line of the panel; false when the input has ended.
bool ServePanel(qv::sim::SimWifiScanner& scanner, const std::string& product, std::string& pending)
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0)
        return true;
    char buf[256];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0)
        return false;
    pending.append(buf, size_t(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        const std::string line = pending.substr(0, end);
        if (line == "button") {
            // The host sees the press on its next status read, which the event asks for.
            scanner.Model().PressButton();
            scanner.SendEvent(1);
        } else if (line.rfind("load ", 0) == 0) {
            LoadSheets(scanner, product, std::atoi(line.c_str() + 5));
        } else if (line == "sheets") {
            std::printf("sheets %zu\n", scanner.Model().SheetsLeft());
            std::fflush(stdout);
        }
    }
    return pending.size() < 4096;
}

} // namespace

int main(int argc, char** argv)
{
    qv::sim::SimWifiOptions options;
    int sheets = 0;
    bool panel = false;
    std::string product = "kT900";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--panel") {
            panel = true;
            continue;
        }
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        if (arg == "--product" && (value == "kT900" || value == "kT300")) {
            options.productId = value == "kT300" ? 0x13F4 : 0x132B;
            options.name = value + "-Sim";
            product = value;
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
        } else if (arg == "--mac") {
            if (!ParseMac(value, options.mac))
                return Usage();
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
    if (sheets > 0)
        LoadSheets(scanner, product, sheets);
    if (!scanner.Start()) {
        std::fprintf(stderr, "qv-sim-wifi: cannot listen on %s\n", options.address.c_str());
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("discovery %s:%u control %u\n", options.address.c_str(), scanner.DiscoveryPort(),
                scanner.ControlPort());
    std::fflush(stdout);
    std::signal(SIGUSR1, OnDrop);
    std::signal(SIGUSR2, OnProofToggle);
    std::string pending;
    std::sig_atomic_t drops = 0, toggles = 0;
    bool wrongProof = false;
    while (!g_stop) {
        if (toggles != g_proofToggles) {
            toggles = g_proofToggles;
            wrongProof = !wrongProof;
            scanner.SetWrongProof(wrongProof);
        }
        if (drops != g_drops) {
            drops = g_drops;
            scanner.PowerCycle();
        }
        if (!panel)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        else if (!ServePanel(scanner, product, pending))
            break;
    }
    scanner.Stop();
    return 0;
}
