/*
 * Translates a notice mode and the device facts into what a message shows: text key, arguments,
 * link key and icon file. The change chooser starts from defaults, one device name and the general
 * link, and the modes override what differs. Both choosers take their icon from the same function,
 * which falls back to the dock icon type for modes without an icon of their own. Texts leave here
 * as keys, so the number and order of the arguments must suit the text picked.
 */
#include "app/coordinator/DeviceMessages.h"

namespace qv::app {
namespace {

constexpr const char* kHW400 = "HW400";

std::string BaseIcon(const DeviceMessageFacts& f)
{
    // Type 5 and unlisted values take the default, where deviceConnected alone decides between the
    // plain and the disconnected icon.
    switch (f.dockIconType) {
    case 1: return "QuorvaneMonitor.icns";
    case 2: case 6: return "MultiConnectQuorvaneMonitor.icns";
    case 3: return "BusPowerQuorvaneMonitor.icns";
    case 4: return "BusPowerMultiConnectQuorvaneMonitor.icns";
    case 7: return "PCWifiQuorvaneMonitor.icns";
    case 8: return "MultiConnectQuorvaneMonitorWithWifi.icns";
    default: return f.deviceConnected ? "QuorvaneMonitor.icns" : "DisconnectedQuorvaneMonitor.icns";
    }
}

// Wi-Fi occupancy is tested first, then the tool, then the general texts. For a tool, occupyStatus
// matters only when connectKind is 1.
std::string OccupiedTextKey(const DeviceMessageFacts& f)
{
    if (f.occupiedByWifi)
        return "occupy by PCWifi";
    if (f.occupiedByTool) {
        if (f.connectKind == 1)
            return f.occupyStatus == 0 ? "occupy by WifiTool Using" : "occupy by WifiTool";
        return "occupy by Tool";
    }
    return f.occupyStatus == 0 ? "occupy device using" : "occupy device";
}

// Modes 9 and 10: the sentence names the overhead scanner and the other device.
std::vector<std::string> CloudOnArgs(int mode, const DeviceMessageFacts& f)
{
    const bool one = f.deviceCount == 1;
    if (f.name != kHW400)
        return one ? std::vector<std::string>{kHW400, f.name} : std::vector<std::string>{f.name};
    // The overhead scanner named: the second name is the sheet-fed one (mode 10 prefers the
    // network name). Without a sheet-fed object the sentence keeps only what is known.
    std::optional<std::string> other = f.slot1Name;
    // With name HW400, slot1Name A and networkName B, one device gives {HW400, B} in mode 10 and
    // {HW400, A} in mode 9; several devices give just B or A.
    if (mode == 10 && f.networkName)
        other = f.networkName;
    std::vector<std::string> args;
    if (one)
        args.push_back(f.name);
    if (other)
        args.push_back(*other);
    return args;
}

} // namespace

std::string DeviceMessageIcon(int mode, const DeviceMessageFacts& f)
{
    // Only a count of exactly 1 is single; 0 picks the several-device icons as 2 does.
    const bool one = f.deviceCount == 1;
    switch (mode) {
    case 2: case 12:
        return f.occupiedByTool ? "OccupyByToolQuorvaneMonitor.icns"
               : f.occupiedByWifi ? "OccupyByPCWifiQuorvaneMonitor.icns"
                                  : "OccupyQuorvaneMonitor.icns";
    case 3: return "BatteryLowQuorvaneMonitor.icns";
    case 4: case 6: case 11: case 13: return "DisconnectedQuorvaneMonitor.icns";
    case 7: return one ? "QuorvaneMonitor.icns" : "MultiConnectQuorvaneMonitor.icns";
    case 8: return one ? "PCWifiQuorvaneMonitor.icns" : "MultiConnectQuorvaneMonitorWithWifi.icns";
    case 9: case 10: return one ? "QuorvaneMonitor.icns" : "QvCloudQuorvaneMonitor.icns";
    default: return BaseIcon(f);
    }
}

std::optional<DeviceMessageChoice> ChooseDeviceChangeMessage(int mode, const DeviceMessageFacts& f)
{
    const bool one = f.deviceCount == 1;
    const bool wifi = f.connectKind == 2;
    DeviceMessageChoice c;
    c.icon = DeviceMessageIcon(mode, f);
    c.linkKey = "LinkDeviceMessageContent";
    // Fits the texts that take one name; modes 1 and 11 clear it, others append to it or replace
    // it.
    c.args = {f.name};
    switch (mode) {
    case 1:
        c.textKey = "PSWMessageContent";
        c.args.clear();
        break;
    case 2:
        c.textKey = OccupiedTextKey(f);
        c.linkKey = "LinkOccupyDeviceMessageContent";
        break;
    case 3: {
        // Without a battery status the text cannot be chosen, so no message comes back; no other
        // mode returns nullopt.
        if (!f.batteryStatus)
            return std::nullopt;
        // Statuses 1 to 3 pick the battery text, which is given the name twice; 0 or 4 picks the
        // USB text with the name once.
        const bool onBattery = *f.batteryStatus >= 1 && *f.batteryStatus <= 3;
        c.textKey = onBattery ? "BatteryBATTypeLowMessageContent" : "BatteryUSBTypeLowMessageContent";
        if (onBattery)
            c.args = {f.name, f.name};
        break;
    }
    case 4:
        c.textKey = "BatteryLostMessageContent";
        break;
    case 7:
        c.textKey = one ? "QvCloud_OFF_Device_Connect_Pop_Contents" : "QvCloud_OFF_Multi_Device_Connect_Pop_Contents";
        // An empty string stands in for a missing name, so the several-device text still gets two
        // arguments.
        if (!one)
            c.args.push_back(f.firstDeviceName.value_or(""));
        break;
    case 8:
        c.textKey = one ? "QvCloud_OFF_Device_Connect_WiFi_Pop_Contents"
                        : "QvCloud_OFF_Multi_Device_Connect_WiFi_Pop_Contents";
        if (!one)
            c.args.push_back(f.networkName ? *f.networkName : f.firstDeviceName.value_or(""));
        break;
    case 9: case 10:
        // These two pick the single- and several-device texts the other way round from 7
        // and 8; their arguments are laid out for the texts as picked, so both stay so.
        c.textKey = one ? "QvCloud_ON_Multi_Device_Connect_Pop_Contents" : "QvCloud_ON_Device_Connect_Pop_Contents";
        c.args = CloudOnArgs(mode, f);
        break;
    case 11:
        c.textKey = "QvCloud_Wifi_UserLogIn_Connect_Pop_Contents";
        c.args.clear();
        break;
    case 12:
        c.textKey = f.connectKind == 1 ? "QvCloud_Tool_Pop_Contents" : "occupy by Tool";
        c.linkKey = "LinkOccupyDeviceMessageContent";
        break;
    case 13:
        c.textKey = "QvCloud_Scanning_Pop_Contents";
        c.linkKey = "LinkOccupyDeviceMessageContent";
        break;
    default:
        // Bus power is tested before Wi-Fi: with one device, dock icon type 3 gives the USB power
        // text even when connectKind is 2. With several, type 4 does the same.
        if (f.deviceConnected || f.deviceCount >= 1) {
            if (one)
                c.textKey = f.dockIconType == 3 ? "device connect USB power" : wifi ? "device connect WiFi" : "device connect";
            else
                c.textKey = f.dockIconType == 4 ? "MultiDeviceConnectUSBPower"
                            : wifi              ? "MultiDeviceConnectWiFi"
                                                : "MultiDeviceConnect";
        } else {
            c.textKey = "device disconnect";
            c.linkKey = "LinkDisconnectDeviceMessageContent";
        }
        break;
    }
    return c;
}

// Mode 6 pairs the battery sleep text with the disconnected icon; any other mode gets the general
// sleep text and the icon its number selects.
DeviceMessageChoice ChooseDeviceSleepMessage(int mode, const DeviceMessageFacts& f)
{
    DeviceMessageChoice c;
    c.icon = DeviceMessageIcon(mode, f);
    c.textKey = mode == 6 ? "BatterySleepDevMsgContent" : "SleepDeviceMessageContent";
    c.args = {f.name};
    c.linkKey = "LinkSleepDeviceMessageContent";
    return c;
}

} // namespace qv::app
