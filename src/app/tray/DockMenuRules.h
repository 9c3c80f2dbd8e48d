// The tray menu's rules: which items of the template a device configuration keeps, their
// titles, and which of them are enabled and checked for the application's state. Items are
// addressed by role, in the order of the template. Plain functions over plain records, any
// thread; QVMenuController turns the result into the tray's menu.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv::app {

enum class DockRole {
    CloudMode,       // cloud mode on/off, checked when on
    CloudGroupEnd,   // closes the cloud group
    DuplexScan,      // scan both sides (sheet-fed)
    SimplexScan,     // scan front side, or "scan" for the portable family
    OverheadScan,    // scan with the overhead scanner
    ScanGroupEnd,
    ScanSettings,    // enabled whenever idle
    SelectProfile,   // the profile popup
    ProfileManager,
    ProfileGroupEnd,
    WifiList,
    WifiGroupEnd,
    EScanSettings,
    EScanModeSheetFed,
    EScanModeOverhead,
    EScanGroupEnd,
    Consumables,
    ConsumablesGroupEnd,
    Preferences,     // enabled whenever idle
    HelpGroupStart,
    Help,            // the help submenu
    Establish,       // how to connect a scanner: only while none is connected
    Battery,         // the kT300 family's battery state (title only)
    BatteryGroupEnd,
};

enum class HelpRole { Topics, Trouble, FAQ, Separator, Establish, VersionInfo, OnlineUpdate };

// What decides the items a configuration keeps.
struct DockMenuDevices {
    int deviceType = 0;     // getScanIntValueWithType: 0
    int deviceCount = 0;    // getScanIntValueWithType: 4
    int eScanSupport = 0;   // isDevicesSupportEscan
    int cloudModeForMenu = 0; // 0 not offered, 1 off, 2 on
    bool toolOccupies = false; // isToolOccupy
    // Names of a pair's first and second device (createDeviceName).
    std::string firstName;
    std::string secondName;
};

struct DockItem {
    DockRole role;
    std::string titleKey;              // empty: the template's title
    std::vector<std::string> titleArgs;
};

// updateDockMenuItemsForDevices: the items of the template kept for the configuration, in order.
std::vector<DockItem> DockMenuItemsForDevices(const DockMenuDevices& d);

// The state the items' enabling reads.
struct DockMenuState {
    int monitorStatus = 0;
    bool modal = false;             // a helper or a modal window is up
    bool questionUp = false;        // a question or notice of ours waits for its answer
    bool connectedByUsb = false;    // getScannnerConnectStatusUSBorWIFI is 1
    bool scannerConnected = false;  // getBoolValueWithType: 0
    bool ignoreScannerButton = false; // a registered application asks to ignore the button
    bool mobileOrCloudToolHolds = false;
    bool extAppRegistered = false;
    int deviceCount = 0;
    bool quickMenuSheetFed = false; // each family's quick-menu mode
    bool quickMenuOverhead = false;
    long latestUsedDevice = 0;
    long connectedJ2XXX = -1;
    long connectedHW400 = -1;
    bool eScanMode = false;         // "EScanMode"
    bool eScanModeHW400 = false;    // "EScanModeForHW400"
    int cloudModeForMenu = 0;
    int deviceType = 0;
    std::optional<long> batteryPower;
    std::optional<long> batteryState;
    // The target application's own settings: its "eScanMode" when registered, its "ScanningSide".
    std::optional<long> extAppEScanMode;
    std::optional<long> extAppScanningSide;
    std::string firstName, secondName; // of a pair
};

struct DockItemView {
    bool enabled = false;
    bool checked = false;
    std::string titleKey;              // empty: keep the title
    std::vector<std::string> titleArgs;
};

// updateMenuItemsEnableForDevices: the view of one item; nullopt: status 10 leaves it as it is.
std::optional<DockItemView> DockItemViewFor(DockRole role, const DockMenuState& s);
std::optional<DockItemView> HelpItemViewFor(HelpRole role, const DockMenuState& s);

// The profile manager's quick-menu rule (also the menu bar's profile item).
bool ProfileManagerQuickMenu(const DockMenuState& s);
// The profile choice's: Quick Menu mode of the family used last, or of both with two scanners.
bool SelectProfileQuickMenu(const DockMenuState& s);

// Menu-bar validation (validateMenuItem:) of the application submenu's items.
enum class BarRole { About, ScanSettings, Preferences, CloudMode, ProfileManager, EScanSettings, EScanModeSheetFed,
                     EScanModeOverhead, Quit, Viewer, SupportTool };
bool BarItemEnabled(BarRole role, const DockMenuState& s);
// updateMenuBarItemForDevice: the bar item is shown for the configuration.
bool BarItemVisible(BarRole role, int eScanSupport, int cloudModeForMenu);

} // namespace qv::app
