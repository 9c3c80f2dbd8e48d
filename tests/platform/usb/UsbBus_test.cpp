// The USB bus layer: location ids, the virtual bus and the real bus of this machine.
#include <gtest/gtest.h>

#include "platform/usb/LibUsbBus.h"
#include "platform/usb/VirtualUsbBus.h"
#include "sim/usb/SimDevice.h"

namespace qv::platform::usb {
namespace {

// For bus 3 and ports 1, 4, 2 the bus gives 0x03000000 and the ports fill the nibbles below from
// the top: 0x03142000. Six nibbles fit under the bus byte, and unused ones stay zero.
TEST(LocationId, BusInTopByteThenOneNibblePerPort)
{
    struct Case {
        uint8_t bus;
        std::vector<uint8_t> ports;
        uint32_t expected;
    };
    const Case cases[] = {
        {1, {}, 0x01000000},
        {1, {2}, 0x01200000},
        {3, {1, 4, 2}, 0x03142000},
        {250, {1, 2, 3, 4, 5, 6, 7}, 0xFA123456}, // deeper than six ports is cut
        {2, {17}, 0x02F00000},                     // a port above 15 is clamped
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComposeLocationId(c.bus, c.ports.data(), int(c.ports.size())), c.expected);
}

TEST(VirtualUsbBus, PlugAndUnplugAreReportedAndEndOpenHandles)
{
    VirtualUsbBus bus;
    std::vector<std::pair<bool, UsbDeviceInfo>> events;
    // The information is copied into the list, so it can be compared after the device has gone.
    bus.SetHotplugHandler([&](bool added, const UsbDeviceInfo& info) { events.push_back({added, info}); });

    auto dev = std::make_shared<sim::SimDevice>(0x1200);
    uint32_t location = dev->PlugInto(bus, 1, {3});
    EXPECT_EQ(location, 0x01300000u);
    // Location 0 means the plug was refused; a real one has a nonzero bus byte.
    EXPECT_EQ(std::make_shared<sim::SimDevice>(0x1200)->PlugInto(bus, 1, {3}), 0u); // port taken

    std::vector<UsbDeviceInfo> present;
    ASSERT_EQ(bus.Enumerate(&present), 0u);
    ASSERT_EQ(present.size(), 1u);
    EXPECT_EQ(present[0].vendorId, 0x04C5);
    EXPECT_EQ(present[0].productId, 0x1200);

    std::unique_ptr<UsbDeviceHandle> handle;
    // Opened before the unplug on purpose: the handle object outlives its device and must answer
    // with an error afterwards.
    ASSERT_EQ(bus.Open(present[0].sessionId, &handle), 0u);
    EXPECT_TRUE(bus.Unplug(location));
    // The location is already free, so a second unplug finds nothing.
    EXPECT_FALSE(bus.Unplug(location));
    uint8_t b = 0;
    uint32_t moved = 0;
    EXPECT_EQ(handle->BulkWrite(0x02, &b, 1, &moved, 1000), kUsbErrNoDevice);
    // The old session id must not open anything once its device is gone.
    EXPECT_EQ(bus.Open(present[0].sessionId, &handle), kUsbErrNoDevice);

    // Exactly two events also proves that the refused plug and the repeated unplug reported
    // nothing.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].first);
    EXPECT_FALSE(events[1].first);
    // The removal carries the id from the arrival, which lets a listener match the two.
    EXPECT_EQ(events[1].second.sessionId, events[0].second.sessionId);
    EXPECT_EQ(events[1].second.locationId, location);
}

TEST(LibUsbBus, EnumeratesThisMachineWithoutError)
{
    LibUsbBus bus;
    std::vector<UsbDeviceInfo> devices;
    uint32_t rc = bus.Enumerate(&devices);
    // Only a general error with an empty list counts as a machine without USB; another error goes
    // on to fail the check below.
    if (rc == kUsbErrGeneral && devices.empty())
        GTEST_SKIP() << "no USB subsystem on this machine";
    EXPECT_EQ(rc, 0u);
    for (const UsbDeviceInfo& d : devices) {
        EXPECT_NE(d.sessionId, 0u);
        EXPECT_NE(d.locationId >> 24, 0u) << "bus numbers start at 1";
    }
    std::unique_ptr<UsbDeviceHandle> handle;
    // The id is expected to match no device, so this holds whatever is plugged in.
    EXPECT_EQ(bus.Open(0xFFFFFFFF, &handle), kUsbErrNoDevice);
}

TEST(LibUsbBus, HotplugHandlerInstallsAndStops)
{
    LibUsbBus bus;
    // The handler does nothing, because whether a device comes or goes during the test is not
    // under its control.
    uint32_t rc = bus.SetHotplugHandler([](bool, const UsbDeviceInfo&) {});
    if (rc != 0)
        GTEST_SKIP() << "no hotplug support on this machine";
    EXPECT_EQ(bus.SetHotplugHandler(nullptr), 0u); // joins the event thread
}

// The numbers are libusb's own error codes. Callers see only the platform's results, and -99,
// libusb's code for other errors, falls to the general one.
TEST(LibUsbBus, ErrorsMapToPlatformResults)
{
    EXPECT_EQ(LibUsbBus::MapError(0), 0u);
    EXPECT_EQ(LibUsbBus::MapError(-4 /* no device */), kUsbErrNoDevice);
    EXPECT_EQ(LibUsbBus::MapError(-7 /* timeout */), kUsbErrTimeout);
    EXPECT_EQ(LibUsbBus::MapError(-9 /* pipe */), kUsbErrPipeStalled);
    EXPECT_EQ(LibUsbBus::MapError(-3 /* access */), kUsbErrAccess);
    EXPECT_EQ(LibUsbBus::MapError(-99), kUsbErrGeneral);
}

} // namespace
} // namespace qv::platform::usb
