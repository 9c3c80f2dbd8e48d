// Which notice a device change shows: the message mode, the name it carries and what becomes
// of the stored battery report, for a USB change and for a Wi-Fi change. The coordinator
// reads the battery first (a connect of a battery-powered scanner) and passes the reading in.
// Plain functions over plain records, any thread.
#pragma once

#include <optional>
#include <string>

namespace qv::app {

struct BatteryReading {
    long state = 0;
    long level = 0;
};

struct DeviceChangeFacts {
    int type = 0;         // hardware type of the device that changed
    bool connect = false;
    int status = 0;       // occupancy status of the change
    int combinedType = 0; // of the devices connected after the change
    int deviceCount = 0;  // of those devices
    int occupyStatus = 0; // the coordinator's status of the previous change
    int cloudMode = 0;    // getQvCloudMode
    bool cloudEnabled = false;
    bool cloudEnabledIgnoringOccupancy = false;
    bool occupiedByCloud = false;
    bool occupiedByMobile = false;
    bool cloudToolHolds = false; // isQvCloudToolOccupy
    bool throughTool = false;    // isToolOccupy
    bool activeOnWifi = false;   // the slot-1 scanner is connected by Wi-Fi
    std::optional<std::string> networkName;
    std::optional<long> storedCharge; // "kt300_battery_power" of the stored report
    // A connect of a battery-powered scanner: the reading, or nullopt when it failed.
    std::optional<BatteryReading> reading;
};

enum class NoticeName {
    None,        // the name of the connected list's type
    OfType,      // creatDeviceNameByNameFormat: of nameType
    Network,     // the network name
    MultiNetwork // "MultiDeviceNameFormat" of the network name and the second device's name
};

struct DeviceChangeNotice {
    int mode = 0;
    NoticeName name = NoticeName::None;
    int nameType = 0;
    int status = 0;            // the status the change is recorded with
    bool storeReading = false; // keep the fresh reading as the battery report
    bool dropBattery = true;   // drop the stored battery report
    bool batteryLost = false;  // Wi-Fi: the link went with an empty battery
};

DeviceChangeNotice ChooseUsbChangeNotice(const DeviceChangeFacts& f);
DeviceChangeNotice ChooseWifiChangeNotice(const DeviceChangeFacts& f);

} // namespace qv::app
