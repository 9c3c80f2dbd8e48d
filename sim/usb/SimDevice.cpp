/*
 * Plays the device's side of bulk transfers for a simulated scanner. A host write is recorded and
 * handed to OnCommand; replies queued there or from other threads wait in order until host reads
 * take them, one per read. A scripted fault can replace or shorten a transfer in either direction.
 * One mutex guards the shared state, and it is released before calls to the bus or to the
 * overridable hooks, since those may come back into this class. Unplugging wakes a waiting read.
 */
#include "sim/usb/SimDevice.h"

#include <utility>

#include <algorithm>
#include <chrono>

#include "platform/clock/Clock.h"

namespace qv::sim {

using namespace platform::usb;

SimDevice::SimDevice(uint16_t productId, uint16_t vendorId, bool highSpeed)
    : m_vendorId(vendorId), m_productId(productId), m_highSpeed(highSpeed),
      m_endpoints(VirtualUsbDevice::Endpoints(0))
{
}

std::vector<UsbEndpointInfo> SimDevice::Endpoints(int) const
{
    std::lock_guard lock(m_mutex);
    return m_endpoints;
}

void SimDevice::SetEndpoints(std::vector<UsbEndpointInfo> endpoints)
{
    std::lock_guard lock(m_mutex);
    m_endpoints = std::move(endpoints);
}

uint32_t SimDevice::PlugInto(VirtualUsbBus& bus, uint8_t busNumber, std::vector<uint8_t> ports)
{
    uint32_t location = ComposeLocationId(busNumber, ports.data(), int(ports.size()));
    bool again = false;
    {
        std::lock_guard lock(m_mutex);
        m_bus = &bus;
        m_location = location;
        m_unplugged = false;
        // Yields the old value while setting the new: false on the first plug, true on later ones.
        again = std::exchange(m_pluggedBefore, true);
        m_faults.clear(); // a fault scripted for the last connection went with its power
    }
    // Done with the lock released, so that an override can call QueueReply. Queued replies and the
    // record of writes are not cleared here.
    if (again)
        OnPowerUp();
    return bus.Plug(shared_from_this(), busNumber, std::move(ports)).locationId;
}

void SimDevice::ScriptFault(const Fault& fault)
{
    std::lock_guard lock(m_mutex);
    m_faults.push_back(fault);
}

void SimDevice::QueueReply(std::vector<uint8_t> bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_replies.push_back(std::move(bytes));
    }
    m_cv.notify_all();
}

std::vector<std::vector<uint8_t>> SimDevice::Received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void SimDevice::OnCommand(const uint8_t*, uint32_t) {}

bool SimDevice::TakeFault(Direction direction, Fault* fault)
{
    // Only the earliest fault for the direction counts down. With skip 2, two transfers pass and
    // the third is struck; a later fault starts counting once this one is gone.
    auto it = std::find_if(m_faults.begin(), m_faults.end(), [&](const Fault& f) { return f.direction == direction; });
    if (it == m_faults.end())
        return false;
    if (it->skip > 0) {
        --it->skip;
        return false;
    }
    *fault = *it;
    m_faults.erase(it);
    return true;
}

void SimDevice::UnplugSelf()
{
    VirtualUsbBus* bus;
    uint32_t location;
    {
        // Copied out so that Unplug runs unlocked: OnUnplugged takes this same mutex.
        std::lock_guard lock(m_mutex);
        bus = m_bus;
        location = m_location;
    }
    if (bus)
        bus->Unplug(location);
}

uint32_t SimDevice::OnBulkWrite(uint8_t, const uint8_t* data, uint32_t length, uint32_t* transferred,
                                uint32_t timeoutMs)
{
    Fault fault;
    bool faulted;
    {
        std::lock_guard lock(m_mutex);
        // A faulted write, even a short one, is neither recorded nor passed to OnCommand.
        faulted = TakeFault(Direction::kOut, &fault);
        if (!faulted)
            m_received.emplace_back(data, data + length);
    }
    if (faulted) {
        switch (fault.kind) {
        case FaultKind::kStall: return kUsbErrPipeStalled;
        case FaultKind::kTimeout: platform::SleepMs(timeoutMs); return kUsbErrTimeout;
        case FaultKind::kShortReply:
            *transferred = std::min(fault.shortLength, length);
            return 0;
        case FaultKind::kUnplug: UnplugSelf(); return kUsbErrNoDevice;
        }
    }
    *transferred = length;
    OnCommand(data, length);
    return 0;
}

uint32_t SimDevice::OnBulkRead(uint8_t, uint8_t* buffer, uint32_t capacity, uint32_t* transferred,
                               uint32_t timeoutMs)
{
    Fault fault;
    bool faulted;
    {
        std::lock_guard lock(m_mutex);
        // Taken before the wait, so a short-reply fault is used up even if the read then times
        // out.
        faulted = TakeFault(Direction::kIn, &fault);
    }
    if (faulted && fault.kind == FaultKind::kStall)
        return kUsbErrPipeStalled;
    if (faulted && fault.kind == FaultKind::kTimeout) {
        platform::SleepMs(timeoutMs);
        return kUsbErrTimeout;
    }
    if (faulted && fault.kind == FaultKind::kUnplug) {
        UnplugSelf();
        return kUsbErrNoDevice;
    }
    std::unique_lock lock(m_mutex);
    // A device with nothing to say leaves the read pending until the host's time-out.
    bool ready = platform::GetClock().WaitFor(lock, m_cv, std::chrono::milliseconds(timeoutMs),
                                              [&] { return m_unplugged || !m_replies.empty(); });
    // Checked before ready: once unplugged, replies still queued are not delivered.
    if (m_unplugged)
        return kUsbErrNoDevice;
    if (!ready)
        return kUsbErrTimeout;
    std::vector<uint8_t> reply = std::move(m_replies.front());
    m_replies.pop_front();
    // One read uses up one whole reply. With 100 bytes queued and a capacity of 64, the other 36
    // are dropped.
    uint32_t n = std::min<uint32_t>(capacity, uint32_t(reply.size()));
    if (faulted && fault.kind == FaultKind::kShortReply)
        n = std::min(n, fault.shortLength);
    std::copy_n(reply.begin(), n, buffer);
    *transferred = n;
    return 0;
}

void SimDevice::OnUnplugged()
{
    {
        std::lock_guard lock(m_mutex);
        m_unplugged = true;
    }
    m_cv.notify_all();
}

} // namespace qv::sim
