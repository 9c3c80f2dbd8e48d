// The host id that identifies this computer to the Wi-Fi scanners: the hardware address
// of the first non-loopback network interface backed by a device (by name; the first of
// the others when none is), first byte highest, in the upper six bytes; the lowest two
// bytes are 0. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>

namespace qv {

inline constexpr uint64_t kNoHostId = 0xFFFFFFFFFFFFFFFFull;

// The host id from /sys/class/net; all ones when no interface has a hardware address.
uint64_t getHostId();
// The same over another folder laid out as /sys/class/net (one folder per interface with
// its "address" and "type" files, and "device" when a device backs it).
uint64_t HostIdFromNetFolder(const std::filesystem::path& netFolder);

} // namespace qv
