// System power and user switch on logind (python-dbusmock's template on a private bus): sleep
// refused while a scan runs, idle sleep parks, a paused job's scanners are released, wake
// checks the scanners and detaches one that fails, a user switch releases and re-adds, and
// sleep notices during attaches end in bounded time.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>

#include "drivers/cmdblock/QVDevCtlJ3960.h"
#include "scan/power/QVSessionWatch.h"
#include "scan/power/QVSystemPower.h"
#include "scan/ScanControllerFixture.h"
#include "sim/cmdblock/SimJ3960Model.h"
#include "support/LogindMock.h"
#include "support/RunQueueWaits.h"

namespace qv::test {
namespace {

class SystemPowerTest : public ScanControllerTest {
protected:
    void SetUp() override
    {
        if (!logind.Ready())
            GTEST_SKIP() << "python3-dbusmock or dbus-daemon is not available";
        QVScanControllerEnvironment env;
        env.makeDevice = [](QVDeviceClass, uint16_t productId) {
            auto dev = std::make_unique<QVDevCtlJ3960>();
            dev->setProductID(productId);
            return std::unique_ptr<QVDevCtl>(std::move(dev));
        };
        Start(false, env);
        ASSERT_TRUE(controller->startSystemPower(logind.Address()));
    }
    void TearDown() override
    {
        if (controller)
            controller->stopSystemPower();
        ScanControllerTest::TearDown();
    }

    std::shared_ptr<sim::SimCmdBlockScanner> PlugKT900()
    {
        auto scanner = std::make_shared<sim::SimCmdBlockScanner>(0x132B, std::make_unique<sim::SimJ3960Model>(0x132B));
        location = scanner->PlugInto(bus, 1, {3});
        Drain();
        return scanner;
    }
    // Sends a notice and waits (real time, bounded) until the power thread handled it, then
    // runs what it posted to the main thread.
    bool Notice(bool before)
    {
        const int handled = controller->systemPower()->NoticesHandled();
        logind.EmitPrepareForSleep(before);
        const bool done = WaitUntil([&] { return controller->systemPower()->NoticesHandled() > handled; });
        Drain();
        return done;
    }
    bool Slot1Open() const { return controller->m_DeviceCtl && controller->m_DeviceCtl.load()->m_bDeviceCreated; }
    size_t Count(const std::string& mode)
    {
        auto modes = logind.InhibitorModes();
        return size_t(std::count(modes.begin(), modes.end(), mode));
    }

    LogindMock logind;
    uint32_t location = 0;
};

TEST_F(SystemPowerTest, SleepIsBlockedWhileAScanRunsAndTheScannerStays)
{
    auto scanner = PlugKT900();
    ASSERT_TRUE(Slot1Open());
    EXPECT_TRUE(WaitUntil([&] { return Count("delay") == 1; }));
    EXPECT_EQ(Count("block"), 0u);

    QVDevCtl* dev = controller->m_DeviceCtl;
    dev->m_bScanning = true; // a scan runs
    EXPECT_TRUE(WaitUntil([&] { return controller->systemPower()->HoldsBlock() && Count("block") == 1; }));
    // A forced notice during the scan leaves the scan's refusal standing.
    EXPECT_FALSE(controller->SystemPowerCallback(QVScanController::kMessageCanSystemSleep));
    EXPECT_TRUE(Slot1Open());
    EXPECT_FALSE(dev->m_bSystemSleeping);

    dev->m_bScanning = false;
    EXPECT_TRUE(WaitUntil([&] { return Count("block") == 0; }));
    EXPECT_TRUE(controller->SystemPowerCallback(QVScanController::kMessageCanSystemSleep));
}

TEST_F(SystemPowerTest, WithoutAScannerTheBlockCheckSleepsUntilOneIsAttached)
{
    // The check that blocks sleep during a scan ran every 200 ms even with nothing to scan.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const long before = ThreadWakeups("System Power");
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_LE(ThreadWakeups("System Power") - before, 1);
    // A scanner attached: a scan blocks sleep again.
    auto scanner = PlugKT900();
    ASSERT_TRUE(Slot1Open());
    controller->m_DeviceCtl.load()->m_bScanning = true;
    EXPECT_TRUE(WaitUntil([&] { return controller->systemPower()->HoldsBlock(); }));
    controller->m_DeviceCtl.load()->m_bScanning = false;
    EXPECT_TRUE(WaitUntil([&] { return !controller->systemPower()->HoldsBlock(); }));
}

TEST_F(SystemPowerTest, IdleSleepParksAndAPausedJobReleases)
{
    auto scanner = PlugKT900();
    ui.changes.clear();

    // Idle: the scanner is parked and stays, asleep; the delay is given back for sleep.
    ASSERT_TRUE(Notice(true));
    EXPECT_TRUE(Slot1Open());
    EXPECT_TRUE(controller->m_DeviceCtl.load()->m_bSystemSleeping);
    EXPECT_FALSE(controller->systemPower()->HoldsDelay());
    EXPECT_TRUE(ui.changes.empty());
    ASSERT_TRUE(Notice(false));
    EXPECT_TRUE(controller->systemPower()->HoldsDelay());
    EXPECT_TRUE(Slot1Open());
    EXPECT_FALSE(controller->m_DeviceCtl.load()->m_bSystemSleeping);

    // A job paused in its multi-feed review (status 11): released, reported as gone.
    controller->monitorStatusChanged(11, 18);
    ASSERT_TRUE(Notice(true));
    EXPECT_FALSE(Slot1Open());
    EXPECT_TRUE(controller->m_bDeviceNotConnectBySleep);
    ASSERT_FALSE(ui.changes.empty());
    EXPECT_EQ(ui.changes.back(), (RecordingUI::Change{16, false, ui.changes.back().status}));
}

TEST_F(SystemPowerTest, WakeChecksAndDetachesAScannerThatFails)
{
    auto scanner = PlugKT900();
    ASSERT_TRUE(Notice(true));
    // The scanner answers after wake: it stays.
    ASSERT_TRUE(Notice(false));
    EXPECT_TRUE(Slot1Open());
    EXPECT_FALSE(controller->m_DeviceCtl.load()->m_bSystemSleeping);

    // It stalls on its check after the next wake: detached as if removed.
    ASSERT_TRUE(Notice(true));
    scanner->ScriptFault({sim::SimDevice::FaultKind::kStall, sim::SimDevice::Direction::kOut});
    ui.changes.clear();
    ASSERT_TRUE(Notice(false));
    EXPECT_TRUE(WaitUntil([&] {
        Drain();
        return !Slot1Open();
    }));
    ASSERT_FALSE(ui.changes.empty());
    EXPECT_FALSE(ui.changes.back().connect);
}

TEST_F(SystemPowerTest, ContinuingAfterSleepChecksTheScannerFirst)
{
    auto scanner = PlugKT900();
    QVDevCtl* dev = controller->m_DeviceCtl;
    // Slept since the last sheet and stalls now: checked as after a wake, and detached.
    dev->m_bSystemSleeping = true;
    scanner->ScriptFault({sim::SimDevice::FaultKind::kStall, sim::SimDevice::Direction::kOut});
    ui.changes.clear();
    controller->continueScan();
    EXPECT_FALSE(dev->m_bSystemSleeping);
    Drain();
    EXPECT_FALSE(Slot1Open());
    ASSERT_FALSE(ui.changes.empty());
    EXPECT_FALSE(ui.changes.back().connect);
}

TEST_F(SystemPowerTest, UserSwitchReleasesAndReAdds)
{
    const QString session = logind.AddSession(QStringLiteral("c7"), true);
    ASSERT_FALSE(session.isEmpty());
    QVSessionWatch watch(*controller, logind.Address(), session);
    ASSERT_TRUE(watch.watchingSession());
    auto scanner = PlugKT900();
    ASSERT_TRUE(Slot1Open());

    auto waitSignal = [&](const std::function<bool()>& done) {
        return WaitUntil([&] {
            QCoreApplication::processEvents();
            Drain();
            return done();
        });
    };
    logind.SetSessionActive(session, false);
    EXPECT_TRUE(waitSignal([&] { return !controller->m_bCurrentUser; }));
    EXPECT_FALSE(Slot1Open());
    logind.SetSessionActive(session, true);
    EXPECT_TRUE(waitSignal([&] { return controller->m_bCurrentUser && Slot1Open(); }));

    // While a scan runs (status 6) a switch leaves the scanner attached.
    ui.monitorStatus = 6;
    logind.SetSessionActive(session, false);
    EXPECT_TRUE(waitSignal([&] { return !controller->m_bCurrentUser; }));
    EXPECT_TRUE(Slot1Open());
}

TEST_F(SystemPowerTest, SleepNoticesDuringAttachesEndInBoundedTime)
{
    // This thread's waits for a core on a busy machine are left out of the bound.
    qv::test::RunQueueWaits waits;
    waits.addThisThread();
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread notices([&] {
        for (int i = 0; i < 40 && !stop; ++i) {
            if (logind.EmitPrepareForSleep(i % 2 == 0))
                ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (int i = 0; i < 8; ++i) {
        auto scanner = PlugKT900();
        bus.Unplug(location);
        Drain();
    }
    stop = true;
    notices.join();
    // Every notice is handled: the power thread never waited for this thread.
    EXPECT_TRUE(WaitUntil([&] { return controller->systemPower()->NoticesHandled() >= sent; }))
        << controller->systemPower()->NoticesHandled() << " of " << sent;
    // The power thread holds nothing when it is done.
    ASSERT_TRUE(g_Lock->try_lock());
    g_Lock->unlock();
    Drain();
    EXPECT_LT(waits.less(std::chrono::steady_clock::now() - start), std::chrono::seconds(30));
}

} // namespace
} // namespace qv::test
