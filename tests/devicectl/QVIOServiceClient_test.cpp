// The USB watcher on the virtual bus: arrivals and removals reach the scan job controller
// on the main loop, with the transport prepared for the device.
#include <thread>

#include <gtest/gtest.h>

#include "FakeDevCtl.h"
#include "FakeScanServices.h"
#include "app/bridge/MainLoop.h"
#include "devicectl/QVIOServiceClient.h"
#include "devicectl/QVUSBDriver.h"
#include "sim/usb/SimDevice.h"

namespace qv {
namespace {

// A copy of the driver's state at the moment of the callback. It has to be copied, because after a
// removal the watcher clears the location and the removing flag, and a later look at the driver
// would find nothing.
struct Report {
    bool added;
    QVUSBDriver* driver;
    uint32_t location;
    uint16_t product;
    bool removing;
    std::thread::id thread;
};

class WatcherTest : public ::testing::Test {
protected:
    WatcherTest()
    {
        // Initialize refuses to start unless both transports are registered here. Each device
        // object also points at its slot's transport, as on the controller's side.
        services.drivers[0] = &slot1;
        services.drivers[1] = &slot2;
        device1.m_pobjQVUSBDriver = &slot1;
        device2.m_pobjQVUSBDriver = &slot2;
    }

    // The controller's side: an arrival connects the device in its slot, a removal detaches it.
    void OnChange(bool added, void* d)
    {
        // The watcher passes the transport as a void pointer, so this cast relies on it being a
        // QVUSBDriver and no other type.
        auto* driver = static_cast<QVUSBDriver*>(d);
        reports.push_back({added, driver, driver->m_ulLocationID, driver->m_usProductID, driver->m_bRemoving,
                           std::this_thread::get_id()});
        int slot = driver == &slot1 ? 0 : 1;
        // The watcher compares a removed location with this value to decide whether the controller
        // has to be told. Tests overwrite it to play a controller that declined an arrival.
        services.connecting[slot] = added ? uint32_t(driver->m_ulLocationID) : 0;
        services.devices[slot] = added ? (slot == 0 ? &device1 : &device2) : nullptr;
    }

    std::unique_ptr<QVIOServiceClient> MakeWatcher()
    {
        // The posting function looks up loop at each call, so a task posted after Drain lands in
        // the new loop and not in the destroyed one.
        return std::make_unique<QVIOServiceClient>([this](bool a, void* d) { OnChange(a, d); },
                                                   [this](std::function<void()> t) { loop->Post(std::move(t)); },
                                                   &bus);
    }

    // Runs what was posted to the main loop so far, on this (the main) thread; a loop that
    // has quit stays quit, so the next tasks go to a fresh one.
    void Drain()
    {
        // The quit is queued behind the tasks already posted, so those run first and Run then
        // returns.
        loop->Post([this] { loop->Quit(); });
        loop->Run();
        loop = std::make_unique<app::MainLoop>();
    }

    uint32_t Plug(uint16_t product, uint8_t port, uint16_t vendor = 0x04C5)
    {
        auto dev = std::make_shared<sim::SimDevice>(product, vendor);
        // Keeps the simulated device alive for the rest of the test, beyond this call.
        sims.push_back(dev);
        return dev->PlugInto(bus, 1, {port});
    }

    test::FakeScanServices services;
    // Declared before the two transports, which hold its address, so that it is destroyed after
    // them.
    platform::usb::VirtualUsbBus bus;
    QVUSBDriver slot1{0, &bus};
    QVUSBDriver slot2{0, &bus};
    test::FakeDevCtl device1, device2;
    std::unique_ptr<app::MainLoop> loop = std::make_unique<app::MainLoop>();
    std::vector<std::shared_ptr<sim::SimDevice>> sims;
    std::vector<Report> reports;
};

TEST_F(WatcherTest, ArrivalAndRemovalReachTheControllerOnTheMainLoop)
{
    auto watcher = MakeWatcher();
    ASSERT_EQ(watcher->Initialize(), 0u);
    uint32_t location = 0;
    // Plugging from a second thread shows that the bus thread does no more than post. The join
    // comes before location is read, which keeps the two threads from racing on it.
    std::thread busThread([&] { location = Plug(0x1200, 2); });
    busThread.join();
    EXPECT_TRUE(reports.empty()); // nothing runs before the main loop does
    Drain();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].added);
    EXPECT_EQ(reports[0].driver, &slot1);
    EXPECT_EQ(reports[0].location, location);
    EXPECT_EQ(reports[0].product, 0x1200);
    // Equal ids mean that the callback ran inside Drain and not on the thread that plugged the
    // scanner.
    EXPECT_EQ(reports[0].thread, std::this_thread::get_id());

    std::thread([&] { bus.Unplug(location); }).join();
    Drain();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[1].added);
    EXPECT_EQ(reports[1].driver, &slot1);
    // During the callback the transport still carries its location, with the removing flag set, so
    // the controller can tell what went away. Both are cleared afterwards, as the next checks on
    // slot1 show.
    EXPECT_EQ(reports[1].location, location);
    EXPECT_TRUE(reports[1].removing);
    EXPECT_EQ(slot1.m_ulLocationID, 0u);
    EXPECT_FALSE(slot1.m_bRemoving);
    EXPECT_TRUE(watcher->m_arrWatch.empty());
}

TEST_F(WatcherTest, ProductsGoToTheirSlotOrAreNotReported)
{
    auto watcher = MakeWatcher();
    ASSERT_EQ(watcher->Initialize(), 0u);
    Plug(0x114F, 1);         // kT900 under its old id: served by the attach table
    Plug(0x128C, 2);         // J2740i: likewise
    Plug(0x1200, 3, 0x1234); // another maker
    Plug(0x128E, 4);         // overhead scanner: slot 2
    Plug(0x128D, 5);         // J2460i: slot 1
    Plug(0x1234, 6);         // a product outside the table
    Drain();
    // Six scanners are plugged but four are reported: the one with the other vendor id and the one
    // with the unlisted product are dropped. The assertion also keeps the index loop within
    // reports.
    ASSERT_EQ(reports.size(), 4u);
    const std::pair<QVUSBDriver*, uint16_t> expected[] = {
        {&slot1, 0x114F}, {&slot1, 0x128C}, {&slot2, 0x128E}, {&slot1, 0x128D}};
    // The reports must come in plug order. Slot 1 gets three arrivals although it is already
    // connected after the first; choosing among them is left to the controller.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(reports[i].driver, expected[i].first) << i;
        EXPECT_EQ(reports[i].product, expected[i].second) << i;
    }
}

TEST_F(WatcherTest, InitializeAnnouncesScannersAlreadyPresent)
{
    uint32_t location = Plug(0x13F4, 3);
    auto watcher = MakeWatcher();
    ASSERT_EQ(watcher->Initialize(), 0u);
    // The report is there before Drain, so Initialize calls the controller directly for scanners
    // already present. The Drain below then shows that no second announcement was queued.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].location, location);
    Drain();
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(WatcherTest, InitializeNeedsBothTransportsWithTheirLocks)
{
    auto watcher = MakeWatcher();
    slot2.m_bInterfaceLockValid = false;
    EXPECT_EQ(watcher->Initialize(), 0xE0020001u);
    // The lock is restored so that the second failure can come only from the missing transport.
    slot2.m_bInterfaceLockValid = true;
    services.drivers[1] = nullptr;
    EXPECT_EQ(watcher->Initialize(), 0xE0020001u);
}

TEST_F(WatcherTest, ReplugAtTheConnectedPortReportsTheRemovalFirst)
{
    auto watcher = MakeWatcher();
    ASSERT_EQ(watcher->Initialize(), 0u);
    uint32_t location = Plug(0x1200, 2);
    Drain();
    ASSERT_EQ(services.connecting[0], location);
    bus.Replug(location, std::make_shared<sim::SimDevice>(0x1447));
    Drain();
    // The reports are arrival, removal, arrival. Were the second arrival reported first, the
    // controller would take the new scanner and then detach it on the removal of the old one.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_FALSE(reports[1].added);
    EXPECT_TRUE(reports[2].added);
    EXPECT_EQ(reports[2].product, 0x1447);
    // Both devices had the same location, so the old watch entry must be gone and not kept beside
    // the new one.
    EXPECT_EQ(watcher->m_arrWatch.size(), 1u);
}

TEST_F(WatcherTest, FailedLocationIsWatchedButReportedOnlyAfterARealArrival)
{
    auto watcher = MakeWatcher();
    uint32_t location = Plug(0x1200, 2);
    // The location is listed twice on purpose: the removal must clear both entries, not just the
    // first.
    services.failed = {location, location};
    services.sleepingAlert = true;
    ASSERT_EQ(watcher->Initialize(), 0u);
    // A scanner that is merely found present at a failed location is watched but not announced;
    // that would only repeat the failure.
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(watcher->m_arrWatch.size(), 1u);

    bus.Unplug(location);
    Drain();
    EXPECT_TRUE(reports.empty()); // not connecting: bookkeeping only
    EXPECT_TRUE(services.failed.empty());
    EXPECT_FALSE(services.sleepingAlert);

    services.failed = {location};
    services.sleepingAlert = true;
    // The same port gives the same location, so this arrival meets the failed entry set above. A
    // real arrival is a fresh start: it clears the entry and the alert and is reported.
    Plug(0x1200, 2);
    Drain();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(services.failed.empty());
    EXPECT_FALSE(services.sleepingAlert);
}

TEST_F(WatcherTest, RemovalOfAnUnusedScanner)
{
    // multiDev and canAdd script the controller's state, and cloud makes the scanner the one in
    // use by the cloud tool. posts and cloudCalls are the reactions expected to its removal.
    struct Case {
        const char* name;
        int32_t multiDev;
        bool canAdd;
        bool cloud;
        int posts;
        size_t cloudCalls;
    };
    // A post needs both a multiDev other than 0 and a controller that can add: 1 with true gives
    // one post, 2 with false gives none. The cloud tool is called when multiDev is 0 and the
    // location is its own.
    const Case cases[] = {
        {"several scanners, controller ready", 1, true, false, 1, 0},
        {"several scanners, controller busy", 2, false, false, 0, 0},
        {"the cloud tool's scanner", 0, true, true, 0, 1},
        {"nothing to do", 0, true, false, 0, 0},
    };
    uint8_t port = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.addByControllerPosts = 0;
        services.manyScanner = false;
        services.cloudCalls.clear();
        services.multiDev = c.multiDev;
        services.canAdd = c.canAdd;
        auto watcher = MakeWatcher();
        ASSERT_EQ(watcher->Initialize(), 0u);
        // The port goes up with each case, so no case finds a location left over from the one
        // before.
        uint32_t location = Plug(0x1200, port++);
        Drain();
        // OnChange has just marked the location as connecting. With 0 the removal takes the path
        // for a scanner the controller does not use.
        services.connecting[0] = 0; // the controller did not take this one
        services.usedElsewhere = {location};
        services.cloudLocation = c.cloud ? location : 0;
        reports.clear();
        bus.Unplug(location);
        Drain();
        EXPECT_TRUE(reports.empty());
        EXPECT_EQ(services.addByControllerPosts, c.posts);
        // The flag follows multiDev alone: it is set in the second case too, where the busy
        // controller gets no post.
        EXPECT_EQ(services.manyScanner, c.multiDev != 0);
        EXPECT_EQ(services.cloudCalls.size(), c.cloudCalls);
        EXPECT_TRUE(services.usedElsewhere.empty());
    }
}

TEST_F(WatcherTest, RemovalOfAConnectingScannerWhoseObjectIsGoneDoesNothing)
{
    auto watcher = MakeWatcher();
    ASSERT_EQ(watcher->Initialize(), 0u);
    uint32_t location = Plug(0x1200, 2);
    Drain();
    services.devices[0] = nullptr; // the controller kept the location but not the object
    bus.Unplug(location);
    Drain();
    // The one report is the arrival. The location still matches, but without a device object there
    // is nothing to detach, so no removal is sent.
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(WatcherTest, AddDeviceForControllerAnnouncesPresentScannersAgain)
{
    auto watcher = MakeWatcher();
    ASSERT_EQ(watcher->Initialize(), 0u);
    uint32_t connected = Plug(0x1200, 1);
    Drain();
    uint32_t other = Plug(0x1447, 2);
    Drain();
    ASSERT_EQ(reports.size(), 2u); // the controller took only the first
    // The second arrival overwrote this location in OnChange. Putting the first one back leaves
    // the second as the scanner that still has to be announced.
    services.connecting[0] = connected;
    watcher->AddDeviceForController();
    // The announcement is made within the call, without a Drain, and skips the connected scanner.
    // The watch list stays at two, so announcing again adds no second entry.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2].location, other);
    EXPECT_EQ(watcher->m_arrWatch.size(), 2u);
}

TEST_F(WatcherTest, NotificationsPostedBeforeTheWatcherWentAwayAreDropped)
{
    auto watcher = MakeWatcher();
    ASSERT_EQ(watcher->Initialize(), 0u);
    Plug(0x1200, 2);
    // The arrival is queued but has not run when the watcher is destroyed. The task must notice
    // this when Drain runs it, or it would use a deleted object.
    watcher.reset();
    Drain();
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(g_pIOServiceClient, nullptr);
}

} // namespace
} // namespace qv
