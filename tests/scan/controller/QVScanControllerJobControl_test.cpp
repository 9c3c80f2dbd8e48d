// Job control around a scan: a press of a closed device posts nothing, the first device
// error of a job is the one recorded, when a device may be added, cancel in its three
// states, and a model command that waits for a busy device lock.
#include "scan/ScanControllerFixture.h"

#include <algorithm>

#include "devicectl/FakeDevCtl.h"
#include "devicectl/QVDeviceLock.h"
#include "devicectl/QVWaitingScanEnd.h"

namespace qv::test {
namespace {

class JobControlTest : public ScanControllerTest {
protected:
    void SetUp() override
    {
        Start();
        dev = std::make_unique<FakeDevCtl>();
        dev->m_ucHardWareType = 1;
        dev->m_bDeviceCreated = true;
        dev->m_pobjQVUSBDriver = controller->m_usbDriver.get();
        controller->m_DeviceCtl = dev.get();
        g_pobjActiveDeviceCtl = dev.get();
    }
    void TearDown() override
    {
        controller->m_DeviceCtl = nullptr;
        g_pobjActiveDeviceCtl = nullptr;
        controller->m_J3960DevCtl.release();
        ScanControllerTest::TearDown();
    }
    size_t Count(uint32_t code)
    {
        auto posts = bridge.Posts();
        return size_t(std::count_if(posts.begin(), posts.end(), [&](const auto& p) { return p.code == code; }));
    }
    std::unique_ptr<FakeDevCtl> dev;
};

TEST_F(JobControlTest, PressOfADeviceThatIsNotOpenOrNotAttachedPostsNothing)
{
    EXPECT_EQ(controller->scanClick(nullptr), kQVErrGeneral);
    EXPECT_EQ(controller->scanClick(dev.get()), kQVErrGeneral); // open, but not attached in a slot
    dev->m_bDeviceCreated = false;
    EXPECT_EQ(controller->scanClickForAutoFeed(dev.get()), kQVErrGeneral);
    EXPECT_TRUE(bridge.Posts().empty());
}

TEST_F(JobControlTest, OnlyTheFirstDeviceErrorOfAJobIsRecorded)
{
    struct Case {
        const char* name;
        int status;
        int32_t saveError;
        uint32_t recorded;
        uint32_t code;
        uint32_t expected;
    } cases[] = {
        {"scanning, first error", 6, 0, 0, kQVErrPaperJam, kQVErrPaperJam},
        {"not scanning, no save error", 0, 0, 0, kQVErrPaperJam, 0},
        {"second error", 6, 0, kQVErrCoverOpen, kQVErrPaperJam, kQVErrCoverOpen},
        {"multi-feed replaced while a save error is pending", 0, 5, kQVJobErrMultiFeed, kQVErrPaperJam,
         kQVErrPaperJam},
        {"multi-feed kept without a save error", 6, 0, kQVJobErrMultiFeed, kQVErrPaperJam, kQVJobErrMultiFeed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = Count(FourCC("soer"));
        controller->monitorStatusChanged(c.status, 17);
        controller->m_nIMFRSaveImageError = c.saveError;
        controller->m_lastQVReturn = c.recorded;
        const auto start = platform::Now();
        EXPECT_EQ(controller->occurScanError(c.code), 0u);
        EXPECT_GE(platform::ElapsedMs(start, platform::Now()), 500);
        EXPECT_EQ(controller->m_lastQVReturn, c.expected);
        EXPECT_EQ(Count(FourCC("soer")) - before, c.expected != c.recorded ? 1u : 0u);
    }
}

TEST_F(JobControlTest, DevicesAreAddedOnlyInQuietStates)
{
    struct Case {
        int status;
        int window;
        bool asleep;
        bool expected;
    } cases[] = {{0, 0, false, true},  {5, 0, false, true},   {11, 0, false, true}, {13, 0, false, true},
                 {6, 17, false, false}, {12, 0, false, false}, {7, 14, false, true}, {7, 2, false, true},
                 {7, 16, false, false}, {14, 0, false, false}, {0, 0, true, false}};
    for (const Case& c : cases) {
        ui.monitorStatus = c.status;
        ui.windowType = c.window;
        controller->m_bDeviceNotConnectBySleep = c.asleep;
        EXPECT_EQ(controller->checkCanDeviceAdd(), c.expected) << c.status << "/" << c.window;
        EXPECT_EQ(controller->monitorStatusSnapshot(), c.status); // refreshed for the threads
    }
}

TEST_F(JobControlTest, CancelEndsTheContinueWindowStopsAScanOrDoesNothing)
{
    ui.monitorStatus = 7;
    EXPECT_EQ(controller->cancelScan(), 0u);
    EXPECT_FALSE(dev->m_bStopScan);
    EXPECT_FALSE(controller->m_bScanCanceled);

    ui.monitorStatus = 6;
    EXPECT_EQ(controller->cancelScan(), 0u);
    EXPECT_TRUE(dev->m_bStopScan);
    EXPECT_TRUE(controller->m_bScanCanceled);

    dev->m_bStopScan = false;
    controller->m_bScanCanceled = false;
    controller->m_iContinueScanWndOpenning = 1;
    EXPECT_EQ(controller->cancelScan(), 0u);
    EXPECT_EQ(Count(FourCC("sccl")), 1u);
    EXPECT_FALSE(dev->m_bStopScan);
    EXPECT_FALSE(controller->m_bScanCanceled);
}

TEST_F(JobControlTest, BatchCommandWaitsForABusyLockAndGivesUpWhenTheDeviceCloses)
{
    dev->m_ucHardWareType = 32;
    controller->m_J3960DevCtl.reset(dev.get()); // released again in TearDown
    EXPECT_EQ(controller->sentDoBatchCommandForJ3960(true), 0u);
    EXPECT_EQ(std::count(dev->calls.begin(), dev->calls.end(), "DoBatch(true)"), 1);

    QVDeviceLock held;
    ASSERT_EQ(QVDeviceLock::TryLock(controller->m_usbDriver.get(), &held), 0u);
    // Virtual time moves only by the command's 3 ms retries: once it has moved, the command
    // is waiting for the lock, and the device goes away.
    const auto start = platform::Now();
    std::thread unplug([&] {
        while (platform::ElapsedMs(start, platform::Now()) < 30)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        dev->m_bDeviceCreated = false;
    });
    EXPECT_EQ(controller->sentDoBatchCommandForJ3960(false), kQVErrDeviceNotCreated);
    unplug.join();
    EXPECT_EQ(std::count(dev->calls.begin(), dev->calls.end(), "DoBatch(false)"), 0);
}

// A scanner that waits for a further sheet after a job until the host ends the wait.
class WaitingFakeDevCtl : public FakeDevCtl, public QVWaitingScanEnd {
public:
    QVResult DoEndWaitingScan() override { return Call("DoEndWaitingScan"); }
};

// The batch end sends each model its job end before its batch command, once per job; the
// kT300's end goes over USB only.
TEST_F(JobControlTest, BatchEndSendsTheWaitingScannersJobEndFirst)
{
    struct Case {
        uint8_t hardwareType;
        int32_t connectType;
        std::vector<std::string> calls;
    } cases[] = {
        {32, 1, {"DoEndWaitingScan", "DoBatch(false)"}},
        {32, 2, {}}, // over Wi-Fi the Wi-Fi object takes the batch command; no such object here
        {16, 1, {"DoBatch(false)"}},
        {40, 1, {"DoEndWaitingScan", "DoBatch(false)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.hardwareType));
        auto* waiting = new WaitingFakeDevCtl;
        waiting->m_bDeviceCreated = true;
        waiting->m_iConnectType = c.connectType;
        waiting->m_ucHardWareType = c.hardwareType;
        const bool overhead = c.hardwareType == 40;
        waiting->m_pobjQVUSBDriver = overhead ? controller->m_usbDriver2.get() : controller->m_usbDriver.get();
        (overhead ? controller->m_W730DevCtl : controller->m_J3960DevCtl).reset(waiting);
        controller->m_DeviceCtl = overhead ? dev.get() : waiting;
        controller->m_ucHardWareType = c.hardwareType;
        controller->m_bDoBatchStarting = true;
        controller->doBatchEnd();
        controller->doBatchEnd(); // the flag is spent: nothing more is sent
        EXPECT_EQ(waiting->calls, c.calls);
        EXPECT_FALSE(controller->m_bDoBatchStarting);
        waiting->m_bDeviceCreated = false;
        controller->m_DeviceCtl = dev.get();
        controller->m_J3960DevCtl.reset();
        controller->m_W730DevCtl.reset();
    }
}

} // namespace
} // namespace qv::test
