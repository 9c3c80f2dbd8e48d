/*
 * Reduces a finder record to a display status and looks up what the list shows for it.
 * WifiDisplayStatus makes the number, which WifiStatusSheet and WifiRowLookFor use as an index
 * into two tables, so the order of the rows is part of the rules. WifiResultSheetFor works from a
 * connection result code instead, and QuorvaneListDiffers compares two whole lists. Nothing here
 * keeps state between calls.
 */
#include "ui/prefs/WifiListRules.h"

#include <array>

#include "scan/wifi/WifiScannerRecords.h"

namespace qv::ui {

using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

namespace {

constexpr uint64_t kRegisteredToNone = 0xFFFFFFFFFFFFFFFFull;

// Two strings used by both tables: a text key and a help key in kStatusSheets, but an image name
// and a state text key in kRowLooks. The row for a status is at status - 2, so a new status needs
// a row in the same place in both.
struct StatusSheetRow {
    const char* text;
    const char* help;
};

// Statuses 2..11.
constexpr std::array<StatusSheetRow, 10> kStatusSheets{{
    {"PCWifiUsedByMobileDeviceMSG", "PCWifiMobileUsedHelpUrl"},
    {"PCWifiNotSupport", "PCWifiNotSupportHelpUrl"},
    {"PCWifiUsedByUSBMSG", "PCWifiUsedByUSBHelpUrl"},
    {"PCWifiRegisterMSG", "PCWifiRegisterHelpUrl"},
    {"PCWifiUnRegisterMSG", "PCWifiUnregisterHelpUrl"},
    {"PCWifiUnsupportMSG", "PCWifiUsedByUSBHelpUrl"},
    {"PCWifiUsedByWifiToolMSG", "PCWifiWifiToolWifiUsedHelpUrl"},
    {"PCWifiQvCloudMSG", ""},
    {"PCWifiQvCloudToolMSG", ""},
    {"PCWifiQvCloudScanningMSG", ""},
}};

// Statuses 2..11: image and state text.
constexpr std::array<StatusSheetRow, 10> kRowLooks{{
    {"Register", "PCWifiMobileUsed"},
    {"Register", "PCWifiFirmUp"},
    {"Register", "PCWifiUSB"},
    {"Register", "PCWifiRegister"},
    {"Register", "PCWifiUnRegister"},
    {"Unsupport", "PCWifiUnsupport"},
    {"Register", "PCWifiWifiToolWifiUsed"},
    {"Register", "PCWifiQvCloud"},
    {"Register", "PCWifiQvCloudTool"},
    {"Register", "PCWifiQvCloudScanning"},
}};

// The process-wide switch overrides the coordinator's mode: cloud mode counts only while the cloud
// is not disabled.
bool CloudHolds(const WifiStatusFacts& f) { return f.cloudMode && !f.cloudDisabled; }

// "HostID" as the finder gives it: a 64-bit number, all bits set for none.
std::optional<uint64_t> HostIdOf(const PlistDictionary& record)
{
    // The conversion to unsigned turns a stored -1 into all bits set, which then equals
    // kRegisteredToNone.
    if (const auto id = WifiInt(record, kWifiHostID))
        return uint64_t(*id);
    return std::nullopt;
}

bool SameValue(const PlistDictionary& a, const PlistDictionary& b, const char* key, bool asInteger)
{
    const auto ia = a.find(key);
    const auto ib = b.find(key);
    // The finder's records carry no "HostIPAddress", and "ConnectStatus1" only for the scanner
    // connected here: a key both lack is no change, or every refresh would rebuild the list.
    if (ia == a.end() || ib == b.end())
        return ia == a.end() && ib == b.end();
    // Both values must read as integers to be equal; if either does not, the key counts as changed
    // even when the two entries are identical.
    if (asInteger) {
        const auto na = WifiInt(a, key);
        const auto nb = WifiInt(b, key);
        return na && nb && *na == *nb;
    }
    return ia->second == ib->second;
}

} // namespace

// The first check that matches decides, so the order is the priority: product, interface version,
// registration, then the device status. An unknown product registered to no computer gives 7, not
// 6. A missing "UseIFVersion" reads as 0 and gives 3.
int WifiDisplayStatus(const PlistDictionary* record, const WifiStatusFacts& f)
{
    if (!record)
        return 0;
    const std::string* product = WifiString(*record, kWifiProductID);
    if (!product || (*product != kWifiProductKT900 && *product != kWifiProductKT300))
        return 7;
    if (WifiInt(*record, "UseIFVersion").value_or(0) <= 2)
        return 3;
    const std::optional<uint64_t> host = HostIdOf(*record);
    // Has to come before the comparison with this computer's id, which would report the "none"
    // marker as another computer's registration, 5.
    if (host && *host == kRegisteredToNone)
        return 6;
    if (!host || *host != f.hostId)
        return 5;
    const bool cloudServing = WifiInt(*record, kWifiCloudStatus).value_or(0) == kWifiCloudServing;
    switch (WifiInt(*record, kWifiDeviceStatus).value_or(0)) {
    // Device statuses 1 and 3 give way to 9 only when the scanner reports that it serves the cloud
    // and cloud mode holds here; otherwise 1 can be connected and 3 is in use.
    case 1: return cloudServing && CloudHolds(f) ? 9 : 0;
    case 2: return 4;
    case 3: return cloudServing && CloudHolds(f) ? 9 : 2;
    // The record's flag is not enough for "connected": the coordinator must report a connection
    // too, or the row falls back to standby.
    case 4: return WifiInt(*record, "ConnectStatus1").value_or(0) != 0 && f.scannerConnected ? 1 : 0;
    case 5: return 8;
    case 7: return CloudHolds(f) ? 9 : 0;
    // Unlike 7, device statuses 8 and 9 do not depend on cloud mode, only on the switch.
    case 8: return f.cloudDisabled ? 0 : 10;
    case 9: return f.cloudDisabled ? 0 : 11;
    default: return 0;
    }
}

std::optional<WifiSheetKeys> WifiStatusSheet(int status, bool fromButton)
{
    // Keeps the index inside the table: 2 reads row 0 and 11 reads row 9. Status 9 reads row 7,
    // whose empty help key means no help button.
    if (status < 2 || status > 11)
        return std::nullopt;
    const StatusSheetRow& row = kStatusSheets[size_t(status - 2)];
    WifiSheetKeys keys{row.text, row.help};
    if (status == 3 && fromButton)
        keys.help = "PCWifiFirmUpHelpUrl";
    return keys;
}

bool WifiStatusSheetRefreshes(int status) { return status >= 2 && status <= 8; }

WifiResultSheet WifiResultSheetFor(uint32_t code)
{
    switch (code) {
    case 0x10001: return {{"PCWifiFailedToConnect", "PCWifiFailedToConnectHelpUrl"}, true, code};
    case 0x10002:
    case 0x10003: return {{"PCWifiFailedToConnectNetworkErr", "PCWifiFailedToConnectNetworkErrHelpUrl"}, true, code};
    case 0x30003:
        return {{"PCWifiFailedToConnectNetworkErr", "PCWifiFailedToConnectNetworkErrHelpUrl"}, true, 0x10002};
    case 0x20006: return {{"PCWifiFailedToConnectOccupied", "PCWifiFailedToConnectOccupiedHelpUrl"}, true, code};
    case 0x20008: return {{"PCWifiUnRegisterMSG", "PCWifiUnregisterHelpUrl"}, false, code};
    case 0x20009: return {{"PCWifiRegisterMSG", "PCWifiRegisterHelpUrl"}, false, code};
    case 0x30006: return {{"PCWifiNotSupport", "PCWifiNotSupportHelpUrl"}, false, code};
    case 0xD00400A4: return {{"PCWifiErrCTLWifiOccupy", ""}, true, code};
    // Any code not listed lands here, 0 included, so the function is meant for a result already
    // known to be a failure.
    default: return {{"PCWifiFailedToConnectOther", "PCWifiFailedToConnectOtherHelpUrl"}, true, code};
    }
}

bool QuorvaneListDiffers(const PlistArray& current, const PlistArray& fresh)
{
    if (current.size() != fresh.size())
        return true;
    // The flag selects comparison as integers, used for the two status numbers; the other keys
    // compare their stored values as they are.
    static constexpr std::array<std::pair<const char*, bool>, 7> kKeys{{
        {kWifiMacAddress, false},
        {kWifiIp, false},
        {kWifiHostID, false},
        {"HostIPAddress", false},
        {kWifiName, false},
        {kWifiDeviceStatus, true},
        {"ConnectStatus1", true},
    }};
    for (size_t i = 0; i < current.size(); ++i) {
        const PlistDictionary* a = current[i].dictionary();
        const PlistDictionary* b = fresh[i].dictionary();
        // An entry that is not a dictionary cannot be compared and counts as a change.
        if (!a || !b)
            return true;
        for (const auto& [key, asInteger] : kKeys)
            if (!SameValue(*a, *b, key, asInteger))
                return true;
    }
    return false;
}

WifiRowLook WifiRowLookFor(int state, int intensity, int wifiMode, bool kt300)
{
    WifiRowLook look;
    look.signalKey = "PCWifiSignalStrengthLevelNotConnected";
    if (state == 0) {
        // The braced list is built in full before the assignment, so the signal key set above is
        // carried over rather than lost.
        look = {"Standby", "PCWifiStandby", "PCWifiButtonTitleConnect", look.signalKey, false};
    } else if (state == 1) {
        look.stateKey = "PCWifiConnected";
        look.buttonKey = "PCWifiButtonTitleDisonnect";
        look.bold = true;
        // Any intensity other than 1 or 2, including 0 or a negative one, shows the lowest level,
        // both in the picture and in the signal text.
        look.image = intensity == 2 ? "InsensityLevelThree" : intensity == 1 ? "InsensityLevelTwo" : "InsensityLevelOne";
        look.signalKey = intensity == 2   ? "PCWifiSignalStrengthLevelStrong"
                         : intensity == 1 ? "PCWifiSignalStrengthLevelMedium"
                                          : "PCWifiSignalStrengthLevelWeak";
        // Replaces the picture alone; the signal text chosen from the intensity stays.
        if (wifiMode == 1)
            look.image = "DRCMode";
    } else if (state >= 2 && state <= 11) {
        const StatusSheetRow& row = kRowLooks[size_t(state - 2)];
        look.image = row.text;
        look.stateKey = row.help;
        look.buttonKey = "PCWifiButtonTitleDetails";
    } else {
        // A state outside 0..11 gets a picture but no state text and no button title.
        look.image = "Register";
    }
    // Comes last so that the prefix applies to whichever picture was chosen: "Standby" becomes
    // "kt300Standby", a name WifiStatePicture accepts.
    if (kt300)
        look.image = "kt300" + look.image;
    return look;
}

} // namespace qv::ui
