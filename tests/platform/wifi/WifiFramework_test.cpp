// The Wi-Fi framework against the simulated scanner on loopback: search, reservation by
// challenge and response, calls and their records, framework faults, time-outs and drops.
#include <gtest/gtest.h>

#include "support/RunQueueWaits.h"
#include "support/ThreadWakeups.h"

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "platform/wifi/QvSvcPCWIFIFrmwk.h"
#include "platform/wifi/WifiSocket.h"
#include "platform/wifi/WifiWire.h"
#include "sim/wifi/SimWifiScanner.h"

namespace qv::test {
namespace {

using namespace qv::platform;
namespace ww = qv::platform::wifiwire;

constexpr uint64_t kHost = 0x1122334455667788ull;

class WifiFrameworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scanner.Start());
        QvWifiSettings s;
        s.broadcastAddress = "127.0.0.1";
        s.localAddress = "127.0.0.1";
        s.discoveryPort = scanner.DiscoveryPort();
        // Generous: the handshake stretches the password, slow on a loaded machine under sanitizers.
        s.exchangeTimeout = std::chrono::milliseconds(8000);
        s.shortTimeout = std::chrono::milliseconds(300);
        finder = std::make_unique<QvSvcPCWIFIDeviceFinder>(s);
        frmwk = QvSvcPCWIFIFrmwk::initWithDeviceFinder(finder.get());
    }
    // Searches until the scanner answered: a bounded loop of 200 looks, 10 ms apart.
    PlistValue Find()
    {
        EXPECT_EQ(finder->searchScanner(0, "", 0.05, 3, true), 0u);
        PlistArray list;
        for (int i = 0; i < 200 && list.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            finder->getSearchScanner(&list);
        }
        return list.empty() ? PlistValue() : list.front();
    }
    uint32_t Reserve(const std::string& password)
    {
        return frmwk->reserveScanner(Find(), password, 30,
                                     [this](const PlistValue&, int32_t e) {
                                         std::lock_guard lock(eventsMutex);
                                         events.push_back(e);
                                     },
                                     kHost);
    }

    sim::SimWifiScanner scanner;
    std::unique_ptr<QvSvcPCWIFIDeviceFinder> finder;
    std::unique_ptr<QvSvcPCWIFIFrmwk> frmwk;
    std::mutex eventsMutex;
    std::vector<int32_t> events; // guarded by eventsMutex: written on the event thread
    size_t EventCount()
    {
        std::lock_guard lock(eventsMutex);
        return events.size();
    }
};

TEST_F(WifiFrameworkTest, AStoredAddressSearchWithoutAnAddressAsksTheBroadcastAddress)
{
    // The Wi-Fi scanner list searches with kind 2 and no address; a scanner stored without
    // one (the setup wizard's) carries "0.0.0.0".
    for (const char* none : {"", "0.0.0.0"}) {
        SCOPED_TRACE(none);
        ASSERT_EQ(finder->searchScanner(QvSvcPCWIFIDeviceFinder::kSearchStored, none, 0.05, 3, true), 0u);
        PlistArray list;
        for (int i = 0; i < 200 && list.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            finder->getSearchScanner(&list);
        }
        ASSERT_EQ(list.size(), 1u);
    }
    EXPECT_EQ(finder->searchScanner(QvSvcPCWIFIDeviceFinder::kSearchStored, "10..0.1", 0.05, 3, false),
              uint32_t(QVSVCPCWIFI_ERR_INVALID_PARAM))
        << "an address that is not written from its four numbers is still refused";
}

TEST_F(WifiFrameworkTest, TheSearchDescribesTheScanner)
{
    const PlistValue d = Find();
    ASSERT_TRUE(d.isDictionary());
    EXPECT_EQ(*d.find("Name")->string(), "kT900-Office");
    EXPECT_EQ(*d.find("ProductID")->string(), "Quorvane kT900  ");
    EXPECT_EQ(*d.find("MacAddress")->string(), "02:00:5e:10:20:30");
    EXPECT_EQ(*d.find("UseIFVersion")->integer(), 3);
    EXPECT_EQ(*d.find("Ip")->string(), "127.0.0.1");
    EXPECT_EQ(*d.find("DeviceStatus")->integer(), 1);
    EXPECT_EQ(*d.find("Port")->integer(), scanner.ControlPort());
    EXPECT_GE(finder->requestsSent(), 1u);
}

TEST_F(WifiFrameworkTest, ReservationProvesThePasswordWithoutSendingIt)
{
    EXPECT_EQ(Reserve("wrong"), QVSVCPCWIFI_ERR_SCANNER_RESERVE_WRONGPWD);
    EXPECT_FALSE(scanner.ReservedBy());
    EXPECT_EQ(Reserve(""), QVSVCPCWIFI_ERR_SCANNER_RESERVE_WRONGPWDOPT);
    EXPECT_EQ(Reserve(std::string(64, 'x')), QVSVCPCWIFI_ERR_INVALID_PARAM);
    ASSERT_EQ(Reserve("scanner-pass"), 0u);
    EXPECT_EQ(scanner.ReservedBy(), kHost);
    const auto proof = scanner.LastProof();
    const std::string proofText(proof.begin(), proof.end());
    EXPECT_EQ(proofText.find("scanner-pass"), std::string::npos);

    QvWifiInquiryReply inquiry{};
    int32_t status = -7;
    ASSERT_EQ(frmwk->inquiry(0, &inquiry, &status), 0u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(inquiry.begin() + 8, inquiry.begin() + 32), "VELMORA Quorvane kT900  ");
    // A closed control connection opens again for the next call, under the same reservation.
    frmwk->closeScannerCtrlConnection();
    QvWifiHardwareStatusReply hw{};
    EXPECT_EQ(frmwk->getHardwareStatus(&hw, &status, true), 0u);
    EXPECT_EQ(frmwk->releaseScanner(true), 0u);
    EXPECT_FALSE(scanner.ReservedBy());
    EXPECT_TRUE(scanner.ProtocolErrors().empty());
}

// A first pairing whose key the caller derives: the reservation stops at the scanner's first
// answer, the caller's key reserves, and a key of a wrong password is refused.
TEST_F(WifiFrameworkTest, AKeyDerivedElsewhereReservesAndAWrongOneIsRefused)
{
    const PlistValue device = Find();
    ASSERT_TRUE(device.isDictionary());
    auto reserve = [&](const std::string& password, const QvWifiScannerKey* fresh) {
        return frmwk->reserveScanner(device, password, 30, nullptr, kHost, fresh, true, fresh != nullptr);
    };
    EXPECT_EQ(reserve("scanner-pass", nullptr), QVSVCPCWIFI_ERR_KEY_NOT_DERIVED);
    EXPECT_EQ(frmwk->neededKeyCost(), scanner.Options().keyCost);
    EXPECT_FALSE(scanner.ReservedBy());
    QvWifiScannerKey wrong, right;
    ASSERT_TRUE(QvSvcPCWIFIFrmwk::deriveScannerKey("wrong", *device.find("MacAddress")->string(),
                                                   frmwk->neededKeyCost(), &wrong));
    EXPECT_EQ(reserve("wrong", &wrong), QVSVCPCWIFI_ERR_SCANNER_RESERVE_WRONGPWD);
    EXPECT_FALSE(scanner.ReservedBy());
    ASSERT_TRUE(QvSvcPCWIFIFrmwk::deriveScannerKey("scanner-pass", *device.find("MacAddress")->string(),
                                                   scanner.Options().keyCost, &right));
    // The key of another password is not used for this one.
    EXPECT_EQ(reserve("scanner-pass", &wrong), QVSVCPCWIFI_ERR_KEY_NOT_DERIVED);
    ASSERT_EQ(reserve("scanner-pass", &right), 0u);
    EXPECT_EQ(scanner.ReservedBy(), kHost);
    QvWifiScannerKey kept;
    ASSERT_TRUE(frmwk->scannerKey(&kept));
    EXPECT_EQ(kept.key, right.key);
    EXPECT_EQ(kept.cost, right.cost);
    EXPECT_FALSE(QvSvcPCWIFIFrmwk::deriveScannerKey("x", "not a MAC address", 14, &kept));
    EXPECT_EQ(frmwk->releaseScanner(true), 0u);
    EXPECT_TRUE(scanner.ProtocolErrors().empty());
}

TEST_F(WifiFrameworkTest, AnotherHostsReservationIsAConflict)
{
    scanner.SetHeldByOtherHost(true);
    int32_t status = 0;
    EXPECT_EQ(Reserve("scanner-pass"), QVSVCPCWIFI_ERR_SCANNER_STATUS);
    QvWifiHardwareStatusReply hw{};
    EXPECT_EQ(frmwk->getHardwareStatus(&hw, &status, true), QVSVCPCWIFI_ERR_NOT_RESERVED);
}

TEST_F(WifiFrameworkTest, ScriptedFaultsReachTheCallerAsCodesAndStatus)
{
    ASSERT_EQ(Reserve("scanner-pass"), 0u);
    struct Case {
        uint32_t code;
        int32_t status;
    };
    for (const Case c : {Case{0x20002, 2}, Case{0x20002, 8}, Case{0x20002, -1}, Case{0x10002, 0}}) {
        SCOPED_TRACE(c.status);
        scanner.ScriptFailure(ww::kStartJob, c.code, c.status, 0, {0x03, 0x80, 0x03});
        int32_t status = 99;
        EXPECT_EQ(frmwk->startJob(&status), c.code);
        EXPECT_EQ(status, c.status);
    }
    // The check condition's sense waits for the sense request.
    scanner.ScriptFailure(ww::kStartPaper, 0x20002, 2, 0, {0x03, 0x80, 0x01});
    int32_t status = 0;
    EXPECT_EQ(frmwk->startPaper(&status), 0x20002u);
    QvWifiSenseData sense{};
    ASSERT_EQ(frmwk->requestSense(&sense), 0u);
    EXPECT_EQ(sense[2] & 0x0F, 3);
    EXPECT_EQ(sense[13], 1);
}

TEST_F(WifiFrameworkTest, ASlowAnswerTimesOutAndTheNextCallStartsAfresh)
{
    ASSERT_EQ(Reserve("scanner-pass"), 0u);
    scanner.ScriptSlowAnswer(ww::kHardwareStatus, std::chrono::milliseconds(600));
    QvWifiHardwareStatusReply hw{};
    int32_t status = 0;
    // The time-out is this thread's: its waits for a core are left out.
    qv::test::RunQueueWaits waits;
    waits.addThisThread();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(frmwk->getHardwareStatus(&hw, &status, false), QVSVCPCWIFI_ERR_NETWORK); // the short time-out
    EXPECT_LT(waits.less(std::chrono::steady_clock::now() - start), std::chrono::milliseconds(550));
    QvWifiInquiryReply inquiry{};
    EXPECT_EQ(frmwk->inquiry(0, &inquiry, &status), 0u);
}

TEST_F(WifiFrameworkTest, EventsReachTheCallbackAndALostScannerIsReported)
{
    ASSERT_EQ(Reserve("scanner-pass"), 0u);
    ASSERT_TRUE(scanner.SendEvent(1));
    scanner.Stop();
    for (int i = 0; i < 300 && EventCount() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    frmwk.reset(); // joins the event thread
    EXPECT_EQ(events, (std::vector<int32_t>{1, kQvWifiEventConnectionLost}));
}

// This process's thread of that name, or empty.
std::string ThreadNamed(const std::string& name)
{
    std::string found;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d)) {
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string text;
            if (e->d_name[0] != '.' && std::getline(comm, text) && text == name)
                found = e->d_name;
        }
        ::closedir(d);
    }
    return found;
}

using qv::test::Wakeups;

// A reserved scanner that stays quiet: its event thread sleeps until an event, its keep-alive
// or the release, so a connected scanner costs no wake-ups; an event still comes at once and
// the release ends the thread at once.
TEST_F(WifiFrameworkTest, TheEventThreadSleepsWhileTheScannerIsQuiet)
{
    ASSERT_EQ(Reserve("scanner-pass"), 0u);
    const std::string tid = ThreadNamed("qv-wifi-events");
    ASSERT_FALSE(tid.empty()) << "no event thread";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long idleStart = Wakeups(tid);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long idle = Wakeups(tid) - idleStart;
    std::printf("[ measure ] event thread wake-ups in 3 s idle: %ld\n", idle);
    EXPECT_LE(idle, 3);

    // The event thread's waits for a core and this thread's are left out.
    qv::test::RunQueueWaits waits;
    waits.addThisThread();
    waits.addNamed(getpid(), "qv-wifi-events");
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(scanner.SendEvent(1));
    while (EventCount() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_LT(waits.less(std::chrono::steady_clock::now() - start), std::chrono::milliseconds(500))
        << "the event was late";
    waits.restart();
    start = std::chrono::steady_clock::now();
    frmwk->releaseScanner(false);
    EXPECT_LT(waits.less(std::chrono::steady_clock::now() - start), std::chrono::milliseconds(500))
        << "the release was late";
    EXPECT_TRUE(ThreadNamed("qv-wifi-events").empty()) << "the event thread outlived the release";
    std::lock_guard lock(eventsMutex);
    EXPECT_EQ(events, std::vector<int32_t>{1}) << "the release is no lost connection";
}

TEST_F(WifiFrameworkTest, PowerOnAnnouncementsReachTheirCallback)
{
    std::mutex m;
    std::string mac;
    // A free port, found through a throw-away socket.
    uint16_t free = 0;
    int fd = wifisock::BindUdp("127.0.0.1", 0, &free);
    wifisock::Close(&fd);
    ASSERT_EQ(finder->setScannerPowerOnNotificationWithPort(free, [&](const std::string&, const std::string& m2) {
        std::lock_guard lock(m);
        mac = m2;
    }), 0u);
    ASSERT_EQ(finder->startScannerPowerOnNotification(), 0u);
    for (int i = 0; i < 100; ++i) {
        scanner.Announce("127.0.0.1", free);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard lock(m);
        if (!mac.empty())
            break;
    }
    std::lock_guard lock(m);
    EXPECT_EQ(mac, "02:00:5e:10:20:30");
}

// Registering the port again (the preferences' close does, changed or not) keeps it held and
// heard, although the finder's thread is polling the socket meanwhile; another port moves
// there and lets the old one go.
TEST_F(WifiFrameworkTest, RegisteringThePortAgainKeepsItHeld)
{
    std::mutex m;
    std::string mac;
    auto heard = [&](uint16_t port) {
        {
            std::lock_guard lock(m);
            mac.clear();
        }
        for (int i = 0; i < 100; ++i) {
            scanner.Announce("127.0.0.1", port);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::lock_guard lock(m);
            if (!mac.empty())
                return true;
        }
        return false;
    };
    auto held = [](uint16_t port) {
        int probe = wifisock::BindUdp("127.0.0.1", port);
        const bool taken = probe < 0;
        wifisock::Close(&probe);
        return taken;
    };
    auto callback = [&](const std::string&, const std::string& m2) {
        std::lock_guard lock(m);
        mac = m2;
    };
    uint16_t first = 0, second = 0;
    int a = wifisock::BindUdp("127.0.0.1", 0, &first), b = wifisock::BindUdp("127.0.0.1", 0, &second);
    wifisock::Close(&a);
    wifisock::Close(&b);
    ASSERT_EQ(finder->setScannerPowerOnNotificationWithPort(first, callback), 0u);
    ASSERT_EQ(finder->startScannerPowerOnNotification(), 0u);
    ASSERT_TRUE(heard(first));
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(finder->setScannerPowerOnNotificationWithPort(first, callback), 0u) << "round " << round;
        ASSERT_EQ(finder->startScannerPowerOnNotification(), 0u);
        EXPECT_TRUE(held(first)) << "round " << round;
        EXPECT_TRUE(heard(first)) << "round " << round;
    }
    ASSERT_EQ(finder->setScannerPowerOnNotificationWithPort(second, callback), 0u);
    ASSERT_EQ(finder->startScannerPowerOnNotification(), 0u);
    EXPECT_TRUE(heard(second));
    EXPECT_TRUE(held(second));
    EXPECT_FALSE(held(first)) << "the old port stays held";
}

} // namespace
} // namespace qv::test
