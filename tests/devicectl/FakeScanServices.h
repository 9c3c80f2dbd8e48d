// A recording stand-in for the scan job controller as the device-control core sees it.
#pragma once

#include <vector>

#include "ControllerDefaults.h"
#include "devicectl/QVDeviceScanServices.h"

namespace qv::test {

// Queries answer from the public fields, which a test may change at any moment, and notifications
// are stored in fields for the test to read. Nothing is forwarded to the drivers or devices it
// holds.
class FakeScanServices : public ControllerDefaults<QVDeviceScanServices> {
public:
    // Creating the object makes it the global controller and destroying it clears that pointer.
    // Only one may live at a time: with two, the end of either would leave the code under test
    // without a controller.
    FakeScanServices() { g_pScanControllerServices = this; }
    ~FakeScanServices() override { g_pScanControllerServices = nullptr; }

    uint8_t hardWareType() override { return hardware; }
    // Uses the product's real ID table, so a test picks the type through the product ID and not
    // through the hardware field.
    int getDeviceType(int productId) override { return HardwareTypeOfProductId(productId); }
    bool isActiveScan() override { return false; }

    // Slot 1 maps to index 0 and any other number to index 1; deviceCtl and
    // connectingDeviceLocationID follow the same rule.
    QVUSBDriver* usbDriver(int slot) override { return slot == 1 ? drivers[0] : drivers[1]; }
    QVDevCtl* deviceCtl(int slot) override { return slot == 1 ? devices[0] : devices[1]; }
    uint32_t connectingDeviceLocationID(int slot) override { return connecting[slot == 1 ? 0 : 1]; }
    // Hands out the member itself, so entries the caller adds or removes show up directly in
    // failed; the caller must not delete it.
    std::vector<uint32_t>* locationIDErrorList() override { return &failed; }
    std::vector<uint32_t>* locationIDOtherUsedErrorList() override { return &usedElsewhere; }
    void setNeedShowDeviceSleepingAlert(bool on) override { sleepingAlert = on; }
    void setNeedDoDeviceChangeByManyScanner(bool on) override { manyScanner = on; }
    int32_t multiDevError() override { return multiDev; }
    uint32_t qvCloudDevLocationID() override { return cloudLocation; }
    bool checkCanDeviceAdd() override { return canAdd; }
    uint32_t deviceChangeForQvCloud(bool connected, uint8_t type) override
    {
        cloudCalls.push_back({connected, type});
        return 0;
    }
    void postAddDeviceByController() override { ++addByControllerPosts; }
    void deviceChange(bool added, QVUSBDriver* driver) override { changes.push_back({added, driver}); }

    uint8_t hardware = 0;
    // Plain pointers that are not owned; the test keeps the objects alive while they are set here.
    QVUSBDriver* drivers[2] = {};
    QVDevCtl* devices[2] = {};
    uint32_t connecting[2] = {};
    std::vector<uint32_t> failed;
    std::vector<uint32_t> usedElsewhere;
    bool sleepingAlert = false;
    bool manyScanner = false;
    int32_t multiDev = 0;
    uint32_t cloudLocation = 0;
    bool canAdd = true;
    std::vector<std::pair<bool, uint8_t>> cloudCalls;
    int addByControllerPosts = 0;
    std::vector<std::pair<bool, QVUSBDriver*>> changes;
};

} // namespace qv::test
