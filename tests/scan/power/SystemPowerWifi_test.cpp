// System power and user switch with a Wi-Fi scanner: logind's notices on a private bus
// (python-dbusmock), a simulated kT900 on loopback, the application's finder and Wi-Fi
// class, the search's timers on the virtual clock. Sleep during a scan releases the scanner
// without the sleeping alert; an idle scanner is parked, and after wake released, searched
// for and connected again; a user switched out lets it go and stops listening for
// announcements, and coming back finds it again.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "scan/wifi/QVPlatformWifiFinder.h"
#include "scan/power/QVSessionWatch.h"
#include "scan/power/QVSystemPower.h"
#include "scan/WifiSearchFixture.h"
#include "scan/wifi/WifiSearchSettings.h"
#include "sim/wifi/SimWifiScanner.h"
#include "support/LogindMock.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

constexpr uint64_t kHost = 0x0A0B0C0D0E0F0000ull;

// A UDP port of loopback that is free now.
uint16_t FreeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

class SystemPowerWifiTest : public ScanControllerTest {
protected:
    void SetUp() override
    {
        if (!logind.Ready())
            GTEST_SKIP() << "python3-dbusmock or dbus-daemon is not available";
        g_uiHostID = kHost;
        sim::SimWifiOptions options;
        options.ownerHostId = kHost;
        const std::string mac = options.UseMacOfThisProcess();
        scanner = std::make_unique<sim::SimWifiScanner>(options);
        ASSERT_TRUE(scanner->Start());
        Start();
        controller->m_pUIController = &wui;
        platform::QvWifiSettings s = WifiDiscoverySettings(true);
        s.discoveryPort = scanner->DiscoveryPort();
        s.exchangeTimeout = 3000ms;
        controller->setWifiScannerFinder(std::make_unique<QVPlatformWifiFinder>(s));
        controller->setWifiTimerFactory(timers.Factory());
        const platform::PlistDictionary stored{{kWifiName, "Desk kT900"}, {kWifiMacAddress, mac}, {kWifiIp, "127.0.0.1"}};
        wui.autoConnect = MakeAutoConnectRecord(stored, options.password, 0, 1);
        wui.known = platform::PlistArray{platform::PlistValue(*wui.autoConnect)};
        ASSERT_TRUE(controller->startSystemPower(logind.Address()));
    }
    void TearDown() override
    {
        if (controller) {
            if (QVDevCtl* one = controller->m_DeviceCtl)
                one->m_bScanning = false;
            controller->stopSystemPower();
        }
        controller.reset();
        scanner.reset();
        g_uiHostID = 0;
    }

    bool WifiOpen()
    {
        QVDevCtl* one = controller->m_DeviceCtl;
        return one && one->m_bDeviceCreated && one->m_iConnectType == 2;
    }
    // Runs the search's ticks on virtual time, letting the scanner's answers arrive in real
    // time between them, until the scanner is open; bounded.
    bool SearchUntilOpen()
    {
        for (int i = 0; i < 300 && !WifiOpen(); ++i) {
            Drain();
            timers.RunFor(1s);
            std::this_thread::sleep_for(20ms);
        }
        Drain();
        return WifiOpen();
    }
    bool Connect()
    {
        controller->doTryAutoConnectWifiScanner(wui.autoConnect, true, 0);
        return SearchUntilOpen();
    }
    // Sends a notice, waits until the power thread handled it, then runs what it posted.
    bool Notice(bool before)
    {
        const int handled = controller->systemPower()->NoticesHandled();
        logind.EmitPrepareForSleep(before);
        const bool done = WaitUntil([&] { return controller->systemPower()->NoticesHandled() > handled; });
        Drain();
        return done;
    }
    // The last report to the UI coordinator: connect flag and name.
    std::pair<bool, std::string> LastReport()
    {
        if (wui.wifiChanges.empty())
            return {true, "none"};
        const UserInfo& c = wui.wifiChanges.back();
        const std::string* name = WifiString(c, "DeviceInfo_NetworkQuorvaneName");
        return {WifiInt(c, "DeviceInfo_DeviceConnect").value_or(1) != 0, name ? *name : std::string()};
    }

    LogindMock logind;
    std::unique_ptr<sim::SimWifiScanner> scanner;
    WifiUI wui;
    VirtualTimers timers{*clock};
};

TEST_F(SystemPowerWifiTest, SleepDuringAScanReleasesTheScannerWithoutTheSleepingAlert)
{
    ASSERT_TRUE(Connect());
    ASSERT_EQ(scanner->ReservedBy(), kHost);
    QVDevCtl* dev = controller->m_DeviceCtl;
    ASSERT_EQ(g_pobjActiveDeviceCtl.load(), dev);
    dev->m_bScanning = true;
    controller->doTryAutoConnectWifiScanner(wui.autoConnect, false, 0); // a search that must stop

    ASSERT_TRUE(Notice(true));
    EXPECT_FALSE(WifiOpen());
    EXPECT_FALSE(scanner->ReservedBy()); // released and its connection closed
    EXPECT_TRUE(controller->m_bDeviceNotConnectBySleep);
    EXPECT_TRUE(controller->m_bIsDeviceSleep);
    EXPECT_FALSE(controller->m_bIsNeedShowDeviceSleepingAlert);
    EXPECT_TRUE(controller->m_arrLcocationIDError.empty());
    EXPECT_EQ(LastReport(), (std::pair<bool, std::string>{false, "Desk kT900"}));
    EXPECT_EQ(timers.Live(), 0);
    // The power thread let go of g_Lock.
    ASSERT_TRUE(g_Lock->try_lock());
    g_Lock->unlock();
}

TEST_F(SystemPowerWifiTest, IdleScannerIsParkedThenReleasedAfterWakeAndFoundAgain)
{
    ASSERT_TRUE(Connect());
    QVDevCtl* dev = controller->m_DeviceCtl;
    wui.wifiChanges.clear();

    ASSERT_TRUE(Notice(true));
    EXPECT_TRUE(WifiOpen()); // parked, not released
    EXPECT_TRUE(dev->m_bSystemSleeping);
    EXPECT_EQ(scanner->ReservedBy(), kHost);
    EXPECT_TRUE(wui.wifiChanges.empty());

    ASSERT_TRUE(Notice(false));
    EXPECT_FALSE(WifiOpen());
    EXPECT_FALSE(scanner->ReservedBy());
    EXPECT_EQ(LastReport(), (std::pair<bool, std::string>{false, "Desk kT900"}));
    EXPECT_FALSE(controller->m_bDeviceNotConnectBySleep);
    // The search runs again from the main thread and connects the scanner.
    EXPECT_GT(timers.Live(), 0);
    ASSERT_TRUE(SearchUntilOpen());
    EXPECT_EQ(scanner->ReservedBy(), kHost);
    EXPECT_TRUE(LastReport().first);
    EXPECT_FALSE(controller->m_DeviceCtl.load()->m_bSystemSleeping);
    EXPECT_TRUE(scanner->ProtocolErrors().empty());
}

TEST_F(SystemPowerWifiTest, UserSwitchReleasesAndStopsAnnouncementsThenFindsTheScannerAgain)
{
    const uint16_t port = FreeUdpPort();
    ASSERT_NE(port, 0);
    ASSERT_EQ(controller->setScannerCanConnectCallBackWithPort(port), 0u);
    const QString session = logind.AddSession(QStringLiteral("c9"), true);
    ASSERT_FALSE(session.isEmpty());
    QVSessionWatch watch(*controller, logind.Address(), session);
    ASSERT_TRUE(watch.watchingSession());
    ASSERT_TRUE(Connect());
    auto waitSignal = [&](const std::function<bool()>& done) {
        return WaitUntil([&] {
            QCoreApplication::processEvents();
            return done();
        });
    };
    // An announcement reaches the controller as a task for its thread.
    auto announcementHeard = [&](std::chrono::milliseconds wait) {
        Drain();
        scanner->Announce("127.0.0.1", port);
        const auto end = std::chrono::steady_clock::now() + wait;
        while (PendingTasks() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(5ms);
        const bool heard = PendingTasks() > 0;
        Drain();
        return heard;
    };
    ASSERT_TRUE(announcementHeard(5s));

    logind.SetSessionActive(session, false);
    ASSERT_TRUE(waitSignal([&] { return !controller->m_bCurrentUser; }));
    EXPECT_FALSE(WifiOpen());
    EXPECT_FALSE(scanner->ReservedBy());
    EXPECT_EQ(LastReport(), (std::pair<bool, std::string>{false, "Desk kT900"}));
    EXPECT_TRUE(controller->m_bIsDevicePowerOff);
    EXPECT_EQ(timers.Live(), 0);
    EXPECT_FALSE(announcementHeard(300ms));

    logind.SetSessionActive(session, true);
    ASSERT_TRUE(waitSignal([&] { return controller->m_bCurrentUser.load(); }));
    EXPECT_TRUE(controller->m_bIsNeedDoDeviceChangeBySwitchHandler);
    ASSERT_TRUE(SearchUntilOpen());
    EXPECT_EQ(scanner->ReservedBy(), kHost);
    EXPECT_TRUE(announcementHeard(5s));
}

} // namespace
} // namespace qv::test
