/*
 * Picks the process-wide bus and packs a port path into a location id.
 */
#include "platform/usb/UsbBus.h"

#include <atomic>

#include "platform/usb/LibUsbBus.h"

namespace qv::platform::usb {
namespace {
std::atomic<UsbBus*> g_bus{nullptr};
} // namespace

UsbBus& GetUsbBus()
{
    if (UsbBus* bus = g_bus.load(std::memory_order_acquire))
        return *bus;
    // Built on the first call that finds no installed bus, so installing one beforehand avoids
    // starting libusb.
    static LibUsbBus realBus;
    return realBus;
}

void SetUsbBus(UsbBus* bus) { g_bus.store(bus, std::memory_order_release); }

uint32_t ComposeLocationId(uint8_t busNumber, const uint8_t* ports, int portCount)
{
    uint32_t id = uint32_t(busNumber) << 24;
    for (int i = 0; i < portCount && i < 6; ++i) {
        uint32_t port = ports[i] > 15 ? 15 : ports[i];
        // Bus 1 with ports 2 and 3 gives 0x01230000.
        id |= port << (20 - 4 * i);
    }
    return id;
}

} // namespace qv::platform::usb
