// The device-change, battery and sleep messages: which text, arguments, link text and icon a
// message of a mode takes. The coordinator gathers the facts, these functions choose, and the
// coordinator localises and hands the record to the notifier. Plain functions, any thread.
//
// Modes: 0 connected or disconnected, 1 Wi-Fi password needed, 2 occupied, 3 battery low,
// 4 battery lost, 5 and 6 sleep, 7 and 8 cloud service switched off (USB, Wi-Fi), 9 and 10
// cloud service on, 11 cloud user log-in, 12 occupied by the cloud tool, 13 the cloud
// service is scanning.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv::app {

struct DeviceMessageFacts {
    int deviceCount = 0;          // getScanIntValueWithType: 4
    bool deviceConnected = false; // the scan job controller's connected flag
    int connectKind = 0;          // 1 USB, 2 Wi-Fi
    int occupyStatus = 0;         // 0: the other party uses the scanner right now
    bool occupiedByWifi = false;  // another computer over Wi-Fi
    bool occupiedByTool = false;  // another tool
    int dockIconType = 0;
    std::optional<long> batteryStatus; // "kt300_battery_status" of the stored report
    std::string name;                  // N: the caller's name, or the connected list's
    std::optional<std::string> networkName; // W
    std::optional<std::string> firstDeviceName; // D1
    std::optional<std::string> slot1Name;       // S1
};

struct DeviceMessageChoice {
    std::string textKey;
    std::vector<std::string> args; // fill the localised text's placeholders in order
    std::string linkKey;
    std::string icon;
};

// createDeviceChangeMessage:mode: — nullopt when the mode has no message (mode 3 without a
// battery report).
std::optional<DeviceMessageChoice> ChooseDeviceChangeMessage(int mode, const DeviceMessageFacts& facts);

// createDeviceSleepMessage:mode: — mode 6 the battery sleep text, else the sleep text.
DeviceMessageChoice ChooseDeviceSleepMessage(int mode, const DeviceMessageFacts& facts);

// copyIconImage: — the icon resource of a message of this mode.
std::string DeviceMessageIcon(int mode, const DeviceMessageFacts& facts);

inline constexpr int kSleepLinkID = 1002;
inline constexpr int kPreferencesLinkID = 1001;

} // namespace qv::app
