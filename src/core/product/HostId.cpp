#include "core/product/HostId.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace qv {
namespace {

constexpr int kArpLoopback = 772; // ARPHRD_LOOPBACK

std::string ReadLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Six bytes written as "xx:xx:xx:xx:xx:xx"; false for any other form and for all zeros.
bool ParseMac(const std::string& text, uint8_t (&mac)[6])
{
    unsigned b[6];
    char tail = 0;
    if (text.size() != 17 ||
        std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &tail) != 6)
        return false;
    bool zero = true;
    for (int i = 0; i < 6; ++i) {
        mac[i] = static_cast<uint8_t>(b[i]);
        zero = zero && b[i] == 0;
    }
    return !zero;
}

} // namespace

uint64_t HostIdFromNetFolder(const std::filesystem::path& netFolder)
{
    std::error_code ec;
    std::vector<std::filesystem::path> interfaces;
    for (auto& e : std::filesystem::directory_iterator(netFolder, ec))
        interfaces.push_back(e.path());
    // Interfaces backed by a device first (bridges, container and virtual interfaces get
    // a new address when they are made again), then by name, so the choice survives a
    // restart and does not depend on the order the kernel lists them in.
    auto hardware = [](const std::filesystem::path& itf) {
        std::error_code e;
        return std::filesystem::exists(itf / "device", e);
    };
    std::sort(interfaces.begin(), interfaces.end(), [&](const auto& a, const auto& b) {
        const bool ha = hardware(a), hb = hardware(b);
        return ha != hb ? ha : a < b;
    });
    for (const auto& itf : interfaces) {
        if (itf.filename() == "lo" || ReadLine(itf / "type") == std::to_string(kArpLoopback))
            continue;
        uint8_t mac[6];
        if (!ParseMac(ReadLine(itf / "address"), mac))
            continue;
        uint64_t id = 0;
        for (uint8_t b : mac)
            id = (id << 8) | b;
        return id << 16;
    }
    return kNoHostId;
}

uint64_t getHostId()
{
    return HostIdFromNetFolder("/sys/class/net");
}

} // namespace qv
