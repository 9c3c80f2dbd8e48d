// Our stand-in for the host's USB device services: devices found by vendor, product and
// location id, opened in a configuration with one claimed interface, bulk pipes with
// time-outs, and arrival and removal notifications. Two implementations: LibUsbBus
// (real scanners) and VirtualUsbBus (simulated scanners for tests and the demo run).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qv::platform::usb {

// Platform results of this layer (0 = success). The transport keeps them as its last error.
inline constexpr uint32_t kUsbErrGeneral = 0xE00002BC;
inline constexpr uint32_t kUsbErrNoDevice = 0xE00002C0;      // no such device, or it left
inline constexpr uint32_t kUsbErrNotResponding = 0xE00002ED;
inline constexpr uint32_t kUsbErrAccess = 0xE00002C1;        // no permission to open it
inline constexpr uint32_t kUsbErrBusy = 0xE00002D5;          // claimed by another party
inline constexpr uint32_t kUsbErrPipeStalled = 0xE000404F;
inline constexpr uint32_t kUsbErrTimeout = 0xE0004051;
inline constexpr uint32_t kUsbErrBadArgument = 0xE00002C2;

// One device on the bus as enumeration and notifications report it.
struct UsbDeviceInfo {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    // Stable for a port: bus number in the top byte, then one nibble per hub port.
    uint32_t locationId = 0;
    bool highSpeed = false;
    // Unique for one arrival of one device; a removal carries the same value.
    uint64_t sessionId = 0;
};

enum class UsbEndpointDirection : uint8_t { kOut = 0, kIn = 1 };
enum class UsbTransferType : uint8_t { kControl = 0, kIsochronous = 1, kBulk = 2, kInterrupt = 3 };

struct UsbEndpointInfo {
    uint8_t address = 0; // with the direction bit (0x80 = in)
    UsbEndpointDirection direction = UsbEndpointDirection::kOut;
    UsbTransferType type = UsbTransferType::kBulk;
};

// An opened device. Transfers may come from several threads; the caller serialises them.
class UsbDeviceHandle {
public:
    virtual ~UsbDeviceHandle() = default;
    virtual const UsbDeviceInfo& Info() const = 0;
    virtual uint32_t SetConfiguration(int configuration) = 0;
    // Claims interface number `number` (first detaching a kernel driver) and lists its endpoints.
    virtual uint32_t ClaimInterface(int number, std::vector<UsbEndpointInfo>* endpoints) = 0;
    virtual void ReleaseInterface(int number) = 0;
    // Bulk transfers; *transferred receives the bytes moved (also on a time-out).
    virtual uint32_t BulkWrite(uint8_t endpoint, const uint8_t* data, uint32_t length, uint32_t* transferred,
                               uint32_t timeoutMs) = 0;
    virtual uint32_t BulkRead(uint8_t endpoint, uint8_t* buffer, uint32_t capacity, uint32_t* transferred,
                              uint32_t timeoutMs) = 0;
};

// An arrival (added) or a removal of one device. Handlers run on the bus's own thread
// (the event thread of the real bus; the caller of Plug/Unplug on the virtual bus) and
// must hand their work to the thread that owns the watcher.
using UsbHotplugHandler = std::function<void(bool added, const UsbDeviceInfo& info)>;

class UsbBus {
public:
    virtual ~UsbBus() = default;
    // Any thread: the devices present now.
    virtual uint32_t Enumerate(std::vector<UsbDeviceInfo>* devices) = 0;
    // Any thread: opens the device with that session id.
    virtual uint32_t Open(uint64_t sessionId, std::unique_ptr<UsbDeviceHandle>* handle) = 0;
    // Installs the one hotplug handler (null removes it). Devices present at installation
    // are not reported; callers enumerate them. Returns 0 or a platform result.
    virtual uint32_t SetHotplugHandler(UsbHotplugHandler handler) = 0;
};

// The process-wide bus: the real bus unless one was installed (tests, the demo run).
UsbBus& GetUsbBus();
// Installs bus (not owned); nullptr restores the real bus.
void SetUsbBus(UsbBus* bus);

// Composes a location id: bus number in bits 24..31, then each port number in the next
// nibble down (ports above 15 are clamped, deeper paths than six ports are cut).
uint32_t ComposeLocationId(uint8_t busNumber, const uint8_t* ports, int portCount);

} // namespace qv::platform::usb
