// POSIX sockets with poll-bounded waits.
#include "platform/wifi/WifiSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace qv::platform::wifisock {

namespace {

// Rounds down to whole milliseconds. A passed deadline gives 0, which makes poll check once
// without waiting, and the upper bound keeps the value within an int.
int MsLeft(Deadline deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : int(std::min<int64_t>(left.count(), 1'000'000));
}

// The time left is worked out anew after each interrupting signal, so signals cannot stretch the
// deadline. True can also mean an error or hang-up on the socket, which the caller's next call on
// it reports.
bool WaitFor(int fd, short events, Deadline deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, MsLeft(deadline));
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

// Takes dotted IPv4 only; inet_pton looks up no names.
bool Address(const std::string& ipv4, uint16_t port, sockaddr_in* out)
{
    *out = {};
    out->sin_family = AF_INET;
    out->sin_port = htons(port);
    return ::inet_pton(AF_INET, ipv4.c_str(), &out->sin_addr) == 1;
}

} // namespace

// Returns a connected socket that the caller must close, or -1. The socket is non-blocking so that
// poll, not the system's own connect time-out, bounds the wait.
int Connect(const std::string& ipv4, uint16_t port, Deadline deadline)
{
    sockaddr_in a;
    if (port == 0 || !Address(ipv4, port, &a))
        return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        int err = 0;
        socklen_t len = sizeof err;
        // Writable means only that the attempt has ended; SO_ERROR tells whether it succeeded.
        // errno is tested first, before another call can change it.
        if (errno != EINPROGRESS || !WaitFor(fd, POLLOUT, deadline) ||
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            ::close(fd);
            return -1;
        }
    }
    // Sends small frames at once instead of holding them back to be merged with later data.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Tries to send before it waits, so the deadline matters only when the socket buffer is full.
// After false, part of the bytes may already be on the way, and the stream cannot be continued
// with a new frame.
bool SendAll(int fd, std::span<const uint8_t> bytes, Deadline deadline)
{
    size_t at = 0;
    while (at < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE.
        // MSG_DONTWAIT keeps the wait in WaitFor even on a blocking socket.
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            at += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

bool RecvAll(int fd, uint8_t* out, size_t length, Deadline deadline)
{
    size_t at = 0;
    while (at < length) {
        const ssize_t n = ::recv(fd, out + at, length - at, MSG_DONTWAIT);
        if (n > 0) {
            at += size_t(n);
            continue;
        }
        // Zero means the peer closed its side. It leaves errno unset, so it must be handled before
        // errno is read.
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLIN, deadline))
            continue;
        return false;
    }
    return true;
}

namespace {

// RecvAll reports only failure, so the clock decides the cause: a connection that drops after the
// deadline counts as a time-out.
FrameResult Failed(Deadline deadline)
{
    return std::chrono::steady_clock::now() >= deadline ? FrameResult::kTimeout : FrameResult::kClosed;
}

// The payload grows with the bytes that arrive, so a length alone sets nothing aside.
bool RecvGrowing(int fd, std::vector<uint8_t>* out, size_t length, Deadline deadline)
{
    constexpr size_t kStep = size_t(1) << 20;
    out->clear();
    while (out->size() < length) {
        const size_t at = out->size();
        // Each step is at least 1 MiB, or as much as has already arrived, up to what is left. A 5
        // MiB payload is read as 1, 1, 2 and 1 MiB.
        const size_t step = std::min(length - at, std::max(kStep, at));
        out->resize(at + step);
        if (!RecvAll(fd, out->data() + at, step, deadline))
            return false;
    }
    return true;
}

// Reads one frame: header, its tag if sealed, payload, then the payload's tag. After any result
// but kOk the stream may stand inside a frame or the count may lag behind the sender's, so reading
// cannot simply go on.
FrameResult Receive(int fd, bool (*accept)(uint8_t, std::initializer_list<uint8_t>), std::initializer_list<uint8_t> types,
                    wifiwire::FrameHeader* header, std::vector<uint8_t>* payload, Deadline deadline,
                    wifiauth::FrameAuth* auth)
{
    const bool sealed = auth && auth->on;
    uint8_t h[wifiwire::kSealedHeaderSize];
    if (!RecvAll(fd, h, sealed ? wifiwire::kSealedHeaderSize : wifiwire::kHeaderSize, deadline))
        return Failed(deadline);
    // A sealed header is proven before its length is believed.
    if (sealed && !wifiauth::Open(auth->receiveKey, auth->received, wifiauth::kSealHeader, {},
                                  std::span<uint8_t>(h, wifiwire::kHeaderSize), h + wifiwire::kHeaderSize))
        return FrameResult::kForged;
    // Open has decrypted h in place, so sealed and plain headers decode alike from here. The type
    // is checked before the payload is read, so an unwanted frame's payload is not collected.
    const auto decoded = wifiwire::DecodeFrameHeader(std::span<const uint8_t>(h, wifiwire::kHeaderSize));
    // A connection speaks one version: the one its handshake began with.
    if (!decoded || !accept(decoded->type, types) || (auth && decoded->version != auth->version))
        return FrameResult::kMalformed;
    *header = *decoded;
    if (!RecvGrowing(fd, payload, decoded->length, deadline))
        return Failed(deadline);
    if (sealed) {
        uint8_t tag[wifiauth::kSealTagSize];
        if (!RecvAll(fd, tag, sizeof tag, deadline))
            return Failed(deadline);
        // Passing the decrypted header as extra ties the payload to it; the sender binds the same
        // plain header. An empty payload still carries a tag.
        if (!wifiauth::Open(auth->receiveKey, auth->received, wifiauth::kSealPayload,
                            std::span<const uint8_t>(h, wifiwire::kHeaderSize), *payload, tag)) {
            // Open has already written unproven plaintext here, so it is cleared before the caller
            // can see it.
            wifiauth::Wipe(payload->data(), payload->size());
            payload->clear();
            return FrameResult::kForged;
        }
        // Both parts were opened under the same count, so it moves on only once the payload is
        // proven too.
        ++auth->received;
    }
    return FrameResult::kOk;
}

bool OneOf(uint8_t type, std::initializer_list<uint8_t> types)
{
    for (uint8_t t : types)
        if (t == type)
            return true;
    return false;
}

// Stands in for OneOf as Receive's accept function, hence the unused list. It takes any type
// except answers, events and the two handshake types.
bool Request(uint8_t type, std::initializer_list<uint8_t>)
{
    return !(type & wifiwire::kAnswerBit) && type != wifiwire::kEvent && type != wifiwire::kHello &&
           type != wifiwire::kAuth;
}

} // namespace

FrameResult RecvFrame(int fd, std::initializer_list<uint8_t> accepted, wifiwire::FrameHeader* header,
                      std::vector<uint8_t>* payload, Deadline deadline, wifiauth::FrameAuth* auth)
{
    return Receive(fd, OneOf, accepted, header, payload, deadline, auth);
}

FrameResult RecvRequestFrame(int fd, wifiwire::FrameHeader* header, std::vector<uint8_t>* payload,
                             Deadline deadline, wifiauth::FrameAuth* auth)
{
    return Receive(fd, Request, {}, header, payload, deadline, auth);
}

// Builds header, header tag, payload, payload tag in one buffer. Without auth, or before it is on,
// the plain frame is returned; nullopt means sealing failed.
std::optional<std::vector<uint8_t>> SealFrame(uint8_t type, uint32_t seq, std::span<const uint8_t> payload,
                                              wifiauth::FrameAuth* auth)
{
    std::vector<uint8_t> frame =
        wifiwire::EncodeFrame(type, seq, payload, auth ? auth->version : wifiwire::kFrameVersion);
    if (!auth || !auth->on)
        return frame;
    constexpr size_t kHeader = wifiwire::kHeaderSize;
    // Copied first because Seal encrypts the header in place, while the payload must be bound to
    // the plain header that the receiver sees after opening.
    const std::vector<uint8_t> header(frame.begin(), frame.begin() + kHeader);
    // kFrameOverhead must cover both tags, and kSealedHeaderSize must be the header plus one tag,
    // or the writes below miss their places.
    std::vector<uint8_t> sealed(frame.size() + wifiwire::kFrameOverhead);
    std::copy(frame.begin(), frame.begin() + kHeader, sealed.begin());
    std::copy(frame.begin() + kHeader, frame.end(), sealed.begin() + wifiwire::kSealedHeaderSize);
    uint8_t* const body = sealed.data() + wifiwire::kSealedHeaderSize;
    if (!wifiauth::Seal(auth->sendKey, auth->sent, wifiauth::kSealHeader, {}, std::span<uint8_t>(sealed.data(), kHeader),
                        sealed.data() + kHeader) ||
        !wifiauth::Seal(auth->sendKey, auth->sent, wifiauth::kSealPayload, header,
                        std::span<uint8_t>(body, payload.size()), body + payload.size()))
        return std::nullopt;
    // Counts at sealing, not at sending. Frames must therefore go out in the order they were
    // sealed, and one that is dropped makes the next fail to open at the receiver.
    ++auth->sent;
    return sealed;
}

bool SendFrame(int fd, uint8_t type, uint32_t seq, std::span<const uint8_t> payload, Deadline deadline,
               wifiauth::FrameAuth* auth)
{
    const auto frame = SealFrame(type, seq, payload, auth);
    return frame && SendAll(fd, *frame, deadline);
}

// Port 0 lets the system choose, and boundPort, which may be null, receives the port actually
// bound.
int BindUdp(const std::string& ipv4, uint16_t port, uint16_t* boundPort)
{
    sockaddr_in a;
    if (!Address(ipv4, port, &a))
        return -1;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Without this option the system refuses to send to a broadcast address.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    if (boundPort) {
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        *boundPort = ntohs(a.sin_port);
    }
    return fd;
}

// Unlike in BindUdp, boundPort must not be null.
int ListenTcp(const std::string& ipv4, uint16_t port, uint16_t* boundPort)
{
    sockaddr_in a;
    if (!Address(ipv4, port, &a))
        return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Lets the port be bound again while old connections on it are still in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *boundPort = ntohs(a.sin_port);
    return fd;
}

bool SendTo(int fd, const std::string& ipv4, uint16_t port, std::span<const uint8_t> bytes)
{
    sockaddr_in a;
    if (!Address(ipv4, port, &a))
        return false;
    return ::sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
           ssize_t(bytes.size());
}

// True with an empty out can mean a dropped oversized datagram, in which case the source is left
// unset, or a datagram that was itself empty.
bool RecvFrom(int fd, std::vector<uint8_t>* out, size_t maxSize, std::string* sourceIp, uint16_t* sourcePort,
              std::chrono::milliseconds timeout)
{
    if (!WaitReadable(fd, timeout))
        return false;
    out->resize(maxSize + 1);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    // MSG_TRUNC makes recvfrom return the datagram's real length even if it was cut. With maxSize
    // 512, a 600-byte datagram gives 600 and is dropped.
    const ssize_t n =
        ::recvfrom(fd, out->data(), out->size(), MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &len);
    if (n < 0 || size_t(n) > maxSize) {
        out->clear();
        return n >= 0; // an oversized datagram is read and dropped
    }
    out->resize(size_t(n));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    *sourceIp = text;
    if (sourcePort)
        *sourcePort = ntohs(a.sin_port);
    return true;
}

bool WaitReadable(int fd, std::chrono::milliseconds timeout)
{
    return WaitFor(fd, POLLIN, std::chrono::steady_clock::now() + timeout);
}

// Setting the descriptor to -1 makes a second call harmless and keeps it from closing a number the
// system has since reused.
void Close(int* fd)
{
    if (*fd >= 0)
        ::close(*fd);
    *fd = -1;
}

} // namespace qv::platform::wifisock
