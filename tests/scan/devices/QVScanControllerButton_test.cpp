// The button-detector thread on the simulated first-generation scanner: a press reaches
// the main thread as 'sclk' with a reference to the device, which no longer resolves once
// the scanner is unplugged; stalled polls detach the scanner; a stop ends a wait on a busy
// device lock at once, and teardown leaves no thread behind. Also run under ThreadSanitizer.
#include "scan/ScanControllerFixture.h"

#include <dirent.h>

#include "devicectl/QVDeviceLock.h"
#include "scan/devices/QVButtonDetector.h"

namespace qv::test {
namespace {

using K = sim::SimDevice::FaultKind;
using D = sim::SimDevice::Direction;

constexpr uint32_t kDeviceTimeOut = 0xD00400A0;

std::vector<RecordingBridge::Post> Clicks(RecordingBridge& bridge)
{
    std::vector<RecordingBridge::Post> clicks;
    for (auto& p : bridge.Posts())
        if (p.code == FourCC("sclk"))
            clicks.push_back(std::move(p));
    return clicks;
}

// Threads of this process that carry the button thread's name.
int ButtonThreads()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            std::string name = ReadFile(std::string("/proc/self/task/") + e->d_name + "/comm");
            n += name == std::string(kButtonThreadName) + "\n";
        }
        closedir(d);
    }
    return n;
}

TEST_F(ScanControllerTest, WithoutAScannerTheButtonThreadSleepsUntilOneIsPluggedIn)
{
    Start(true);
    ASSERT_TRUE(WaitUntil([] { return ButtonThreads() == 1; }));
    // A thread that polled every 100 ms would wake several times in this half second.
    const long before = ThreadWakeups(kButtonThreadName);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LE(ThreadWakeups(kButtonThreadName) - before, 1);

    auto scanner = PlugFirstGeneration(1, 2);
    Drain();
    ASSERT_TRUE(controller->m_DeviceCtl.load() && controller->m_DeviceCtl.load()->m_bDeviceCreated);
    scanner->Model().PressButton();
    EXPECT_TRUE(WaitUntil([&] { return Clicks(bridge).size() == 1; }));
}

TEST_F(ScanControllerTest, PressReachesTheMainThreadAsScanClickAndAnUnplugDropsIt)
{
    uint32_t location = 0;
    auto scanner = PlugFirstGeneration(1, 2, &location);
    Start(true);
    QVDevCtl* dev = controller->m_DeviceCtl;
    ASSERT_TRUE(dev && dev->m_bDeviceCreated);

    scanner->Model().PressButton();
    ASSERT_TRUE(WaitUntil([&] { return Clicks(bridge).size() == 1; }));
    const UserInfo first = *Clicks(bridge)[0].info;
    EXPECT_EQ(controller->deviceOfPress(first), dev);

    // Pressed again and unplugged before the main thread takes the press.
    scanner->Model().PressButton();
    ASSERT_TRUE(WaitUntil([&] { return Clicks(bridge).size() == 2; }));
    const UserInfo second = *Clicks(bridge)[1].info;
    ASSERT_TRUE(bus.Unplug(location));
    Drain();
    EXPECT_EQ(controller->deviceOfPress(second), nullptr);
    EXPECT_EQ(controller->deviceOfPress(first), nullptr);
    EXPECT_FALSE(dev->m_bDeviceCreated);

    // The same scanner plugged in again is a new attachment: the old press stays dropped.
    auto again = PlugFirstGeneration(1, 2);
    Drain();
    ASSERT_TRUE(controller->m_DeviceCtl.load() && controller->m_DeviceCtl.load()->m_bDeviceCreated);
    EXPECT_EQ(controller->deviceOfPress(second), nullptr);
}

TEST_F(ScanControllerTest, StalledPollsDetachTheScannerAfterTheLimit)
{
    for (int stalls : {20, 21}) {
        SCOPED_TRACE(stalls);
        uint32_t location = 0;
        auto scanner = PlugFirstGeneration(1, 2, &location);
        Start(true);
        QVDevCtl* dev = controller->m_DeviceCtl;
        ASSERT_TRUE(dev && dev->m_bDeviceCreated);
        for (int i = 0; i < stalls; ++i)
            scanner->ScriptFault({K::kStall, D::kOut, 0});
        scanner->Model().PressButton(); // answered by the first poll that gets through
        ASSERT_TRUE(WaitUntil([&] { return Clicks(bridge).size() == 1; }));
        if (stalls == 20) {
            EXPECT_EQ(PendingTasks(), 0u);
            EXPECT_TRUE(bridge.Errors().empty());
            EXPECT_TRUE(dev->m_bDeviceCreated);
        } else {
            ASSERT_TRUE(WaitUntil([&] { return PendingTasks() > 0; }));
            Drain();
            EXPECT_EQ(bridge.Errors(), std::vector<uint32_t>{kDeviceTimeOut});
            EXPECT_FALSE(dev->m_bDeviceCreated);
            EXPECT_EQ(controller->m_arrLcocationIDError, std::vector<uint32_t>{location});
            ASSERT_FALSE(ui.changes.empty());
            EXPECT_EQ(ui.changes.back(), (RecordingUI::Change{1, false, 1}));
        }
        controller.reset();
        bus.Unplug(location);
        ui.changes.clear();
    }
}

TEST_F(ScanControllerTest, StopWhileTheDeviceLockIsBusyEndsWithinOnePollPeriod)
{
    auto scanner = PlugFirstGeneration(1, 2);
    Start(true);
    QVDevCtl* dev = controller->m_DeviceCtl;
    ASSERT_TRUE(dev && dev->m_bDeviceCreated);
    {
        QVDeviceLock held;
        ASSERT_EQ(QVDeviceLock::Lock(controller->m_usbDriver.get(), &held), 0u);
        ASSERT_TRUE(WaitUntil([&] { return dev->m_bButtonDetecting.load(); }));
        // Measured from the stop request: the thread notices it after its current pause. The
        // pauses it slept count, not the virtual time that waits on other threads let pass
        // while a busy machine keeps the stop from a core.
        controller->m_bButtonDetectorThreadActive = false;
        const auto before = clock->Slept();
        controller->StopButtonDetectorThread();
        EXPECT_LE(clock->Slept() - before, std::chrono::milliseconds(100));
        EXPECT_FALSE(dev->m_bButtonDetecting);
        // g_Lock was given back on the way out.
        ASSERT_TRUE(g_Lock->try_lock());
        g_Lock->unlock();
    }
    EXPECT_EQ(ButtonThreads(), 0);
    controller->CreateButtonDetectorThread(); // running again at teardown
    ASSERT_TRUE(WaitUntil([] { return ButtonThreads() == 1; }));
    controller.reset();
    EXPECT_EQ(g_Lock, nullptr);
    EXPECT_EQ(ButtonThreads(), 0);
}

} // namespace
} // namespace qv::test
