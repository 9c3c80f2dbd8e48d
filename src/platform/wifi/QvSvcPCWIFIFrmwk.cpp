// The scanner-control object: the handshake, one request and answer per call on the
// control connection, and the event connection's thread.
#include "platform/wifi/QvSvcPCWIFIFrmwk.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/wifi/KeptScannerKey.h"
#include "platform/wifi/WifiAuth.h"
#include "platform/wifi/WifiSocket.h"
#include "platform/wifi/WifiWire.h"

namespace qv::platform {

namespace ww = qv::platform::wifiwire;
namespace ws = qv::platform::wifisock;

namespace {

constexpr const char* kEventThreadName = "qv-wifi-events";

// Failed derivations per scanner (by MAC address), for the whole process: a scanner that
// keeps a host deriving (a wrong proof after each) gets a derivation ever more rarely.
struct DerivationFailures {
    std::mutex mutex;
    std::map<std::string, std::pair<int, std::chrono::steady_clock::time_point>> byMac; // count, not before
};

DerivationFailures& Failures()
{
    static DerivationFailures failures;
    return failures;
}

bool DerivationAllowed(const std::string& mac)
{
    auto& f = Failures();
    std::lock_guard lock(f.mutex);
    const auto it = f.byMac.find(mac);
    return it == f.byMac.end() || std::chrono::steady_clock::now() >= it->second.second;
}

void DerivationFailed(const std::string& mac)
{
    auto& f = Failures();
    std::lock_guard lock(f.mutex);
    auto& [count, notBefore] = f.byMac[mac];
    ++count;
    // The first mistake may be a typing error: the next try goes at once.
    const int64_t wait = count < 2 ? 0 : std::min<int64_t>(int64_t(1) << std::min(count - 2, 6), 60);
    notBefore = std::chrono::steady_clock::now() + std::chrono::seconds(wait);
}

void DerivationSucceeded(const std::string& mac)
{
    auto& f = Failures();
    std::lock_guard lock(f.mutex);
    f.byMac.erase(mac);
}

// The event connection outlives the object while its callback runs on its own thread.
struct EventChannel {
    EventChannel() : wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~EventChannel() { ws::Close(&wakeFd); }
    EventChannel(const EventChannel&) = delete;
    EventChannel& operator=(const EventChannel&) = delete;

    std::atomic<bool> stop{false};
    // Raised by a stop: the thread sleeps on it and the connection together, so an idle
    // connection wakes the thread only for its keep-alive.
    int wakeFd = -1;
    std::mutex fdMutex; // the thread closes fd as it ends; a stop shuts it down as well
    int fd = -1;
    std::chrono::seconds keepAlive{30};
    std::chrono::milliseconds timeout{10000};
    PlistValue device;
    QvWifiEventCallback callback;
    wifiauth::FrameAuth auth; // the event thread's own once it runs
    // Set once a frame on either connection failed to open: the reservation is over, and
    // nothing reconnects, so a peer on the path cannot keep the host reconnecting.
    std::shared_ptr<std::atomic<bool>> forged;
};

// Sleeps until the connection has bytes, the stop is raised or the deadline passes; true when
// the connection is readable.
bool WaitForEvent(const EventChannel& ch, std::chrono::steady_clock::time_point deadline)
{
    pollfd fds[2] = {{ch.fd, POLLIN, 0}, {ch.wakeFd, POLLIN, 0}};
    const nfds_t count = ch.wakeFd >= 0 ? 2 : 1;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int r = ::poll(fds, count, int(std::clamp<int64_t>(left.count(), 0, 60 * 60 * 1000)));
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
}

void RunEvents(std::shared_ptr<EventChannel> ch)
{
    auto nextKeepAlive = std::chrono::steady_clock::now() + ch->keepAlive;
    uint32_t seq = 0;
    while (!ch->stop) {
        if (std::chrono::steady_clock::now() >= nextKeepAlive) {
            if (!ws::SendFrame(ch->fd, ww::kKeepAlive, ++seq, {}, ws::After(ch->timeout), &ch->auth))
                break;
            nextKeepAlive = std::chrono::steady_clock::now() + ch->keepAlive;
        }
        if (!WaitForEvent(*ch, nextKeepAlive))
            continue;
        ww::FrameHeader h;
        std::vector<uint8_t> payload;
        // Only sealed events: anything else, or a frame someone slipped in, ends the connection.
        const auto r = ws::RecvFrame(ch->fd, {ww::kEvent}, &h, &payload, ws::After(ch->timeout), &ch->auth);
        if (r == ws::FrameResult::kForged)
            *ch->forged = true;
        if (r != ws::FrameResult::kOk || payload.size() != 4)
            break;
        if (ch->callback && !ch->stop)
            ch->callback(ch->device, int32_t(ww::GetBe32(payload.data())));
    }
    {
        std::lock_guard lock(ch->fdMutex);
        ws::Close(&ch->fd);
    }
    if (!ch->stop && ch->callback)
        ch->callback(ch->device, kQvWifiEventConnectionLost);
}

} // namespace

struct QvSvcPCWIFIFrmwk::Impl {
    QvSvcPCWIFIDeviceFinder* finder = nullptr;
    QvWifiSettings settings;
    bool reserved = false;
    PlistValue device;
    std::string ip;
    uint16_t port = 0;
    std::string password;
    uint8_t mac[6] = {};   // the scanner's, the salt of its key
    wifiauth::Key key{};   // derived from the password at the scanner's cost; guarded by callMutex
    uint8_t keyCost = 0;   // 0: not derived yet
    uint8_t fixedCost = 0; // 0: none yet; once set, the only cost the scanner may ask
    bool deriveElsewhere = false; // a key to derive ends the handshake (the caller derives it)
    bool freshKey = false;        // the key was derived for this reservation: its proof counts
    uint8_t neededCost = 0;       // the cost asked when the handshake ended for a derivation
    wifiauth::Mac passwordCheck{};
    uint64_t hostId = 0;
    uint8_t keepAlive = 30;
    uint8_t spokenVersion = 0; // the reservation's frame version; 0 before its first handshake
    // Serialises the calls on the control connection: the device class serialises them
    // already, but a release may come from another thread while a call is under way.
    std::recursive_mutex callMutex;
    int controlFd = -1; // guarded by callMutex
    wifiauth::FrameAuth controlAuth; // the control connection's tags; guarded by callMutex
    uint32_t seq = 0;   // guarded by callMutex
    std::shared_ptr<std::atomic<bool>> forged = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<EventChannel> events;
    std::thread eventThread;
    // Image buffers handed out: each points into a received answer kept alive here.
    std::mutex imagesMutex;
    std::map<uint8_t*, std::shared_ptr<std::vector<uint8_t>>> images;

    ~Impl()
    {
        StopEvents();
        ws::Close(&controlFd);
        ForgetSecrets();
    }
    void ForgetSecrets()
    {
        wifiauth::Wipe(password.data(), password.size());
        password.clear();
        wifiauth::Wipe(key.data(), key.size());
        keyCost = fixedCost = 0;
        freshKey = false;
    }
    // A frame that did not open: end the event connection too, which reports the lost
    // scanner once, and make every later call fail without connecting.
    void Forged()
    {
        *forged = true;
        if (events) {
            std::lock_guard lock(events->fdMutex);
            if (events->fd >= 0)
                ::shutdown(events->fd, SHUT_RDWR);
        }
    }
    void CloseControl()
    {
        ws::Close(&controlFd);
        controlAuth = {};
    }
    // helloRefused: the scanner closed the connection on the HELLO (a scanner of an older version).
    uint32_t Handshake(int fd, uint8_t version, uint8_t channel, uint8_t op, int32_t* status,
                       wifiauth::FrameAuth* auth, bool* helloRefused);
    // A connection through the handshake, or -1 with *result set.
    int ConnectAndHandshake(uint8_t channel, uint8_t op, int32_t* status, wifiauth::FrameAuth* auth,
                            uint32_t* result);
    uint32_t OpenControl(uint8_t op, int32_t* status);
    // One request and its answer; *answer points into *payload.
    uint32_t Exchange(uint8_t type, std::span<const uint8_t> request, std::chrono::milliseconds timeout,
                      std::vector<uint8_t>* payload, ww::Answer* answer, int32_t* status);
    // A call whose successful answer is copied into out (size checked by the decoder).
    uint32_t Call(uint8_t type, std::span<const uint8_t> request, uint8_t* out, size_t outSize, int32_t* status,
                  std::chrono::milliseconds timeout = {});
    uint32_t StartEvents(QvWifiEventCallback callback);
    void StopEvents();
    uint8_t* Keep(std::shared_ptr<std::vector<uint8_t>> owner, std::span<const uint8_t> face, uint32_t* size);
};

std::unique_ptr<QvSvcPCWIFIFrmwk> QvSvcPCWIFIFrmwk::initWithDeviceFinder(QvSvcPCWIFIDeviceFinder* finder)
{
    if (!finder)
        return nullptr;
    return std::unique_ptr<QvSvcPCWIFIFrmwk>(new QvSvcPCWIFIFrmwk(finder));
}

QvSvcPCWIFIFrmwk::QvSvcPCWIFIFrmwk(QvSvcPCWIFIDeviceFinder* finder) : m_impl(std::make_unique<Impl>())
{
    m_impl->finder = finder;
    m_impl->settings = finder->settings();
}

QvSvcPCWIFIFrmwk::~QvSvcPCWIFIFrmwk() = default;

QvSvcPCWIFIDeviceFinder* QvSvcPCWIFIFrmwk::deviceFinder() const { return m_impl->finder; }

uint32_t QvSvcPCWIFIFrmwk::Impl::Handshake(int fd, uint8_t version, uint8_t channel, uint8_t op, int32_t* status,
                                           wifiauth::FrameAuth* auth, bool* helloRefused)
{
    const auto deadline = ws::After(settings.exchangeTimeout);
    wifiauth::FrameAuth plain;
    plain.version = version;
    // Before the scanner has proved itself only its two small handshake answers are read.
    auto exchange = [&](uint8_t type, const std::vector<uint8_t>& request, wifiauth::FrameAuth* answerAuth,
                        std::vector<uint8_t>* payload, ww::Answer* answer) -> uint32_t {
        if (!ws::SendFrame(fd, type, ++seq, request, deadline, &plain))
            return QVSVCPCWIFI_ERR_NETWORK;
        ww::FrameHeader h;
        const auto r = ws::RecvFrame(fd, {uint8_t(type | ww::kAnswerBit)}, &h, payload, deadline, answerAuth);
        if (r == ws::FrameResult::kClosed && type == ww::kHello)
            *helloRefused = true;
        if (r == ws::FrameResult::kForged) {
            // Someone on the path answered for the scanner: whatever it said is not the scanner's.
            Forged();
            return QVSVCPCWIFI_ERR_NETWORK;
        }
        if (r == ws::FrameResult::kTimeout || r == ws::FrameResult::kClosed)
            return QVSVCPCWIFI_ERR_NETWORK;
        if (r != ws::FrameResult::kOk || h.seq != seq)
            return QVSVCPCWIFI_ERR_PROTOCOL;
        const auto a = ww::DecodeAnswer(type, *payload);
        if (!a)
            return QVSVCPCWIFI_ERR_PROTOCOL;
        *answer = *a;
        *status = a->status;
        return a->result;
    };
    wifiauth::Nonce hostNonce, scannerNonce;
    if (!wifiauth::MakeNonce(&hostNonce))
        return QVSVCPCWIFI_ERR_INTERNAL_NOT_SUPPORT;
    std::vector<uint8_t> hello{channel};
    ww::PutBe64(hello, hostId);
    hello.insert(hello.end(), hostNonce.begin(), hostNonce.end());
    std::vector<uint8_t> payload;
    ww::Answer a;
    if (uint32_t r = exchange(ww::kHello, hello, &plain, &payload, &a); r != 0)
        return r;
    const bool passwordRequired = a.data[0] != 0;
    const uint8_t cost = a.data[1];
    if (cost < wifiauth::kMinCost || cost > wifiauth::kMaxCost)
        return QVSVCPCWIFI_ERR_PROTOCOL;
    // The cost is fixed once known: a scanner asking another one would make the host derive
    // again, at a price it chooses.
    if (fixedCost && cost != fixedCost)
        return QVSVCPCWIFI_ERR_PROTOCOL;
    const std::string macText = ww::MacText(mac);
    const bool deriving = !keyCost;
    if (deriving) {
        if (passwordRequired && password.empty())
            return QVSVCPCWIFI_ERR_SCANNER_RESERVE_WRONGPWDOPT;
        if (!DerivationAllowed(macText))
            return QVSVCPCWIFI_ERR_NETWORK;
        if (deriveElsewhere) {
            neededCost = cost;
            return QVSVCPCWIFI_ERR_KEY_NOT_DERIVED;
        }
        if (!wifiauth::DeriveKey(password, mac, cost, &key))
            return QVSVCPCWIFI_ERR_PROTOCOL;
        keyCost = fixedCost = cost;
        passwordCheck = wifiauth::PasswordCheck(key, password);
        // From here the key is all the host needs: no copy of the password stays.
        wifiauth::Wipe(password.data(), password.size());
        password.clear();
    }
    std::memcpy(scannerNonce.data(), a.data.data() + 2, scannerNonce.size());
    // The scanner proves first. A wrong proof is a wrong password or not the scanner at all:
    // either way nothing derived from the password leaves this host.
    const auto expected = wifiauth::ScannerProof(key, hostNonce, scannerNonce, hostId, channel);
    const bool derived = deriving || freshKey;
    freshKey = false;
    if (!wifiauth::SameMac(expected.data(), a.data.data() + 2 + ww::kNonceSize)) {
        if (derived)
            DerivationFailed(macText);
        return QVSVCPCWIFI_ERR_SCANNER_RESERVE_WRONGPWD;
    }
    if (derived)
        DerivationSucceeded(macText);
    const auto proof = wifiauth::HostProof(key, scannerNonce, hostNonce, hostId, op);
    std::vector<uint8_t> authRequest{op, keepAlive};
    authRequest.insert(authRequest.end(), proof.begin(), proof.end());
    // From version 4 the AUTH answer is the scanner's first sealed frame.
    const bool sealedAnswer = version >= ww::kFrameVersion;
    wifiauth::FrameAuth session = wifiauth::SessionAuth(key, scannerNonce, hostNonce, true, version);
    if (uint32_t r = exchange(ww::kAuth, authRequest, sealedAnswer ? &session : &plain, &payload, &a); r != 0)
        return r;
    *auth = session;
    return QVSVCPCWIFI_SUCCESS;
}

int QvSvcPCWIFIFrmwk::Impl::ConnectAndHandshake(uint8_t channel, uint8_t op, int32_t* status,
                                                wifiauth::FrameAuth* auth, uint32_t* result)
{
    // Version 4 first; a scanner that closes on its HELLO speaks version 3 only. Once a
    // scanner has answered in a version, the reservation keeps to it.
    for (uint8_t version : {ww::kFrameVersion, ww::kOldFrameVersion}) {
        if (spokenVersion && version != spokenVersion)
            continue;
        int fd = ws::Connect(ip, port, ws::After(settings.connectTimeout));
        if (fd < 0) {
            *result = QVSVCPCWIFI_ERR_NETWORK;
            return -1;
        }
        bool helloRefused = false;
        *result = Handshake(fd, version, channel, op, status, auth, &helloRefused);
        if (*result == 0) {
            spokenVersion = version;
            return fd;
        }
        ws::Close(&fd);
        *auth = {};
        if (!helloRefused)
            return -1;
    }
    return -1;
}

uint32_t QvSvcPCWIFIFrmwk::Impl::OpenControl(uint8_t op, int32_t* status)
{
    if (controlFd >= 0)
        return QVSVCPCWIFI_SUCCESS;
    uint32_t r = 0;
    const int fd = ConnectAndHandshake(ww::kChannelControl, op, status, &controlAuth, &r);
    if (fd < 0)
        return r;
    controlFd = fd;
    return QVSVCPCWIFI_SUCCESS;
}

uint32_t QvSvcPCWIFIFrmwk::Impl::Exchange(uint8_t type, std::span<const uint8_t> request,
                                          std::chrono::milliseconds timeout, std::vector<uint8_t>* payload,
                                          ww::Answer* answer, int32_t* status)
{
    std::lock_guard lock(callMutex);
    int32_t ignored = 0;
    if (!status)
        status = &ignored;
    *status = 0;
    if (!reserved)
        return QVSVCPCWIFI_ERR_NOT_RESERVED;
    if (*forged) {
        CloseControl();
        return QVSVCPCWIFI_ERR_NETWORK;
    }
    if (uint32_t r = OpenControl(ww::kOpResume, status); r != 0)
        return r;
    const auto deadline = ws::After(timeout.count() ? timeout : settings.exchangeTimeout);
    ww::FrameHeader h;
    uint32_t failure = QVSVCPCWIFI_ERR_NETWORK;
    if (ws::SendFrame(controlFd, type, ++seq, request, deadline, &controlAuth)) {
        const auto r = ws::RecvFrame(controlFd, {uint8_t(type | ww::kAnswerBit)}, &h, payload, deadline, &controlAuth);
        if (r == ws::FrameResult::kOk && h.seq == seq) {
            if (const auto a = ww::DecodeAnswer(type, *payload)) {
                *answer = *a;
                *status = a->result ? a->status : 0;
                return a->result;
            }
        }
        if (r == ws::FrameResult::kOk || r == ws::FrameResult::kMalformed)
            failure = QVSVCPCWIFI_ERR_PROTOCOL;
        if (r == ws::FrameResult::kForged)
            Forged();
    }
    // After a failed exchange the stream may hold a late answer: start the next call afresh.
    CloseControl();
    return failure;
}

uint32_t QvSvcPCWIFIFrmwk::Impl::Call(uint8_t type, std::span<const uint8_t> request, uint8_t* out, size_t outSize,
                                      int32_t* status, std::chrono::milliseconds timeout)
{
    std::vector<uint8_t> payload;
    ww::Answer a;
    const uint32_t r = Exchange(type, request, timeout, &payload, &a, status);
    if (r == 0 && out)
        std::memcpy(out, a.data.data(), std::min(outSize, a.data.size()));
    return r;
}

uint32_t QvSvcPCWIFIFrmwk::Impl::StartEvents(QvWifiEventCallback callback)
{
    int32_t status = 0;
    wifiauth::FrameAuth auth;
    uint32_t r = 0;
    const int fd = ConnectAndHandshake(ww::kChannelEvents, ww::kOpSubscribe, &status, &auth, &r);
    if (fd < 0)
        return r;
    events = std::make_shared<EventChannel>();
    events->fd = fd;
    events->auth = auth;
    events->forged = forged;
    events->keepAlive = std::chrono::seconds(keepAlive ? keepAlive : 30);
    events->timeout = settings.exchangeTimeout;
    events->device = device;
    events->callback = std::move(callback);
    eventThread = std::thread(RunEvents, events);
    // Named before the reservation is reported, so the thread is known by name from then on.
    ::pthread_setname_np(eventThread.native_handle(), kEventThreadName);
    return QVSVCPCWIFI_SUCCESS;
}

void QvSvcPCWIFIFrmwk::Impl::StopEvents()
{
    if (!events)
        return;
    events->stop = true;
    const uint64_t one = 1;
    if (events->wakeFd >= 0)
        (void)!::write(events->wakeFd, &one, sizeof one);
    {
        std::lock_guard lock(events->fdMutex);
        if (events->fd >= 0)
            ::shutdown(events->fd, SHUT_RDWR);
    }
    // Released from inside its own callback: the thread ends by itself once the callback returns.
    if (eventThread.get_id() == std::this_thread::get_id())
        eventThread.detach();
    else if (eventThread.joinable())
        eventThread.join();
    events.reset();
}

uint32_t QvSvcPCWIFIFrmwk::reserveScanner(const PlistValue& device, const std::string& password,
                                          uint8_t keepAliveSeconds, QvWifiEventCallback callback, uint64_t hostId,
                                          const QvWifiScannerKey* paired, bool deriveElsewhere, bool fresh)
{
    Impl& d = *m_impl;
    std::lock_guard lock(d.callMutex);
    d.neededCost = 0;
    if (d.reserved)
        return QVSVCPCWIFI_ERR_INVALID_PARAM;
    const PlistValue* ip = device.find(kQvWifiKeyIp);
    const PlistValue* port = device.find(kQvWifiKeyPort);
    const PlistValue* mac = device.find(kQvWifiKeyMacAddress);
    uint8_t macBytes[6];
    if (!ip || !ip->string() || !port || !port->integer() || *port->integer() <= 0 || *port->integer() > 0xFFFF ||
        !mac || !mac->string() || !ww::ParseMacText(*mac->string(), macBytes) ||
        password.size() > kQvWifiMaxPasswordLength ||
        (paired && paired->cost && (paired->cost < wifiauth::kMinCost || paired->cost > wifiauth::kMaxCost)))
        return QVSVCPCWIFI_ERR_INVALID_PARAM;
    d.forged = std::make_shared<std::atomic<bool>>(false);
    d.device = device;
    d.ip = *ip->string();
    d.port = uint16_t(*port->integer());
    d.ForgetSecrets();
    d.spokenVersion = 0;
    std::memcpy(d.mac, macBytes, sizeof macBytes);
    if (paired && paired->cost) {
        d.fixedCost = paired->cost;
        // The kept key serves only the password it came from; another one is derived anew
        // (at the kept cost), and is then most likely wrong.
        if (KeyServesPassword(*paired, password)) {
            d.key = paired->key;
            d.keyCost = paired->cost;
            d.passwordCheck = paired->passwordCheck;
            d.freshKey = fresh;
        }
    }
    // A scanner waiting out its failed derivations is not even asked.
    if (!d.keyCost && !DerivationAllowed(ww::MacText(macBytes)))
        return QVSVCPCWIFI_ERR_NETWORK;
    if (!d.keyCost)
        d.password = password;
    d.hostId = hostId;
    d.keepAlive = keepAliveSeconds;
    d.deriveElsewhere = deriveElsewhere;
    int32_t status = 0;
    uint32_t r = d.OpenControl(ww::kOpReserve, &status);
    d.deriveElsewhere = false;
    if (r == 0) {
        d.reserved = true;
        r = d.StartEvents(std::move(callback));
        if (r != 0) {
            d.reserved = false;
            d.CloseControl();
        }
    }
    if (r != 0)
        d.ForgetSecrets();
    return r;
}

uint8_t QvSvcPCWIFIFrmwk::neededKeyCost() const
{
    std::lock_guard lock(m_impl->callMutex);
    return m_impl->neededCost;
}

bool QvSvcPCWIFIFrmwk::deriveScannerKey(const std::string& password, const std::string& macAddress, uint8_t cost,
                                        QvWifiScannerKey* out)
{
    uint8_t mac[6];
    if (!out || password.size() > kQvWifiMaxPasswordLength || !ww::ParseMacText(macAddress, mac))
        return false;
    wifiauth::Key key{};
    if (!wifiauth::DeriveKey(password, mac, cost, &key))
        return false;
    out->cost = cost;
    out->key = key;
    out->passwordCheck = wifiauth::PasswordCheck(key, password);
    wifiauth::Wipe(key.data(), key.size());
    return true;
}

bool QvSvcPCWIFIFrmwk::scannerKey(QvWifiScannerKey* out) const
{
    std::lock_guard lock(m_impl->callMutex);
    if (!m_impl->reserved || !m_impl->keyCost)
        return false;
    out->cost = m_impl->keyCost;
    out->key = m_impl->key;
    out->passwordCheck = m_impl->passwordCheck;
    return true;
}

uint32_t QvSvcPCWIFIFrmwk::releaseScanner(bool flag)
{
    Impl& d = *m_impl;
    // Stop listening first, so the scanner's closing of the event connection is no
    // lost-connection event; outside the call lock, as the event callback may be making a call.
    d.StopEvents();
    std::lock_guard lock(d.callMutex);
    if (!d.reserved)
        return QVSVCPCWIFI_ERR_NOT_RESERVED;
    const uint8_t request[1] = {uint8_t(flag ? 1 : 0)};
    // After a forged frame the path is not to be trusted: nothing more is sent.
    const uint32_t r = *d.forged ? QVSVCPCWIFI_ERR_NETWORK : d.Call(ww::kRelease, request, nullptr, 0, nullptr);
    d.CloseControl();
    d.reserved = false;
    d.ForgetSecrets();
    return r;
}

uint32_t QvSvcPCWIFIFrmwk::startJob(int32_t* s) { return m_impl->Call(ww::kStartJob, {}, nullptr, 0, s); }
uint32_t QvSvcPCWIFIFrmwk::endJob(int32_t* s) { return m_impl->Call(ww::kEndJob, {}, nullptr, 0, s); }

uint32_t QvSvcPCWIFIFrmwk::setPreReadMode(const QvWifiPreReadRecord& record, int32_t* s)
{
    return m_impl->Call(ww::kSetPreRead, record, nullptr, 0, s);
}

uint32_t QvSvcPCWIFIFrmwk::setParams(uint32_t totalSize, const QvWifiParamsBlock& params,
                                     const _QvSvcPCWIFI_SendDataOutSetParamsWindowDescriptor* descriptor, int32_t* s)
{
    std::vector<uint8_t> request;
    ww::PutBe32(request, totalSize);
    request.push_back(descriptor ? 1 : 0);
    request.insert(request.end(), params.begin(), params.end());
    if (descriptor)
        request.insert(request.end(), descriptor->bytes, descriptor->bytes + kQvWifiWindowDescriptorSize);
    else
        request.resize(request.size() + kQvWifiWindowDescriptorSize, 0);
    return m_impl->Call(ww::kSetParams, request, nullptr, 0, s);
}

uint32_t QvSvcPCWIFIFrmwk::startPaper(int32_t* s) { return m_impl->Call(ww::kStartPaper, {}, nullptr, 0, s); }

uint8_t* QvSvcPCWIFIFrmwk::Impl::Keep(std::shared_ptr<std::vector<uint8_t>> owner, std::span<const uint8_t> face,
                                      uint32_t* size)
{
    // Faces point into the received answer; an empty face still gets a distinct address.
    uint8_t* p = const_cast<uint8_t*>(face.data());
    if (face.empty()) {
        owner = std::make_shared<std::vector<uint8_t>>(1, 0);
        p = owner->data();
    }
    *size = uint32_t(face.size());
    std::lock_guard lock(imagesMutex);
    images[p] = std::move(owner);
    return p;
}

uint32_t QvSvcPCWIFIFrmwk::getImageData(uint8_t side, uint8_t** imageData, uint32_t* imageDataSize, int32_t* s)
{
    *imageData = nullptr;
    *imageDataSize = 0;
    auto payload = std::make_shared<std::vector<uint8_t>>();
    ww::Answer a;
    const uint8_t request[1] = {side};
    const uint32_t r = m_impl->Exchange(ww::kGetImage, request, m_impl->settings.imageTimeout, payload.get(), &a, s);
    if (r != 0)
        return r;
    ww::ImageFace faces[2];
    ww::DecodeImageFaces(a.data, 1, faces);
    if (faces[0].present)
        *imageData = m_impl->Keep(payload, faces[0].bytes, imageDataSize);
    return r;
}

uint32_t QvSvcPCWIFIFrmwk::getImageDataForMutualTransfer(uint8_t** front, uint32_t* frontSize, uint8_t** back,
                                                         uint32_t* backSize, int32_t* s)
{
    *front = *back = nullptr;
    *frontSize = *backSize = 0;
    auto payload = std::make_shared<std::vector<uint8_t>>();
    ww::Answer a;
    const uint32_t r =
        m_impl->Exchange(ww::kGetImageMutual, {}, m_impl->settings.imageTimeout, payload.get(), &a, s);
    if (r != 0)
        return r;
    ww::ImageFace faces[2];
    ww::DecodeImageFaces(a.data, 2, faces);
    if (faces[0].present)
        *front = m_impl->Keep(payload, faces[0].bytes, frontSize);
    if (faces[1].present)
        *back = m_impl->Keep(payload, faces[1].bytes, backSize);
    return r;
}

void QvSvcPCWIFIFrmwk::deleteImageData(uint8_t** imageData)
{
    if (!imageData || !*imageData)
        return;
    std::lock_guard lock(m_impl->imagesMutex);
    m_impl->images.erase(*imageData);
    *imageData = nullptr;
}

uint32_t QvSvcPCWIFIFrmwk::getImageInfo(uint8_t code, uint8_t* outData, size_t outSize, int32_t* s)
{
    const size_t want = code == kQvWifiImageInfoCode ? kQvWifiImageInfoSize
                        : code == kQvWifiPaperLengthCode ? kQvWifiPaperLengthSize
                                                         : 0;
    if (!want || !outData || outSize != want)
        return QVSVCPCWIFI_ERR_INVALID_PARAM;
    const uint8_t request[1] = {code};
    return m_impl->Call(ww::kGetImageInfo, request, outData, outSize, s);
}

uint32_t QvSvcPCWIFIFrmwk::cancelScan(uint8_t mode, int32_t* s)
{
    const uint8_t request[1] = {mode};
    return m_impl->Call(ww::kCancelScan, request, nullptr, 0, s);
}

void QvSvcPCWIFIFrmwk::closeScannerCtrlConnection()
{
    std::lock_guard lock(m_impl->callMutex);
    m_impl->CloseControl();
}

uint32_t QvSvcPCWIFIFrmwk::getHardwareStatus(QvWifiHardwareStatusReply* reply, int32_t* s, bool normalTimeout)
{
    const uint8_t request[1] = {uint8_t(normalTimeout ? 1 : 0)};
    return m_impl->Call(ww::kHardwareStatus, request, reply->data(), reply->size(), s,
                        normalTimeout ? m_impl->settings.exchangeTimeout : m_impl->settings.shortTimeout);
}

uint32_t QvSvcPCWIFIFrmwk::requestSense(QvWifiSenseData* sense)
{
    return m_impl->Call(ww::kRequestSense, {}, sense->data(), sense->size(), nullptr);
}

uint32_t QvSvcPCWIFIFrmwk::inquiry(uint8_t page, QvWifiInquiryReply* reply, int32_t* s)
{
    const uint8_t request[1] = {page};
    return m_impl->Call(ww::kInquiry, request, reply->data(), reply->size(), s);
}

uint32_t QvSvcPCWIFIFrmwk::getScannerInfo(uint8_t number, QvWifiScannerInfo* record, int32_t* s)
{
    const uint8_t request[1] = {number};
    return m_impl->Call(ww::kScannerInfo, request, record->data(), record->size(), s);
}

uint32_t QvSvcPCWIFIFrmwk::getDeviceInfomation(_QvSvcPCWIFI_RecvDataInGetDeviceInfomation* record)
{
    return m_impl->Call(ww::kDeviceInfo, {}, record->bytes, sizeof record->bytes, nullptr);
}

uint32_t QvSvcPCWIFIFrmwk::getConsumablesInfo(QvWifiConsumables* record, int32_t* s)
{
    return m_impl->Call(ww::kConsumables, {}, record->data(), record->size(), s);
}

uint32_t QvSvcPCWIFIFrmwk::resetConsumablesInfo(int32_t* s)
{
    return m_impl->Call(ww::kResetConsumables, {}, nullptr, 0, s);
}

uint32_t QvSvcPCWIFIFrmwk::getPowerInfo(QvWifiPowerRecord* record, int32_t* s)
{
    return m_impl->Call(ww::kGetPower, {}, record->data(), record->size(), s);
}

uint32_t QvSvcPCWIFIFrmwk::setPowerInfo(const QvWifiPowerRecord& record, int32_t* s)
{
    return m_impl->Call(ww::kSetPower, record, nullptr, 0, s);
}

uint32_t QvSvcPCWIFIFrmwk::getBatterySaveMode(QvWifiPowerRecord* record, int32_t* s)
{
    return m_impl->Call(ww::kGetBatterySave, {}, record->data(), record->size(), s);
}

uint32_t QvSvcPCWIFIFrmwk::setBatterySaveMode(const QvWifiPowerRecord& record, int32_t* s)
{
    return m_impl->Call(ww::kSetBatterySave, record, nullptr, 0, s);
}

uint32_t QvSvcPCWIFIFrmwk::getWifiStatus(_QvSvcPCWIFI_RecvDataInGetWifiStatusInfo* record)
{
    return m_impl->Call(ww::kWifiStatus, {}, record->bytes, sizeof record->bytes, nullptr);
}

} // namespace qv::platform
