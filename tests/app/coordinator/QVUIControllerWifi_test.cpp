// The UI coordinator's Wi-Fi scanners: the stored list and auto-connect record over the
// application-wide settings of a fresh home, the keychain look-up on the session's Secret
// Service (the test command starts a private one), the password sheet's end and the results
// of automatic connections.
#include "app/coordinator/QVUIController.h"

#include <unistd.h>

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "app/support/RecordingScanJobPort.h"
#include "core/keychain/ScannerPasswords.h"
#include "platform/folders/Folders.h"
#include "platform/keychain/SecretStore.h"
#include "scan/wifi/WifiScannerRecords.h"
#include "settings/QVMainConfig.h"
#include "support/TempHome.h"

namespace {

using namespace qv;
using namespace qv::app;
using platform::PlistArray;
using platform::PlistDictionary;

class FakeWifiScan : public WifiScanPort {
public:
    uint32_t getWifiScannerList(PlistArray* out) override
    {
        *out = found;
        return 0;
    }
    uint32_t startSearchWifiScanner(int, const std::optional<std::string>&, double, int, bool) override { return 0; }
    void doStopAutoConnectWifiScanner() override { ++stops; }
    uint32_t doTryAutoConnectWifiScanner(const std::optional<UserInfo>& record, bool first, int type) override
    {
        tries.push_back({record, first, type});
        return 0;
    }
    uint32_t deviceChangeForWifi(bool connect, const std::optional<UserInfo>&,
                                 const std::optional<std::string>& password) override
    {
        connects.push_back({connect, password.value_or("<none>")});
        return results.empty() ? 0 : results[std::min(connects.size(), results.size()) - 1];
    }
    // With hold, a connect's result comes only at ReleaseHeld (as a first pairing's does).
    void connectWifi(const std::optional<UserInfo>& scanner, const std::optional<std::string>& password,
                     std::function<void(uint32_t)> done) override
    {
        const uint32_t rc = deviceChangeForWifi(true, scanner, password);
        if (hold)
            held.push_back([rc, done = std::move(done)] { done(rc); });
        else if (done)
            done(rc);
    }
    void ReleaseHeld()
    {
        auto now = std::move(held);
        held.clear();
        for (auto& f : now)
            f();
    }
    struct Try {
        std::optional<UserInfo> record;
        bool first;
        int type;
    };
    PlistArray found;
    std::vector<uint32_t> results; // by connect attempt; the last repeats
    std::vector<std::pair<bool, std::string>> connects;
    std::vector<Try> tries;
    int stops = 0;
    bool hold = false;
    std::vector<std::function<void()>> held;
};

class FakeSheet : public WifiPasswordSheetPort {
public:
    bool runAgain(const UserInfo& scanner) override
    {
        again.push_back(scanner);
        return true;
    }
    std::vector<UserInfo> again;
};

class WifiListsTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        platform::EnsureFolder(platform::PreferencesFolder());
        ui.setWifiScanPort(&scan);
        ui.setWifiPasswordSheet(&sheet);
        unique = std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ResetScannerPasswordCache();
    }
    void TearDown() override
    {
        for (const auto& label : labels)
            while (deletePassword(&label, &label) == 0) {
            }
        ResetScannerPasswordCache();
    }
    // Skips (or, under the test command, fails) without a Secret Service.
    bool NeedKeychain()
    {
        if (platform::SecretServiceAvailable())
            return true;
        if (const char* required = std::getenv("QV_REQUIRE_SECRET_SERVICE"); required && *required == '1')
            ADD_FAILURE() << "no Secret Service on the session bus";
        return false;
    }
    // A MAC address (upper case) and an address of this test, removed from the keychain afterwards.
    std::string Mac(const std::string& tail)
    {
        std::string mac = "02:AA:" + unique + ":" + tail;
        labels.push_back(mac);
        return mac;
    }
    std::string Ip(const std::string& tail)
    {
        std::string ip = "127.0." + unique + "." + tail;
        labels.push_back(ip);
        return ip;
    }
    static PlistDictionary Scanner(const std::string& mac, const std::string& ip, int passwordExists = 1)
    {
        return {{kWifiName, "kT900 " + mac}, {kWifiMacAddress, mac}, {kWifiIp, ip},
                {kWifiPasswordExist, passwordExists}};
    }
    static std::vector<std::string> Macs(const std::optional<PlistArray>& records)
    {
        std::vector<std::string> out;
        for (const auto& r : records.value_or(PlistArray{}))
            out.push_back(*WifiString(*WifiDict(*r.dictionary(), kACScannerInfo), kWifiMacAddress));
        return out;
    }
    static std::optional<std::string> Password(const UserInfo& record)
    {
        const std::string* p = WifiString(record, kACPassword);
        return p ? std::optional<std::string>(*p) : std::nullopt;
    }

    std::vector<std::string> log;
    test::RecordingScanJobPort jobs{log};
    QVUIController ui{jobs};
    FakeWifiScan scan;
    FakeSheet sheet;
    std::string unique;
    std::vector<std::string> labels;
};

TEST_F(WifiListsTest, ListKeepsOneEntryPerScannerMostRecentFirst)
{
    const std::string a = "02:aa:00:00:00:0a", b = "02:aa:00:00:00:0b";
    ui.setEnabledScannerListWithConnectedInfo(Scanner(a, "127.0.0.10", 0), 0, false);
    ui.setEnabledScannerListWithConnectedInfo(Scanner(b, "127.0.0.11", 0), 1, false);
    // The same scanner again, its MAC address in capitals: it moves to the end, once.
    ui.setEnabledScannerListWithConnectedInfo(Scanner("02:AA:00:00:00:0A", "127.0.0.12", 0), 0, false);
    auto records = ui.getEnabledScannerList();
    EXPECT_EQ(Macs(records), (std::vector<std::string>{"02:AA:00:00:00:0A", b}));
    EXPECT_EQ(WifiInt(*(*records)[1].dictionary(), kACSpecifiedIP), 1);
    EXPECT_EQ(WifiInt(*(*records)[0].dictionary(), kACAutoConnect), 1);
    EXPECT_EQ(Password(*(*records)[0].dictionary()), "");
    // Every MAC address that connected is recorded once, letter case aside.
    auto macs = ui.getWifiConnectedMacAddressFromV10L10();
    ASSERT_TRUE(macs);
    EXPECT_EQ(macs->size(), 2u);

    PlistDictionary renamed = Scanner(b, "127.0.0.11", 0);
    renamed[kWifiName] = "renamed";
    ui.modifyEnabledScannerListInfo(renamed);
    records = ui.getEnabledScannerList();
    EXPECT_EQ(*WifiString(*WifiDict(*(*records)[1].dictionary(), kACScannerInfo), kWifiName), "renamed");
    EXPECT_EQ(WifiInt(*(*records)[1].dictionary(), kACSpecifiedIP), 1); // the entry's other keys stay

    ui.setEnabledScannerListWithConnectedInfo(Scanner(b, "", 0), 0, true);
    EXPECT_EQ(Macs(ui.getEnabledScannerList()), (std::vector<std::string>{"02:AA:00:00:00:0A"}));
}

TEST_F(WifiListsTest, AutoConnectRecordFromTheStoredSettings)
{
    // Nothing stored: two numbers only. The choice never saved is on, as the Wi-Fi window's
    // check box shows it; a saved 0 turns it off.
    auto record = ui.getAutoConnectInfo();
    ASSERT_TRUE(record);
    EXPECT_EQ(WifiInt(*record, kACAutoConnect), 1);
    EXPECT_FALSE(WifiDict(*record, kACScannerInfo));
    ui.saveIntValueForMainConfigValue(0, 109);
    EXPECT_EQ(WifiInt(*ui.getAutoConnectInfo(), kACAutoConnect), 0);

    UserInfo change{{kDIScannerInfo, Scanner("02:aa:00:00:00:01", "127.0.0.20", 0)}, {kWiacMode, 2}};
    ui.setAutoConnectScannerInfo(change);
    ui.saveIntValueForMainConfigValue(1, 109);
    record = ui.getAutoConnectInfo();
    EXPECT_EQ(WifiInt(*record, kACAutoConnect), 1);
    EXPECT_EQ(WifiInt(*record, kACSpecifiedIP), 1); // mode 2 stores "Specified IP"
    EXPECT_EQ(Password(*record), "");
    EXPECT_EQ(ui.getWifiAutoConnectedIPFromV10L10(), "127.0.0.20");
    // Forgetting the scanner keeps "Specified IP".
    ui.setAutoConnectScannerInfo(std::nullopt);
    record = ui.getAutoConnectInfo();
    EXPECT_FALSE(WifiDict(*record, kACScannerInfo));
    EXPECT_EQ(WifiInt(*record, kACSpecifiedIP), 1);
}

TEST_F(WifiListsTest, KeychainPasswordByMacMovedFromAddressAndRefusals)
{
    if (!NeedKeychain())
        GTEST_SKIP() << "no Secret Service";
    const std::string byMac = Mac("01"), byIp = Mac("02"), noFlag = Mac("03");
    const std::string ipOld = Ip("2");
    const std::string pw1 = "mac-password", pw2 = "old-ip-password", pw3 = "never-read";
    ASSERT_EQ(savePassword(&pw1, &byMac, &byMac), 0);
    ASSERT_EQ(savePassword(&pw2, &ipOld, &ipOld), 0);
    ASSERT_EQ(savePassword(&pw3, &noFlag, &noFlag), 0);
    ui.setEnabledScannerListWithConnectedInfo(Scanner(noFlag, Ip("3"), 0), 0, false);
    ui.setEnabledScannerListWithConnectedInfo(Scanner(byIp, ipOld), 0, false);
    ui.setEnabledScannerListWithConnectedInfo(Scanner(byMac, Ip("1")), 0, false);
    ResetScannerPasswordCache();

    auto records = ui.getEnabledScannerList();
    ASSERT_EQ(Macs(records), (std::vector<std::string>{byMac, byIp, noFlag}));
    EXPECT_EQ(Password(*(*records)[0].dictionary()), pw1);
    EXPECT_EQ(Password(*(*records)[1].dictionary()), pw2);
    EXPECT_EQ(Password(*(*records)[2].dictionary()), ""); // "PassWordExist" 0: no keychain look-up
    // The address-keyed item moved to the MAC address.
    ResetScannerPasswordCache();
    std::string moved;
    EXPECT_EQ(copyPassword(&moved, &byIp, &byIp), 0);
    EXPECT_EQ(moved, pw2);
    EXPECT_EQ(copyPassword(&moved, &ipOld, &ipOld), kKeychainNoItem);

    // A refused scanner is left out of the list, and is a dummy in the single record, until
    // it leaves the refusal list.
    ui.setDisconnectMacAddress(byMac);
    EXPECT_EQ(Macs(ui.getEnabledScannerList()), (std::vector<std::string>{byIp, noFlag}));
    ui.setAutoConnectScannerInfo(UserInfo{{kDIScannerInfo, Scanner(byMac, Ip("1"))}});
    auto single = ui.getAutoConnectInfo();
    EXPECT_EQ(*WifiString(*WifiDict(*single, kACScannerInfo), kWifiIp), "0.0.0.0");
    EXPECT_EQ(Password(*single), "");
    ui.deleteDisconnectMacAddress(byMac);
    // The record carries no copy of the keychain's password: the connect that wants it reads it.
    single = ui.getAutoConnectInfo();
    ASSERT_TRUE(single);
    EXPECT_EQ(Password(*single), "");
    ASSERT_TRUE(ReadRecordPassword(*single));
    EXPECT_EQ(Password(*single), pw1);
}

// A wrong password (a fake scanner's, or a relay's lie) asks for the password but forgets
// nothing stored: only a scanner that proved the key may change that.
TEST_F(WifiListsTest, WrongPasswordResultKeepsTheStoredScanner)
{
    const std::string mac = "02:aa:00:00:00:31";
    ui.setEnabledScannerListWithConnectedInfo(Scanner(mac, "127.0.0.31", 0), 0, false);
    ui.setAutoConnectScannerInfo(UserInfo{{kDIScannerInfo, Scanner(mac, "127.0.0.31", 0)}});
    ui.setScannerInfo(Scanner(mac, "127.0.0.31", 0));
    int messages = 0, wizardKeys = 0;
    ui.openPSWMessageHandler = [&] { ++messages; };
    ui.deleteWizardPlistKeyHandler = [&] { ++wizardKeys; };
    UserInfo result{{kWiacErrorCode, int64_t(kWifiErrWrongPassword)},
                    {kWiacDeviceInfo, Scanner(mac, "127.0.0.31", 0)},
                    {kWiacPassword, "typo"},
                    {kWiacMode, 0}};
    ui.doWifiAutoConnected(result);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(wizardKeys, 0);
    ASSERT_TRUE(ui.getEnabledScannerList());
    EXPECT_EQ(Macs(ui.getEnabledScannerList()), std::vector<std::string>{mac});
    const auto record = ui.getAutoConnectInfo();
    ASSERT_TRUE(record);
    const PlistDictionary* kept = WifiDict(*record, kACScannerInfo);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*WifiString(*kept, kWifiMacAddress), mac);
    EXPECT_EQ(*WifiString(*kept, kWifiIp), "127.0.0.31");
    EXPECT_TRUE(ui.getScannerInfo());

    // The setup tool's scanner likewise: it is kept, and so is the wizard's address.
    ui.setWifiToolScannerInfo(UserInfo{{kACPassword, "x"}});
    result[kWiacMode] = 2;
    ui.doWifiAutoConnected(result);
    EXPECT_EQ(messages, 2);
    EXPECT_TRUE(ui.getWifiToolScannerInfo());
    EXPECT_EQ(wizardKeys, 0);
    // A refusal that asks for one more attempt.
    result[kWiacErrorCode] = int64_t(kWifiErrNotSupported);
    result[kWiacMode] = 0;
    ui.doWifiAutoConnected(result);
    ASSERT_EQ(scan.connects.size(), 1u);
    EXPECT_EQ(scan.connects[0], (std::pair<bool, std::string>{true, "typo"}));
}

TEST_F(WifiListsTest, PasswordSheetEnd)
{
    const bool keychain = platform::SecretServiceAvailable();
    const std::string mac = Mac("41");
    const PlistDictionary scanner = Scanner(mac, "127.0.0.41");
    // Wrong password: the sheet asks again and nothing is stored.
    scan.results = {kWifiErrWrongPassword};
    ui.wndPCWifiPSWDidEnd(1, {scanner, "typo", 0});
    EXPECT_EQ(sheet.again.size(), 1u);
    std::string stored;
    ResetScannerPasswordCache();
    if (keychain) {
        EXPECT_NE(copyPassword(&stored, &mac, &mac), 0);
    }
    // Connected: the password goes to the keychain under the MAC address.
    scan.results = {0};
    ui.wndPCWifiPSWDidEnd(1, {scanner, "right", 0});
    ResetScannerPasswordCache();
    if (keychain) {
        EXPECT_EQ(copyPassword(&stored, &mac, &mac), 0);
        EXPECT_EQ(stored, "right");
    }
    // Connect types 1 and 2 hand the scanner to the auto-connect, by MAC or by address.
    ui.wndPCWifiPSWDidEnd(1, {scanner, "right", 2});
    ASSERT_EQ(scan.tries.size(), 1u);
    EXPECT_EQ(WifiInt(*scan.tries[0].record, kACSpecifiedIP), 1);
    EXPECT_TRUE(scan.tries[0].first);
    EXPECT_EQ(scan.tries[0].type, 0);
    // Cancelled, or a password longer than any scanner takes: nothing happens.
    const size_t connects = scan.connects.size();
    ui.wndPCWifiPSWDidEnd(0, {scanner, "right", 0});
    ui.wndPCWifiPSWDidEnd(1, {scanner, std::string(64, 'p'), 0});
    EXPECT_EQ(scan.connects.size(), connects);
    EXPECT_EQ(ui.windowType(), 0);
}

// A connect whose result comes later (a first pairing): the sheet's end waits for it, so the
// password is kept only after it connected and the window type stays until then; a wrong one
// asks again only once it is known.
TEST_F(WifiListsTest, PasswordSheetEndWaitsForALaterResult)
{
    const bool keychain = platform::SecretServiceAvailable();
    const std::string mac = Mac("42");
    const PlistDictionary scanner = Scanner(mac, "127.0.0.42");
    scan.hold = true;
    scan.results = {kWifiErrWrongPassword, 0};
    std::string stored;
    for (const char* password : {"typo", "right"}) {
        SCOPED_TRACE(password);
        ui.setWindowTypeWhenWindowOpen(25);
        const size_t asked = sheet.again.size();
        ui.wndPCWifiPSWDidEnd(1, {scanner, password, 0});
        EXPECT_EQ(ui.windowType(), 25) << "ended before the result";
        EXPECT_EQ(sheet.again.size(), asked);
        ResetScannerPasswordCache();
        if (keychain) {
            EXPECT_NE(copyPassword(&stored, &mac, &mac), 0) << "kept before it connected";
        }
        scan.ReleaseHeld();
    }
    // The wrong one asked again (the sheet's run ends there once more); the right one is kept.
    EXPECT_EQ(sheet.again.size(), 1u);
    EXPECT_EQ(ui.windowType(), 0);
    ResetScannerPasswordCache();
    if (keychain) {
        EXPECT_EQ(copyPassword(&stored, &mac, &mac), 0);
        EXPECT_EQ(stored, "right");
    }
}

} // namespace
