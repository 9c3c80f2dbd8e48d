// Socket helpers of the Wi-Fi protocol with a deadline on every step: TCP connect, whole
// sends and receives, whole frames, and UDP datagrams. Sockets are made close-on-exec and
// never raise SIGPIPE. Deadlines are real time: they bound waits on the network.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/wifi/WifiAuth.h"
#include "platform/wifi/WifiWire.h"

namespace qv::platform::wifisock {

using Deadline = std::chrono::steady_clock::time_point;
inline Deadline After(std::chrono::milliseconds ms) { return std::chrono::steady_clock::now() + ms; }

// A connected TCP socket, or -1.
int Connect(const std::string& ipv4, uint16_t port, Deadline deadline);
bool SendAll(int fd, std::span<const uint8_t> bytes, Deadline deadline);
// false on time-out, error or end of stream.
bool RecvAll(int fd, uint8_t* out, size_t length, Deadline deadline);

// kForged: a sealed part did not open, so the frame is not the peer's (or was altered).
enum class FrameResult { kOk, kTimeout, kClosed, kMalformed, kForged };
// One frame of one of the accepted types: the header, its type and the type's limit are
// checked before anything is set aside for the payload, which then grows only with the bytes
// that arrive. With auth on, the header is opened first and the payload after it; with auth
// given, on or not, a frame of another version than auth's is malformed.
FrameResult RecvFrame(int fd, std::initializer_list<uint8_t> accepted, wifiwire::FrameHeader* header,
                      std::vector<uint8_t>* payload, Deadline deadline, wifiauth::FrameAuth* auth = nullptr);
// The scanner's side: one request of a host after the handshake (no handshake request).
FrameResult RecvRequestFrame(int fd, wifiwire::FrameHeader* header, std::vector<uint8_t>* payload,
                             Deadline deadline, wifiauth::FrameAuth* auth);
// One frame's bytes in auth's version (or the current one without auth), sealed when auth is
// on (counting it as sent); nothing when libcrypto fails.
std::optional<std::vector<uint8_t>> SealFrame(uint8_t type, uint32_t seq, std::span<const uint8_t> payload,
                                              wifiauth::FrameAuth* auth);
// Sends one frame, sealed when auth is on.
bool SendFrame(int fd, uint8_t type, uint32_t seq, std::span<const uint8_t> payload, Deadline deadline,
               wifiauth::FrameAuth* auth = nullptr);

// A UDP socket bound to ipv4:port (port 0: any), broadcast allowed; -1 on failure.
int BindUdp(const std::string& ipv4, uint16_t port, uint16_t* boundPort = nullptr);
// A TCP listening socket on ipv4:port (0: any); -1 on failure.
int ListenTcp(const std::string& ipv4, uint16_t port, uint16_t* boundPort);
bool SendTo(int fd, const std::string& ipv4, uint16_t port, std::span<const uint8_t> bytes);
// A datagram (at most maxSize bytes; longer ones are refused) and its source, or nothing
// before the time-out.
bool RecvFrom(int fd, std::vector<uint8_t>* out, size_t maxSize, std::string* sourceIp, uint16_t* sourcePort,
              std::chrono::milliseconds timeout);
// Waits until fd is readable; false on time-out.
bool WaitReadable(int fd, std::chrono::milliseconds timeout);
void Close(int* fd);

} // namespace qv::platform::wifisock
