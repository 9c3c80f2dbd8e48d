/*
 * Reduces the connected devices to one small number, which also selects the image. GetDockIconType
 * adds a weight for each device, clears the sum while the scanner is held elsewhere, and lets
 * Wi-Fi override it. DockIconImageName takes such a number as iconType and turns to the occupancy
 * only when the number names no image.
 */
#include "app/tray/DockIconRules.h"

namespace qv::app {
namespace {

constexpr const char* kPlain = "QuorvaneMonitor.icns";
constexpr const char* kMulti = "MultiConnectQuorvaneMonitor.icns";
constexpr const char* kBusPower = "BusPower";

// The J2180 family counts as one whatever its power, as it never runs on bus power alone.
bool CountsAsOne(int hardwareType) { return (hardwareType >= 30 && hardwareType <= 39) || hardwareType >= 170; }

} // namespace

int GetDockIconType(const std::vector<DockIconDevice>& devices, const DockOccupancy& occupancy, bool activeOnWifi)
{
    int sum = 0;
    // Weight 3 keeps one or two devices apart in the sum: 1+1 gives 2, 3 alone is 3, 1+3 gives 4,
    // 3+3 gives 6.
    for (const DockIconDevice& d : devices)
        sum += (CountsAsOne(d.hardwareType) || d.powerType == 0) ? 1 : 3;
    if (occupancy.occupiedByMobile || (occupancy.occupyStatus == 2 && occupancy.cloudMode == 1) ||
        occupancy.occupiedByCloud)
        sum = 0;
    // Tested after the reset, so a held pair on Wi-Fi gives 7, not 8.
    if (activeOnWifi)
        return sum == 2 ? 8 : 7;
    return sum;
}

std::string DockIconImageName(const DockImageInputs& in)
{
    switch (in.iconType) {
    case 1:
        return kPlain;
    case 3:
        return std::string(kBusPower) + kPlain;
    case 2:
    case 6:
        return kMulti;
    case 4:
        return std::string(kBusPower) + kMulti;
    case 7:
        return "PCWifiQuorvaneMonitor.icns";
    case 8:
        return "MultiConnectQuorvaneMonitorWithWifi.icns";
    default:
        break;
    }
    // Reached with 0, or a sum without an image such as 5 (1+1+3).
    const DockOccupancy& o = in.occupancy;
    if (in.deviceConnected)
        return kPlain;
    if (o.occupiedByMobile) {
        if (in.throughTool)
            return (in.cloudToolHolds && o.cloudMode == 1 && in.cloudEnabledIgnoringOccupancy)
                       ? "QvCloudQuorvaneMonitor.icns"
                       : "OccupyByToolQuorvaneMonitor.icns";
        return in.wifiHolds ? "OccupyByPCWifiQuorvaneMonitor.icns" : "OccupyQuorvaneMonitor.icns";
    }
    if (!o.occupiedByCloud && o.occupyStatus == 2 && o.cloudMode == 1)
        return "QvCloudQuorvaneMonitor.icns";
    return "DisconnectedQuorvaneMonitor.icns";
}

} // namespace qv::app
