// The Wi-Fi framework against peers that lie, all on loopback: a device that poses as a stored
// scanner, a peer on the path that slips frames into both connections, frames that declare
// huge payloads, scanner names that hide their text, and search answers from addresses that
// were never searched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/wifi/QvSvcPCWIFIFrmwk.h"
#include "platform/wifi/WifiAuth.h"
#include "platform/wifi/WifiSocket.h"
#include "platform/wifi/WifiWire.h"
#include "sim/wifi/SimWifiScanner.h"

namespace qv::test {
namespace {

using namespace qv::platform;
namespace ww = qv::platform::wifiwire;
namespace ws = qv::platform::wifisock;
namespace wa = qv::platform::wifiauth;

constexpr uint64_t kHost = 0x1122334455667788ull;

QvWifiSettings LoopbackSettings(uint16_t discoveryPort)
{
    QvWifiSettings s;
    s.broadcastAddress = "127.0.0.1";
    s.localAddress = "127.0.0.1";
    s.discoveryPort = discoveryPort;
    s.exchangeTimeout = std::chrono::milliseconds(2000);
    s.shortTimeout = std::chrono::milliseconds(300);
    return s;
}

// A scanner of a MAC address of its own: the host's back-off after failed derivations is
// kept per address for the process, so a test that provokes one must not meet another's.
sim::SimWifiOptions OwnScanner(uint8_t test)
{
    sim::SimWifiOptions o;
    o.mac[4] = 0xB0;
    o.mac[5] = test;
    return o;
}

// The dictionary a search would give for a scanner at 127.0.0.1:port.
PlistValue Device(const sim::SimWifiOptions& o, uint16_t port)
{
    ww::ScannerDescription d;
    d.name = o.name;
    d.productId = "Quorvane kT900  ";
    std::copy(o.mac, o.mac + 6, d.mac);
    d.useIFVersion = 3;
    d.controlPort = port;
    d.hostId = kHost;
    d.deviceStatus = 1;
    return ww::DeviceDictionary(d, "127.0.0.1");
}

// A device that announced a stored scanner's address and now answers the handshake without
// knowing the password: it makes up a proof and keeps every byte the host sends it.
TEST(WifiHostilePeers, AFakeScannerLearnsNothingFromTheHost)
{
    struct Case {
        const char* what;
        uint8_t cost;
        uint32_t result;
    };
    const sim::SimWifiOptions stored = OwnScanner(3);
    for (const Case c : {Case{"made-up proof", 14, QVSVCPCWIFI_ERR_SCANNER_RESERVE_WRONGPWD},
                         Case{"cost too low", 13, QVSVCPCWIFI_ERR_PROTOCOL},
                         Case{"cost over the ceiling (512 MiB)", 19, QVSVCPCWIFI_ERR_PROTOCOL},
                         Case{"cost too high", 31, QVSVCPCWIFI_ERR_PROTOCOL}}) {
        SCOPED_TRACE(c.what);
        uint16_t port = 0;
        int listenFd = ws::ListenTcp("127.0.0.1", 0, &port);
        ASSERT_GE(listenFd, 0);
        std::vector<uint8_t> hello, after;
        std::thread fake([&] {
            ASSERT_TRUE(ws::WaitReadable(listenFd, std::chrono::seconds(5)));
            int fd = ::accept(listenFd, nullptr, nullptr);
            ASSERT_GE(fd, 0);
            ww::FrameHeader h;
            const auto deadline = ws::After(std::chrono::seconds(5));
            ASSERT_EQ(ws::RecvFrame(fd, {ww::kHello}, &h, &hello, deadline), ws::FrameResult::kOk);
            std::vector<uint8_t> data{1, c.cost};
            data.resize(ww::kHelloAnswerSize, 0xA5); // any nonce, any proof
            ASSERT_TRUE(ws::SendFrame(fd, ww::kHello | ww::kAnswerBit, h.seq, ww::EncodeAnswer(0, 0, data), deadline));
            uint8_t byte;
            while (ws::RecvAll(fd, &byte, 1, deadline))
                after.push_back(byte);
            ::close(fd);
        });
        auto finder = std::make_unique<QvSvcPCWIFIDeviceFinder>(LoopbackSettings(0));
        auto frmwk = QvSvcPCWIFIFrmwk::initWithDeviceFinder(finder.get());
        EXPECT_EQ(frmwk->reserveScanner(Device(stored, port), stored.password, 30, nullptr, kHost), c.result);
        fake.join();
        ws::Close(&listenFd);
        // All it got was the host's hello (channel, host id, a fresh nonce); nothing derived from
        // the password followed.
        ASSERT_EQ(hello.size(), ww::kHelloSize);
        EXPECT_EQ(ww::GetBe64(hello.data() + 1), kHost);
        EXPECT_TRUE(after.empty()) << after.size() << " bytes after the hello";
    }
}

// A peer on the path between host and scanner: forwards both directions of every connection,
// keeps every byte it forwards, and can write frames of its own into either.
class PathPeer {
public:
    PathPeer(uint16_t scannerPort) : m_scannerPort(scannerPort)
    {
        m_listen = ws::ListenTcp("127.0.0.1", 0, &m_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~PathPeer()
    {
        m_stop = true;
        m_thread.join();
        ws::Close(&m_listen);
        for (auto& [host, scanner] : m_pairs) {
            ws::Close(&host);
            ws::Close(&scanner);
        }
    }
    uint16_t Port() const { return m_port; }
    std::vector<uint8_t> Seen()
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    size_t Connections()
    {
        std::lock_guard lock(m_mutex);
        return m_pairs.size();
    }
    // Writes bytes towards the host (toHost) or the scanner on the connection-th connection.
    bool Inject(size_t connection, bool toHost, const std::vector<uint8_t>& bytes)
    {
        std::lock_guard lock(m_mutex);
        if (connection >= m_pairs.size())
            return false;
        const int fd = toHost ? m_pairs[connection].first : m_pairs[connection].second;
        return ws::SendAll(fd, bytes, ws::After(std::chrono::seconds(2)));
    }

private:
    void Run()
    {
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            {
                std::lock_guard lock(m_mutex);
                for (const auto& [host, scanner] : m_pairs)
                    fds.insert(fds.end(), {{host, POLLIN, 0}, {scanner, POLLIN, 0}});
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                int host = ::accept(m_listen, nullptr, nullptr);
                int scanner = ws::Connect("127.0.0.1", m_scannerPort, ws::After(std::chrono::seconds(2)));
                std::lock_guard lock(m_mutex);
                m_pairs.emplace_back(host, scanner);
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                std::lock_guard lock(m_mutex);
                auto& pair = m_pairs[(i - 1) / 2];
                const bool fromHost = (i - 1) % 2 == 0;
                const int from = fromHost ? pair.first : pair.second;
                const int to = fromHost ? pair.second : pair.first;
                if (from < 0)
                    continue;
                uint8_t buffer[65536];
                const ssize_t n = ::recv(from, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0) {
                    m_seen.insert(m_seen.end(), buffer, buffer + n);
                    ws::SendAll(to, std::span<const uint8_t>(buffer, size_t(n)), ws::After(std::chrono::seconds(2)));
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    // One side gone: so is the other, as when a connection drops.
                    ws::Close(&pair.first);
                    ws::Close(&pair.second);
                }
            }
        }
    }

    uint16_t m_scannerPort;
    uint16_t m_port = 0;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex; // guards m_pairs and every write into them
    std::vector<std::pair<int, int>> m_pairs; // (host side, scanner side), control first
    std::vector<uint8_t> m_seen;
    std::thread m_thread;
};

// A frame as a peer without the session key would write it: a well-formed header and
// payload, and tags it can only guess.
std::vector<uint8_t> ForgedFrame(uint8_t type, uint32_t seq, std::vector<uint8_t> payload)
{
    auto frame = ww::EncodeFrame(type, seq, payload);
    frame.insert(frame.begin() + ww::kHeaderSize, ww::kSealedHeaderSize - ww::kHeaderSize, 0);
    frame.resize(frame.size() + ww::kFrameOverhead - (ww::kSealedHeaderSize - ww::kHeaderSize), 0);
    return frame;
}

// A forged frame ends the reservation once: the lost scanner is reported a single time and
// later calls fail without a new connection, so a peer on the path cannot keep the host
// reconnecting.
TEST(WifiHostilePeers, FramesSlippedInOnThePathAreRefused)
{
    struct Case {
        const char* what;
        size_t connection; // 0 control, 1 events
        bool toHost;
        std::vector<uint8_t> frame;
    };
    for (const Case& c : {Case{"a command towards the scanner", 0, false, ForgedFrame(ww::kStartJob, 77, {})},
                          Case{"an answer towards the host", 0, true,
                               ForgedFrame(ww::kHardwareStatus | ww::kAnswerBit, 2,
                                           ww::EncodeAnswer(0, 0, std::vector<uint8_t>(32, 0)))},
                          Case{"a button press towards the host", 1, true, ForgedFrame(ww::kEvent, 0, {0, 0, 0, 1})}}) {
        SCOPED_TRACE(c.what);
        sim::SimWifiScanner scanner;
        ASSERT_TRUE(scanner.Start());
        PathPeer peer(scanner.ControlPort());
        auto finder = std::make_unique<QvSvcPCWIFIDeviceFinder>(LoopbackSettings(scanner.DiscoveryPort()));
        auto frmwk = QvSvcPCWIFIFrmwk::initWithDeviceFinder(finder.get());
        std::mutex eventsMutex;
        std::vector<int32_t> events;
        ASSERT_EQ(frmwk->reserveScanner(Device(scanner.Options(), peer.Port()), scanner.Options().password, 30,
                                        [&](const PlistValue&, int32_t e) {
                                            std::lock_guard lock(eventsMutex);
                                            events.push_back(e);
                                        },
                                        kHost),
                  0u);
        ASSERT_EQ(peer.Connections(), 2u); // control, then events
        int32_t status = 0;
        QvWifiHardwareStatusReply hw{};
        ASSERT_EQ(frmwk->getHardwareStatus(&hw, &status, true), 0u); // sealed frames pass the peer

        ASSERT_TRUE(peer.Inject(c.connection, c.toHost, c.frame));
        if (!c.toHost) {
            // The scanner refuses it, never runs it, and drops that connection.
            for (int i = 0; i < 200 && scanner.ProtocolErrors().empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_EQ(scanner.ProtocolErrors(), std::vector<std::string>{"malformed frame"});
            const auto types = scanner.RequestTypes();
            EXPECT_EQ(std::count(types.begin(), types.end(), uint8_t(ww::kStartJob)), 0);
            frmwk->releaseScanner(false);
            continue;
        }
        for (int i = 0; i < 300; ++i) {
            if (c.connection == 0 && i == 0) {
                EXPECT_EQ(frmwk->getHardwareStatus(&hw, &status, true), QVSVCPCWIFI_ERR_NETWORK);
            }
            std::lock_guard lock(eventsMutex);
            if (!events.empty())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(frmwk->getHardwareStatus(&hw, &status, true), QVSVCPCWIFI_ERR_NETWORK);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(peer.Connections(), 2u) << "the host reconnected after a forged frame";
        {
            std::lock_guard lock(eventsMutex);
            EXPECT_EQ(events, std::vector<int32_t>{kQvWifiEventConnectionLost});
        }
        EXPECT_EQ(frmwk->releaseScanner(false), QVSVCPCWIFI_ERR_NETWORK);
    }
}

// A relay between host and scanner sees the pages pass, but cannot read them.
TEST(WifiHostilePeers, ARelayCannotReadTheScannedPages)
{
    sim::SimWifiScanner scanner;
    ASSERT_TRUE(scanner.Start());
    // Two faces that are plainly JPEG: start-of-image, a JFIF segment, end-of-image.
    const std::vector<uint8_t> front{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0xFF, 0xD9};
    std::vector<uint8_t> back = front;
    back[12] = 2;
    scanner.Model().LoadSheets({{front, back, 100}});
    PathPeer peer(scanner.ControlPort());
    auto finder = std::make_unique<QvSvcPCWIFIDeviceFinder>(LoopbackSettings(scanner.DiscoveryPort()));
    auto frmwk = QvSvcPCWIFIFrmwk::initWithDeviceFinder(finder.get());
    ASSERT_EQ(frmwk->reserveScanner(Device(scanner.Options(), peer.Port()), scanner.Options().password, 30, nullptr,
                                    kHost),
              0u);
    int32_t status = 0;
    ASSERT_EQ(frmwk->startPaper(&status), 0u);
    uint8_t *f = nullptr, *b = nullptr;
    uint32_t fSize = 0, bSize = 0;
    ASSERT_EQ(frmwk->getImageDataForMutualTransfer(&f, &fSize, &b, &bSize, &status), 0u);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(f, f + fSize), front);
    EXPECT_EQ(std::vector<uint8_t>(b, b + bSize), back);
    frmwk->deleteImageData(&f);
    frmwk->deleteImageData(&b);
    frmwk->releaseScanner(false);

    const auto seen = peer.Seen();
    ASSERT_GT(seen.size(), 2 * front.size());
    for (const std::vector<uint8_t>& marker :
         {std::vector<uint8_t>{0xFF, 0xD8, 0xFF}, std::vector<uint8_t>{'J', 'F', 'I', 'F'}}) {
        EXPECT_EQ(std::search(seen.begin(), seen.end(), marker.begin(), marker.end()), seen.end());
    }
}

// After the handshake, a header that announces a 128 MiB image answer: nothing is set aside
// for it until its header is proven, and then only as its bytes arrive.
TEST(WifiHostilePeers, AHugeHeaderSetsNothingAsideBeforeItIsProven)
{
    wa::Key key{};
    key.fill(7);
    wa::Nonce ns{}, nh{};
    ns.fill(1), nh.fill(2);
    std::vector<uint8_t> header = ww::EncodeFrame(ww::kGetImage | ww::kAnswerBit, 1, {});
    const uint32_t length = ww::kMaxImageAnswerPayload;
    header[8] = uint8_t(length >> 24), header[9] = uint8_t(length >> 16);
    header[10] = uint8_t(length >> 8), header[11] = uint8_t(length);
    struct Case {
        const char* what;
        bool sealedByTheScanner;
        size_t sent; // payload bytes that follow the header
        ws::FrameResult result;
        size_t mostSetAside;
    };
    constexpr size_t kMiB = size_t(1) << 20;
    for (const Case c : {Case{"a header from a peer without the key", false, 1024, ws::FrameResult::kForged, 0},
                         Case{"a proven header, then 1 KiB and the end", true, 1024, ws::FrameResult::kClosed, kMiB},
                         Case{"a proven header, then 3 MiB and the end", true, 3 * kMiB, ws::FrameResult::kClosed,
                              8 * kMiB}}) {
        SCOPED_TRACE(c.what);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        std::vector<uint8_t> bytes = header;
        bytes.resize(ww::kSealedHeaderSize, 0);
        if (c.sealedByTheScanner) {
            auto scanner = wa::SessionAuth(key, ns, nh, false);
            ASSERT_TRUE(wa::Seal(scanner.sendKey, 0, wa::kSealHeader, {}, std::span<uint8_t>(bytes.data(), 12),
                                 bytes.data() + 12));
        }
        std::thread peer([&, fd = pair[1]] {
            ws::SendAll(fd, bytes, ws::After(std::chrono::seconds(2)));
            ws::SendAll(fd, std::vector<uint8_t>(c.sent), ws::After(std::chrono::seconds(5)));
            ::shutdown(fd, SHUT_WR);
        });
        auto host = wa::SessionAuth(key, ns, nh, true);
        ww::FrameHeader h;
        std::vector<uint8_t> payload;
        EXPECT_EQ(ws::RecvFrame(pair[0], {ww::kGetImage | ww::kAnswerBit}, &h, &payload,
                                ws::After(std::chrono::seconds(5)), &host),
                  c.result);
        peer.join();
        EXPECT_LE(payload.capacity(), c.mostSetAside);
        ::close(pair[0]);
        ::close(pair[1]);
    }
}

// Frames over a socket pair, as a receiving side reads them: what it does not expect, or what
// is larger than its type allows, is refused on the header, before any payload is set aside.
TEST(WifiHostilePeers, OversizedAndUnexpectedFramesAreRefusedBeforeTheirPayload)
{
    struct Case {
        const char* what;
        uint8_t expected;
        uint8_t type;
        uint32_t length;
        ws::FrameResult result;
    };
    const uint8_t helloAnswer = ww::kHello | ww::kAnswerBit;
    const uint8_t imageAnswer = ww::kGetImage | ww::kAnswerBit;
    for (const Case c : {
             Case{"hello answer of 128 MiB", helloAnswer, helloAnswer, 134217744, ws::FrameResult::kMalformed},
             Case{"image answer instead of the hello's", helloAnswer, imageAnswer, 134217744,
                  ws::FrameResult::kMalformed},
             Case{"event of 128 MiB", ww::kEvent, ww::kEvent, 134217744, ws::FrameResult::kMalformed},
             Case{"image answer on the event connection", ww::kEvent, imageAnswer, 1000, ws::FrameResult::kMalformed},
             Case{"hello answer one byte long", helloAnswer, helloAnswer, 8 + ww::kHelloAnswerSize + 1,
                  ws::FrameResult::kMalformed},
             Case{"hello answer", helloAnswer, helloAnswer, 8 + ww::kHelloAnswerSize, ws::FrameResult::kOk},
         }) {
        SCOPED_TRACE(c.what);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        std::vector<uint8_t> frame = ww::EncodeFrame(c.type, 1, {});
        frame[8] = uint8_t(c.length >> 24), frame[9] = uint8_t(c.length >> 16);
        frame[10] = uint8_t(c.length >> 8), frame[11] = uint8_t(c.length);
        if (c.result == ws::FrameResult::kOk)
            frame.resize(frame.size() + c.length, 0);
        ASSERT_TRUE(ws::SendAll(pair[1], frame, ws::After(std::chrono::seconds(1))));
        ww::FrameHeader h;
        std::vector<uint8_t> payload;
        EXPECT_EQ(ws::RecvFrame(pair[0], {c.expected}, &h, &payload, ws::After(std::chrono::milliseconds(300))),
                  c.result);
        if (c.result != ws::FrameResult::kOk) {
            EXPECT_EQ(payload.capacity(), 0u);
        }
        ::close(pair[0]);
        ::close(pair[1]);
    }
}

// Tags bind each frame to its place: a frame sent twice, or out of its turn, is refused.
TEST(WifiHostilePeers, ReplayedAndReorderedFramesAreRefused)
{
    wa::Key key{};
    key.fill(7);
    wa::Nonce ns{}, nh{};
    ns.fill(1), nh.fill(2);
    struct Case {
        const char* what;
        std::vector<int> order; // the frames the receiver reads, by their count on the sender
        std::vector<ws::FrameResult> results;
    };
    for (const Case& c : {Case{"in order", {0, 1}, {ws::FrameResult::kOk, ws::FrameResult::kOk}},
                          Case{"replayed", {0, 0}, {ws::FrameResult::kOk, ws::FrameResult::kForged}},
                          Case{"reordered", {1, 0}, {ws::FrameResult::kForged}}}) {
        SCOPED_TRACE(c.what);
        // Each frame sealed on a socket pair of its own, then its bytes replayed in the order given.
        std::vector<std::vector<uint8_t>> sealed;
        auto sender = wa::SessionAuth(key, ns, nh, false);
        for (int i = 0; i < 2; ++i) {
            int pair[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
            const std::vector<uint8_t> event{0, 0, 0, uint8_t(i + 1)};
            ASSERT_TRUE(ws::SendFrame(pair[1], ww::kEvent, 0, event, ws::After(std::chrono::seconds(1)), &sender));
            std::vector<uint8_t> bytes(ww::kHeaderSize + 4 + ww::kFrameOverhead);
            ASSERT_TRUE(ws::RecvAll(pair[0], bytes.data(), bytes.size(), ws::After(std::chrono::seconds(1))));
            sealed.push_back(bytes);
            ::close(pair[0]);
            ::close(pair[1]);
        }
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        auto receiver = wa::SessionAuth(key, ns, nh, true);
        for (size_t i = 0; i < c.results.size(); ++i) {
            ASSERT_TRUE(ws::SendAll(pair[1], sealed[size_t(c.order[i])], ws::After(std::chrono::seconds(1))));
            ww::FrameHeader h;
            std::vector<uint8_t> payload;
            EXPECT_EQ(ws::RecvFrame(pair[0], {ww::kEvent}, &h, &payload, ws::After(std::chrono::seconds(1)), &receiver),
                      c.results[i]);
        }
        ::close(pair[0]);
        ::close(pair[1]);
    }
}

TEST(WifiHostilePeers, ScannerNamesThatHideTheirTextAreRefused)
{
    struct Case {
        const char* what;
        std::string name;
        bool accepted;
    };
    for (const Case& c : {
             Case{"plain", "kT900-Office", true},
             Case{"accents and symbols", "B\xC3\xBCro \xE2\x80\x93 Scanner \xE2\x9C\x93", true},
             Case{"C1 next line", "Office\xC2\x85Scanner", false},
             Case{"C1 CSI", "Office\xC2\x9B", false},
             Case{"right-to-left override", "Office\xE2\x80\xAEgpj.exe", false},
             Case{"right-to-left isolate", "Office\xE2\x81\xA7x", false},
             Case{"right-to-left mark", "Office\xE2\x80\x8F", false},
             Case{"invalid continuation", "Caf\xC3\x28", false},
             Case{"cut sequence", "Caf\xC3", false},
             Case{"overlong slash", "a\xC0\xAF", false},
             Case{"surrogate", "a\xED\xA0\x80", false},
             Case{"past U+10FFFF", "a\xF4\x90\x80\x80", false},
             Case{"tab", "a\tb", false},
         }) {
        SCOPED_TRACE(c.what);
        ww::ScannerDescription d;
        d.name = c.name;
        d.productId = "Quorvane kT900  ";
        d.controlPort = 1;
        const auto decoded = ww::DecodeSearchAnswer(ww::EncodeSearchAnswer(d));
        EXPECT_EQ(decoded.has_value(), c.accepted);
        if (decoded) {
            EXPECT_EQ(decoded->name, c.name);
        }
    }
}

// A search sent to one stored address: an answer in the scanner's name from another address
// is not listed; the scanner's own is.
TEST(WifiHostilePeers, SearchAnswersCountOnlyFromTheAddressSearched)
{
    uint16_t port = 0;
    int stored = ws::BindUdp("127.0.0.2", 0, &port);
    uint16_t ignored = 0;
    int impostor = ws::BindUdp("127.0.0.3", port, &ignored);
    ASSERT_GE(stored, 0);
    ASSERT_GE(impostor, 0);
    auto finder = std::make_unique<QvSvcPCWIFIDeviceFinder>(LoopbackSettings(port));
    ASSERT_EQ(finder->searchScanner(QvSvcPCWIFIDeviceFinder::kSearchStored, "127.0.0.2", 0, 1, true), 0u);
    std::vector<uint8_t> request;
    std::string hostIp;
    uint16_t hostPort = 0;
    ASSERT_TRUE(ws::RecvFrom(stored, &request, 64, &hostIp, &hostPort, std::chrono::seconds(5)));
    ww::ScannerDescription d;
    d.name = "kT900-Office";
    d.productId = "Quorvane kT900  ";
    const uint8_t mac[6] = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};
    std::copy(mac, mac + 6, d.mac);
    d.controlPort = 4000;
    d.hostId = kHost;
    d.deviceStatus = 1;
    ASSERT_TRUE(ws::SendTo(impostor, hostIp, hostPort, ww::EncodeSearchAnswer(d)));
    PlistArray list;
    for (int i = 0; i < 30 && list.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        finder->getSearchScanner(&list);
    }
    EXPECT_TRUE(list.empty());
    ASSERT_TRUE(ws::SendTo(stored, hostIp, hostPort, ww::EncodeSearchAnswer(d)));
    for (int i = 0; i < 300 && list.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        finder->getSearchScanner(&list);
    }
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(*list.front().find("Ip")->string(), "127.0.0.2");
    ws::Close(&stored);
    ws::Close(&impostor);
}

// After a general search, made-up answers arrive before the real scanner's: they never hide
// it. Answers from one address count for a few scanners at most, and the second and later
// scanners of all addresses together for a share of the list, so a scanner not yet paired
// still finds room; a paired scanner takes a place even in a full list, ahead of every stranger.
TEST(WifiHostilePeers, AFloodOfSearchAnswersDoesNotHideTheRealScanner)
{
    struct Case {
        const char* what;
        int answers;
        int fakeAddresses; // the answers come from this many addresses, in turn
        bool paired;
        size_t listed; // strangers listed before the real scanner answers
    };
    const uint8_t realMac[6] = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};
    for (const Case c : {Case{"300 answers from one address", 300, 1, false, 4},
                         Case{"64 addresses x 4 answers, a scanner not yet paired", 256, 64, false, 128},
                         Case{"300 answers from 300 addresses, a paired scanner", 300, 300, true, 256}}) {
        SCOPED_TRACE(c.what);
        uint16_t port = 0;
        int listener = ws::BindUdp("127.0.0.1", 0, &port);
        ASSERT_GE(listener, 0);
        auto finder = std::make_unique<QvSvcPCWIFIDeviceFinder>(LoopbackSettings(port));
        if (c.paired)
            finder->setPairedScanners({"02:00:5E:10:20:30"});
        ASSERT_EQ(finder->searchScanner(QvSvcPCWIFIDeviceFinder::kSearchGeneral, "", 0, 1, true), 0u);
        std::vector<uint8_t> request;
        std::string hostIp;
        uint16_t hostPort = 0;
        ASSERT_TRUE(ws::RecvFrom(listener, &request, 64, &hostIp, &hostPort, std::chrono::seconds(5)));
        std::vector<int> fakes;
        for (int i = 0; i < c.fakeAddresses; ++i) {
            fakes.push_back(ws::BindUdp("127.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250), 0));
            ASSERT_GE(fakes.back(), 0);
        }
        ww::ScannerDescription d;
        d.productId = "Quorvane kT900  ";
        d.controlPort = 4000;
        d.deviceStatus = 1;
        for (int i = 0; i < c.answers; ++i) {
            d.name = "kT900-" + std::to_string(i);
            const uint8_t mac[6] = {0x02, 0x01, 0, 0, uint8_t(i >> 8), uint8_t(i)};
            std::copy(mac, mac + 6, d.mac);
            ASSERT_TRUE(ws::SendTo(fakes[size_t(i % c.fakeAddresses)], hostIp, hostPort, ww::EncodeSearchAnswer(d)));
            std::this_thread::sleep_for(std::chrono::microseconds(500)); // within the host's receive buffer
        }
        PlistArray list;
        for (int i = 0; i < 300 && list.size() < c.listed; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            finder->getSearchScanner(&list);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finder->getSearchScanner(&list);
        ASSERT_EQ(list.size(), c.listed);
        int real = ws::BindUdp("127.0.0.2", 0);
        ASSERT_GE(real, 0);
        d.name = "kT900-Office";
        std::copy(realMac, realMac + 6, d.mac);
        ASSERT_TRUE(ws::SendTo(real, hostIp, hostPort, ww::EncodeSearchAnswer(d)));
        auto realAt = [&] {
            return std::find_if(list.begin(), list.end(),
                                [](const PlistValue& v) { return *v.find("Ip")->string() == "127.0.0.2"; });
        };
        for (int i = 0; i < 300 && realAt() == list.end(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            finder->getSearchScanner(&list);
        }
        ASSERT_NE(realAt(), list.end());
        EXPECT_EQ(*realAt()->find("Name")->string(), "kT900-Office");
        if (c.paired) {
            EXPECT_EQ(realAt(), list.begin());
            EXPECT_EQ(list.size(), 256u);
        }
        for (int& fd : fakes)
            ws::Close(&fd);
        ws::Close(&real);
        ws::Close(&listener);
    }
}

// Another address answers every search with a paired scanner's MAC address: a paired scanner
// stored at an address (where it proved the key) keeps its entry there, also when the other
// answered first: the answer from the stored address takes the entry back. One not proven
// anywhere (no stored address, or "0.0.0.0") is listed at both, the first answer first, so the
// claim cannot hide it and the connect finds the address that proves the key. A scanner not
// paired (no kept key to prove) is listed where it last answered.
TEST(WifiHostilePeers, AnotherAddressCannotTakeAPairedScannersEntry)
{
    struct Case {
        const char* what;
        bool paired;
        const char* storedAt;
        std::vector<int> order; // who answers, in turn: 0 the real scanner, 1 the impostor
        std::vector<std::string> listedAt;
    };
    for (const Case& c :
         {Case{"paired, the real scanner first", true, "", {0, 1, 1, 1}, {"127.0.0.2", "127.0.0.66"}},
          Case{"paired, no address stored, the impostor first", true, "", {1, 1, 0, 1}, {"127.0.0.66", "127.0.0.2"}},
          Case{"paired, stored at 0.0.0.0, the impostor first", true, "0.0.0.0", {1, 0, 1},
               {"127.0.0.66", "127.0.0.2"}},
          Case{"paired and stored, the impostor first", true, "127.0.0.2", {1, 1, 1, 0, 1}, {"127.0.0.2"}},
          Case{"paired and stored, only the impostor answers", true, "127.0.0.2", {1, 1}, {"127.0.0.66"}},
          Case{"not paired", false, "", {0, 1, 1, 1}, {"127.0.0.66"}}}) {
        SCOPED_TRACE(c.what);
        uint16_t port = 0;
        int listener = ws::BindUdp("127.0.0.1", 0, &port);
        ASSERT_GE(listener, 0);
        auto finder = std::make_unique<QvSvcPCWIFIDeviceFinder>(LoopbackSettings(port));
        if (c.paired)
            finder->setPairedScanners({"02:00:5E:10:20:30"}, {{"02:00:5E:10:20:30", c.storedAt}});
        ASSERT_EQ(finder->searchScanner(QvSvcPCWIFIDeviceFinder::kSearchGeneral, "", 0, 1, true), 0u);
        std::vector<uint8_t> request;
        std::string hostIp;
        uint16_t hostPort = 0;
        ASSERT_TRUE(ws::RecvFrom(listener, &request, 64, &hostIp, &hostPort, std::chrono::seconds(5)));
        int real = ws::BindUdp("127.0.0.2", 0);
        int impostor = ws::BindUdp("127.0.0.66", 0);
        int other = ws::BindUdp("127.0.0.3", 0);
        ASSERT_GE(real, 0);
        ASSERT_GE(impostor, 0);
        ASSERT_GE(other, 0);
        ww::ScannerDescription d;
        d.name = "kT900-Office";
        d.productId = "Quorvane kT900  ";
        d.controlPort = 4000;
        d.deviceStatus = 1;
        const uint8_t mac[6] = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};
        std::copy(mac, mac + 6, d.mac);
        PlistArray list;
        auto waitFor = [&](size_t size) {
            for (int i = 0; i < 300 && list.size() < size; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                finder->getSearchScanner(&list);
            }
            return list.size() == size;
        };
        for (size_t i = 0; i < c.order.size(); ++i) {
            ASSERT_TRUE(ws::SendTo(c.order[i] == 0 ? real : impostor, hostIp, hostPort, ww::EncodeSearchAnswer(d)));
            if (i == 0) { // the first answer is listed before the next comes
                ASSERT_TRUE(waitFor(1));
            }
        }
        // Another scanner's answer after the others: once it is listed, theirs were read.
        d.mac[5] = 0x31;
        ASSERT_TRUE(ws::SendTo(other, hostIp, hostPort, ww::EncodeSearchAnswer(d)));
        ASSERT_TRUE(waitFor(c.listedAt.size() + 1));
        std::vector<std::string> listed;
        for (const PlistValue& v : list)
            if (*v.find("MacAddress")->string() == "02:00:5e:10:20:30")
                listed.push_back(*v.find("Ip")->string());
        EXPECT_EQ(listed, c.listedAt);
        ws::Close(&real);
        ws::Close(&impostor);
        ws::Close(&other);
        ws::Close(&listener);
    }
}

// A scanner chooses its cost only when first paired: the host keeps the key derived then, so
// a connection with that password derives nothing, and a scanner (or one posing as it) that
// later asks another cost is refused before anything is derived.
TEST(WifiHostilePeers, AScannerCannotChangeItsCostOncePaired)
{
    sim::SimWifiOptions options = OwnScanner(1);
    QvWifiScannerKey kept;
    {
        sim::SimWifiScanner first(options);
        ASSERT_TRUE(first.Start());
        auto finder = std::make_unique<QvSvcPCWIFIDeviceFinder>(LoopbackSettings(first.DiscoveryPort()));
        auto reserve = [&](const std::string& password, const QvWifiScannerKey* paired) {
            auto f = QvSvcPCWIFIFrmwk::initWithDeviceFinder(finder.get());
            const uint32_t r =
                f->reserveScanner(Device(options, first.ControlPort()), password, 30, nullptr, kHost, paired);
            if (r == 0 && !paired) {
                EXPECT_TRUE(f->scannerKey(&kept));
            }
            if (r == 0)
                f->releaseScanner(false);
            return r;
        };
        ASSERT_EQ(reserve(options.password, nullptr), 0u);
        EXPECT_EQ(kept.cost, options.keyCost);
        // Two wrong guesses: derivations for this scanner now wait.
        EXPECT_EQ(reserve("guess-1", nullptr), QVSVCPCWIFI_ERR_SCANNER_RESERVE_WRONGPWD);
        EXPECT_EQ(reserve("guess-2", nullptr), QVSVCPCWIFI_ERR_SCANNER_RESERVE_WRONGPWD);
        // The kept key still opens the scanner with its password: nothing is derived.
        EXPECT_EQ(reserve(options.password, &kept), 0u);
        // Another password is not the kept key's: it would need a derivation, which waits.
        EXPECT_EQ(reserve("guess-3", &kept), QVSVCPCWIFI_ERR_NETWORK);
    }
    options.keyCost = 15;
    sim::SimWifiScanner changed(options);
    ASSERT_TRUE(changed.Start());
    auto finder = std::make_unique<QvSvcPCWIFIDeviceFinder>(LoopbackSettings(changed.DiscoveryPort()));
    auto frmwk = QvSvcPCWIFIFrmwk::initWithDeviceFinder(finder.get());
    EXPECT_EQ(frmwk->reserveScanner(Device(options, changed.ControlPort()), options.password, 30, nullptr, kHost, &kept),
              QVSVCPCWIFI_ERR_PROTOCOL);
    EXPECT_FALSE(changed.ReservedBy());
}

// A scanner that answers every derivation with a wrong proof: after the second failure the host
// waits before it derives for that scanner again, and meanwhile does not even connect.
TEST(WifiHostilePeers, FailedDerivationsForOneScannerAreRateLimited)
{
    sim::SimWifiScanner scanner(OwnScanner(2));
    ASSERT_TRUE(scanner.Start());
    auto finder = std::make_unique<QvSvcPCWIFIDeviceFinder>(LoopbackSettings(scanner.DiscoveryPort()));
    auto reserve = [&](const std::string& password) {
        auto f = QvSvcPCWIFIFrmwk::initWithDeviceFinder(finder.get());
        const uint32_t r = f->reserveScanner(Device(scanner.Options(), scanner.ControlPort()), password, 30, nullptr, kHost);
        if (r == 0)
            f->releaseScanner(false);
        return r;
    };
    EXPECT_EQ(reserve("guess-1"), QVSVCPCWIFI_ERR_SCANNER_RESERVE_WRONGPWD);
    EXPECT_EQ(reserve("guess-2"), QVSVCPCWIFI_ERR_SCANNER_RESERVE_WRONGPWD); // a typing error is forgiven once
    const size_t connections = scanner.ConnectionsAccepted();
    EXPECT_EQ(reserve(scanner.Options().password), QVSVCPCWIFI_ERR_NETWORK);
    EXPECT_EQ(reserve(scanner.Options().password), QVSVCPCWIFI_ERR_NETWORK);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(reserve(scanner.Options().password), 0u);
    EXPECT_EQ(scanner.ConnectionsAccepted(), connections + 2); // only the last: control and events
}

// A relay that passes the handshake through but answers the AUTH itself with "wrong password",
// in the version the scanner answered the HELLO. A version 4 scanner seals its AUTH answer, so
// the lie is no answer at all; a version 3 scanner (HELLO of version 4 closed, then version 3)
// is still reserved through an honest relay, and its AUTH answer in clear is all a lie can
// reach there.
TEST(WifiHostilePeers, ARelayCannotAnswerTheAuthForTheScanner)
{
    struct Case {
        const char* what;
        uint8_t scannerVersion;
        bool lie;
        uint32_t result;
        std::vector<uint8_t> hellos; // the versions of the HELLOs the relay passed on
    };
    for (const Case& c : {Case{"version 4, the relay lies", 4, true, QVSVCPCWIFI_ERR_NETWORK, {4}},
                          Case{"version 4, honest relay", 4, false, 0, {4, 4}},
                          Case{"version 3, honest relay", 3, false, 0, {4, 3, 3}},
                          Case{"version 3, the relay lies", 3, true, QVSVCPCWIFI_ERR_SCANNER_RESERVE_WRONGPWD, {4, 3}}}) {
        SCOPED_TRACE(c.what);
        sim::SimWifiOptions options;
        options.frameVersion = c.scannerVersion;
        sim::SimWifiScanner scanner(options);
        ASSERT_TRUE(scanner.Start());
        uint16_t port = 0;
        int listenFd = ws::ListenTcp("127.0.0.1", 0, &port);
        ASSERT_GE(listenFd, 0);
        std::atomic<bool> stop{false};
        std::mutex mutex;
        std::vector<uint8_t> hellos;
        auto serve = [&](int host) {
            int scannerFd = ws::Connect("127.0.0.1", scanner.ControlPort(), ws::After(std::chrono::seconds(2)));
            const auto deadline = ws::After(std::chrono::seconds(3));
            ww::FrameHeader h;
            std::vector<uint8_t> p;
            auto pass = [&](int from, int to, uint8_t type) {
                if (ws::RecvFrame(from, {type}, &h, &p, deadline) != ws::FrameResult::kOk)
                    return false;
                if (type == ww::kHello) {
                    std::lock_guard lock(mutex);
                    hellos.push_back(h.version);
                }
                return ws::SendAll(to, ww::EncodeFrame(type, h.seq, p, h.version), deadline);
            };
            if (pass(host, scannerFd, ww::kHello) && pass(scannerFd, host, ww::kHello | ww::kAnswerBit) &&
                pass(host, scannerFd, ww::kAuth)) {
                if (c.lie) {
                    // The scanner's own answer is dropped; the relay's takes its place.
                    ws::WaitReadable(scannerFd, std::chrono::seconds(2));
                    ws::SendAll(host,
                                ww::EncodeFrame(ww::kAuth | ww::kAnswerBit, h.seq,
                                                ww::EncodeAnswer(QVSVCPCWIFI_ERR_SCANNER_RESERVE_WRONGPWD, 0, {}),
                                                h.version),
                                deadline);
                } else {
                    // Honest from here: both directions pass unread until either side goes.
                    ::fcntl(scannerFd, F_SETFL, ::fcntl(scannerFd, F_GETFL) & ~O_NONBLOCK);
                    std::thread back([&] {
                        uint8_t b[4096];
                        ssize_t n;
                        while ((n = ::recv(scannerFd, b, sizeof b, 0)) > 0)
                            ws::SendAll(host, std::span<const uint8_t>(b, size_t(n)), deadline);
                        ::shutdown(host, SHUT_RDWR);
                    });
                    uint8_t b[4096];
                    ssize_t n;
                    while ((n = ::recv(host, b, sizeof b, 0)) > 0)
                        ws::SendAll(scannerFd, std::span<const uint8_t>(b, size_t(n)), deadline);
                    ::shutdown(scannerFd, SHUT_RDWR);
                    back.join();
                }
            }
            ws::Close(&host);
            ws::Close(&scannerFd);
        };
        std::vector<std::thread> served;
        std::thread relay([&] {
            while (!stop)
                if (ws::WaitReadable(listenFd, std::chrono::milliseconds(20)))
                    served.emplace_back(serve, ::accept(listenFd, nullptr, nullptr));
        });
        auto finder = std::make_unique<QvSvcPCWIFIDeviceFinder>(LoopbackSettings(scanner.DiscoveryPort()));
        auto frmwk = QvSvcPCWIFIFrmwk::initWithDeviceFinder(finder.get());
        const uint32_t r = frmwk->reserveScanner(Device(options, port), options.password, 30, nullptr, kHost);
        EXPECT_EQ(r, c.result);
        if (r == 0) {
            int32_t status = 0;
            QvWifiHardwareStatusReply hw{};
            EXPECT_EQ(frmwk->getHardwareStatus(&hw, &status, true), 0u);
            frmwk->releaseScanner(false);
        }
        stop = true;
        relay.join();
        for (auto& t : served)
            t.join();
        ws::Close(&listenFd);
        EXPECT_EQ(hellos, c.hellos);
    }
}

} // namespace
} // namespace qv::test
