// The Wi-Fi road through the application's own wiring, on loopback: a simulated kT900 found
// by the search, connected with the password the keychain holds for it, a duplex job into a
// PDF of the save folder; a wrong password reaching the password sheet's path; a connection
// dropped mid-page and the scanner found again. Every wait is bounded in real time.
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/ApplicationWiring.h"
#include "app/coordinator/CoordinatorWiring.h"
#include "app/coordinator/QVUIController.h"
#include "app/tray/QVMenuController.h"
#include "app/windows/WindowFactory.h"
#include "core/Localization.h"
#include "core/keychain/KeychainThread.h"
#include "core/keychain/ScannerPasswords.h"
#include "core/services/ShellGlobals.h"
#include "platform/folders/Folders.h"
#include "platform/keychain/SecretStore.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/usb/VirtualUsbBus.h"
#include "platform/wifi/QvSvcPCWIFIFrmwk.h"
#include "platform/wifi/WifiSocket.h"
#include "platform/wifi/WifiWire.h"
#include "scan/wifi/QVPlatformWifiFinder.h"
#include "scan/wifi/WifiScannerRecords.h"
#include "scan/wifi/WifiSearchSettings.h"
#include "sim/render/PageRenderer.h"
#include "sim/wifi/SimWifiScanner.h"
#include "settings/QVMainConfig.h"
#include "support/OwnTime.h"
#include "support/PromptingSecretService.h"
#include "support/SecretCopies.h"
#include "support/SilentSecretService.h"
#include "support/TempHome.h"
#include "support/WindowShot.h"
#include "ui/WindowRegistration.h"
#include "ui/prefs/QVPCWifiIPAddressWndController.h"
#include "ui/prefs/QVPCWifiItemView.h"
#include "ui/prefs/QVPCWifiPasswordWndController.h"
#include "ui/prefs/QVPCWifiScrollView.h"
#include "ui/prefs/QVPCWifiWndController.h"
#include "ui/prefs/QVWaitingController.h"

namespace {

using namespace qv;
using namespace qv::app;
namespace fs = std::filesystem;

constexpr uint64_t kHost = 0x0A0B0C0D0E0F0000ull;

namespace ww = platform::wifiwire;
namespace ws = platform::wifisock;

// A relay at 127.0.0.3 in front of the simulated scanner: it answers the search as the scanner
// (its control port the relay's own), passes the handshake on, and breaks the scanner's sealed
// AUTH answer, so every connect through it fails as a network failure.
class BreakingRelay {
public:
    BreakingRelay(const sim::SimWifiScanner& target, uint16_t discoveryPort) : m_target(target)
    {
        m_udp = ws::BindUdp("127.0.0.3", discoveryPort);
        m_listen = ws::ListenTcp("127.0.0.3", 0, &m_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~BreakingRelay()
    {
        m_stop = true;
        m_thread.join();
        for (auto& t : m_served)
            t.join();
        ws::Close(&m_udp);
        ws::Close(&m_listen);
    }
    bool Ok() const { return m_udp >= 0 && m_listen >= 0; }
    size_t Broken() const { return m_broken; }

private:
    void Run()
    {
        while (!m_stop) {
            pollfd fds[2] = {{m_udp, POLLIN, 0}, {m_listen, POLLIN, 0}};
            if (::poll(fds, 2, 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                std::vector<uint8_t> request;
                std::string host;
                uint16_t hostPort = 0;
                if (ws::RecvFrom(m_udp, &request, 64, &host, &hostPort, std::chrono::milliseconds(0))) {
                    ww::ScannerDescription d;
                    d.name = m_target.Options().name;
                    d.productId = "Quorvane kT900  ";
                    std::copy(m_target.Options().mac, m_target.Options().mac + 6, d.mac);
                    d.useIFVersion = m_target.Options().useIFVersion;
                    d.controlPort = m_port;
                    d.hostId = m_target.Options().ownerHostId;
                    d.deviceStatus = 1;
                    ws::SendTo(m_udp, host, hostPort, ww::EncodeSearchAnswer(d));
                }
            }
            if (fds[1].revents & POLLIN) {
                const int host = ::accept(m_listen, nullptr, nullptr);
                if (host >= 0)
                    m_served.emplace_back([this, host] { Serve(host); });
            }
        }
    }
    void Serve(int host)
    {
        int scanner = ws::Connect("127.0.0.1", m_target.ControlPort(), ws::After(std::chrono::seconds(2)));
        const auto deadline = ws::After(std::chrono::seconds(10));
        ww::FrameHeader h;
        std::vector<uint8_t> p;
        auto pass = [&](int from, int to, uint8_t type) {
            return ws::RecvFrame(from, {type}, &h, &p, deadline) == ws::FrameResult::kOk &&
                   ws::SendAll(to, ww::EncodeFrame(type, h.seq, p, h.version), deadline);
        };
        if (scanner >= 0 && pass(host, scanner, ww::kHello) && pass(scanner, host, ww::kHello | ww::kAnswerBit) &&
            pass(host, scanner, ww::kAuth) && ws::WaitReadable(scanner, std::chrono::seconds(10))) {
            uint8_t answer[4096];
            const ssize_t n = ::recv(scanner, answer, sizeof answer, 0);
            if (n > 0) {
                answer[n - 1] ^= 0x5A; // the seal's tag no longer matches
                ws::SendAll(host, std::span<const uint8_t>(answer, size_t(n)), deadline);
                ++m_broken;
            }
        }
        // The host closes first; then the scanner's side goes.
        ws::WaitReadable(host, std::chrono::seconds(10));
        ws::Close(&host);
        ws::Close(&scanner);
    }

    const sim::SimWifiScanner& m_target;
    int m_udp = -1;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_broken{0};
    std::vector<std::thread> m_served; // the relay's thread's alone until it is joined
    std::thread m_thread;
};

class WifiRoadTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        if (!platform::SecretServiceAvailable()) {
            if (const char* required = std::getenv("QV_REQUIRE_SECRET_SERVICE"); required && *required == '1')
                FAIL() << "no Secret Service on the session bus";
            GTEST_SKIP() << "no Secret Service on the session bus";
        }
        ResetScannerPasswordCache();
        g_uiHostID = kHost;
        // A lost scanner is looked for every second here, not every three minutes.
        g_WifiTimerSendBroadcastTimeInterval = 1;
        platform::EnsureFolder(platform::PreferencesFolder());
        fs::create_directories(fs::path(std::getenv("HOME")) / "Pictures"); // the default save folder
        sim::SimWifiOptions options;
        options.ownerHostId = kHost;
        scannerMac = options.UseMacOfThisProcess();
        scanner = std::make_unique<sim::SimWifiScanner>(options);
        ASSERT_TRUE(scanner->Start());
        wiring = std::make_unique<ApplicationWiring>();
        QVScanControllerEnvironment env;
        env.bus = &bus;
        env.watchSessionAndNetwork = false;
        env.startButtonDetector = false;
        // The application's windows and tray menu, as main() sets them up.
        WindowFactory::Clear();
        if (withWindows)
            qv::ui::RegisterWindows();
        menu = std::make_unique<QVMenuController>();
        road = std::make_unique<CoordinatorWiring>(wiring->queue(), env, menu.get());
        menu->setUIController(&road->ui());
        ASSERT_EQ(road->construct(), 0u);
        platform::QvWifiSettings s = WifiDiscoverySettings(true);
        s.discoveryPort = scanner->DiscoveryPort();
        s.exchangeTimeout = std::chrono::milliseconds(3000);
        road->scan().setWifiScannerFinder(std::make_unique<QVPlatformWifiFinder>(s));
        road->ui().openPSWMessageHandler = [this] { ++passwordMessages; };
    }
    void TearDown() override
    {
        road.reset();
        menu.reset();
        WindowFactory::Clear();
        // Tasks posted to the application object name the controller that just went.
        QCoreApplication::removePostedEvents(QCoreApplication::instance());
        wiring.reset();
        scanner.reset();
        const std::string mac = scannerMac;
        while (deletePassword(&mac, &mac) == 0) {
        }
        const std::string ip = "127.0.0.1";
        while (deletePassword(&ip, &ip) == 0) {
        }
        ResetScannerPasswordCache();
        g_WifiTimerSendBroadcastTimeInterval = 180;
        g_uiHostID = 0;
    }

    // The user's stored scanner for automatic connection, its password in the keychain.
    void StoreScanner(const std::string& password, const std::string& address = "127.0.0.1")
    {
        const std::string mac = scannerMac;
        ASSERT_EQ(savePassword(&password, &mac, &mac), 0);
        ResetScannerPasswordCache();
        road->ui().saveIntValueForMainConfigValue(1, 109);
        road->ui().setAutoConnectScannerInfo(UserInfo{
            {kDIScannerInfo, platform::PlistDictionary{{kWifiName, "kT900-Office"},
                                                       {kWifiMacAddress, scannerMac},
                                                       {kWifiIp, address},
                                                       {kWifiPasswordExist, 1}}}});
    }
    // Turns the main loop until done holds; at most seconds of real time.
    static bool RunUntil(const std::function<bool()>& done, int seconds = 20)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    bool WifiOpen()
    {
        QVDevCtl* one = road->scan().m_DeviceCtl;
        return one && one->m_bDeviceCreated && one->m_iConnectType == 2;
    }
    void LoadDuplexSheets(int n)
    {
        sim::PageLayout layout = sim::PageRenderer::OneTextLine(300);
        layout.areaWidthMm = 10368 / 1200.0 * 25.4;
        layout.documents[0].leftMm = (layout.areaWidthMm - 210) / 2;
        const std::vector<uint8_t> jpeg = sim::PageRenderer::RenderJpeg(layout);
        for (int i = 0; i < n; ++i)
            scanner->Model().LoadSheets({{jpeg, jpeg, uint32_t(layout.areaHeightMm / 25.4 * 300)}});
    }
    bool Running() { return road->scan().m_bScanOrProcessing || road->ui().m_bIsScanning; }
    // The scanner's button as the device reports it: the press reaches the coordinator as
    // 'sclk', which starts a scan of both sides; then the job and its finish run out.
    void ScanAndWait()
    {
        ASSERT_EQ(road->scan().scanClick(road->scan().m_DeviceCtl), 0u);
        ASSERT_TRUE(RunUntil([&] { return Running(); }, 20)) << "the press started no scan; " << State();
        ASSERT_TRUE(RunUntil([&] { return !Running(); }, 120)) << "the scan did not end; " << State();
    }
    std::string State()
    {
        const auto pdfs = PdfsInSaveFolder();
        return "processing " + std::to_string(road->scan().m_bScanOrProcessing.load()) + ", active " +
               std::to_string(road->scan().isActiveScan()) + ", pdfs " + std::to_string(pdfs.size()) + ", pages " +
               std::to_string(pdfs.empty() ? -2 : platform::PdfPageCount(pdfs[0])) + ", monitor " +
               std::to_string(road->ui().m_MonitorStatus) + ", window " + std::to_string(road->ui().windowType()) +
               ", wifi open " + std::to_string(WifiOpen());
    }
    std::vector<fs::path> PdfsInSaveFolder()
    {
        const fs::path folder = fs::path(std::getenv("HOME")) / "Pictures";
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().extension() == ".pdf")
                out.push_back(e.path());
        return out;
    }

    // ---- the Wi-Fi scanner list ----
    ui::QVPCWifiWndController* List()
    {
        return dynamic_cast<ui::QVPCWifiWndController*>(road->ui().getWindowController(25));
    }
    // The tray's "Wi-Fi Scanners…" item.
    void OpenListFromTheTray()
    {
        menu->updateDockMenuItemsForDevices();
        road->ui().updateDockMenu();
        QAction* item = menu->action(DockRole::WifiList);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        ASSERT_NE(List(), nullptr);
        ASSERT_TRUE(List()->isWindowOpenning());
    }
    // The list once the first tick showed the simulator's row.
    ui::QVPCWifiItemView* ScannerRow()
    {
        ui::QVPCWifiItemView* row = nullptr;
        RunUntil([&] {
            auto* l = List();
            if (!l || !l->isWindowOpenning() || l->waiting()->isShowing())
                return false;
            for (ui::QVPCWifiItemView* r : l->list()->ItemViewArray())
                if (r->MacAddressString() == scannerMac)
                    row = r;
            return row != nullptr;
        }, 10);
        return row;
    }
    // Presses a row's button; answers how long the main thread was held by it.
    qint64 Press(ui::QVPCWifiItemView* row)
    {
        List()->list()->SetSelectedItemWithIndex(
            size_t(std::find(List()->list()->ItemViewArray().begin(), List()->list()->ItemViewArray().end(), row) -
                   List()->list()->ItemViewArray().begin()));
        // The main thread's own time: a busy machine's wait for a free core left out.
        const test::OwnTime t;
        row->ConnectionButton()->click();
        return t.elapsed().count();
    }
    // Turns the main loop until the list's connect has its result (a first pairing's comes
    // once its key is derived); at most seconds of real time.
    bool ConnectEnded(int seconds = 20)
    {
        return RunUntil(
            [&] {
                ui::QVPCWifiWndController* l = List();
                return !l || !l->connecting();
            },
            seconds);
    }
    long Setting(long key)
    {
        settings::QVMainConfig c;
        EXPECT_EQ(c.openConfig(road->ui().getScanIntValueWithType(1)), 0u);
        const long v = c.readIntValueForKey(key);
        c.closeConfig();
        return v;
    }
    std::optional<std::string> StoredMac()
    {
        settings::QVMainConfig c;
        EXPECT_EQ(c.openConfig(road->ui().getScanIntValueWithType(1)), 0u);
        std::optional<std::string> mac;
        if (const platform::PlistValue* v = c.readObjectValueForKey(110); v && v->dictionary())
            if (const std::string* m = WifiString(*v->dictionary(), kWifiMacAddress))
                mac = *m;
        c.closeConfig();
        return mac;
    }
    // The stored auto-connect scanner's address.
    std::optional<std::string> StoredIp()
    {
        const auto record = road->ui().getAutoConnectInfo();
        const platform::PlistDictionary* s = record ? WifiDict(*record, kACScannerInfo) : nullptr;
        const std::string* ip = s ? WifiString(*s, kWifiIp) : nullptr;
        return ip ? std::optional<std::string>(*ip) : std::nullopt;
    }
    std::optional<std::string> Keychain(const std::string& account)
    {
        ResetScannerPasswordCache();
        std::string stored;
        if (copyPassword(&stored, &account, &account) != 0)
            return std::nullopt;
        return stored;
    }
    // No password reached the log folder.
    void ExpectNoPasswordInTheLogs(const std::vector<std::string>& passwords)
    {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(platform::LogsFolder(), ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file()) {
                const std::string text = test::ReadFile(it->path());
                for (const std::string& p : passwords)
                    EXPECT_EQ(text.find(p), std::string::npos) << p << " in " << it->path();
            }
    }

    // The fixture's scanner started again with this password; the options' copy is wiped, so
    // that only the simulator's own copy stays in memory.
    bool StartScannerWithPassword(std::string_view password)
    {
        sim::SimWifiOptions options = scanner->Options();
        options.discoveryPort = scanner->DiscoveryPort();
        scanner.reset();
        options.password.assign(password);
        scanner = std::make_unique<sim::SimWifiScanner>(options);
        ::explicit_bzero(options.password.data(), options.password.size());
        return scanner->Start();
    }
    // The fixture's scanner becomes a claim at 127.0.0.1 that answers with the paired scanner's
    // MAC address and a password of its own; the paired scanner itself answers at 127.0.0.2 with
    // "scanner-pass". Empty when either does not start.
    std::unique_ptr<sim::SimWifiScanner> ClaimHereAndScannerThere()
    {
        sim::SimWifiOptions options = scanner->Options();
        options.discoveryPort = scanner->DiscoveryPort();
        options.password = "impostor-pass";
        scanner.reset();
        scanner = std::make_unique<sim::SimWifiScanner>(options);
        sim::SimWifiOptions realOptions = options;
        realOptions.address = "127.0.0.2";
        realOptions.password = "scanner-pass";
        auto real = std::make_unique<sim::SimWifiScanner>(realOptions);
        if (!scanner->Start() || !real->Start())
            return nullptr;
        return real;
    }

    bool withWindows = false; // the jobs of the other cases run without windows
    std::unique_ptr<QVMenuController> menu;
    platform::usb::VirtualUsbBus bus;
    std::unique_ptr<sim::SimWifiScanner> scanner;
    std::unique_ptr<ApplicationWiring> wiring;
    std::unique_ptr<CoordinatorWiring> road;
    int passwordMessages = 0;
    std::string scannerMac; // the simulator's
};

TEST_F(WifiRoadTest, FoundConnectedWithTheKeychainPasswordAndScansADuplexJob)
{
    StoreScanner("scanner-pass");
    auto record = road->ui().getAutoConnectInfo();
    ASSERT_TRUE(record);
    // The record carries no copy of the password: the connect reads the keychain's.
    EXPECT_EQ(*WifiString(*record, kACPassword), "");
    platform::PlistDictionary read = *record;
    ASSERT_TRUE(ReadRecordPassword(read));
    EXPECT_EQ(*WifiString(read, kACPassword), "scanner-pass");
    ASSERT_EQ(road->scan().doTryAutoConnectWifiScanner(record, true, 0), 0u);
    ASSERT_TRUE(RunUntil([&] { return WifiOpen(); })) << "the scanner was not connected";
    EXPECT_EQ(scanner->ReservedBy(), kHost);
    EXPECT_EQ(road->scan().m_ucHardWareType, 16);
    // The coordinator heard of it, with the scanner's name.
    EXPECT_EQ(road->ui().m_strNetworkQuorvaneName.value_or(""), "kT900-Office");

    LoadDuplexSheets(2);
    ScanAndWait();
    const auto pdfs = PdfsInSaveFolder();
    ASSERT_EQ(pdfs.size(), 1u) << State();
    EXPECT_EQ(platform::PdfPageCount(pdfs[0]), 4); // two sheets, both sides
    EXPECT_TRUE(scanner->ProtocolErrors().empty());
}

// The first pairing: the tick's connect ends while the key is derived on the key worker, the
// main loop turns meanwhile, and the tick that follows connects with the derived key, which
// is then kept for the scanner.
TEST_F(WifiRoadTest, TheFirstPairingDerivesTheKeyOffTheMainThreadAndConnectsWithIt)
{
    StoreScanner("scanner-pass");
    const std::string mac = scannerMac;
    std::string kept;
    ASSERT_NE(copyScannerKey(&kept, mac), 0) << "no key kept before the first pairing";
    ASSERT_EQ(road->scan().doTryAutoConnectWifiScanner(road->ui().getAutoConnectInfo(), true, 0), 0u);
    bool sawDeriving = false;
    int turnsWhileDeriving = 0;
    ASSERT_TRUE(RunUntil([&] {
        if (road->scan().isDerivingWifiKey()) {
            sawDeriving = true;
            ++turnsWhileDeriving;
            EXPECT_FALSE(WifiOpen());
        }
        return WifiOpen();
    })) << "the scanner was not connected";
    EXPECT_TRUE(sawDeriving) << "the key was derived within the connect";
    EXPECT_GE(turnsWhileDeriving, 1);
    EXPECT_FALSE(road->scan().isDerivingWifiKey());
    EXPECT_EQ(scanner->ReservedBy(), kHost);
    // The kept key is the one derived from the password at the scanner's cost.
    platform::QvWifiScannerKey derived;
    ASSERT_TRUE(platform::QvSvcPCWIFIFrmwk::deriveScannerKey("scanner-pass", scannerMac,
                                                             scanner->Options().keyCost, &derived));
    std::string want;
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", derived.cost);
    want += hex;
    for (uint8_t b : derived.key) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        want += hex;
    }
    ASSERT_EQ(copyScannerKey(&kept, mac), 0);
    EXPECT_EQ(kept.substr(0, want.size()), want);
    EXPECT_TRUE(scanner->ProtocolErrors().empty());
}

// The application quits while a first pairing's key is derived: the derivation's hand-back,
// still queued on the main loop, finds no controller to touch.
TEST_F(WifiRoadTest, AKeyDerivedAfterTheControllerWentIsDropped)
{
    StoreScanner("scanner-pass");
    ASSERT_EQ(road->scan().doTryAutoConnectWifiScanner(road->ui().getAutoConnectInfo(), true, 0), 0u);
    ASSERT_TRUE(RunUntil([&] { return road->scan().isDerivingWifiKey(); })) << "no derivation seen";
    road.reset();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST_F(WifiRoadTest, WrongPasswordGivesTheRefusalAndThePasswordSheetsPath)
{
    StoreScanner("not-the-password");
    road->ui().setEnabledScannerListWithConnectedInfo(
        platform::PlistDictionary{{kWifiMacAddress, scannerMac}, {kWifiIp, "127.0.0.1"}, {kWifiPasswordExist, 1}}, 0, false);
    road->scan().doTryAutoConnectWifiScanner(road->ui().getAutoConnectInfo(), true, 0);
    // The refusal reaches the coordinator through 'wiac': the message. A scanner that has not
    // proved the key (this one, or a fake) changes nothing stored: the scanner stays the
    // auto-connect one and in the list.
    ASSERT_TRUE(RunUntil([&] { return passwordMessages == 1; })) << "no password message";
    EXPECT_FALSE(WifiOpen());
    ASSERT_TRUE(road->ui().getEnabledScannerList());
    EXPECT_EQ(road->ui().getEnabledScannerList()->size(), 1u);
    const auto record = road->ui().getAutoConnectInfo();
    ASSERT_TRUE(record);
    const platform::PlistDictionary* kept = WifiDict(*record, kACScannerInfo);
    ASSERT_TRUE(kept) << "the auto-connect scanner was forgotten";
    EXPECT_TRUE(SameMacAddress(*WifiString(*kept, kWifiMacAddress), scannerMac));
    // The password sheet: the right password connects and goes to the keychain.
    platform::PlistArray found;
    ASSERT_EQ(road->scan().getWifiScannerList(&found), 0u);
    ASSERT_EQ(found.size(), 1u);
    road->ui().wndPCWifiPSWDidEnd(1, {*found[0].dictionary(), "scanner-pass", 0});
    EXPECT_TRUE(RunUntil([&] { return WifiOpen(); }));
    ResetScannerPasswordCache();
    std::string stored;
    const std::string mac = scannerMac;
    ASSERT_EQ(copyPassword(&stored, &mac, &mac), 0);
    EXPECT_EQ(stored, "scanner-pass");
}

// The auto-connect's password sheet (connect types 1 and 2) hands the typed password to the
// auto-connect: it is kept once the scanner connected with it, and a wrong one never.
TEST_F(WifiRoadTest, APasswordTypedForTheAutoConnectIsKeptOnlyOnceTheScannerProvedIt)
{
    platform::PlistArray found;
    ASSERT_EQ(road->scan().startSearchWifiScanner(0, std::string(), 0.2, 1, true), 0u);
    ASSERT_TRUE(RunUntil([&] { return road->scan().getWifiScannerList(&found) == 0 && found.size() == 1; }, 5));
    road->ui().wndPCWifiPSWDidEnd(1, {*found[0].dictionary(), "typo", 1});
    ASSERT_TRUE(RunUntil([&] { return passwordMessages == 1; })) << "the wrong password was not refused";
    EXPECT_FALSE(WifiOpen());
    EXPECT_EQ(Keychain(scannerMac), std::nullopt) << "a password the scanner refused was kept";
    road->ui().wndPCWifiPSWDidEnd(1, {*found[0].dictionary(), "scanner-pass", 1});
    ASSERT_TRUE(RunUntil([&] { return WifiOpen(); })) << "the right password did not connect";
    EXPECT_TRUE(RunUntil([&] { return Keychain(scannerMac) == "scanner-pass"; }, 5))
        << "the password that connected was not kept";
}

TEST_F(WifiRoadTest, DroppedMidPageEndsTheJobKeepsPagesAndTheScannerIsFoundAgain)
{
    StoreScanner("scanner-pass");
    road->scan().doTryAutoConnectWifiScanner(road->ui().getAutoConnectInfo(), true, 0);
    ASSERT_TRUE(RunUntil([&] { return WifiOpen(); }));
    LoadDuplexSheets(3);
    scanner->ScriptDropMidPage(1);
    ScanAndWait();
    EXPECT_FALSE(WifiOpen());
    EXPECT_TRUE(road->ui().getDeviceWifiDisconnect()) << "the coordinator did not hear of the drop";
    // The scanner comes back (switched off and on again on the same address): the search,
    // restarted when the connection was lost, finds it again.
    sim::SimWifiOptions options = scanner->Options();
    options.discoveryPort = scanner->DiscoveryPort();
    scanner.reset();
    scanner = std::make_unique<sim::SimWifiScanner>(options);
    ASSERT_TRUE(scanner->Start());
    ASSERT_TRUE(RunUntil([&] { return WifiOpen(); }, 20))
        << "the scanner was not found again: kind " << road->scan().m_iAutoConnectWifiStatus << ", ticks "
        << road->scan().m_iGetWifiListCount << ", " << State();
    // The first sheet's two pages are kept: the open result PDF is written when the job's
    // controller goes.
    road.reset();
    const auto pdfs = PdfsInSaveFolder();
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(platform::PdfPageCount(pdfs[0]), 2);
}

// The Wi-Fi password in this process's memory, counted over every readable mapping, freed
// heap blocks included: the application keeps one copy (its cache) once connected, and still
// one after the connection was lost and made again three times. The simulated scanner's own
// copy is counted before the application reads the password.
TEST_F(WifiRoadTest, TheWifiPasswordIsInMemoryOnceAfterAConnectionAndAfterReconnections)
{
    test::SecretCopies secret;
    ASSERT_TRUE(StartScannerWithPassword(secret.Text()));
    {
        std::string password(secret.Text());
        StoreScanner(password);
        ::explicit_bzero(password.data(), password.size());
    }
    ResetScannerPasswordCache(); // read from the keychain as at a start
    const size_t before = secret.Count();
    ASSERT_EQ(road->scan().doTryAutoConnectWifiScanner(road->ui().getAutoConnectInfo(), true, 0), 0u);
    ASSERT_TRUE(RunUntil([&] { return WifiOpen(); })) << "the scanner was not connected";
    // What the main loop deletes later (the stopped search's timers) goes as it would there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const size_t afterConnect = secret.Count() - before;
    size_t accepted = scanner->ConnectionsAccepted();
    for (int i = 0; i < 3; ++i) {
        scanner->DropConnections();
        ASSERT_TRUE(RunUntil([&] { return !WifiOpen(); }, 10)) << "the drop was not seen";
        ASSERT_TRUE(RunUntil([&] { return WifiOpen() && scanner->ConnectionsAccepted() > accepted; }, 30))
            << "not connected again after drop " << i + 1;
        accepted = scanner->ConnectionsAccepted();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const size_t afterReconnects = secret.Count() - before;
    std::printf("[ measure ] copies of the Wi-Fi password: %zu before (the simulator's), %zu more after a "
                "connection, %zu more after three reconnections\n",
                before, afterConnect, afterReconnects);
    EXPECT_EQ(afterConnect, 1u);
    EXPECT_EQ(afterReconnects, 1u);
}

// The stored scanner is reached through a relay that breaks the sealed AUTH answer: each connect
// fails (0x10002), and the next waits ever longer (1 s, doubling) instead of coming every second;
// the attempts leave no copy of the password behind them.
TEST_F(WifiRoadTest, AConnectThatKeepsFailingIsTriedEverMoreRarely)
{
    test::SecretCopies secret;
    ASSERT_TRUE(StartScannerWithPassword(secret.Text()));
    BreakingRelay relay(*scanner, scanner->DiscoveryPort());
    ASSERT_TRUE(relay.Ok());
    {
        std::string password(secret.Text());
        StoreScanner(password, "127.0.0.3");
        ::explicit_bzero(password.data(), password.size());
    }
    ResetScannerPasswordCache(); // read from the keychain as at a start
    {
        auto record = road->ui().getAutoConnectInfo();
        ASSERT_TRUE(record);
        ASSERT_EQ(road->scan().doTryAutoConnectWifiScanner(record, true, 0), 0u);
        WipeRecordPasswords(*record);
    }
    ASSERT_TRUE(RunUntil([&] { return relay.Broken() >= 1; }, 10)) << "the relay was never reached";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const size_t afterFirst = secret.Count();
    const auto start = std::chrono::steady_clock::now();
    RunUntil([] { return false; }, 16);
    const size_t attempts = relay.Broken() - 1;
    // Counted once the search is stopped and no key is being derived: what stays is what the
    // attempts left behind.
    road->scan().doStopAutoConnectWifiScanner();
    RunUntil([&] { return !road->scan().isDerivingWifiKey(); }, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const size_t afterWindow = secret.Count();
    std::printf("[ measure ] connects through the breaking relay in %lld s after the first: %zu; copies of the "
                "password after the first: %zu, after the window: %zu\n",
                (long long)std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
                    .count(),
                attempts, afterFirst, afterWindow);
    EXPECT_FALSE(WifiOpen());
    // 1, 2, 4, 8 s after the first: four more, not one a second.
    EXPECT_GE(attempts, 2u);
    EXPECT_LE(attempts, 4u);
    EXPECT_LE(afterWindow, afterFirst) << "the attempts left copies of the password";
}

// A password the user types for a scanner, in no keychain before: once the scanner connected
// with it and it was kept, it is in memory once (the connected scanner's).
TEST_F(WifiRoadTest, ATypedPasswordIsInMemoryOnceAfterItConnectedAndWasKept)
{
    test::SecretCopies secret;
    ASSERT_TRUE(StartScannerWithPassword(secret.Text()));
    platform::PlistArray found;
    ASSERT_EQ(road->scan().startSearchWifiScanner(0, std::string(), 0.2, 1, true), 0u);
    ASSERT_TRUE(RunUntil([&] { return road->scan().getWifiScannerList(&found) == 0 && found.size() == 1; }, 5));
    const size_t before = secret.Count();
    {
        QVUIController::PCWifiPasswordSheet sheet{*found[0].dictionary(), std::string(secret.Text()), 0};
        road->ui().wndPCWifiPSWDidEnd(1, sheet);
        ::explicit_bzero(sheet.password.data(), sheet.password.size());
    }
    // Kept: the keychain holds it (read past the cache, and the read wiped).
    auto kept = [&] {
        std::string stored;
        const bool same = readPassword(&stored, &scannerMac, &scannerMac) == 0 && stored == secret.Text();
        ::explicit_bzero(stored.data(), stored.size());
        return same;
    };
    ASSERT_TRUE(RunUntil([&] { return WifiOpen() && kept(); })) << "not connected, or the password not kept";
    // The keychain's thread wipes the copy it was handed once its call has returned, a moment
    // after the cache holds the password: the count is taken once that has settled.
    size_t copies = 0;
    RunUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            copies = secret.Count() - before;
            return copies <= 1;
        },
        5);
    std::printf("[ measure ] copies of a typed Wi-Fi password after it connected and was kept: %zu\n", copies);
    EXPECT_EQ(copies, 1u);
}

// A keyring waiting for the user (a locked one whose prompt nobody answers, or one that answers
// nothing at all) holds the main loop nowhere on the user's connect: the scanner the list's
// search found connects with the password typed in the sheet (its key derived off the main
// thread, as none kept can be read), the password goes to the keychain, and a scan works. The
// main thread's keychain budget is stretched to seconds, so that any wait on the keychain
// would show as a wait of that length in a turn: the main thread waits half of it in none from
// the search to the connection (its work, however slowly a busy machine runs it, and that
// machine's waits for a free core left out; they are printed).
TEST_F(WifiRoadTest, AKeyringWaitingForTheUserHoldsTheMainLoopNowhereOnTheConnect)
{
    enum class Keyring { Locked, Silent };
    for (const Keyring keyring : {Keyring::Locked, Keyring::Silent}) {
        SCOPED_TRACE(keyring == Keyring::Locked ? "a locked keyring" : "a keyring that never answers");
        std::optional<test::PromptingSecretService> locked;
        std::optional<test::SilentSecretService> silent;
        if (keyring == Keyring::Locked)
            locked.emplace(test::PromptingSecretService::Prompt::Never);
        else
            silent.emplace();
        ASSERT_TRUE(locked ? locked->ok() : silent->ok());
        // The application's end, after each keyring: the call it holds ends, and so does the
        // main thread's budget.
        struct End {
            ~End()
            {
                StopKeychain();
                StartKeychain();
                BoundKeychainWaitsOfThisThread(false);
            }
        } end;
        ResetScannerPasswordCache();
        constexpr std::chrono::milliseconds kBudget(3000);
        KeychainThread::Instance().BoundWaitsOfThisThread(kBudget);
        qint64 longest = 0, longestWait = 0, longestWork = 0;
        auto timed = [&](const std::function<void()>& step) {
            QElapsedTimer t;
            t.start();
            const test::OwnTime own;
            step();
            longestWait = std::max<qint64>(longestWait, own.waited().count());
            longestWork = std::max<qint64>(longestWork, own.worked().count());
            longest = std::max(longest, t.elapsed());
        };
        auto turnUntil = [&](const std::function<bool()>& done, int seconds) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            while (!done() && std::chrono::steady_clock::now() < end) {
                timed([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return done();
        };

        platform::PlistArray found;
        timed([&] { EXPECT_EQ(road->scan().startSearchWifiScanner(0, std::string(), 0.2, 1, true), 0u); });
        ASSERT_TRUE(turnUntil([&] { return road->scan().getWifiScannerList(&found) == 0 && found.size() == 1; }, 5));
        {
            QVUIController::PCWifiPasswordSheet sheet{*found[0].dictionary(), "scanner-pass", 0};
            timed([&] { road->ui().wndPCWifiPSWDidEnd(1, sheet); });
        }
        ASSERT_TRUE(turnUntil([&] { return WifiOpen(); }, 30)) << "not connected";
        turnUntil([] { return false; }, 1); // what the connection set off
        std::printf("[ measure ] %s: the longest turn of the main loop from the search to the connection: %lld ms; "
                    "the longest wait of the main thread in one: %lld ms, the most work: %lld ms\n",
                    keyring == Keyring::Locked ? "locked keyring" : "keyring that never answers",
                    (long long)longest, (long long)longestWait, (long long)longestWork);
        // A wait on the keychain lasts the whole budget (no answer comes): none lasts half of it.
        EXPECT_LT(longestWait, kBudget.count() / 2);

        const size_t before = PdfsInSaveFolder().size();
        LoadDuplexSheets(1);
        ScanAndWait();
        EXPECT_EQ(PdfsInSaveFolder().size(), before + 1) << State();
        ASSERT_EQ(road->ui().disconnectWithSpecialDevice(road->ui().getScannerInfo()), 0u);
        ASSERT_TRUE(RunUntil([&] { return !WifiOpen(); }));
    }
    EXPECT_TRUE(scanner->ProtocolErrors().empty());
}

// Every paired scanner holds its entry the way the auto-connect scanner does: another
// address (127.0.0.1, which the general search reaches) claims its MAC address first, and the
// scanner's answer from where it proved the key (127.0.0.2) takes the entry back; that is
// the address of the user's list, or the one it connected at in this run. Proven nowhere, it
// is listed at both. A connect to the claim proves nothing and moves nothing.
TEST_F(WifiRoadTest, AnotherAddressCannotTakeTheEntryOfAnyPairedScanner)
{
    const std::unique_ptr<sim::SimWifiScanner> paired = ClaimHereAndScannerThere();
    ASSERT_TRUE(paired);
    sim::SimWifiScanner& real = *paired;
    const std::string mac = scannerMac;
    const std::string password = "scanner-pass";
    ASSERT_EQ(savePassword(&password, &mac, &mac), 0);
    ResetScannerPasswordCache();

    // The claim's answer first, then the scanner's from 127.0.0.2: where the entries end up.
    auto listedAfterBothAnswered = [&]() -> std::string {
        platform::PlistArray found;
        EXPECT_EQ(road->scan().startSearchWifiScanner(0, std::string(), 0.2, 1, true), 0u);
        EXPECT_TRUE(RunUntil([&] { return road->scan().getWifiScannerList(&found) == 0 && found.size() == 1; }, 5));
        const size_t answered = real.SearchRequestsAnswered();
        EXPECT_EQ(road->scan().startSearchWifiScanner(1, "127.0.0.2", 0.2, 1, false), 0u);
        EXPECT_TRUE(RunUntil([&] { return real.SearchRequestsAnswered() > answered; }, 5));
        auto listedThere = [&] {
            road->scan().getWifiScannerList(&found);
            return std::any_of(found.begin(), found.end(),
                               [](const auto& v) { return *WifiString(*v.dictionary(), kWifiIp) == "127.0.0.2"; });
        };
        RunUntil(listedThere, 2);
        std::string addresses;
        for (const auto& v : found)
            addresses += (addresses.empty() ? "" : " ") + *WifiString(*v.dictionary(), kWifiIp);
        return addresses;
    };
    // A connect through the coordinator, as the list makes it; its result.
    auto connect = [&](const platform::PlistDictionary& record) {
        std::optional<uint32_t> result;
        road->ui().connectToSpecialDevice(record, password, [&](uint32_t rc) { result = rc; });
        EXPECT_TRUE(RunUntil([&] { return result.has_value(); }, 30));
        return result.value_or(kQVErrGeneral);
    };

    const platform::PlistDictionary stored{{kWifiName, "kT900-Office"},
                                           {kWifiMacAddress, scannerMac},
                                           {kWifiIp, "127.0.0.2"},
                                           {kWifiPasswordExist, 1}};
    road->ui().setEnabledScannerListWithConnectedInfo(stored, 0, false);
    ASSERT_FALSE(road->ui().getAutoConnectInfo()->contains(kACScannerInfo)) << "not the auto-connect scanner";
    EXPECT_EQ(listedAfterBothAnswered(), "127.0.0.2") << "stored in the user's list";

    road->ui().setEnabledScannerListWithConnectedInfo(stored, 0, true);
    EXPECT_EQ(listedAfterBothAnswered(), "127.0.0.1 127.0.0.2") << "stored nowhere: listed at both";
    platform::PlistArray found;
    ASSERT_EQ(road->scan().startSearchWifiScanner(1, "127.0.0.2", 0.2, 1, true), 0u);
    ASSERT_TRUE(RunUntil([&] { return road->scan().getWifiScannerList(&found) == 0 && found.size() == 1; }, 5));
    const platform::PlistDictionary atHome = *found[0].dictionary();
    ASSERT_EQ(connect(atHome), 0u);
    ASSERT_TRUE(WifiOpen());
    ASSERT_EQ(road->ui().disconnectWithSpecialDevice(atHome), 0u);
    EXPECT_FALSE(WifiOpen());
    EXPECT_EQ(listedAfterBothAnswered(), "127.0.0.2") << "connected there in this run";

    platform::PlistDictionary claim = atHome;
    claim[kWifiIp] = "127.0.0.1";
    EXPECT_NE(connect(claim), 0u);
    EXPECT_FALSE(WifiOpen());
    EXPECT_FALSE(scanner->ReservedBy());
    EXPECT_EQ(listedAfterBothAnswered(), "127.0.0.2") << "the refused connect moved the entry";
    EXPECT_TRUE(road->ui().getStoredScannerAddresses().empty());
    EXPECT_EQ(Keychain(scannerMac), "scanner-pass");
    road.reset(); // before the scanner it holds goes
}

// A connect to another scanner, as the list makes it, while one is in use: the one in use
// goes first; the other is told connected only once it is, with its own password.
TEST_F(WifiRoadTest, ConnectingAnotherScannerDropsTheOneInUseAndTellsTheOutcome)
{
    sim::SimWifiOptions otherOptions = scanner->Options();
    otherOptions.discoveryPort = scanner->DiscoveryPort();
    otherOptions.address = "127.0.0.2";
    otherOptions.name = "kT900-Second";
    otherOptions.mac[5] ^= 0xFF;
    otherOptions.password = "other-pass";
    sim::SimWifiScanner other(otherOptions);
    ASSERT_TRUE(other.Start());
    auto found = [&](const std::string& address) {
        platform::PlistArray list;
        EXPECT_EQ(road->scan().startSearchWifiScanner(1, address, 0.2, 1, true), 0u);
        EXPECT_TRUE(RunUntil([&] { return road->scan().getWifiScannerList(&list) == 0 && list.size() == 1; }, 5));
        return list.empty() ? platform::PlistDictionary{} : *list[0].dictionary();
    };
    auto connect = [&](const platform::PlistDictionary& record, const std::string& password) {
        std::optional<uint32_t> result;
        road->ui().connectToSpecialDevice(record, password, [&](uint32_t rc) { result = rc; });
        EXPECT_TRUE(RunUntil([&] { return result.has_value(); }, 30));
        return result.value_or(0u);
    };
    auto inUse = [&]() -> std::string {
        QVWifiDeviceLink* link = road->scan().wifiDeviceLink();
        const auto info = WifiOpen() && link ? link->ScannerInfo() : std::nullopt;
        const std::string* name = info ? WifiString(*info, kWifiName) : nullptr;
        return name ? *name : "none";
    };
    const platform::PlistDictionary a = found("127.0.0.1"), b = found("127.0.0.2");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());

    ASSERT_EQ(connect(a, "scanner-pass"), 0u);
    ASSERT_EQ(inUse(), "kT900-Office");
    EXPECT_EQ(connect(a, "scanner-pass"), 0u) << "the scanner in use, asked again";
    EXPECT_EQ(inUse(), "kT900-Office");

    const uint32_t wrong = connect(b, "wrong-pass");
    EXPECT_TRUE(wrong == kWifiErrWrongPassword || wrong == kWifiErrWrongPasswordOption) << std::hex << wrong;
    EXPECT_EQ(inUse(), "none");
    EXPECT_TRUE(RunUntil([&] { return !scanner->ReservedBy(); }, 5)) << "the first scanner was kept";
    EXPECT_FALSE(other.ReservedBy());

    EXPECT_EQ(connect(b, "other-pass"), 0u);
    EXPECT_EQ(inUse(), "kT900-Second");
    EXPECT_EQ(other.ReservedBy(), std::optional<uint64_t>(kHost));
    EXPECT_FALSE(scanner->ReservedBy());

    EXPECT_EQ(connect(a, "scanner-pass"), 0u);
    EXPECT_EQ(inUse(), "kT900-Office");
    EXPECT_TRUE(RunUntil([&] { return !other.ReservedBy(); }, 5)) << "the second scanner was kept";
    road.reset(); // before the scanners it holds go
}

// The same road with the application's windows: the tray's Wi-Fi scanner list.
class WifiListRoadTest : public WifiRoadTest {
protected:
    WifiListRoadTest() { withWindows = true; }
};

TEST_F(WifiListRoadTest, TheTrayOpensTheListWhoseRowConnectsWithTheStoredPasswordAndScans)
{
    const std::string mac = scannerMac;
    const std::string password = "scanner-pass";
    ASSERT_EQ(savePassword(&password, &mac, &mac), 0);
    ResetScannerPasswordCache();
    OpenListFromTheTray();
    EXPECT_EQ(road->ui().windowType(), 25);
    ui::QVPCWifiItemView* row = ScannerRow();
    ASSERT_NE(row, nullptr) << "the search did not show the scanner";
    EXPECT_EQ(row->DeviceState(), 0);
    const qint64 held = Press(row);
    std::printf("[ measure ] main thread held by a connect to the simulated scanner: %lld ms\n", (long long)held);
    ASSERT_TRUE(ConnectEnded());
    EXPECT_TRUE(WifiOpen());
    EXPECT_FALSE(List()->isWindowOpenning()) << "a connection closes the window";
    EXPECT_EQ(road->ui().m_MonitorStatus, 0u);
    EXPECT_EQ(Setting(109), 1);
    EXPECT_EQ(StoredMac(), scannerMac);
    EXPECT_EQ(Setting(113), 0);

    LoadDuplexSheets(1);
    ScanAndWait();
    const auto pdfs = PdfsInSaveFolder();
    ASSERT_EQ(pdfs.size(), 1u) << State();
    EXPECT_EQ(platform::PdfPageCount(pdfs[0]), 2);
    ExpectNoPasswordInTheLogs({password});
}

TEST_F(WifiListRoadTest, TheConnectedScannerIsListedAndTheKeysReachItsButtonAndClose)
{
    const std::string mac = scannerMac;
    const std::string password = "scanner-pass";
    ASSERT_EQ(savePassword(&password, &mac, &mac), 0);
    ResetScannerPasswordCache();
    OpenListFromTheTray();
    ui::QVPCWifiItemView* row = ScannerRow();
    ASSERT_NE(row, nullptr);
    Press(row);
    ASSERT_TRUE(ConnectEnded());
    ASSERT_TRUE(WifiOpen());
    ASSERT_FALSE(List()->isWindowOpenning());

    // Opened again while it is connected here: the list shows it, as connected.
    OpenListFromTheTray();
    row = ScannerRow();
    ASSERT_NE(row, nullptr) << "the connected scanner is not listed; " << State();
    EXPECT_EQ(row->DeviceState(), 1);
    QWidget* w = List()->window();
    test::SaveWindowShot(w, QStringLiteral("WifiListRoad_connected-scanner"));
    w->activateWindow();
    QApplication::setActiveWindow(w);
    QCoreApplication::processEvents();
    // Tab follows the screen (Search Again, Close, the row's button, the check box, Help) and
    // reaches the row's button and Close; Return presses the focused button.
    List()->updateButton()->setFocus();
    const QWidget* loop[] = {List()->closeButton(), row->ConnectionButton(), List()->autoConnectBox(),
                             List()->helpButton(), List()->updateButton()};
    for (const QWidget* next : loop) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    List()->closeButton()->setFocus();
    QTest::keyClick(List()->closeButton(), Qt::Key_Return);
    EXPECT_FALSE(List()->isWindowOpenning());
}

TEST_F(WifiListRoadTest, AScannerConnectedAtStartIsListed)
{
    StoreScanner("scanner-pass");
    ASSERT_EQ(road->scan().doTryAutoConnectWifiScanner(road->ui().getAutoConnectInfo(), true, 0), 0u);
    ASSERT_TRUE(RunUntil([&] { return WifiOpen(); })) << "the scanner was not connected";
    OpenListFromTheTray();
    ui::QVPCWifiItemView* row = ScannerRow();
    ASSERT_NE(row, nullptr) << "the connected scanner is not listed; " << State();
    EXPECT_EQ(row->DeviceState(), 1);
    test::SaveWindowShot(List()->window(), QStringLiteral("WifiListRoad_connected-at-start"));
}

TEST_F(WifiListRoadTest, ARefusedPasswordAsksForANewOneWhichTheNextConnectionUses)
{
    const std::string ip = "127.0.0.1";
    const std::string stale = "stale-pass";
    // An item of an older version, under the scanner's address.
    ASSERT_EQ(savePassword(&stale, &ip, &ip), 0);
    ResetScannerPasswordCache();
    OpenListFromTheTray();
    ui::QVPCWifiItemView* row = ScannerRow();
    ASSERT_NE(row, nullptr);
    Press(row);
    ASSERT_TRUE(ConnectEnded());
    EXPECT_EQ(Keychain(ip), std::nullopt) << "the address-keyed item moved";
    ui::QVPCWifiPasswordWndController* sheet = List()->passwordSheet();
    ASSERT_NE(sheet, nullptr) << "the refused password asks for a new one";
    EXPECT_EQ(sheet->context()->text().toStdString(), LocalizedString("PCWifiPSWWndContext"));
    QTest::keyClicks(sheet->passwordField(), "scanner-pass");
    sheet->okButton()->click();
    ASSERT_TRUE(ConnectEnded());
    ASSERT_TRUE(WifiOpen());
    EXPECT_FALSE(List()->isWindowOpenning());
    EXPECT_EQ(Keychain(scannerMac), "scanner-pass");

    // The next connection in the same run takes the new password without asking.
    ASSERT_TRUE(road->ui().getScannerInfo()) << "the coordinator knows the connected scanner";
    ASSERT_EQ(road->ui().disconnectWithSpecialDevice(road->ui().getScannerInfo()), 0u);
    ASSERT_TRUE(RunUntil([&] { return !WifiOpen(); }));
    OpenListFromTheTray();
    row = ScannerRow();
    ASSERT_NE(row, nullptr);
    Press(row);
    ASSERT_TRUE(ConnectEnded());
    EXPECT_TRUE(WifiOpen());
    EXPECT_EQ(List()->passwordSheet(), nullptr);
    ExpectNoPasswordInTheLogs({"scanner-pass", stale});
}

TEST_F(WifiListRoadTest, ATypedAddressReachesTheScannerAndOneThatNeverAnswersSaysSo)
{
    const std::string mac = scannerMac;
    const std::string password = "scanner-pass";
    ASSERT_EQ(savePassword(&password, &mac, &mac), 0);
    ResetScannerPasswordCache();
    OpenListFromTheTray();
    ASSERT_NE(ScannerRow(), nullptr);
    // Nobody answers at 127.0.0.9: five ticks, then the sheet with the address.
    ui::QVPCWifiWndController* list = List();
    list->list()->ItemViewArray().back()->ConnectionButton()->click();
    ASSERT_NE(list->addressSheet(), nullptr);
    list->addressSheet()->addressField()->selectAll();
    QTest::keyClicks(list->addressSheet()->addressField(), "127.0.0.09");
    list->addressSheet()->connectButton()->click();
    EXPECT_EQ(list->timerMode(), ui::QVPCWifiWndController::kTimerSpecifiedIP);
    auto alert = [&]() -> QMessageBox* {
        for (QMessageBox* box : list->window()->findChildren<QMessageBox*>())
            if (box->isVisible())
                return box;
        return nullptr;
    };
    ASSERT_TRUE(RunUntil([&] { return alert() != nullptr; }, 10));
    EXPECT_EQ(list->searchCount(), 6);
    EXPECT_NE(alert()->informativeText().toStdString().find("127.0.0.9"), std::string::npos);
    alert()->defaultButton()->click();
    // Searched again from scratch; then "127..0.1" is the simulator at 127.0.0.1.
    ASSERT_NE(ScannerRow(), nullptr);
    list->list()->ItemViewArray().back()->ConnectionButton()->click();
    list->addressSheet()->addressField()->selectAll();
    QTest::keyClicks(list->addressSheet()->addressField(), "127..0.1");
    list->addressSheet()->connectButton()->click();
    ASSERT_TRUE(ConnectEnded());
    EXPECT_TRUE(WifiOpen());
    EXPECT_FALSE(list->isWindowOpenning());
    EXPECT_EQ(Setting(113), 1);
    EXPECT_EQ(StoredMac(), scannerMac);
}

TEST_F(WifiListRoadTest, AScannerThatGoesAwayRefreshesTheOpenListUnlessASheetIsUp)
{
    StoreScanner("scanner-pass");
    road->scan().doTryAutoConnectWifiScanner(road->ui().getAutoConnectInfo(), true, 0);
    ASSERT_TRUE(RunUntil([&] { return WifiOpen(); }));
    for (bool sheet : {false, true}) {
        SCOPED_TRACE(sheet);
        OpenListFromTheTray();
        ui::QVPCWifiItemView* row = ScannerRow();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->DeviceState(), 1);
        ui::QVPCWifiWndController* list = List();
        if (sheet)
            list->list()->ItemViewArray().back()->ConnectionButton()->click();
        ASSERT_EQ(road->ui().disconnectWithSpecialDevice(road->ui().getScannerInfo()), 0u);
        // 'rewi' reaches the list through the main thread's queue: a search from scratch.
        const bool refreshed =
            RunUntil([&] { return list->timerMode() == ui::QVPCWifiWndController::kTimerManual; }, 1);
        if (sheet) {
            EXPECT_FALSE(refreshed);
            EXPECT_EQ(list->subWindowType(), 2) << "the address sheet stays";
            EXPECT_EQ(list->timerMode(), ui::QVPCWifiWndController::kTimerNone) << "no search under it";
            list->addressSheet()->cancelAction();
        } else {
            EXPECT_TRUE(refreshed);
            EXPECT_TRUE(list->waiting()->isShowing());
            ASSERT_NE(ScannerRow(), nullptr);
            EXPECT_EQ(ScannerRow()->DeviceState(), 0) << "the scanner is free again";
            // Connected again for the second round, from the list.
            Press(ScannerRow());
            ASSERT_TRUE(WifiOpen());
        }
        if (list->isWindowOpenning())
            list->window()->close();
    }
}

TEST_F(WifiListRoadTest, MainThreadHeldByAConnectToAScannerThatStopsAnswering)
{
    const std::string mac = scannerMac;
    const std::string password = "scanner-pass";
    ASSERT_EQ(savePassword(&password, &mac, &mac), 0);
    ResetScannerPasswordCache();
    OpenListFromTheTray();
    ui::QVPCWifiItemView* row = ScannerRow();
    ASSERT_NE(row, nullptr);
    scanner->ScriptSlowAnswer(platform::wifiwire::kInquiry, std::chrono::milliseconds(8000));
    scanner->ScriptSlowAnswer(platform::wifiwire::kHardwareStatus, std::chrono::milliseconds(8000));
    scanner->ScriptSlowAnswer(platform::wifiwire::kDeviceInfo, std::chrono::milliseconds(8000));
    qint64 held = Press(row);
    // A first pairing's connect is made again once its key is there: that turn counts too.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (List()->connecting() && std::chrono::steady_clock::now() < end) {
        const test::OwnTime turn; // a busy machine's wait for a free core left out
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        held = std::max<qint64>(held, turn.elapsed().count());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(List()->connecting()) << "the connect never ended";
    std::printf("[ measure ] main thread held by a connect to a scanner that stops answering: %lld ms\n",
                (long long)held);
    EXPECT_LT(held, 3000 * 4) << "bounded by the protocol's time-outs";
    EXPECT_FALSE(WifiOpen());
}

// The list's Connect to a scanner paired for the first time: the key of the password is
// derived off the main thread (the loop turns meanwhile) while the list shows it is connecting
// and a second click starts nothing; a wrong password brings the password sheet back, and the
// one typed there connects and is kept.
TEST_F(WifiListRoadTest, AFirstPairingFromTheListDerivesItsKeyOffTheMainThread)
{
    const std::string mac = scannerMac;
    const std::string wrong = "wrong-pass";
    ASSERT_EQ(savePassword(&wrong, &mac, &mac), 0);
    ResetScannerPasswordCache();
    std::string kept;
    ASSERT_NE(copyScannerKey(&kept, mac), 0) << "no key kept before the first pairing";
    OpenListFromTheTray();
    ui::QVPCWifiItemView* row = ScannerRow();
    ASSERT_NE(row, nullptr);
    // Turns the loop until the connect ends; answers the turns seen while the key was derived.
    auto turnsWhileDeriving = [&](const QString& shot) {
        int turns = 0;
        EXPECT_TRUE(RunUntil([&] {
            if (road->scan().isDerivingWifiKey()) {
                if (turns++ == 0) {
                    EXPECT_TRUE(List()->connecting());
                    EXPECT_TRUE(List()->waiting()->isShowing()) << "the list shows it is connecting";
                    test::SaveWindowShot(List()->window(), shot);
                    test::SaveWindowShot(List()->waiting()->sheet(), shot + "-sheet");
                }
                EXPECT_FALSE(WifiOpen());
            }
            return !List()->connecting();
        }));
        return turns;
    };

    const qint64 held = Press(row);
    std::printf("[ measure ] main thread held by the first pairing's connect click: %lld ms\n", (long long)held);
    ASSERT_TRUE(road->scan().isDerivingWifiKey()) << "the key was derived within the click";
    const size_t accepted = scanner->ConnectionsAccepted();
    row->ConnectionButton()->click();
    EXPECT_EQ(scanner->ConnectionsAccepted(), accepted) << "a second click connected again";
    EXPECT_GE(turnsWhileDeriving(QStringLiteral("WifiListRoad_first-pairing-connecting")), 1);
    EXPECT_FALSE(WifiOpen());
    ui::QVPCWifiPasswordWndController* sheet = List()->passwordSheet();
    ASSERT_NE(sheet, nullptr) << "the refused password asks for a new one";
    test::SaveWindowShot(sheet->sheet(), QStringLiteral("WifiListRoad_first-pairing-wrong-password"));

    QTest::keyClicks(sheet->passwordField(), "scanner-pass");
    sheet->okButton()->click();
    ASSERT_TRUE(road->scan().isDerivingWifiKey()) << "the typed password's key was derived within the click";
    EXPECT_GE(turnsWhileDeriving(QStringLiteral("WifiListRoad_first-pairing-typed-password")), 1);
    ASSERT_TRUE(WifiOpen());
    EXPECT_EQ(scanner->ReservedBy(), kHost);
    EXPECT_FALSE(List()->isWindowOpenning()) << "a connection closes the window";
    EXPECT_EQ(Keychain(scannerMac), "scanner-pass");
    EXPECT_EQ(copyScannerKey(&kept, mac), 0) << "storing the password that connected dropped its key";
    EXPECT_EQ(StoredMac(), scannerMac);
    EXPECT_TRUE(scanner->ProtocolErrors().empty());
    ExpectNoPasswordInTheLogs({"scanner-pass", wrong});
}

// A scanner paired at 127.0.0.2; another address (127.0.0.1, which the list's search
// reaches and the scanner's does not) answers with its MAC address and a password of its own.
// The list shows the claim; a connect there cannot prove the kept key, so nothing stored
// changes: the auto-connect scanner's address, its list entry, its password and its key stay,
// the other is never reserved, and the next automatic connection reaches the scanner where it
// is stored.
TEST_F(WifiListRoadTest, AnotherAddressClaimingThePairedScannerChangesNothingStored)
{
    const std::unique_ptr<sim::SimWifiScanner> paired = ClaimHereAndScannerThere();
    ASSERT_TRUE(paired);
    sim::SimWifiScanner& real = *paired;

    StoreScanner("scanner-pass", "127.0.0.2");
    road->ui().setEnabledScannerListWithConnectedInfo(
        platform::PlistDictionary{{kWifiMacAddress, scannerMac}, {kWifiIp, "127.0.0.2"}, {kWifiPasswordExist, 1}}, 0, false);
    ASSERT_EQ(road->scan().doTryAutoConnectWifiScanner(road->ui().getAutoConnectInfo(), true, 0), 0u);
    ASSERT_TRUE(RunUntil([&] { return WifiOpen(); })) << "the scanner was not paired";
    EXPECT_EQ(real.ReservedBy(), kHost);
    std::string keyBefore;
    const std::string mac = scannerMac;
    ASSERT_EQ(copyScannerKey(&keyBefore, mac), 0);
    ASSERT_EQ(road->ui().disconnectWithSpecialDevice(road->ui().getScannerInfo()), 0u);
    ASSERT_TRUE(RunUntil([&] { return !WifiOpen(); }));
    road->scan().doStopAutoConnectWifiScanner();

    OpenListFromTheTray();
    ui::QVPCWifiItemView* row = ScannerRow();
    ASSERT_NE(row, nullptr) << "the claim was not listed";
    platform::PlistArray found;
    ASSERT_EQ(road->scan().getWifiScannerList(&found), 0u);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(*WifiString(*found[0].dictionary(), kWifiIp), "127.0.0.1");
    const size_t accepted = scanner->ConnectionsAccepted();
    Press(row);
    ASSERT_TRUE(ConnectEnded());
    EXPECT_GT(scanner->ConnectionsAccepted(), accepted) << "the connect did not go to the claim";
    EXPECT_FALSE(WifiOpen());
    EXPECT_FALSE(scanner->ReservedBy());
    if (ui::QVPCWifiPasswordWndController* sheet = List()->passwordSheet())
        sheet->cancelAction();
    List()->closeButton()->click();
    ASSERT_FALSE(List()->isWindowOpenning());

    EXPECT_EQ(StoredIp(), "127.0.0.2");
    EXPECT_EQ(StoredMac(), scannerMac);
    const auto known = road->ui().getEnabledScannerList();
    ASSERT_TRUE(known);
    ASSERT_EQ(known->size(), 1u);
    EXPECT_EQ(*WifiString(*WifiDict(*(*known)[0].dictionary(), kACScannerInfo), kWifiIp), "127.0.0.2");
    EXPECT_EQ(Keychain(scannerMac), "scanner-pass");
    std::string keyAfter;
    ASSERT_EQ(copyScannerKey(&keyAfter, mac), 0);
    EXPECT_EQ(keyAfter, keyBefore);

    ASSERT_EQ(road->scan().doTryAutoConnectWifiScanner(road->ui().getAutoConnectInfo(), true, 0), 0u);
    ASSERT_TRUE(RunUntil([&] { return WifiOpen(); })) << "the stored scanner was not reached again";
    EXPECT_EQ(real.ReservedBy(), kHost);
    EXPECT_FALSE(scanner->ReservedBy());
    EXPECT_TRUE(real.ProtocolErrors().empty());
    road.reset(); // before the scanner it holds goes
}

} // namespace
