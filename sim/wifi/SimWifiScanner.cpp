// The simulated Wi-Fi scanner's sockets, threads, handshake and faults.
#include "sim/wifi/SimWifiScanner.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/wifi/WifiAuth.h"
#include "platform/wifi/WifiResults.h"
#include "platform/wifi/WifiSocket.h"
#include "platform/wifi/WifiWire.h"

namespace qv::sim {

namespace ww = qv::platform::wifiwire;
namespace ws = qv::platform::wifisock;
namespace wa = qv::platform::wifiauth;

namespace {
// Plays the scanner's end of the network protocol: one thread answers UDP searches, one accepts
// TCP connections, and each connection taken while online gets a thread of its own. That thread
// runs the mutual key proof, then loops over control requests or, on an event connection, only
// takes keep-alives, and at the end unregisters the connection and closes its socket. m_mutex
// guards the reservation, the connection list and the scripted faults; a connection's sendMutex
// keeps its frames whole and its tags in order. The loops wait in short slices, so that Stop can
// end them.
constexpr auto kSlice = std::chrono::milliseconds(20);
// Bounds the sending or receiving of one frame, and both receives of a handshake together; an idle
// connection has no limit.
constexpr auto kIoTimeout = std::chrono::seconds(10);
} // namespace

// The model reads m_options because the parameter has been moved from by then, so m_options must
// stay declared before m_model.
SimWifiScanner::SimWifiScanner(SimWifiOptions options)
    : m_options(std::move(options)), m_model(std::make_unique<SimJ3960Model>(m_options.productId))
{
    // A failed derivation does not throw here; Start answers false for it.
    m_keyValid = wa::DeriveKey(m_options.password, m_options.mac, m_options.keyCost, &m_key);
}

SimWifiScanner::~SimWifiScanner() { Stop(); }

bool SimWifiScanner::Start()
{
    if (!m_keyValid)
        return false;
    m_udpFd = ws::BindUdp(m_options.address, m_options.discoveryPort, &m_discoveryPort);
    // The system picks the control port; hosts learn it from the search answer.
    m_listenFd = ws::ListenTcp(m_options.address, 0, &m_controlPort);
    if (m_udpFd < 0 || m_listenFd < 0) {
        ws::Close(&m_udpFd);
        ws::Close(&m_listenFd);
        return false;
    }
    // The threads read the sockets and ports without a lock, so both must be set before they
    // start.
    m_udpThread = std::thread([this] { ServeUdp(); });
    m_tcpThread = std::thread([this] { ServeTcp(); });
    return true;
}

void SimWifiScanner::Stop()
{
    // Only the first call shuts down. Nothing clears the flag again, so a stopped scanner cannot
    // be restarted.
    if (m_stop.exchange(true))
        return;
    if (m_udpThread.joinable())
        m_udpThread.join();
    // The accepting thread must be gone before DropAll, or it could still add a connection that
    // nobody shuts down.
    if (m_tcpThread.joinable())
        m_tcpThread.join();
    DropAll();
    // Joined outside the lock, because each Serve takes m_mutex on its way out and a join under it
    // would never return.
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
    }
    for (auto& t : threads)
        t.join();
    ws::Close(&m_udpFd);
    ws::Close(&m_listenFd);
}

void SimWifiScanner::ServeUdp()
{
    while (!m_stop) {
        std::vector<uint8_t> datagram;
        std::string ip;
        uint16_t port = 0;
        if (!ws::RecvFrom(m_udpFd, &datagram, 64, &ip, &port, kSlice) || datagram.empty())
            continue;
        if (!m_online || !ww::DecodeSearchRequest(datagram))
            continue;
        ww::ScannerDescription d;
        d.name = m_options.name;
        d.productId = m_options.productId == 0x13F4 ? "Quorvane kT300  " : "Quorvane kT900  ";
        std::memcpy(d.mac, m_options.mac, 6);
        d.useIFVersion = m_options.useIFVersion;
        d.controlPort = m_controlPort;
        d.hostId = m_options.ownerHostId;
        d.deviceStatus = m_options.deviceStatus;
        d.cloudStatus = m_options.cloudStatus;
        {
            std::lock_guard lock(m_mutex);
            // A reservation overrides the configured status, so other hosts see the scanner as
            // taken.
            if (m_reservedBy || m_heldByOther)
                d.deviceStatus = 2; // in use by a host
        }
        if (ws::SendTo(m_udpFd, ip, port, ww::EncodeSearchAnswer(d)))
            ++m_searches;
    }
}

void SimWifiScanner::ServeTcp()
{
    while (!m_stop) {
        if (!ws::WaitReadable(m_listenFd, kSlice))
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Counted before the online check, so connections refused while offline count too.
        ++m_accepted;
        if (!m_online) {
            ::close(fd);
            continue;
        }
        auto c = std::make_shared<Connection>();
        c->fd = fd;
        // The connection is listed before its thread starts, since Handshake looks itself up in
        // the list to subscribe to events.
        std::lock_guard lock(m_mutex);
        m_connections.push_back(c);
        m_threads.emplace_back([this, c] { Serve(c); });
    }
}

void SimWifiScanner::Serve(std::shared_ptr<Connection> c)
{
    if (Handshake(*c)) {
        while (!m_stop) {
            if (!ws::WaitReadable(c->fd, kSlice))
                continue;
            ww::FrameHeader h;
            std::vector<uint8_t> payload;
            const bool events = c->channel == ww::kChannelEvents;
            const auto r = events ? ws::RecvFrame(c->fd, {ww::kKeepAlive}, &h, &payload, ws::After(kIoTimeout), &c->auth)
                                  : ws::RecvRequestFrame(c->fd, &h, &payload, ws::After(kIoTimeout), &c->auth);
            // Only frames that break the protocol are recorded; a host that merely closes ends the
            // loop silently.
            if (r == ws::FrameResult::kMalformed || r == ws::FrameResult::kForged)
                ProtocolError(events ? "malformed frame or a request on the event connection" : "malformed frame");
            if (r != ws::FrameResult::kOk)
                break;
            if (events)
                continue;
            if (!Handle(*c, h.type, h.seq, payload))
                break;
        }
    }
    // The socket is closed under the lock that DropAll holds, so DropAll never shuts down a number
    // already reused. The reservation stays, which lets the host come back with kOpResume.
    std::lock_guard lock(m_mutex);
    if (m_events == c)
        m_events.reset();
    std::erase(m_connections, c);
    ws::Close(&c->fd);
}

bool SimWifiScanner::Handshake(Connection& c)
{
    // One deadline for HELLO and AUTH, so a slow HELLO leaves less time for the AUTH.
    const auto deadline = ws::After(kIoTimeout);
    ww::FrameHeader h;
    std::vector<uint8_t> payload;
    auto r = ws::RecvFrame(c.fd, {ww::kHello}, &h, &payload, deadline);
    if (r == ws::FrameResult::kClosed)
        return false; // a host may go away at any point
    if (r == ws::FrameResult::kOk && h.version > m_options.frameVersion)
        return false; // a version this scanner does not know: closed, as an older scanner does
    // The size is tested before payload[0] is read, and the offsets below rely on it: byte 0 is
    // the channel, bytes 1 to 8 the host id, and the nonce starts at 9.
    if (r != ws::FrameResult::kOk || payload.size() != ww::kHelloSize || payload[0] > ww::kChannelEvents) {
        ProtocolError("bad hello");
        return false;
    }
    // The connection speaks the HELLO's version, so a host of the older one is still served.
    c.auth.version = h.version;
    c.channel = payload[0];
    c.hostId = ww::GetBe64(payload.data() + 1);
    wa::Nonce hostNonce, scannerNonce;
    std::memcpy(hostNonce.data(), payload.data() + 9, hostNonce.size());
    wa::MakeNonce(&scannerNonce);
    // The scanner proves first: a host learns nothing of the key until it has seen the proof.
    auto scannerProof = wa::ScannerProof(m_key, hostNonce, scannerNonce, c.hostId, c.channel);
    // XOR with a nonzero value always changes the byte (0x00 becomes 0x5A), so the proof can never
    // match by chance.
    if (m_wrongProof)
        scannerProof[0] ^= 0x5A;
    // The host needs the cost as well as the password to derive the same key.
    std::vector<uint8_t> challenge{uint8_t(m_options.password.empty() ? 0 : 1), m_options.keyCost};
    challenge.insert(challenge.end(), scannerNonce.begin(), scannerNonce.end());
    challenge.insert(challenge.end(), scannerProof.begin(), scannerProof.end());
    if (!Answer(c, ww::kHello, h.seq, 0, 0, challenge))
        return false;
    r = ws::RecvFrame(c.fd, {ww::kAuth}, &h, &payload, deadline, &c.auth);
    if (r == ws::FrameResult::kClosed)
        return false; // a host that found the proof wrong goes away here
    if (r != ws::FrameResult::kOk || payload.size() != ww::kAuthSize) {
        ProtocolError("bad authentication");
        return false;
    }
    const uint8_t op = payload[0];
    // From version 4 every AUTH answer is sealed, so no one on the path can answer for the scanner.
    if (c.auth.version >= ww::kFrameVersion)
        c.auth = wa::SessionAuth(m_key, scannerNonce, hostNonce, false, c.auth.version);
    // The proof covers the host id and the operation, so changing either on the way makes it fail.
    // It starts at byte 2 of the payload.
    const auto expected = wa::HostProof(m_key, scannerNonce, hostNonce, c.hostId, op);
    if (!wa::SameMac(expected.data(), payload.data() + 2)) {
        Answer(c, ww::kAuth, h.seq, platform::QVSVCPCWIFI_ERR_SCANNER_RESERVE_WRONGPWD, 0, {});
        return false;
    }
    bool allowed = false;
    {
        std::lock_guard lock(m_mutex);
        // Kept as soon as the proof matches, even if the operation is refused below.
        m_lastProof.assign(payload.begin() + 2, payload.end());
        const bool mine = m_reservedBy && *m_reservedBy == c.hostId;
        // Checked and taken under one lock, so two hosts cannot both win. If host 0x11 holds the
        // scanner, it may reserve again, while 0x22 gets the conflict answer for any operation.
        if (op == ww::kOpReserve && c.channel == ww::kChannelControl && !m_heldByOther && (!m_reservedBy || mine)) {
            m_reservedBy = c.hostId;
            allowed = true;
        } else if (op == ww::kOpResume && c.channel == ww::kChannelControl) {
            allowed = mine;
        } else if (op == ww::kOpSubscribe && c.channel == ww::kChannelEvents && mine) {
            allowed = true;
        }
    }
    if (!allowed) {
        Answer(c, ww::kAuth, h.seq, platform::QVSVCPCWIFI_ERR_SCANNER_STATUS, platform::kQvWifiStatusReservationConflict,
               {});
        return false;
    }
    // Events wait for the answer and the session's tags: SendEvent takes sendMutex first.
    std::lock_guard send(c.sendMutex);
    // Published before the answer goes out: an event raised now waits on sendMutex instead of
    // being lost. A newer subscription replaces the older one.
    if (c.channel == ww::kChannelEvents) {
        std::lock_guard lock(m_mutex);
        for (auto& known : m_connections)
            if (known.get() == &c)
                m_events = known;
    }
    if (!AnswerLocked(c, ww::kAuth, h.seq, 0, 0, {}))
        return false;
    // Older versions get their AUTH answer unsealed and start tags only here. A session already
    // sealed must not be replaced, as its sending count has moved on.
    if (!c.auth.on)
        c.auth = wa::SessionAuth(m_key, scannerNonce, hostNonce, false, c.auth.version);
    return true;
}

// Not for a caller that holds sendMutex, which is not recursive; that one uses AnswerLocked.
bool SimWifiScanner::Answer(Connection& c, uint8_t type, uint32_t seq, uint32_t result, int32_t status,
                            const std::vector<uint8_t>& data)
{
    std::lock_guard lock(c.sendMutex);
    return AnswerLocked(c, type, seq, result, status, data);
}

bool SimWifiScanner::AnswerLocked(Connection& c, uint8_t type, uint32_t seq, uint32_t result, int32_t status,
                                  const std::vector<uint8_t>& data)
{
    return ws::SendFrame(c.fd, type | ww::kAnswerBit, seq, ww::EncodeAnswer(result, status, data),
                         ws::After(kIoTimeout), &c.auth);
}

bool SimWifiScanner::Announce(const std::string& hostAddress, uint16_t port)
{
    return ws::SendTo(m_udpFd, hostAddress, port, ww::EncodeAnnouncement(m_options.mac));
}

// Copies the pointer and lets go of m_mutex before taking sendMutex, so a slow send does not block
// the other threads and the lock order never runs against Handshake's.
bool SimWifiScanner::SendEvent(int32_t event)
{
    std::shared_ptr<Connection> c;
    {
        std::lock_guard lock(m_mutex);
        c = m_events;
    }
    if (!c)
        return false;
    std::vector<uint8_t> payload;
    ww::PutBe32(payload, uint32_t(event));
    std::lock_guard lock(c->sendMutex);
    return ws::SendFrame(c->fd, ww::kEvent, 0, payload, ws::After(kIoTimeout), &c->auth);
}

void SimWifiScanner::DropAll()
{
    std::lock_guard lock(m_mutex);
    // Shut down, not closed: this wakes the connection's thread, which still owns the descriptor
    // and closes it itself.
    for (auto& c : m_connections)
        ::shutdown(c->fd, SHUT_RDWR);
    m_events.reset();
}

void SimWifiScanner::PowerCycle()
{
    // DropAll takes m_mutex itself, so it has to run before the lock below.
    DropAll();
    std::lock_guard lock(m_mutex);
    m_reservedBy.reset();
}

void SimWifiScanner::ScriptFailure(uint8_t requestType, uint32_t code, int32_t status, int skip, SimSense sense)
{
    std::lock_guard lock(m_mutex);
    m_scripts.push_back({requestType, code, status, skip, sense});
}

void SimWifiScanner::ScriptDropMidPage(int sheetIndex)
{
    std::lock_guard lock(m_mutex);
    // One sheet can be armed at a time; a negative index disarms it.
    m_dropSheet = sheetIndex;
}

// Open connections stay up; only searches and new connections are affected.
void SimWifiScanner::SetOnline(bool online) { m_online = online; }

void SimWifiScanner::ScriptSlowAnswer(uint8_t requestType, std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_mutex);
    // Entries are never used up, and the latest for a type wins, so a delay of 0 cancels an
    // earlier one.
    m_slow.emplace_back(requestType, delay);
}

void SimWifiScanner::SetHeldByOtherHost(bool held)
{
    std::lock_guard lock(m_mutex);
    m_heldByOther = held;
}

// This getter and those below return copies, because connection threads may change the originals
// as soon as the lock is released.
std::vector<uint8_t> SimWifiScanner::RequestTypes() const
{
    std::lock_guard lock(m_mutex);
    return m_requestTypes;
}

std::vector<std::string> SimWifiScanner::ProtocolErrors() const
{
    std::lock_guard lock(m_mutex);
    return m_errors;
}

std::optional<uint64_t> SimWifiScanner::ReservedBy() const
{
    std::lock_guard lock(m_mutex);
    return m_reservedBy;
}

std::vector<uint8_t> SimWifiScanner::LastPreRead() const
{
    std::lock_guard lock(m_mutex);
    return m_preRead;
}

std::vector<uint8_t> SimWifiScanner::LastParams() const
{
    std::lock_guard lock(m_mutex);
    return m_params;
}

std::vector<uint8_t> SimWifiScanner::LastDescriptor() const
{
    std::lock_guard lock(m_mutex);
    return m_descriptor;
}

std::vector<uint8_t> SimWifiScanner::LastProof() const
{
    std::lock_guard lock(m_mutex);
    return m_lastProof;
}

// Takes m_mutex, so it must not be called with that lock held.
void SimWifiScanner::ProtocolError(const std::string& what)
{
    std::lock_guard lock(m_mutex);
    m_errors.push_back(what);
}

// Call it before the options go to the scanner, which copies them and derives its key from the
// MAC. Process 4660 (0x1234) with the default MAC gives "02:00:5e:10:12:34".
std::string SimWifiOptions::UseMacOfThisProcess()
{
    mac[4] = uint8_t(getpid() >> 8);
    mac[5] = uint8_t(getpid());
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

} // namespace qv::sim
