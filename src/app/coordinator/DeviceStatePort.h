// What the UI coordinator reads of the connected scanners and asks of their objects for the
// device-change handling, the device information lists, the messages and the tray menu: the
// current device list, the device facts read from the objects, who holds the scanner, the
// battery and the power-off bridges. The application implements it over the scan job
// controller (QVDeviceStateLink); tests use a fake. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::app {

// Who holds the slot-1 scanner (the scan job controller's occupancy answers).
struct DeviceOccupancy {
    bool mobile = false;     // isMobileOccupy
    bool cloud = false;      // isDeviceQvCloudOccupied
    bool tool = false;       // isToolOccupy
    bool cloudTool = false;  // isQvCloudToolOccupy
    bool wifi = false;       // isWIFIOccupy
    bool cloudEnabled = false;                  // isDeviceQvCloudEnabled
    bool cloudEnabledIgnoringOccupancy = false; // isDeviceQvCloudEnabledIgnorOccupied
};

// What one device of the current list reports; unreadable values are the neutral ones.
struct DeviceFacts {
    int hardwareType = -1;
    int usbType = 0;    // property 32
    int powerType = -1; // by the power-type rule; -1 when property 36 cannot be read
    long pageCount = 0; // property 33
    std::string firmware; // property 31, "" when unreadable
    std::optional<std::string> serial; // property 52
};

class DeviceStatePort {
public:
    virtual ~DeviceStatePort() = default;

    // createCurrentDeviceList: the slot-1 device when open and held by neither a mobile
    // device nor the cloud service, then the slot-2 device when open; their hardware types.
    virtual std::vector<int> currentDeviceTypes() = 0;
    // The facts of entry index of that list; hardwareType -1 for a missing entry. The page
    // count is the scanner's answer, so this waits while a scan or a connect holds the scanner.
    virtual DeviceFacts deviceFacts(size_t index) = 0;
    // The same facts without the page count (left 0), answered from what the device object
    // holds with no wait for the scanner: what the device list and the tray icon need at every
    // device change, which can come while the scanner is at work.
    virtual DeviceFacts deviceKind(size_t index) { return deviceFacts(index); }
    // The hardware type of the object in a slot (1 or 2); -1 when the slot is empty.
    virtual int slotHardwareType(int slot) = 0;
    virtual bool slotOpen(int slot) = 0;
    // getScannnerConnectStatusUSBorWIFI: 1 USB, 2 Wi-Fi, 0 slot 1 not open.
    virtual int slot1ConnectKind() = 0;
    virtual DeviceOccupancy occupancy() = 0;
    // getBatteryInfo:BatteryPower: — 0 with the outputs set (or untouched without a kT300).
    virtual uint32_t getBatteryInfo(uint32_t* state, uint32_t* level) = 0;
    virtual bool deviceNotConnectBySleep() = 0; // m_bDeviceNotConnectBySleep
    virtual bool deviceSleep() = 0;             // m_bIsDeviceSleep
    // isDeviceSupportEScan: of the slot-1 device.
    virtual bool slot1SupportsEScan() = 0;
    // isDevicesSupportEscan: 0 none, 1 sheet-fed, 2 overhead, 3 both.
    virtual int devicesSupportEscan() = 0;
    // setDevicesSupportEscanValue: records the eScan support after a change of type.
    virtual void setDevicesSupportEscanValue(int hardwareType) = 0;
    // The power-off bridges of the scan job controller. They talk to the scanner under its
    // lock; wait false answers 0xE0020002 at once, nothing sent, while another holds it.
    virtual uint32_t setDeviceShouldSleep(bool flag, int minutes, int hardwareType, bool wait) = 0;
    virtual uint32_t setBatteryShouldSave(bool flag, int minutes, int hardwareType, bool wait) = 0;
    virtual uint32_t resetPowerOffTimer(int hardwareType, bool wait) = 0;
    // qvCloudModeDidChanged: — the menu switched the cloud mode.
    virtual void qvCloudModeDidChanged(bool on) { (void)on; }
    // What the preferences and consumables windows ask of the scan job controller.
    // setScannerCanConnectCallBackWithPort: — the registration's result.
    virtual uint32_t setScannerCanConnectCallBackWithPort(uint16_t port)
    {
        (void)port;
        return 0;
    }
    // Disconnects a scanner connected over Wi-Fi.
    virtual void closeWifiConnection() {}
    // IsManagerKeychainItemExist: whether a scanner password is stored. answer runs on the
    // main thread, at once or once the keychain has answered (it may wait for the user).
    virtual void askManagerKeychainItemExist(std::function<void(bool exists)> answer) { answer(false); }
    // getManipulateCount1..3 (which 1..3) and resetManipulateCount2/3 (which 2, 3).
    virtual uint32_t getManipulateCount(int which, int32_t* count)
    {
        (void)which;
        *count = 0;
        return 0xF0000001;
    }
    virtual uint32_t resetManipulateCount(int which)
    {
        (void)which;
        return 0xF0000001;
    }
    // m_bManipulateWndDeviceTurnOff, cleared by the consumables window when it closes.
    virtual bool manipulateWndDeviceTurnOff() { return false; }
    virtual void clearManipulateWndDeviceTurnOff() {}
};

} // namespace qv::app
