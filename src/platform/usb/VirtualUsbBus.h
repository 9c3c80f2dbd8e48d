// A USB bus in memory: tests and the demo run plug simulated devices into ports and pull
// them out again. Arrivals and removals reach the hotplug handler on the thread that
// plugged or unplugged; an unplugged device's open handles fail with kUsbErrNoDevice.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/usb/UsbBus.h"

namespace qv::platform::usb {

// The device's side of the bus: a model that answers bulk transfers.
class VirtualUsbDevice {
public:
    virtual ~VirtualUsbDevice() = default;
    virtual uint16_t VendorId() const = 0;
    virtual uint16_t ProductId() const = 0;
    virtual bool HighSpeed() const { return true; }
    // Number of interfaces in configuration 1 and the endpoints of one.
    virtual int InterfaceCount() const { return 1; }
    virtual std::vector<UsbEndpointInfo> Endpoints(int interfaceNumber) const;
    virtual uint32_t OnBulkWrite(uint8_t endpoint, const uint8_t* data, uint32_t length, uint32_t* transferred,
                                 uint32_t timeoutMs) = 0;
    virtual uint32_t OnBulkRead(uint8_t endpoint, uint8_t* buffer, uint32_t capacity, uint32_t* transferred,
                                uint32_t timeoutMs) = 0;
    // The bus calls this when the device is pulled out (any thread): wake blocked transfers.
    virtual void OnUnplugged() {}
};

class VirtualUsbBus final : public UsbBus {
public:
    VirtualUsbBus() = default;
    ~VirtualUsbBus() override;

    // Any thread: plugs device into the port path of bus busNumber; reports the arrival.
    // Answers the device's info; locationId 0 when the port is taken.
    UsbDeviceInfo Plug(std::shared_ptr<VirtualUsbDevice> device, uint8_t busNumber, std::vector<uint8_t> ports);
    // Any thread: pulls the device at locationId out; reports the removal. False when the port is empty.
    bool Unplug(uint32_t locationId);
    // Any thread: swaps the device at an occupied port for another without a removal
    // report, as when a device re-enumerates faster than its removal is seen.
    UsbDeviceInfo Replug(uint32_t locationId, std::shared_ptr<VirtualUsbDevice> device);

    uint32_t Enumerate(std::vector<UsbDeviceInfo>* devices) override;
    uint32_t Open(uint64_t sessionId, std::unique_ptr<UsbDeviceHandle>* handle) override;
    uint32_t SetHotplugHandler(UsbHotplugHandler handler) override;

    struct Port {
        UsbDeviceInfo info;
        std::shared_ptr<VirtualUsbDevice> device;
        std::shared_ptr<std::atomic<bool>> present;
    };

private:
    UsbDeviceInfo Attach(std::shared_ptr<VirtualUsbDevice> device, uint32_t locationId, bool report);
    void Report(bool added, const UsbDeviceInfo& info);

    std::mutex m_mutex;
    std::vector<Port> m_ports;        // guarded by m_mutex
    uint64_t m_nextSession = 1;       // guarded by m_mutex
    std::shared_ptr<UsbHotplugHandler> m_handler; // guarded by m_mutex
};

} // namespace qv::platform::usb
