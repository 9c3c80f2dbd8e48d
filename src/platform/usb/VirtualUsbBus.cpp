/*
 * Simulates a USB bus in memory: plugged devices sit in a list of ports, and open handles pass
 * transfers straight to the device object. Each port has a shared presence flag that its handles
 * also hold, so clearing it on removal makes their later calls fail. The port list, session
 * counter and handler are guarded by m_mutex, while device removal callbacks and hotplug reports
 * run after it is released, on the thread that plugged or unplugged.
 */
#include "platform/usb/VirtualUsbBus.h"

#include <algorithm>

namespace qv::platform::usb {
namespace {

// An open device on the virtual bus; fails every call once its device has left.
class VirtualHandle final : public UsbDeviceHandle {
public:
    // Copies the port, sharing its device and presence flag, so the handle stays usable as an
    // object after the port is erased or the bus is destroyed.
    VirtualHandle(const VirtualUsbBus::Port& port) : m_port(port) {}
    const UsbDeviceInfo& Info() const override { return m_port.info; }
    uint32_t SetConfiguration(int configuration) override
    {
        if (!*m_port.present)
            return kUsbErrNoDevice;
        // The simulated devices have a single configuration, number 1.
        return configuration == 1 ? 0 : kUsbErrBadArgument;
    }
    uint32_t ClaimInterface(int number, std::vector<UsbEndpointInfo>* endpoints) override
    {
        if (!*m_port.present)
            return kUsbErrNoDevice;
        if (number < 0 || number >= m_port.device->InterfaceCount())
            return kUsbErrBadArgument;
        *endpoints = m_port.device->Endpoints(number);
        return 0;
    }
    void ReleaseInterface(int) override {}
    uint32_t BulkWrite(uint8_t endpoint, const uint8_t* data, uint32_t length, uint32_t* transferred,
                       uint32_t timeoutMs) override
    {
        *transferred = 0;
        if (!*m_port.present)
            return kUsbErrNoDevice;
        return m_port.device->OnBulkWrite(endpoint, data, length, transferred, timeoutMs);
    }
    uint32_t BulkRead(uint8_t endpoint, uint8_t* buffer, uint32_t capacity, uint32_t* transferred,
                      uint32_t timeoutMs) override
    {
        *transferred = 0;
        if (!*m_port.present)
            return kUsbErrNoDevice;
        return m_port.device->OnBulkRead(endpoint, buffer, capacity, transferred, timeoutMs);
    }

private:
    VirtualUsbBus::Port m_port;
};

} // namespace

std::vector<UsbEndpointInfo> VirtualUsbDevice::Endpoints(int) const
{
    // The default for every interface number: one bulk out endpoint at 0x02 and one bulk in
    // endpoint at 0x81.
    return {{0x02, UsbEndpointDirection::kOut, UsbTransferType::kBulk},
            {0x81, UsbEndpointDirection::kIn, UsbTransferType::kBulk}};
}

VirtualUsbBus::~VirtualUsbBus()
{
    std::lock_guard lock(m_mutex);
    // Handles may outlive the bus; from here on they answer kUsbErrNoDevice. No removal is
    // reported and OnUnplugged is not called.
    for (auto& p : m_ports)
        *p.present = false;
}

UsbDeviceInfo VirtualUsbBus::Plug(std::shared_ptr<VirtualUsbDevice> device, uint8_t busNumber,
                                  std::vector<uint8_t> ports)
{
    uint32_t location = ComposeLocationId(busNumber, ports.data(), int(ports.size()));
    return Attach(std::move(device), location, true);
}

UsbDeviceInfo VirtualUsbBus::Attach(std::shared_ptr<VirtualUsbDevice> device, uint32_t location, bool report)
{
    UsbDeviceInfo info;
    {
        std::lock_guard lock(m_mutex);
        // A location holds one device at a time. A null device or an occupied location is refused
        // with a default info, whose sessionId is 0.
        if (!device || std::any_of(m_ports.begin(), m_ports.end(),
                                   [&](const Port& p) { return p.info.locationId == location; }))
            return {};
        info.vendorId = device->VendorId();
        info.productId = device->ProductId();
        info.highSpeed = device->HighSpeed();
        info.locationId = location;
        info.sessionId = m_nextSession++;
        m_ports.push_back({info, std::move(device), std::make_shared<std::atomic<bool>>(true)});
    }
    // Reported after the lock is released, because Report takes the same mutex and the handler may
    // call back into the bus.
    if (report)
        Report(true, info);
    return info;
}

bool VirtualUsbBus::Unplug(uint32_t locationId)
{
    Port gone;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_ports.begin(), m_ports.end(),
                               [&](const Port& p) { return p.info.locationId == locationId; });
        if (it == m_ports.end())
            return false;
        // The copy keeps the device alive past the erase, so it can be notified once the lock is
        // gone. The flag is cleared before OnUnplugged, so new handle calls already fail by then.
        gone = *it;
        m_ports.erase(it);
    }
    *gone.present = false;
    gone.device->OnUnplugged();
    Report(false, gone.info);
    return true;
}

UsbDeviceInfo VirtualUsbBus::Replug(uint32_t locationId, std::shared_ptr<VirtualUsbDevice> device)
{
    Port gone;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_ports.begin(), m_ports.end(),
                               [&](const Port& p) { return p.info.locationId == locationId; });
        if (it == m_ports.end())
            return {};
        gone = *it;
        m_ports.erase(it);
    }
    *gone.present = false;
    gone.device->OnUnplugged();
    // The old device's removal is not reported; the handler sees only an arrival, at the same
    // location with a new session id. A null device leaves the location empty and answers a
    // default info.
    return Attach(std::move(device), locationId, true);
}

void VirtualUsbBus::Report(bool added, const UsbDeviceInfo& info)
{
    std::shared_ptr<UsbHotplugHandler> handler;
    {
        std::lock_guard lock(m_mutex);
        // Sharing ownership lets the call run unlocked even if another thread replaces the handler
        // meanwhile. A replaced handler can therefore still receive a report that was already
        // under way.
        handler = m_handler;
    }
    if (handler && *handler)
        (*handler)(added, info);
}

uint32_t VirtualUsbBus::Enumerate(std::vector<UsbDeviceInfo>* devices)
{
    if (!devices)
        return kUsbErrBadArgument;
    std::lock_guard lock(m_mutex);
    devices->clear();
    for (const auto& p : m_ports)
        devices->push_back(p.info);
    return 0;
}

uint32_t VirtualUsbBus::Open(uint64_t sessionId, std::unique_ptr<UsbDeviceHandle>* handle)
{
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_ports.begin(), m_ports.end(),
                           [&](const Port& p) { return p.info.sessionId == sessionId; });
    if (it == m_ports.end())
        return kUsbErrNoDevice;
    *handle = std::make_unique<VirtualHandle>(*it);
    return 0;
}

uint32_t VirtualUsbBus::SetHotplugHandler(UsbHotplugHandler handler)
{
    std::lock_guard lock(m_mutex);
    // An empty function is stored as a null pointer, which Report skips.
    m_handler = handler ? std::make_shared<UsbHotplugHandler>(std::move(handler)) : nullptr;
    return 0;
}

} // namespace qv::platform::usb
