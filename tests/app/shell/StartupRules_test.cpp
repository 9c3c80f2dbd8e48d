// The plain rules start-up reads its files by: run-time switches and hot keys, the settings
// migration, the reception port, host id, the wizard's connect mode, the firmware decision
// and the wizard's Wi-Fi password.
#include <gtest/gtest.h>

#include "app/shell/RunTimeSwitches.h"
#include "app/shell/SettingsMigration.h"
#include "app/shell/WizardFile.h"
#include "core/product/TextScrambler.h"

namespace qv::app {
namespace {

using platform::PlistDictionary;
using platform::PlistValue;

// The three keys stand or fall together: one missing, repeated or invalid code brings back all
// three defaults, 112, 113 and 114, even where another was valid. In the last case Scan is absent
// and takes 112, which collides with the stored Stop of 112, so Stop ends at 113.
TEST(RunTimeSwitches, HotKeysFallBackWhenTwoShareAKeyOrOneIsNoKey)
{
    struct Case {
        PlistDictionary hotKey;
        int32_t scan, stop, longScan;
    } cases[] = {
        {{{"Scan", 65}, {"Stop", 65}}, 112, 113, 114},                     // duplicate 'A'
        {{{"Scan", 65}, {"Stop", 66}, {"LongScan", 67}}, 65, 66, 67},      // three keys kept
        {{{"Scan", 48}, {"Stop", 57}, {"LongScan", 123}}, 48, 57, 123},    // '0', '9', F12
        {{{"Scan", 200}, {"Stop", 66}, {"LongScan", 67}}, 112, 113, 114},  // 200 is no key
        {{{"Scan", 97}, {"Stop", 66}, {"LongScan", 67}}, 112, 113, 114},   // lower-case is no setting code
        {{{"Stop", 112}}, 112, 113, 114},                                  // Stop on the Scan default
    };
    for (const Case& c : cases) {
        PlistDictionary info{{"HOTKEY", PlistValue(c.hotKey)}};
        const HotKeySettings k = ReadRunTimeSwitches(PlistValue(info)).hotKeys;
        EXPECT_EQ(k.scan, c.scan);
        EXPECT_EQ(k.stop, c.stop);
        EXPECT_EQ(k.longScan, c.longScan);
    }
    // Without the dictionary no hot key is usable.
    const HotKeySettings none = ReadRunTimeSwitches(PlistValue(PlistDictionary{})).hotKeys;
    // A missing HOTKEY dictionary gives 0 for each key, not the defaults that a faulty dictionary
    // gets, so the two cases stay distinguishable.
    EXPECT_EQ(none.scan, 0);
    EXPECT_EQ(none.stop, 0);
    EXPECT_EQ(none.longScan, 0);
    // Setting codes become X11 keysyms: 112 is F1, 0xFFBE, and a letter stored in upper case (66)
    // becomes its lower-case keysym (98).
    EXPECT_EQ(covertSettingCodeToKeyCode(112), 0xFFBE);
    EXPECT_EQ(covertSettingCodeToKeyCode('B'), 'b');
}

TEST(RunTimeSwitches, SwitchesTakeTheirRules)
{
    const RunTimeSwitches absent = ReadRunTimeSwitches(PlistValue(PlistDictionary{}));
    EXPECT_EQ(absent.wifiConnectTimeInterval, 180);
    EXPECT_EQ(absent.usbErrorTimes, 20);
    const RunTimeSwitches s = ReadRunTimeSwitches(PlistValue(PlistDictionary{
        {"WifiConnectTimeInterval", 30}, {"LongPaperCrop", 2}, {"USBErrorTimes", 5}, {"DeleteFileMode", 1}}));
    EXPECT_EQ(s.wifiConnectTimeInterval, 30);
    // LongPaperCrop is on only for the 1 tested below; a 2 reads as 0 rather than being passed
    // through.
    EXPECT_EQ(s.longPaperCrop, 0);
    EXPECT_EQ(s.usbErrorTimes, 5);
    EXPECT_EQ(s.deleteFileMode, 1);
    // A stored interval of 0 counts as unset and gives the default of 180.
    EXPECT_EQ(ReadRunTimeSwitches(PlistValue(PlistDictionary{{"WifiConnectTimeInterval", 0}})).wifiConnectTimeInterval, 180);
    EXPECT_EQ(ReadRunTimeSwitches(PlistValue(PlistDictionary{{"LongPaperCrop", 1}})).longPaperCrop, 1);
    EXPECT_EQ(CheckedDefaultDeviceType(15), 32);
    EXPECT_EQ(CheckedDefaultDeviceType(40), 40);
    EXPECT_EQ(CheckedDefaultDeviceType(0), 32);
}

// MigrationChanges returns only the keys to write, not the merged settings, so a key missing from
// the result means the stored value stays as it is. The count checks below rely on that.
TEST(SettingsMigration, VersionDecidesWhatChanges)
{
    const std::string overhead = "Settings For HW400";
    // 6320 lies above the 6309 limit of the Wi-Fi step but is old enough for the quick menu and
    // compress rate steps.
    PlistDictionary old{{"Plist New Version", 6320},
                        {"Compress Rate 2", 1},
                        {"Compress Rate 5", 9},
                        {overhead, PlistValue(PlistDictionary{{"EScan Quickmenu Mode", 0}, {"Other", 3}})}};
    PlistDictionary c = MigrationChanges(old);
    EXPECT_EQ(c.at("EScan Quickmenu Mode"), PlistValue(1));
    EXPECT_EQ(c.at("Compress Rate 2"), PlistValue(450));
    EXPECT_EQ(c.at("Compress Rate 5"), PlistValue(0));
    EXPECT_FALSE(c.count("Compress Rate 1")); // only the ones present
    // The nested dictionary comes back whole, with Other still 3, because the change is the full
    // value for its key and not a patch inside it.
    EXPECT_EQ(c.at(overhead), PlistValue(PlistDictionary{{"EScan Quickmenu Mode", 1}, {"Other", 3}}));
    EXPECT_FALSE(c.count("Wifi Connected Scanner"));
    EXPECT_EQ(c.at("Plist New Version"), PlistValue(6330));

    // The same key gets 0 from version 6325 but 1 from 6320, so the starting version picks the
    // value.
    EXPECT_EQ(MigrationChanges({{"Plist New Version", 6325}}).at("EScan Quickmenu Mode"), PlistValue(0));
    // Current or newer: only the version is written.
    EXPECT_EQ(MigrationChanges({{"Plist New Version", 6330}, {"Compress Rate 1", 5}}),
              (PlistDictionary{{"Plist New Version", 6330}}));
    EXPECT_EQ(MigrationChanges({}), (PlistDictionary{{"Plist New Version", 6330}}));

    // Up to 6309 the auto-connected scanner becomes the first of the list.
    PlistDictionary wifi{{"Auto Connect Wifi", 1}, {"Wifi Info", "scanner"}, {"Specified IP", 1}};
    // With no version stored, the settings count as old enough for the Wi-Fi step.
    PlistDictionary w = MigrationChanges(wifi);
    ASSERT_TRUE(w.count("Wifi Connected Scanner"));
    EXPECT_EQ(w.at("Wifi Connected Scanner"),
              PlistValue(platform::PlistArray{PlistValue(PlistDictionary{{"AutoConnectInfo_ScannerInfo", "scanner"},
                                                                         {"AutoConnectInfo_SpecifiedIP", 1}})}));
    wifi["Auto Connect Wifi"] = 0;
    EXPECT_FALSE(MigrationChanges(wifi).count("Wifi Connected Scanner"));
}

TEST(WizardRules, ReceptionPortHostIdAndConnectMode)
{
    // The accepted range is 53220 to 65535, and anything outside it becomes 53220. The check needs
    // the wide value: -1 cut to 16 bits would be 65535 and pass.
    for (auto [stored, port] : {std::pair{53219L, 53220L}, {53220L, 53220L}, {65535L, 65535L}, {65536L, 53220L},
                                {0L, 53220L}, {-1L, 53220L}})
        EXPECT_EQ(ReceptionPort(stored), port) << stored;

    EXPECT_EQ(HostIdFromText("0x00112233445566AA"), 0x00112233445566AAull);
    EXPECT_EQ(HostIdFromText("ff"), 0xFFull);
    // One bad digit refuses the whole text with 0; the valid start "12" is not used.
    EXPECT_EQ(HostIdFromText("12G4"), 0u);
    // The digit count decides, not the value: 17 digits are refused even though the first two are
    // zeros.
    EXPECT_EQ(HostIdFromText("00112233445566778"), 0u); // more than 64 bits
    EXPECT_EQ(HostIdText(0x00112233445566AAull), "00112233445566AA");

    EXPECT_EQ(WizardConnectMode({{"Wifi_IPaddr", "127.0.0.1"}, {"Wifi_MACaddr", "m"}}, true), 1);
    EXPECT_EQ(WizardConnectMode({{"Wifi_MACaddr", "m"}}, false), 2);
    EXPECT_EQ(WizardConnectMode({{"Wifi_MACaddr", "m"}}, true), 0);
    EXPECT_EQ(WizardConnectMode({}, false), 0);
}

TEST(WizardRules, FirmwareDecision)
{
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 5;
    tm.tm_mday = 1;
    tm.tm_hour = 12;
    // -1 lets mktime work out daylight saving itself, so that now is noon local time on 1 June and
    // the stamp ending in 11 is one hour earlier.
    tm.tm_isdst = -1;
    const std::time_t now = std::mktime(&tm);
    const PlistDictionary hourAgo{{"CheckedDate_FirmUp", "2026060111"}};
    std::vector<uint16_t> asked;
    auto newer = [&](uint16_t id) { asked.push_back(id); return true; };
    auto none = [&](uint16_t id) { asked.push_back(id); return false; };

    // Checked an hour ago: no check, unless the last update stopped for a low battery.
    EXPECT_FALSE(DecideFirmwareUpdate({}, hourAgo, now, 32, newer).due);
    PlistDictionary battery = hourAgo;
    battery["Err_Battery_FirmUp"] = 1;
    FirmwareDecision d = DecideFirmwareUpdate({}, battery, now, 32, newer);
    EXPECT_TRUE(d.due);
    EXPECT_EQ(d.argument, "DeviceType32");
    // A date in the future does not hold the check back.
    EXPECT_TRUE(DecideFirmwareUpdate({}, {{"CheckedDate_FirmUp", "2026060113"}}, now, 32, newer).due);

    // "None" stops the update even though newer would answer yes, and asks for the key to be
    // removed.
    d = DecideFirmwareUpdate({{"ForceFirmwareUpdate", "None"}}, {}, now, 32, newer);
    EXPECT_FALSE(d.due);
    EXPECT_TRUE(d.removeForceKey);
    // A forced type needs no newer firmware, since none answers false, and it replaces the device
    // type 32 passed in.
    d = DecideFirmwareUpdate({{"ForceFirmwareUpdate", "DeviceType16"}}, {}, now, 32, none);
    EXPECT_TRUE(d.due);
    EXPECT_EQ(d.argument, "DeviceType16");
    // The skip switch outranks a forced update.
    EXPECT_FALSE(DecideFirmwareUpdate({{"SkipFirmwareUpdateAll", 1}, {"ForceFirmwareUpdate", "DeviceType16"}}, {}, now,
                                      32, newer)
                     .due);

    asked.clear();
    d = DecideFirmwareUpdate({}, {}, now, 16, none);
    EXPECT_FALSE(d.due);
    // Both ids are asked in this order because the first answer was no.
    EXPECT_EQ(asked, (std::vector<uint16_t>{0x132B, 0x128E}));
    asked.clear();
    d = DecideFirmwareUpdate({}, {}, now, 32, [&](uint16_t id) { asked.push_back(id); return id == 0x128E; });
    EXPECT_TRUE(d.due);
    // For type 32 the second id, 0x128E, is the one that hits, and the argument then names type 40
    // instead of 32.
    EXPECT_EQ(d.argument, "DeviceType40");
    EXPECT_EQ(asked, (std::vector<uint16_t>{0x13F4, 0x128E}));
}

TEST(WizardRules, PasswordIsBoundedBeforeItIsDecoded)
{
    const std::string key = WifiPasswordScrambleKey();
    std::string scrambled;
    ASSERT_TRUE(ScrambleText(std::string(63, 'p'), key, scrambled));
    EXPECT_EQ(getPSWDecryption(scrambled), std::string(63, 'p'));
    // Scrambling accepts 64 characters, so the limit of 63, the longest WPA passphrase, is
    // enforced on the decoding side.
    ASSERT_TRUE(ScrambleText(std::string(64, 'p'), key, scrambled));
    EXPECT_EQ(getPSWDecryption(scrambled), std::nullopt);
    EXPECT_EQ(getPSWDecryption(""), std::nullopt);
    EXPECT_EQ(getPSWDecryption("12x"), std::nullopt);

    // Without a usable password it leaves the file; without a MAC address to keep it under,
    // the keychain cannot take it and the file keeps it.
    bool changed = false;
    PlistDictionary bad{{"Wifi_Password", "not digits"}};
    EXPECT_EQ(MoveWizardPasswordToKeychain(bad, &changed), std::nullopt);
    // The flag reports that the dictionary was altered, here by dropping the unusable password.
    EXPECT_TRUE(changed);
    EXPECT_FALSE(bad.count("Wifi_Password"));
    ASSERT_TRUE(ScrambleText("secret", key, scrambled));
    PlistDictionary noMac{{"Wifi_Password", scrambled}};
    // The password is still returned for use although it could not be moved.
    EXPECT_EQ(MoveWizardPasswordToKeychain(noMac, &changed), "secret");
    // The flag was left true by the call above, so this also shows that each call sets it afresh.
    EXPECT_FALSE(changed);
    EXPECT_TRUE(noMac.count("Wifi_Password"));
}

} // namespace
} // namespace qv::app
