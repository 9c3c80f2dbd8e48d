// The device object's life cycle: initialise, create, release, start, stop and prepare.
#include <algorithm>
#include <cstring>

#include "DevCtlFixture.h"
#include "devicectl/QVDeviceLock.h"
#include "devicectl/QvSvcColour.h"

namespace qv {
namespace {

using test::DevCtlFixture;

// The name must match the recorded text exactly, including an argument such as in "DoBatch(true)".
bool Called(const test::FakeDevCtl& d, const std::string& name)
{
    return std::find(d.calls.begin(), d.calls.end(), name) != d.calls.end();
}

// The device lock is free exactly when a fresh guard gets it.
bool LockIsFree(QVUSBDriver* driver)
{
    // A local guard, so that the lock is not kept beyond the check; holding it longer would make
    // the device look busy to the next step.
    QVDeviceLock probe;
    return QVDeviceLock::TryLock(driver, &probe) == 0;
}

using DevCtlLifecycle = DevCtlFixture;

TEST_F(DevCtlLifecycle, InitializeNeedsTheClassProfile)
{
    // Attach uses ASSERT inside a helper, which leaves only the helper. The wrapper ends the test
    // as well; without it the test would go on with an unbound device.
    ASSERT_NO_FATAL_FAILURE(Attach(0x1200, 30));
    EXPECT_NE(dev.m_cmWorld, nullptr);
    EXPECT_NE(dev.m_pQueueMutex, nullptr);

    test::FakeDevCtl missing;
    missing.profile = "absent.icc";
    // The fixture writes only test.icc, so this profile cannot be opened and a general error
    // results. A failing DoInitailize, in contrast, hands its own code through unchanged.
    EXPECT_EQ(missing.Initialize(driver.get()), kQVErrGeneral);
    test::FakeDevCtl failing;
    failing.results["DoInitailize"] = 0xD0020001;
    EXPECT_EQ(failing.Initialize(driver.get()), 0xD0020001u);
}

TEST_F(DevCtlLifecycle, CreateAndReleaseOpenAndCloseTheDevice)
{
    ASSERT_NO_FATAL_FAILURE(Attach(0x1200, 30));
    ASSERT_EQ(dev.CreateDevice(), 0u);
    EXPECT_TRUE(dev.m_bDeviceCreated);
    EXPECT_TRUE(driver->bValid);
    // The first entry comes from Initialize in Attach; creation itself runs the other three, with
    // both checks ahead of the class's own step.
    EXPECT_EQ(dev.calls, (std::vector<std::string>{"DoInitailize", "DoCheckDeviceCondition", "DoCheckScanReady",
                                                   "DoCreateDevice"}));
    EXPECT_TRUE(LockIsFree(driver.get()));

    dev.calls.clear();
    // A second creation is refused before it reaches any class operation, as the empty call list
    // shows.
    EXPECT_EQ(dev.CreateDevice(), 0xD0010002u);
    EXPECT_TRUE(dev.calls.empty());

    EXPECT_EQ(dev.ReleaseDevice(), 0u);
    EXPECT_FALSE(dev.m_bDeviceCreated);
    EXPECT_FALSE(driver->bValid);
    EXPECT_EQ(dev.ReleaseDevice(), 0xD0010003u);
    // A released device can be created again.
    EXPECT_EQ(dev.CreateDevice(), 0u);
}

TEST_F(DevCtlLifecycle, CreateWithoutDriverOrDevice)
{
    test::FakeDevCtl unbound;
    // The message goes to stderr, so the capture has to start before the call that prints it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(unbound.CreateDevice(), 0xD0010001u);
    std::string console = testing::internal::GetCapturedStderr();
    EXPECT_NE(console.find("CreateDevice"), std::string::npos) << console;
    EXPECT_NE(console.find("m_pobjQVUSBDriver is NULL"), std::string::npos) << console;

    ASSERT_NO_FATAL_FAILURE(Attach(0x1200, 30));
    // Unplugged after Initialize, so that binding succeeds and only opening the device fails.
    // CreateDevice answers with its own code and keeps the transport's error in m_ulLastUSBError.
    bus.Unplug(driver->m_ulLocationID);
    EXPECT_EQ(dev.CreateDevice(), 0xD0010004u);
    EXPECT_EQ(dev.m_ulLastUSBError, platform::usb::kUsbErrNoDevice);
    EXPECT_FALSE(dev.m_bDeviceCreated);
}

// The step always fails with 0xD0020001, and the caller normally gets what the error mapping makes
// of it. If the mapping answers 0, the step's own code is returned, so a closed device is not
// reported as created.
TEST_F(DevCtlLifecycle, FailedCreationStepClosesTheDevice)
{
    struct Case {
        const char* step;
        QVResult mapped;   // what the class's error mapping answers
        QVResult expected; // what CreateDevice answers
    };
    const Case cases[] = {
        {"DoCheckDeviceCondition", 0xD0040001, 0xD0040001},
        {"DoCheckScanReady", 0xD0040002, 0xD0040002},
        {"DoCreateDevice", 0xD0040003, 0xD0040003},
        // The device is closed even when the mapping says "ignore": that is still a failure.
        {"DoCreateDevice", 0, 0xD0020001},
    };
    ASSERT_NO_FATAL_FAILURE(Attach(0x1200, 30));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // The same device serves all cases; a result left from the case before would stop creation
        // at an earlier step than the one meant.
        dev.results.clear();
        dev.calls.clear();
        dev.results[c.step] = 0xD0020001;
        dev.mapError = c.mapped;
        EXPECT_EQ(dev.CreateDevice(), c.expected);
        EXPECT_FALSE(dev.m_bDeviceCreated);
        EXPECT_FALSE(driver->bValid);
        EXPECT_TRUE(LockIsFree(driver.get()));
        // The mapping is the last operation recorded, so DoReleaseDevice is not run for a device
        // whose creation failed.
        EXPECT_EQ(dev.calls.back(), "DoCheckReturnError");
    }
}

// The fixture's virtual clock, with a step run after each sleep on the sleeping thread.
class SteppedClock : public platform::Clock {
public:
    // Keeps a reference to the inner clock, which must outlive this object.
    SteppedClock(platform::VirtualClock& inner, std::function<void()> afterSleep)
        : m_inner(inner), m_afterSleep(std::move(afterSleep))
    {
    }
    TimePoint Now() const override { return m_inner.Now(); }
    WallTime WallNow() const override { return m_inner.WallNow(); }
    // Sleeps first and then runs the step, so the step sees a total that already includes this
    // sleep.
    void SleepFor(Duration d) override
    {
        m_inner.SleepFor(d);
        m_afterSleep();
    }
    // Only passes on to the inner clock; the step does not run after a timed wait.
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Duration timeout,
                 const std::function<bool()>& pred) override
    {
        return m_inner.WaitFor(lock, cv, timeout, pred);
    }

private:
    platform::VirtualClock& m_inner;
    std::function<void()> m_afterSleep;
};

TEST_F(DevCtlLifecycle, CreateWaitsForABusyLock)
{
    ASSERT_NO_FATAL_FAILURE(Attach(0x1200, 30));
    QVDeviceLock other;
    ASSERT_EQ(QVDeviceLock::TryLock(driver.get(), &other), 0u);
    // The other holder lets go once creation has waited 9 ms: on the waiting thread, so a
    // loaded machine cannot let the bounded wait run out first.
    SteppedClock stepped(*clock, [&] {
        // The step runs after every later sleep too, and OwnsLock keeps it from unlocking a second
        // time.
        if (clock->Slept() >= std::chrono::milliseconds(9) && other.OwnsLock())
            other.Unlock();
    });
    platform::SetClock(&stepped);
    EXPECT_EQ(dev.CreateDevice(), 0u);
    // Must come before stepped goes out of scope, or the global clock would point to a destroyed
    // object. The check above is an EXPECT, so this line is reached even when it fails.
    platform::SetClock(&*clock);
    EXPECT_FALSE(other.OwnsLock());
    EXPECT_GE(clock->Slept(), std::chrono::milliseconds(9));
}

TEST_F(DevCtlLifecycle, KT900CreationSwitchesBatchModeAndCopiesOccupancy)
{
    ASSERT_NO_FATAL_FAILURE(Attach(0x132B, 16));
    // Set before creation, because CreateDevice copies the flags into the device while it runs.
    // The third flag stays at its default to show that each is copied on its own.
    dev.occupancy.bOccupied = true;
    dev.occupancy.bCloudEnabled = true;
    ASSERT_EQ(dev.CreateDevice(), 0u);
    EXPECT_TRUE(Called(dev, "DoBatch(true)"));
    EXPECT_TRUE(dev.m_bOccupied);
    EXPECT_TRUE(dev.m_bCloudEnabled);
    EXPECT_FALSE(dev.m_bOccupiedByTool);
    EXPECT_FALSE(dev.m_bBatchSwitching);
    // Needed before the second half: a device that is already created would be refused before its
    // hardware status is asked for.
    ASSERT_EQ(dev.ReleaseDevice(), 0u);

    dev.results["GetHardwareStatus"] = 0xD0020004;
    // The mapping answers whatever this field holds, so the same code is put here to see it come
    // back from CreateDevice.
    dev.mapError = 0xD0020004;
    EXPECT_EQ(dev.CreateDevice(), 0xD0020004u);
    EXPECT_FALSE(dev.m_bDeviceCreated);
}

// The expected number of DoBatch(false) calls depends on the type when the lock is free: two for
// type 16, one for type 23, none for type 30. With the lock held elsewhere it is none in each busy
// case.
TEST_F(DevCtlLifecycle, ReleaseSwitchesBatchModeOffOnlyUnderTheLock)
{
    struct Case {
        uint16_t product;
        uint8_t type;
        bool busy;
        int batchOffCalls;
    };
    const Case cases[] = {
        {0x132B, 16, false, 2}, {0x132B, 16, true, 0}, {0x13F4, 32, true, 0},
        {0x128D, 23, false, 1}, {0x128D, 23, true, 0}, {0x1200, 30, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << (c.busy ? " busy" : " free"));
        // Frees the port used by the round before, since Attach plugs each scanner in at the same
        // place.
        bus.Unplug(0x01100000);
        dev.calls.clear();
        ASSERT_NO_FATAL_FAILURE(Attach(c.product, c.type));
        ASSERT_EQ(dev.CreateDevice(), 0u);
        dev.calls.clear();
        QVDeviceLock other;
        // Taken only after creation, which needs the lock itself.
        if (c.busy) {
            ASSERT_EQ(QVDeviceLock::TryLock(driver.get(), &other), 0u);
        }
        // A busy lock does not make the release fail: it skips the batch switch and still closes
        // the device.
        EXPECT_EQ(dev.ReleaseDevice(), 0u);
        EXPECT_EQ(std::count(dev.calls.begin(), dev.calls.end(), "DoBatch(false)"), c.batchOffCalls);
        EXPECT_TRUE(Called(dev, "DoReleaseDevice"));
        EXPECT_FALSE(driver->bValid);
        // The holder's lock is still held: release never gives back a lock it did not take.
        EXPECT_EQ(LockIsFree(driver.get()), !c.busy);
    }
}

TEST_F(DevCtlLifecycle, StartAndStop)
{
    ASSERT_NO_FATAL_FAILURE(Attach(0x1200, 30));
    EXPECT_EQ(dev.StopScan(), 0u);
    // The first stop set m_bStopScan, and a repeated stop is refused until Start clears it.
    EXPECT_EQ(dev.StopScan(), 0xD004000Au);
    EXPECT_TRUE(dev.m_bStopScan);

    // Stale values, so that the checks after Start show it resets them.
    dev.m_ulImageProcessError = 5;
    g_bCheckMemory = true;
    ASSERT_EQ(dev.Start(), 0u);
    EXPECT_TRUE(dev.m_bScanning);
    EXPECT_FALSE(dev.m_bStopScan);
    EXPECT_EQ(dev.m_ulImageProcessError, 0u);
    EXPECT_FALSE(g_bCheckMemory);

    // The scan started above is still marked as running, so a false flag after the first failing
    // step means that Start cleared it.
    for (const char* step : {"DoCheckPropList", "CreateMainScanThread"}) {
        dev.results.clear();
        dev.results[step] = 0xD0030001;
        EXPECT_EQ(dev.Start(), 0xD0030001u) << step;
        EXPECT_FALSE(dev.m_bScanning) << step;
    }
}

TEST_F(DevCtlLifecycle, StartWaitsWhileTheSystemSleeps)
{
    ASSERT_NO_FATAL_FAILURE(Attach(0x1200, 30));
    dev.m_bSystemSleeping = true;
    // The thread watches virtual time, which moves on only through the sleeps inside Start;
    // yielding in real time leaves that total alone.
    std::thread wake([&] {
        while (clock->Slept() < std::chrono::milliseconds(300))
            std::this_thread::yield();
        dev.m_bSystemSleeping = false;
    });
    // An EXPECT, so that the join is reached on failure as well; destroying a thread that is still
    // joinable ends the process.
    EXPECT_EQ(dev.Start(), 0u);
    wake.join();
    auto slept = std::chrono::duration_cast<std::chrono::milliseconds>(clock->Slept()).count();
    EXPECT_GE(slept, 300);
    // Start polls in steps of 100 ms. It may sleep a few steps more before it sees the flag
    // change, so the test asks for a multiple of 100 and not for exactly 300.
    EXPECT_EQ(slept % 100, 0);
}

TEST_F(DevCtlLifecycle, ScanPrepareStopsAtTheFirstFailingStep)
{
    const std::vector<std::string> steps = {"DoCheckScanReady", "DoScanModeSetting", "DoSetWindowInfo", "DoADFCheck",
                                            "DoSendLUTTable",   "DoTryLampOn",       "DoCheckQTThreadSafe"};
    ASSERT_NO_FATAL_FAILURE(Attach(0x1200, 30));
    // Removes the entry that Initialize left during Attach, so that the list can be compared as a
    // whole.
    dev.calls.clear();
    dev.m_ulSheetImgIndex = 4;
    EXPECT_EQ(dev.ScanPrepare(), 0u);
    EXPECT_EQ(dev.calls, steps);
    EXPECT_EQ(dev.m_ulSheetImgIndex, 0u);
    for (size_t i = 0; i < steps.size(); ++i) {
        dev.calls.clear();
        dev.results.clear();
        // Each step fails with a code of its own: for index 2, DoSetWindowInfo answers 0xD0040012,
        // and ScanPrepare must return that code after exactly three calls. No DoCheckReturnError
        // appears, so the code is passed on unmapped.
        dev.results[steps[i]] = 0xD0040010 + uint32_t(i);
        EXPECT_EQ(dev.ScanPrepare(), 0xD0040010 + uint32_t(i));
        EXPECT_EQ(dev.calls, std::vector<std::string>(steps.begin(), steps.begin() + long(i) + 1));
    }
}

TEST_F(DevCtlLifecycle, CarrierSheetResetsReachThePortableClass)
{
    dev.a3Pending = true;
    // Passed as the base class pointer; the reset still has to find the fake's QVA3SheetHolder
    // methods behind it.
    QVDevCtl::ResetJ2180A3Flag(&dev);
    EXPECT_FALSE(dev.a3Pending);
    QVDevCtl::ResetKT300A3FlagWhenStopScan(&dev);
    EXPECT_EQ(dev.a3StopCleanups, 1);
    QVDevCtl::ResetJ2180A3Flag(nullptr); // no device: nothing
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A transport whose device lock could not be made: every path that needs the lock fails
// with the lock's code and never gives back a lock it does not hold.
class DevCtlWithoutLock : public test::DevCtlFixture {
protected:
    // The flag is put back before the base TearDown, which may still release the device, and
    // before the driver is destroyed along with the fixture. The driver is null if a test ends
    // before Attach makes it.
    void TearDown() override
    {
        if (driver)
            driver->m_bDeviceLockValid = true; // so the semaphore is closed and unlinked
        DevCtlFixture::TearDown();
    }
};

TEST_F(DevCtlWithoutLock, FailedLockFailsTheOperation)
{
    ASSERT_NO_FATAL_FAILURE(Attach(0x132B, 16));
    // Cleared after Attach, so the driver looks as if its lock had failed while everything else is
    // set up normally.
    driver->m_bDeviceLockValid = false;
    EXPECT_EQ(dev.CreateDevice(), kQVErrNoSemaphore);
    EXPECT_FALSE(dev.m_bDeviceCreated);
    EXPECT_FALSE(driver->bValid);
    // The lock is taken before the first device check, so none of the checks may have run.
    EXPECT_EQ(std::count(dev.calls.begin(), dev.calls.end(), "DoCheckDeviceCondition"), 0);

    QV_PROP reset{};
    reset.id = kPropConsumeCount2;
    // A non-zero count shows that the refused reset leaves the stored property alone as well as
    // the device.
    dev.m_stProp.CONSUME_COUNT2 = 5;
    EXPECT_EQ(dev.WriteProps(&reset, 1), kQVErrNoSemaphore);
    EXPECT_EQ(dev.m_stProp.CONSUME_COUNT2, 5u);
    QV_PROPVALUE v{};
    EXPECT_EQ(dev.ReadProps(kPropConsumeCount1, &v), kQVErrNoSemaphore);
    EXPECT_EQ(std::count(dev.calls.begin(), dev.calls.end(), "DoClearCount(1)"), 0);
    EXPECT_EQ(std::count(dev.calls.begin(), dev.calls.end(), "DoGetCount"), 0);

    // Creation needs the lock, so it works again for that one call and is then taken away for the
    // release. With a free lock this type would switch batch mode off.
    driver->m_bDeviceLockValid = true;
    ASSERT_EQ(dev.CreateDevice(), 0u);
    driver->m_bDeviceLockValid = false;
    dev.calls.clear();
    EXPECT_EQ(dev.ReleaseDevice(), 0u); // the release itself goes on, without the batch switch
    EXPECT_EQ(std::count(dev.calls.begin(), dev.calls.end(), "DoBatch(false)"), 0);
    EXPECT_FALSE(dev.m_bDeviceCreated);
}

TEST_F(DevCtlLifecycle, ReduceBleedThroughTablesOfTheProduct)
{
    ASSERT_NO_FATAL_FAILURE(Attach(0x1200, 30));
    // Files of 256 and 768 bytes are accepted as tables, while the one of 100 bytes is not.
    test::WriteFile(resources / "rbt1.lut", std::string(256, '\x01'));
    test::WriteFile(resources / "rbt3.lut", std::string(768, '\x03'));
    test::WriteFile(resources / "bad.lut", std::string(100, '\x02'));
    QV_RBT_TABLE_RECORD table[3] = {};
    // strncpy adds no terminator to a text of 20 or more characters; the names used here are
    // shorter.
    auto put = [](QV_RBT_TABLE_RECORD& r, int i, const char* s) { std::strncpy(r.szNames[i], s, 20); };
    // Entry 0 of a record names the product and the entries after it are file names. The J2740
    // record comes first, so taking the first record blindly would load rbt3.lut into the first
    // place.
    put(table[0], 0, "Quorvane J2740");
    put(table[0], 1, "rbt3.lut");
    put(table[1], 0, "Quorvane J2180");
    put(table[1], 1, "missing.lut");
    put(table[1], 2, "rbt1.lut");
    put(table[1], 3, "bad.lut");
    put(table[1], 4, "rbt3.lut");
    // Left uninitialised on purpose of the check below: the call has to write all 11 entries, with
    // null in those it does not use.
    GAMMA_LUT* luts[11];
    ASSERT_EQ(dev.DoInitailizeRBTTable(table, luts), 0u);
    // Loaded tables are packed without gaps: the files in entries 2 and 4 of the record end up at
    // indexes 0 and 1.
    EXPECT_NE(luts[0], nullptr); // rbt1 (missing.lut and bad.lut are skipped)
    EXPECT_NE(luts[1], nullptr); // rbt3
    for (int i = 2; i < 11; ++i)
        EXPECT_EQ(luts[i], nullptr);
    // The caller owns the loaded tables and has to release each one.
    QvSvcReleaseGammaLUT(luts[0]);
    QvSvcReleaseGammaLUT(luts[1]);

    driver->m_usProductID = 0x9999;
    // A marker that is not a real table and must not be released; it only shows that an unknown
    // product still gets its entries set to null, with 0 as the result.
    luts[0] = reinterpret_cast<GAMMA_LUT*>(1);
    EXPECT_EQ(dev.DoInitailizeRBTTable(table, luts), 0u);
    EXPECT_EQ(luts[0], nullptr);
}

} // namespace
} // namespace qv
