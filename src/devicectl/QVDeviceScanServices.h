// What the device-control core asks of the scan job controller beyond the core services:
// its two transports and device slots, the bookkeeping of USB locations that the watcher
// keeps up to date, and the calls made on arrival and removal. The scan layer implements
// it; tests install a recording fake. All of it runs on the main thread unless noted.
#pragma once

#include <cstdint>
#include <vector>

#include "core/services/ScanControllerServices.h"

namespace qv {

class QVDevCtl;
class QVUSBDriver;

class QVDeviceScanServices : public QVScanControllerServices {
public:
    // m_usbDriver (slot 1, sheet-fed) and m_usbDriver2 (slot 2, overhead); any thread.
    virtual QVUSBDriver* usbDriver(int slot) = 0;
    // m_DeviceCtl and m_DeviceCtl2; null when the slot has no device object.
    virtual QVDevCtl* deviceCtl(int slot) = 0;
    // m_uiConnectingDeviceLocationID and m_uiConnectingDeviceLocationID2.
    virtual uint32_t connectingDeviceLocationID(int slot) = 0;
    // m_arrLcocationIDError: locations whose device failed to open; may be null.
    virtual std::vector<uint32_t>* locationIDErrorList() = 0;
    // m_arrLcocationIDOtherUsedError: locations in use by another party; may be null.
    virtual std::vector<uint32_t>* locationIDOtherUsedErrorList() = 0;
    virtual void setNeedShowDeviceSleepingAlert(bool on) = 0;    // m_bIsNeedShowDeviceSleepingAlert
    virtual void setNeedDoDeviceChangeByManyScanner(bool on) = 0; // m_bIsNeedDoDeviceChangeByManyScanner
    virtual int32_t multiDevError() = 0;                          // m_bIsMultiDevError
    virtual uint32_t qvCloudDevLocationID() = 0;                  // m_uiQvCloudDevLocationID
    virtual bool checkCanDeviceAdd() = 0;
    virtual uint32_t deviceChangeForQvCloud(bool connected, uint8_t hardwareType) = 0;
    // Posts "AddDeviceByController" on the main thread's notification centre.
    virtual void postAddDeviceByController() = 0;
    // deviceChange:usbObject: — attaches (added) or detaches the device of that driver.
    virtual void deviceChange(bool added, QVUSBDriver* driver) = 0;
};

// The published scan job controller seen with the device-control core's needs; null when
// none is published or it does not offer them.
QVDeviceScanServices* GetDeviceScanServices();

// The hardware type of a USB product id (the scan job controller's table): -1 for another id.
int HardwareTypeOfProductId(int productId);

// The watcher's callback into the scan job controller (synchronous, main thread).
void QVDeviceConnectCallback(bool added, void* driver);

} // namespace qv
