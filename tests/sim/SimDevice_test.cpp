// The simulated device base: a model answers writes, and scripted faults strike in order.
#include <thread>

#include <gtest/gtest.h>

#include "platform/clock/VirtualClock.h"
#include "sim/usb/SimDevice.h"

namespace qv::sim {
namespace {

using platform::usb::kUsbErrNoDevice;
using platform::usb::kUsbErrPipeStalled;
using platform::usb::kUsbErrTimeout;

// A model that echoes every block it receives.
class EchoDevice : public SimDevice {
public:
    EchoDevice() : SimDevice(0x1200) {}

protected:
    // A reply exists only once a write has reached the model, so a read after a failed write finds
    // nothing and runs into its time-out.
    void OnCommand(const uint8_t* data, uint32_t length) override { QueueReply({data, data + length}); }
};

class SimDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    // A new device at port 1 with an open handle.
    void Fresh()
    {
        // Port 1 is used again, so the previous device has to leave first. A location of 0 means
        // that none has been plugged in yet.
        if (location)
            bus.Unplug(location);
        dev = std::make_shared<EchoDevice>();
        location = dev->PlugInto(bus, 1, {1});
        std::vector<platform::usb::UsbDeviceInfo> present;
        bus.Enumerate(&present);
        ASSERT_EQ(bus.Open(present.at(0).sessionId, &handle), 0u);
    }
    uint32_t Write(std::vector<uint8_t> bytes, uint32_t* moved)
    {
        return handle->BulkWrite(0x02, bytes.data(), uint32_t(bytes.size()), moved, 5000);
    }
    uint32_t Read(std::vector<uint8_t>* out, uint32_t capacity = 64)
    {
        out->assign(capacity, 0);
        uint32_t moved = 0;
        uint32_t rc = handle->BulkRead(0x81, out->data(), capacity, &moved, 5000);
        // Cut to the bytes that really arrived, so the size of the vector is the length of the
        // reply.
        out->resize(moved);
        return rc;
    }

    // Members are destroyed in reverse order, so the clock and the bus outlive the device and the
    // handle declared after them.
    platform::ScopedVirtualClock clock;
    platform::usb::VirtualUsbBus bus;
    std::shared_ptr<EchoDevice> dev = std::make_shared<EchoDevice>();
    std::unique_ptr<platform::usb::UsbDeviceHandle> handle;
    uint32_t location = 0;
};

TEST_F(SimDeviceTest, ModelAnswersWhatTheHostWrote)
{
    uint32_t moved = 0;
    ASSERT_EQ(Write({1, 2, 3}, &moved), 0u);
    EXPECT_EQ(moved, 3u);
    std::vector<uint8_t> reply;
    ASSERT_EQ(Read(&reply), 0u);
    EXPECT_EQ(reply, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(dev->Received().size(), 1u);
}

TEST_F(SimDeviceTest, ScriptedFaults)
{
    using F = SimDevice::FaultKind;
    using D = SimDevice::Direction;
    struct Case {
        const char* name;
        // After the kind and the direction come the number of transfers to let through first and,
        // for a short reply, the bytes to deliver: {0, 2} cuts the first four-byte echo to 2.
        SimDevice::Fault fault;
        uint32_t writeRc, readRc;
        size_t replyBytes;
        // Only time-outs cost time, 5000 ms each. A stalled write takes none but leaves no reply,
        // so the read adds 5000; a write that times out makes it 5000 + 5000 = 10000.
        int64_t virtualMs;
    };
    const Case cases[] = {
        {"stall on read", {F::kStall, D::kIn}, 0, kUsbErrPipeStalled, 0, 0},
        {"stall on write", {F::kStall, D::kOut}, kUsbErrPipeStalled, kUsbErrTimeout, 0, 5000},
        {"time-out on write", {F::kTimeout, D::kOut}, kUsbErrTimeout, kUsbErrTimeout, 0, 10000},
        {"short reply", {F::kShortReply, D::kIn, 0, 2}, 0, 0, 2, 0},
        {"second read stalls", {F::kStall, D::kIn, 1}, 0, 0, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        dev->ScriptFault(c.fault);
        auto start = platform::Now();
        uint32_t moved = 0;
        EXPECT_EQ(Write({9, 8, 7, 6}, &moved), c.writeRc);
        std::vector<uint8_t> reply;
        EXPECT_EQ(Read(&reply), c.readRc);
        EXPECT_EQ(reply.size(), c.replyBytes);
        EXPECT_EQ(platform::ElapsedMs(start, platform::Now()), c.virtualMs);
        if (c.fault.skip) { // the fault is still pending: it strikes on the next read
            // Queues a fresh echo, so the read has data waiting and its stall can only come from
            // the fault.
            Write({1}, &moved);
            EXPECT_EQ(Read(&reply), kUsbErrPipeStalled);
        }
    }
}

// The open handle stays usable as an object after the unplug, but its transfers report that the
// device is gone.
TEST_F(SimDeviceTest, UnplugMidTransferEndsItAndLeavesTheBus)
{
    std::vector<platform::usb::UsbDeviceInfo> events;
    bus.SetHotplugHandler([&](bool added, const auto& info) {
        if (!added)
            events.push_back(info);
    });
    dev->ScriptFault({SimDevice::FaultKind::kUnplug, SimDevice::Direction::kIn});
    std::vector<uint8_t> reply;
    EXPECT_EQ(Read(&reply), kUsbErrNoDevice);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].locationId, location);
    uint32_t moved = 0;
    EXPECT_EQ(Write({1}, &moved), kUsbErrNoDevice);
}

TEST_F(SimDeviceTest, UnplugWakesAPendingRead)
{
    // Waits until the virtual clock reaches 100 ms before unplugging. The read would give up only
    // after 5000 ms, so the no-device result shows that the unplug ended it.
    std::thread puller([&] {
        while (platform::Now().time_since_epoch() < std::chrono::milliseconds(100))
            std::this_thread::yield();
        bus.Unplug(location);
    });
    std::vector<uint8_t> reply;
    EXPECT_EQ(Read(&reply), kUsbErrNoDevice);
    // The check above does not end the test on failure, so this line is always reached; destroying
    // a thread that was not joined would terminate the program.
    puller.join();
}

} // namespace
} // namespace qv::sim
