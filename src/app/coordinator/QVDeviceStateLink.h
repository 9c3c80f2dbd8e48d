// The coordinator's view of the connected scanners in the application: every call of the
// port reads the scan job controller's slots and occupancy answers or goes to its
// device-setting bridges. Main thread.
#pragma once

#include "app/coordinator/DeviceStatePort.h"

namespace qv {
class QVScanController;
class QVDevCtl;
}

namespace qv::app {

class QVDeviceStateLink final : public DeviceStatePort {
public:
    // Without a controller the link follows the published one (g_pScanController).
    explicit QVDeviceStateLink(QVScanController* controller = nullptr) : m_controller(controller) {}

    std::vector<int> currentDeviceTypes() override;
    DeviceFacts deviceFacts(size_t index) override;
    DeviceFacts deviceKind(size_t index) override;
    int slotHardwareType(int slot) override;
    bool slotOpen(int slot) override;
    int slot1ConnectKind() override;
    DeviceOccupancy occupancy() override;
    uint32_t getBatteryInfo(uint32_t* state, uint32_t* level) override;
    bool deviceNotConnectBySleep() override;
    bool deviceSleep() override;
    bool slot1SupportsEScan() override;
    int devicesSupportEscan() override;
    void setDevicesSupportEscanValue(int hardwareType) override;
    uint32_t setDeviceShouldSleep(bool flag, int minutes, int hardwareType, bool wait) override;
    uint32_t setBatteryShouldSave(bool flag, int minutes, int hardwareType, bool wait) override;
    uint32_t resetPowerOffTimer(int hardwareType, bool wait) override;
    void qvCloudModeDidChanged(bool on) override;
    uint32_t setScannerCanConnectCallBackWithPort(uint16_t port) override;
    void closeWifiConnection() override;
    void askManagerKeychainItemExist(std::function<void(bool exists)> answer) override;
    uint32_t getManipulateCount(int which, int32_t* count) override;
    uint32_t resetManipulateCount(int which) override;
    bool manipulateWndDeviceTurnOff() override;
    void clearManipulateWndDeviceTurnOff() override;

private:
    DeviceFacts Facts(size_t index, bool withPageCount);
    std::vector<QVDevCtl*> CurrentDevices();
    QVScanController& C();
    QVScanController* m_controller;
};

} // namespace qv::app
