// The Wi-Fi scanner list's tables: the display status (every value and the order of the
// tests), list changes, the password and address rules, result codes to sheets, row looks.
#include <gtest/gtest.h>

#include "scan/wifi/WifiScannerRecords.h"
#include "ui/prefs/WifiListRules.h"
#include "ui/prefs/WifiSheetRules.h"

namespace {

using namespace qv;
using namespace qv::ui;
using platform::PlistArray;
using platform::PlistDictionary;

constexpr uint64_t kHost = 0x1122334455667788ull;

// With deviceStatus 1 and the plain facts the record reads as free, display status 0. Tests start
// from it and change a key or two, so a different result comes from that change.
PlistDictionary Scanner(int deviceStatus, const char* mac = "02:00:00:00:00:01")
{
    return PlistDictionary{{"ProductID", std::string(kWifiProductKT900)},
                           {"UseIFVersion", 3},
                           {"HostID", int64_t(kHost)},
                           {"HostIPAddress", "127.0.0.1"},
                           {"DeviceStatus", deviceStatus},
                           {"ConnectStatus1", 1},
                           {"DeviceQvCloudStatus", 0},
                           {"MacAddress", mac},
                           {"Ip", "127.0.0.1"},
                           {"Name", "kT900-Office"},
                           {"PassWordExist", 1}};
}

// d is taken by value, so the record passed in stays as it was; change must take its argument by
// reference or the edit is lost.
template <class F>
PlistDictionary With(PlistDictionary d, F change)
{
    change(d);
    return d;
}

TEST(WifiDisplayStatus, EveryValueAndTheOrderOfTheTests)
{
    // By position: this host's id, cloud disabled, cloud mode on, connected. cloudOff sets both
    // cloud values, so its rows show that disabling wins over the mode.
    const WifiStatusFacts plain{kHost, false, false, true};
    const WifiStatusFacts cloud{kHost, false, true, true};
    const WifiStatusFacts cloudOff{kHost, true, true, true};
    const WifiStatusFacts unconnected{kHost, false, false, false};
    auto cloudServing = [](int status) {
        return With(Scanner(status), [](auto& d) { d["DeviceQvCloudStatus"] = 128; });
    };
    // Where several conditions hold at once, the first one tested decides: product x with
    // interface 1 and host id -1 gives 7; the right product with interface 2 and host id -1 gives
    // 3; with the interface right too it is 6, although the device status is free. A host id of -1
    // means no host, but a record without the key gives 5, like a foreign host.
    const struct {
        const char* what;
        std::optional<PlistDictionary> record;
        WifiStatusFacts facts;
        int status;
    } cases[] = {
        {"no record", std::nullopt, plain, 0},
        {"free", Scanner(1), plain, 0},
        {"connected here", Scanner(4), plain, 1},
        {"connect status without a connection", Scanner(4), unconnected, 0},
        {"connect status 0", With(Scanner(4), [](auto& d) { d["ConnectStatus1"] = 0; }), plain, 0},
        {"mobile", Scanner(3), plain, 2},
        {"interface too old", With(Scanner(1), [](auto& d) { d["UseIFVersion"] = 2; }), plain, 3},
        {"usb", Scanner(2), plain, 4},
        {"another host", With(Scanner(1), [](auto& d) { d["HostID"] = int64_t(kHost + 1); }), plain, 5},
        {"no host", With(Scanner(1), [](auto& d) { d["HostID"] = int64_t(-1); }), plain, 6},
        {"other model", With(Scanner(1), [](auto& d) { d["ProductID"] = "Quorvane kT100  "; }), plain, 7},
        {"setup tool", Scanner(5), plain, 8},
        {"cloud holds a free one", cloudServing(1), cloud, 9},
        {"cloud holds a mobile one", cloudServing(3), cloud, 9},
        {"cloud mode off", cloudServing(3), plain, 2},
        {"cloud disabled", cloudServing(3), cloudOff, 2},
        {"status 7 in cloud mode", Scanner(7), cloud, 9},
        {"status 7 otherwise", Scanner(7), plain, 0},
        {"cloud tool", Scanner(8), plain, 10},
        {"cloud tool, cloud disabled", Scanner(8), cloudOff, 0},
        {"cloud scanning", Scanner(9), plain, 11},
        {"cloud scanning, cloud disabled", Scanner(9), cloudOff, 0},
        {"status 6", Scanner(6), plain, 0},
        // The order: the product id first, then the interface, then the host id.
        {"other model with old interface and no host",
         With(Scanner(1), [](auto& d) { d["ProductID"] = "x"; d["UseIFVersion"] = 1; d["HostID"] = int64_t(-1); }),
         plain, 7},
        {"old interface before no host",
         With(Scanner(1), [](auto& d) { d["UseIFVersion"] = 2; d["HostID"] = int64_t(-1); }), plain, 3},
        {"no host although free", With(Scanner(1), [](auto& d) { d["HostID"] = int64_t(-1); }), plain, 6},
        {"kT300 free", With(Scanner(1), [](auto& d) { d["ProductID"] = std::string(kWifiProductKT300); }), plain, 0},
        {"missing host id", With(Scanner(1), [](auto& d) { d.erase("HostID"); }), plain, 5},
    };
    // An empty optional is passed as a null pointer, which is how the function learns that there
    // is no record.
    for (const auto& c : cases)
        EXPECT_EQ(WifiDisplayStatus(c.record ? &*c.record : nullptr, c.facts), c.status) << c.what;
}

TEST(WifiListChanges, OrderCountsTheFourOtherKeysDoNot)
{
    const PlistArray two{Scanner(1, "02:00:00:00:00:01"), Scanner(1, "02:00:00:00:00:02")};
    EXPECT_FALSE(QuorvaneListDiffers(two, two));
    EXPECT_TRUE(QuorvaneListDiffers(two, PlistArray{two[1], two[0]})) << "the same scanners in another order";
    EXPECT_TRUE(QuorvaneListDiffers(two, PlistArray{two[0]}));
    EXPECT_TRUE(QuorvaneListDiffers(PlistArray{}, PlistArray{two[0]}));
    // 99 differs from what Scanner puts under each of these keys, so a comparison that looked at
    // them would report a change.
    for (const char* key : {"PassWordExist", "UseIFVersion", "ProductID", "DeviceQvCloudStatus"}) {
        PlistArray changed = two;
        (*changed[0].dictionary())[key] = 99;
        EXPECT_FALSE(QuorvaneListDiffers(two, changed)) << key;
    }
    // The second record is changed, so a comparison that stopped after the first would fail here.
    // For the text keys 7 changes the type as well as the value.
    for (const char* key : {"MacAddress", "Ip", "HostID", "HostIPAddress", "Name", "DeviceStatus", "ConnectStatus1"}) {
        PlistArray changed = two;
        (*changed[1].dictionary())[key] = 7;
        EXPECT_TRUE(QuorvaneListDiffers(two, changed)) << key;
        PlistArray missing = two;
        missing[1].dictionary()->erase(key);
        // Both directions are tried because a check walking the keys of one side would miss a key
        // present on the other alone.
        EXPECT_TRUE(QuorvaneListDiffers(two, missing)) << "a record that lost " << key;
        EXPECT_TRUE(QuorvaneListDiffers(missing, two)) << "a record that gained " << key;
        // Absent on both sides counts as equal, so records lacking a key do not look changed each
        // time.
        EXPECT_FALSE(QuorvaneListDiffers(missing, missing)) << "both without " << key;
    }
}

TEST(WifiSheetRules, Passwords)
{
    // The limit is 16 characters: 0123456789abcdef passes, one more letter does not. Spaces and a
    // newline at the ends do no harm and a space inside is allowed, but spaces alone count as no
    // password. The byte 0x7f and the UTF-8 bytes of an accented letter are refused.
    const struct {
        std::optional<std::string> text;
        bool valid;
    } cases[] = {
        {std::nullopt, false}, {"", false}, {"   ", false}, {"a", true}, {"scanner-pass", true},
        {"0123456789abcdef", true}, {"0123456789abcdefg", false}, {"  pass \n", true},
        {"pa ss", true}, {"pass\x7f", false}, {"p\xc3\xa4ss", false}, {"~!@#$%^&*()_+{}|", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidWifiPassword(c.text), c.valid) << c.text.value_or("(none)");
}

TEST(WifiSheetRules, AddressesAreCheckedAndWrittenFromTheirFourNumbers)
{
    const struct {
        std::optional<std::string> text;
        std::optional<std::string> address;
    } cases[] = {
        {"192.168.0.10", "192.168.0.10"},
        {"0.1.2.3", std::nullopt},
        {"224.0.0.1", std::nullopt},
        {"223.255.255.255", "223.255.255.255"},
        {"10.0.0.0", std::nullopt},
        {"10.0.0.256", std::nullopt},
        {"10.0.0", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"10..0.1", "10.0.0.1"},  // the empty part reads 0
        {"127..0.1", "127.0.0.1"},
        {"010.000.0.01", "10.0.0.1"},
        {"1234567890123456", std::nullopt}, // 16 characters
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckWifiAddress(c.text), c.address) << c.text.value_or("(none)");
}

TEST(WifiSheetRules, AddressFieldCharacters)
{
    // Characters alone are judged, not whether the address is complete, so an empty field passes;
    // CheckWifiAddress judges the whole text.
    EXPECT_TRUE(WifiAddressCharactersAllowed(u"10.0.0.1", false));
    EXPECT_TRUE(WifiAddressCharactersAllowed(u"", false));
    EXPECT_FALSE(WifiAddressCharactersAllowed(u"a", false));
    EXPECT_FALSE(WifiAddressCharactersAllowed(u"1:2", false));
    EXPECT_FALSE(WifiAddressCharactersAllowed(u" ", false));
    // true lets colons and hexadecimal digits of either case through; g is the first letter beyond
    // them.
    EXPECT_TRUE(WifiAddressCharactersAllowed(u"fe80::1A", true));
    EXPECT_FALSE(WifiAddressCharactersAllowed(u"g", true));
}

TEST(WifiResultSheets, CodesToSheets)
{
    // shown can differ from the code received: 0x30003 shares its sheet with 0x10002 and shows
    // 0x10002, while 0x10003 has the same sheet and keeps its own code. The last two rows have no
    // sheet of their own and fall to the general one, which still shows their code.
    const struct {
        uint32_t code;
        const char* text;
        const char* help;
        bool formatted;
        uint32_t shown;
    } cases[] = {
        {0x10001, "PCWifiFailedToConnect", "PCWifiFailedToConnectHelpUrl", true, 0x10001},
        {0x10002, "PCWifiFailedToConnectNetworkErr", "PCWifiFailedToConnectNetworkErrHelpUrl", true, 0x10002},
        {0x10003, "PCWifiFailedToConnectNetworkErr", "PCWifiFailedToConnectNetworkErrHelpUrl", true, 0x10003},
        {0x30003, "PCWifiFailedToConnectNetworkErr", "PCWifiFailedToConnectNetworkErrHelpUrl", true, 0x10002},
        {0x20006, "PCWifiFailedToConnectOccupied", "PCWifiFailedToConnectOccupiedHelpUrl", true, 0x20006},
        {0x20008, "PCWifiUnRegisterMSG", "PCWifiUnregisterHelpUrl", false, 0x20008},
        {0x20009, "PCWifiRegisterMSG", "PCWifiRegisterHelpUrl", false, 0x20009},
        {0x30006, "PCWifiNotSupport", "PCWifiNotSupportHelpUrl", false, 0x30006},
        {0xD00400A4, "PCWifiErrCTLWifiOccupy", "", true, 0xD00400A4},
        {0xF0000001, "PCWifiFailedToConnectOther", "PCWifiFailedToConnectOtherHelpUrl", true, 0xF0000001},
        {0x20002, "PCWifiFailedToConnectOther", "PCWifiFailedToConnectOtherHelpUrl", true, 0x20002},
    };
    for (const auto& c : cases) {
        const WifiResultSheet s = WifiResultSheetFor(c.code);
        EXPECT_EQ(s.keys.text, c.text) << std::hex << c.code;
        EXPECT_EQ(s.keys.help, c.help) << std::hex << c.code;
        EXPECT_EQ(s.formatted, c.formatted) << std::hex << c.code;
        EXPECT_EQ(s.shownCode, c.shown) << std::hex << c.code;
    }
}

TEST(WifiResultSheets, StatusSheetsByCheckAndByButton)
{
    // The numbers are the results of WifiDisplayStatus: 0 and 1, free and connected here, need no
    // sheet, and 12 lies beyond 11, the highest one tested above.
    EXPECT_FALSE(WifiStatusSheet(0, false));
    EXPECT_FALSE(WifiStatusSheet(1, true));
    EXPECT_FALSE(WifiStatusSheet(12, false));
    // false stands for the check, true for the button: with an old interface the text is the same
    // and the help key alone depends on it.
    EXPECT_EQ(WifiStatusSheet(3, false)->help, "PCWifiNotSupportHelpUrl");
    EXPECT_EQ(WifiStatusSheet(3, true)->help, "PCWifiFirmUpHelpUrl");
    EXPECT_EQ(WifiStatusSheet(3, true)->text, "PCWifiNotSupport");
    EXPECT_EQ(WifiStatusSheet(7, false)->help, "PCWifiUsedByUSBHelpUrl");
    EXPECT_EQ(WifiStatusSheet(11, false)->text, "PCWifiQvCloudScanningMSG");
    EXPECT_TRUE(WifiStatusSheet(11, false)->help.empty());
    EXPECT_TRUE(WifiStatusSheetRefreshes(2));
    EXPECT_TRUE(WifiStatusSheetRefreshes(8));
    EXPECT_FALSE(WifiStatusSheetRefreshes(9));
}

TEST(WifiRowLooks, ByStateLevelModeAndModel)
{
    // In state 1 the level picks the image and the signal: 2 is Three and strong, 1 is Two and
    // medium, -1 is One and weak. On a kT300 mode 1 replaces the level image but leaves the signal
    // text. State 12, past the known ones, keeps the Register image with empty state and button
    // keys.
    const struct {
        int state, level, mode;
        bool kt300;
        const char* image;
        const char* stateKey;
        const char* button;
        const char* signal;
    } cases[] = {
        {0, 0, -1, false, "Standby", "PCWifiStandby", "PCWifiButtonTitleConnect", "PCWifiSignalStrengthLevelNotConnected"},
        {1, 2, -1, false, "InsensityLevelThree", "PCWifiConnected", "PCWifiButtonTitleDisonnect", "PCWifiSignalStrengthLevelStrong"},
        {1, 1, 0, false, "InsensityLevelTwo", "PCWifiConnected", "PCWifiButtonTitleDisonnect", "PCWifiSignalStrengthLevelMedium"},
        {1, -1, 0, false, "InsensityLevelOne", "PCWifiConnected", "PCWifiButtonTitleDisonnect", "PCWifiSignalStrengthLevelWeak"},
        {1, 2, 1, true, "kt300DRCMode", "PCWifiConnected", "PCWifiButtonTitleDisonnect", "PCWifiSignalStrengthLevelStrong"},
        {0, 0, -1, true, "kt300Standby", "PCWifiStandby", "PCWifiButtonTitleConnect", "PCWifiSignalStrengthLevelNotConnected"},
        {7, 0, -1, false, "Unsupport", "PCWifiUnsupport", "PCWifiButtonTitleDetails", "PCWifiSignalStrengthLevelNotConnected"},
        {2, 0, -1, false, "Register", "PCWifiMobileUsed", "PCWifiButtonTitleDetails", "PCWifiSignalStrengthLevelNotConnected"},
        {11, 0, -1, false, "Register", "PCWifiQvCloudScanning", "PCWifiButtonTitleDetails", "PCWifiSignalStrengthLevelNotConnected"},
        {12, 0, -1, false, "Register", "", "", "PCWifiSignalStrengthLevelNotConnected"},
    };
    for (const auto& c : cases) {
        const WifiRowLook look = WifiRowLookFor(c.state, c.level, c.mode, c.kt300);
        EXPECT_EQ(look.image, c.image) << c.state;
        EXPECT_EQ(look.stateKey, c.stateKey) << c.state;
        EXPECT_EQ(look.buttonKey, c.button) << c.state;
        EXPECT_EQ(look.signalKey, c.signal) << c.state;
        EXPECT_EQ(look.bold, c.state == 1) << c.state;
    }
}

} // namespace
