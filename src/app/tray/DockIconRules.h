// Which tray icon the application shows: the icon type counted over the connected devices
// and their power and link, and the image named for it (or, with no usable device, for
// who holds the scanner). Plain functions over plain records, any thread.
#pragma once

#include <string>
#include <vector>

namespace qv::app {

struct DockIconDevice {
    int hardwareType = 0;
    int powerType = 0; // non-zero: on USB bus power
};

struct DockOccupancy {
    bool occupiedByMobile = false;   // another computer or a mobile device holds the scanner
    bool occupiedByCloud = false;    // the cloud service holds it
    int occupyStatus = 0;            // the value of the last device change
    int cloudMode = 0;               // the application-wide cloud mode
};

// 0 none usable, 1 one device, 2 two, 3 one on bus power, 4 two with one on bus power,
// 6 two on bus power, 7 the active scanner on Wi-Fi, 8 on Wi-Fi with a second device.
int GetDockIconType(const std::vector<DockIconDevice>& devices, const DockOccupancy& occupancy,
                    bool activeOnWifi);

struct DockImageInputs {
    int iconType = 0;
    bool deviceConnected = false;
    DockOccupancy occupancy;
    bool throughTool = false;                 // a maker tool holds the scanner
    bool cloudToolHolds = false;              // the cloud-service tool holds it
    bool cloudEnabledIgnoringOccupancy = false;
    bool wifiHolds = false;                   // another computer holds it over Wi-Fi
};

// The image resource name, e.g. "QuorvaneMonitor.icns".
std::string DockIconImageName(const DockImageInputs& in);

} // namespace qv::app
