// The base of every simulated scanner: plugs into the virtual USB bus and answers bulk
// transfers from its own model of the device's side. A model class overrides OnCommand,
// looks at the bytes the host wrote and queues the replies the device would send.
// Faults are scripted per direction: a stall, a time-out, a short reply, or the device
// pulled out in the middle of a transfer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/usb/VirtualUsbBus.h"

namespace qv::sim {

using platform::usb::UsbEndpointInfo;

class SimDevice : public platform::usb::VirtualUsbDevice, public std::enable_shared_from_this<SimDevice> {
public:
    enum class FaultKind { kStall, kTimeout, kShortReply, kUnplug };
    enum class Direction { kOut, kIn };
    struct Fault {
        FaultKind kind;
        Direction direction;
        int skip = 0;              // transfers of that direction that pass before it strikes
        uint32_t shortLength = 0;  // kShortReply: bytes of the reply that are delivered
    };

    explicit SimDevice(uint16_t productId, uint16_t vendorId = 0x04C5, bool highSpeed = true);

    uint16_t VendorId() const override { return m_vendorId; }
    uint16_t ProductId() const override { return m_productId; }
    bool HighSpeed() const override { return m_highSpeed; }
    std::vector<UsbEndpointInfo> Endpoints(int interfaceNumber) const override;
    uint32_t OnBulkWrite(uint8_t endpoint, const uint8_t* data, uint32_t length, uint32_t* transferred,
                         uint32_t timeoutMs) override;
    uint32_t OnBulkRead(uint8_t endpoint, uint8_t* buffer, uint32_t capacity, uint32_t* transferred,
                        uint32_t timeoutMs) override;
    void OnUnplugged() override;

    // Any thread: plugs this device (owned by a shared_ptr) into bus at the port path;
    // answers the location id, 0 when the port is taken. Plugged in again, it powers up
    // afresh (OnPowerUp) before the bus sees it.
    uint32_t PlugInto(platform::usb::VirtualUsbBus& bus, uint8_t busNumber, std::vector<uint8_t> ports);
    // Any thread: scripts one fault; faults strike in the order scripted.
    void ScriptFault(const Fault& fault);
    // Any thread: queues bytes the host's next read receives.
    void QueueReply(std::vector<uint8_t> bytes);
    // Replaces the endpoints of the first interface (a malformed device).
    void SetEndpoints(std::vector<UsbEndpointInfo> endpoints);
    // Every block the host wrote, in order.
    std::vector<std::vector<uint8_t>> Received() const;

protected:
    // The device's answer to one block written by the host (under no lock of this class).
    virtual void OnCommand(const uint8_t* data, uint32_t length);
    // Called as the device is plugged in again after it was pulled out: a model that keeps
    // state across exchanges starts from power-on (under no lock of this class).
    virtual void OnPowerUp() {}

private:
    // Takes the next scripted fault for direction, counting transfers. Under m_mutex.
    bool TakeFault(Direction direction, Fault* fault);
    void UnplugSelf();

    const uint16_t m_vendorId;
    const uint16_t m_productId;
    const bool m_highSpeed;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::vector<uint8_t>> m_replies;      // guarded by m_mutex
    std::vector<std::vector<uint8_t>> m_received;    // guarded by m_mutex
    std::deque<Fault> m_faults;                      // guarded by m_mutex
    std::vector<UsbEndpointInfo> m_endpoints;        // guarded by m_mutex
    bool m_unplugged = false;                        // guarded by m_mutex
    platform::usb::VirtualUsbBus* m_bus = nullptr;   // guarded by m_mutex
    uint32_t m_location = 0;                         // guarded by m_mutex
    bool m_pluggedBefore = false;                    // guarded by m_mutex
};

} // namespace qv::sim
