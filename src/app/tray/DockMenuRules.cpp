/*
 * Works out the tray and bar menus in two stages that share no stored state.
 * DockMenuItemsForDevices starts from the full list of roles and removes or retitles items by
 * device type; the view functions then decide, for one role at a time, whether the item is
 * enabled, checked or retitled in the current state. Both stages rest on the same type ranges:
 * below 150 a type is a single device, from 150 up it stands for a pair. In the state,
 * monitorStatus 0 means idle, and the quick-menu rules are shared by the tray and the bar.
 */
#include "app/tray/DockMenuRules.h"

#include <algorithm>

namespace qv::app {
namespace {

using R = DockRole;

bool Overhead(int t) { return t >= 40 && t <= 149; }
bool Portable(int t) { return (t >= 30 && t <= 39) || t >= 170; }
bool DuplexSheetFed(int t)
{
    switch (t) {
    case 11: case 13: case 14: case 16: case 20: case 21: case 22: case 23: return true;
    default: return false;
    }
}
// 172 belongs here because it is a pair whose first device is type 32 (172 - 140).
bool BatteryFamily(int t) { return (t >= 32 && t <= 39) || t == 172; }

void Remove(std::vector<DockItem>& items, std::initializer_list<DockRole> roles)
{
    // A role that is not in the list is skipped and the rest keep their order, so callers may
    // remove a role twice.
    for (DockRole r : roles)
        items.erase(std::remove_if(items.begin(), items.end(), [r](const DockItem& i) { return i.role == r; }),
                    items.end());
}

void SetTitle(std::vector<DockItem>& items, DockRole role, std::string key, std::vector<std::string> args = {})
{
    // The key and arguments are moved out on a match, so a role may occur only once in the list.
    // If the role was removed earlier, nothing happens.
    for (DockItem& i : items)
        if (i.role == role) {
            i.titleKey = std::move(key);
            i.titleArgs = std::move(args);
        }
}

// The eScan group of one family: kept with only its own mode item, or removed.
void EScanGroupFor(std::vector<DockItem>& items, int support, int family)
{
    // The support value must equal the family exactly: 3, which keeps both modes for a pair,
    // removes the whole group here.
    if (support != family)
        Remove(items, {R::EScanGroupEnd, R::EScanModeOverhead, R::EScanModeSheetFed, R::EScanSettings});
    else
        Remove(items, {family == 2 ? R::EScanModeSheetFed : R::EScanModeOverhead});
}

void EScanGroupForPair(std::vector<DockItem>& items, int support)
{
    switch (support) {
    case 1: Remove(items, {R::EScanModeOverhead}); break;
    case 2: Remove(items, {R::EScanModeSheetFed}); break;
    case 3: break;
    default: Remove(items, {R::EScanGroupEnd, R::EScanModeOverhead, R::EScanModeSheetFed, R::EScanSettings}); break;
    }
}

} // namespace

std::vector<DockItem> DockMenuItemsForDevices(const DockMenuDevices& d)
{
    std::vector<DockItem> items;
    // Relies on the DockRole values being consecutive, with CloudMode first and BatteryGroupEnd
    // last. Their order is the menu's order, and a role declared after BatteryGroupEnd would not
    // be added.
    for (int r = int(R::CloudMode); r <= int(R::BatteryGroupEnd); ++r)
        items.push_back({DockRole(r), {}, {}});
    const int t = d.deviceType;
    if (!(d.deviceCount > 0 && BatteryFamily(t)))
        Remove(items, {R::BatteryGroupEnd, R::Battery});
    if (d.deviceCount == 1 || d.deviceCount == 2 || d.toolOccupies)
        Remove(items, {R::Establish});
    if (t < 150) {
        if (Overhead(t)) {
            Remove(items, {R::ConsumablesGroupEnd, R::Consumables});
            EScanGroupFor(items, d.eScanSupport, 2);
            Remove(items, {R::SimplexScan, R::DuplexScan});
        } else if (Portable(t)) {
            SetTitle(items, R::SimplexScan, "DockMenuScan");
            Remove(items, {R::ConsumablesGroupEnd, R::Consumables});
            EScanGroupFor(items, d.eScanSupport, 1);
            Remove(items, {R::OverheadScan, R::DuplexScan});
        } else {
            // Takes the types below 150 in neither family, 0 included; both sheet-fed scan items
            // stay.
            EScanGroupFor(items, d.eScanSupport, 1);
            Remove(items, {R::OverheadScan});
        }
    } else {
        const int first = t - 140; // a pair's first device; the second is the overhead scanner
        // For example, type 160 gives first device 20, which keeps both scan sides under its name;
        // type 170 gives 30, which keeps a single scan item and loses the consumables.
        if (DuplexSheetFed(first)) {
            SetTitle(items, R::DuplexScan, "DockMenuDuplexScanJ2XXX", {d.firstName});
            SetTitle(items, R::SimplexScan, "DockMenuSimplexScanJ2XXX", {d.firstName});
            EScanGroupForPair(items, d.eScanSupport);
        } else if (first >= 30 && first <= 32) {
            SetTitle(items, R::SimplexScan, "DockMenuScanW730", {d.firstName});
            Remove(items, {R::ConsumablesGroupEnd, R::Consumables});
            EScanGroupForPair(items, d.eScanSupport);
            Remove(items, {R::DuplexScan});
        }
        SetTitle(items, R::OverheadScan, "DockMenuScanW730", {d.secondName});
    }
    if (d.cloudModeForMenu == 0)
        Remove(items, {R::CloudGroupEnd, R::CloudMode});
    return items;
}

bool ProfileManagerQuickMenu(const DockMenuState& s)
{
    // With the overhead flag off, the sheet-fed flag still decides if connectedJ2XXX is not 0 and
    // connectedHW400 is below 40, as with their defaults of -1.
    if (!s.quickMenuOverhead && (s.connectedJ2XXX == 0 || s.connectedHW400 >= 40))
        return false;
    return s.quickMenuSheetFed;
}

bool SelectProfileQuickMenu(const DockMenuState& s)
{
    if (s.deviceCount >= 2)
        return s.quickMenuSheetFed && s.quickMenuOverhead;
    // With fewer than two devices the last used type picks the family: 40 reads the overhead flag,
    // 39 or 0 the sheet-fed one.
    return s.latestUsedDevice > 39 ? s.quickMenuOverhead : s.quickMenuSheetFed;
}

std::optional<DockItemView> DockItemViewFor(DockRole role, const DockMenuState& s)
{
    if (s.monitorStatus == 10)
        return std::nullopt;
    // A status other than 0 and 10 still yields a view, with most items disabled.
    const bool idle = s.monitorStatus == 0;
    DockItemView v;
    const bool twoDevices = s.deviceCount >= 2;
    switch (role) {
    case R::DuplexScan:
    case R::SimplexScan:
    case R::OverheadScan:
        // A mobile device or cloud tool holding the scanner blocks the two sheet-fed scans but not
        // the overhead one.
        v.enabled = idle && s.scannerConnected && !s.ignoreScannerButton &&
                    !(role != R::OverheadScan && s.mobileOrCloudToolHolds);
        // The target application's scanning side leaves only the side it scans.
        if (s.extAppScanningSide && !Overhead(s.deviceType) && !Portable(s.deviceType)) {
            // Side 2 turns off DuplexScan and other values turn off SimplexScan. These tests only
            // clear the flag, so an item disabled above stays disabled.
            if (*s.extAppScanningSide == 2 && role == R::DuplexScan)
                v.enabled = false;
            if (*s.extAppScanningSide != 2 && role == R::SimplexScan)
                v.enabled = false;
        }
        break;
    case R::Consumables:
        v.enabled = idle && s.scannerConnected && !s.mobileOrCloudToolHolds;
        break;
    case R::ScanSettings:
    case R::Preferences:
        v.enabled = idle;
        break;
    case R::SelectProfile:
        v.enabled = idle && !SelectProfileQuickMenu(s) && !s.extAppRegistered;
        break;
    case R::ProfileManager:
        v.enabled = idle && !ProfileManagerQuickMenu(s) && !s.extAppRegistered;
        break;
    case R::WifiList:
        v.enabled = idle && !s.connectedByUsb;
        break;
    case R::CloudMode:
        v.enabled = idle;
        v.checked = s.cloudModeForMenu == 2;
        break;
    case R::EScanSettings:
        v.enabled = idle && !s.extAppEScanMode;
        break;
    case R::EScanModeSheetFed:
    case R::EScanModeOverhead: {
        const bool sheetFed = role == R::EScanModeSheetFed;
        v.enabled = idle && !s.extAppEScanMode;
        // The target application's mode takes precedence over the stored ones: its value 2 checks
        // the item, which is disabled meanwhile. Otherwise each item shows its own family's
        // setting.
        v.checked = s.extAppEScanMode ? *s.extAppEScanMode == 2 : (sheetFed ? s.eScanMode : s.eScanModeHW400);
        // A pair can show both mode items, so the device name tells them apart.
        if (twoDevices) {
            v.titleKey = "DockMenuEscanModeWithDevNameTitle";
            v.titleArgs = {sheetFed ? s.firstName : s.secondName};
        } else {
            v.titleKey = "DockMenuEscanModeTitle";
        }
        break;
    }
    case R::Battery:
        v.enabled = idle;
        // Set first as the fallback: it stays when there is no reading, the type has no battery,
        // or the power is above 100.
        v.titleKey = "DockMenuBatteryWrongTitle";
        v.titleArgs = {"0"};
        if (s.scannerConnected && BatteryFamily(s.deviceType) && s.batteryPower) {
            const long power = *s.batteryPower;
            const long state = s.batteryState.value_or(0);
            if (power <= 100) {
                // States 1 to 3 take the plain title, others the charging title; a missing state
                // was read as 0.
                v.titleKey = state >= 1 && state <= 3 ? "DockMenuBatteryTitle" : "DockMenuBatteryChargingTitle";
                v.titleArgs = {std::to_string(power)};
            }
        }
        break;
    case R::Establish:
    case R::Help:
        // Disabled only while busy with a modal window up.
        v.enabled = idle || !s.modal;
        break;
    default:
        v.enabled = true; // separators
        break;
    }
    return v;
}

std::optional<DockItemView> HelpItemViewFor(HelpRole role, const DockMenuState& s)
{
    if (s.monitorStatus == 10)
        return std::nullopt;
    const bool idle = s.monitorStatus == 0;
    DockItemView v;
    switch (role) {
    case HelpRole::Topics:
    case HelpRole::Trouble:
    case HelpRole::FAQ:
    case HelpRole::OnlineUpdate:
        v.enabled = idle || !s.modal;
        if (role == HelpRole::FAQ)
            v.titleKey = "FAQTitle";
        break;
    case HelpRole::Establish:
        // Stricter than the tray's own Establish item, which also stays enabled while busy if
        // nothing modal is up.
        v.enabled = idle;
        break;
    case HelpRole::VersionInfo:
        v.enabled = idle && s.scannerConnected;
        break;
    case HelpRole::Separator:
        v.enabled = true;
        break;
    }
    return v;
}

bool BarItemEnabled(BarRole role, const DockMenuState& s)
{
    // Status 10 has no special case here: it counts as not idle, and the answer is still a plain
    // yes or no.
    const bool idle = s.monitorStatus == 0;
    switch (role) {
    case BarRole::About:
    case BarRole::ScanSettings:
    case BarRole::Preferences:
    case BarRole::CloudMode:
        return !s.modal && idle;
    case BarRole::Quit:
        // With a question up, Quit brings it to the front rather than doing nothing.
        return (!s.modal && idle) || s.questionUp;
    case BarRole::EScanSettings:
    case BarRole::EScanModeSheetFed:
    case BarRole::EScanModeOverhead:
        return !s.modal && idle && !s.extAppRegistered;
    case BarRole::ProfileManager:
        return !s.modal && !ProfileManagerQuickMenu(s) && idle && !s.extAppRegistered;
    case BarRole::Viewer:
    case BarRole::SupportTool:
        return !s.modal;
    }
    return false;
}

bool BarItemVisible(BarRole role, int eScanSupport, int cloudModeForMenu)
{
    switch (role) {
    case BarRole::CloudMode: return cloudModeForMenu != 0;
    case BarRole::EScanSettings: return eScanSupport != 0;
    // Support 3 shows both modes whatever the number of devices, unlike EScanGroupFor.
    case BarRole::EScanModeSheetFed: return eScanSupport == 1 || eScanSupport == 3;
    case BarRole::EScanModeOverhead: return eScanSupport == 2 || eScanSupport == 3;
    default: return true;
    }
}

} // namespace qv::app
