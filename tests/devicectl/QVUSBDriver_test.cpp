// The USB transport over the virtual bus: opening by location, pipes, time-outs and locks.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <gtest/gtest.h>

#include <utility>

#include "FakeScanServices.h"
#include "devicectl/QVDeviceLock.h"
#include "devicectl/QVUSBDriver.h"
#include "platform/clock/VirtualClock.h"
#include "platform/folders/PrivateSemaphore.h"
#include "sim/usb/SimDevice.h"
#include "support/OtherUser.h"

namespace qv {
namespace {

using platform::usb::UsbEndpointDirection;
using platform::usb::UsbTransferType;
using platform::usb::VirtualUsbBus;
using sim::SimDevice;

// Transports under test meet simulated scanners on a virtual bus. Waits run on a virtual clock, so
// a time-out of a minute costs no real time.
class QVUSBDriverTest : public ::testing::Test {
protected:
    std::shared_ptr<SimDevice> Plug(uint16_t product, uint8_t port, uint32_t* location = nullptr)
    {
        auto dev = std::make_shared<SimDevice>(product);
        uint32_t loc = dev->PlugInto(bus, 1, {port});
        if (location)
            *location = loc;
        return dev;
    }

    // The first member is built first and destroyed last, so the virtual clock is in place for the
    // whole life of the bus.
    platform::ScopedVirtualClock clock;
    test::FakeScanServices services;
    VirtualUsbBus bus;
};

TEST_F(QVUSBDriverTest, OpensOnlyTheDeviceAtItsLocationAmongTwoOfOneProduct)
{
    uint32_t first = 0, second = 0;
    auto a = Plug(0x1200, 1, &first);
    auto b = Plug(0x1200, 2, &second);
    QVUSBDriver driver(30, &bus);
    // The location must be set before OpenDevice. It is what tells the two scanners apart, since
    // their product ids are equal.
    driver.m_ulLocationID = second;

    ASSERT_EQ(driver.OpenDevice(), 0u);
    EXPECT_TRUE(driver.bValid);
    EXPECT_EQ(driver.m_usbDeviceRef.locationId, second);
    EXPECT_EQ(driver.m_ulLastError, 0u);
    const uint8_t cmd[] = {1, 2, 3};
    ASSERT_EQ(driver.RawWriteData(cmd, sizeof cmd), 0u);
    // An open that went by product alone could have picked this first scanner; it must see no
    // traffic.
    EXPECT_TRUE(a->Received().empty());
    ASSERT_EQ(b->Received().size(), 1u);
    EXPECT_EQ(b->Received()[0], std::vector<uint8_t>(cmd, cmd + 3));

    b->QueueReply({9, 8, 7, 6});
    uint8_t buf[16] = {};
    uint32_t got = 0;
    // A reply shorter than the buffer is a success: four of sixteen bytes arrive, and got tells
    // how many are valid.
    ASSERT_EQ(driver.RawReadData(buf, sizeof buf, &got), 0u);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(buf[0], 9);
    EXPECT_EQ(driver.m_usUSBVersion, 0x0200);
}

TEST_F(QVUSBDriverTest, OpenFailures)
{
    struct Case {
        const char* name;
        std::function<void(QVUSBDriver&)> setUp;
        uint32_t lastError;
    };
    // Holds the scanner plugged by the second case after its set-up function has returned. It is
    // declared before the cases because that function captures it by reference.
    std::vector<std::shared_ptr<SimDevice>> keep;
    const Case cases[] = {
        {"no scanner", [](QVUSBDriver& d) { d.m_ulLocationID = 0x01100000; }, platform::usb::kUsbErrNoDevice},
        {"only at another location",
         [&](QVUSBDriver& d) {
             // A scanner of a known product is present, but the transport is aimed at another
             // location and must not settle for it.
             keep.push_back(Plug(0x1200, 3));
             d.m_ulLocationID = 0x01900000;
         },
         platform::usb::kUsbErrNoDevice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVUSBDriver driver(30, &bus);
        c.setUp(driver);
        // The result is the same general failure for both cases; the cause can be read from
        // m_ulLastError.
        EXPECT_EQ(driver.OpenDevice(), kQVErrGeneral);
        EXPECT_FALSE(driver.bValid);
        EXPECT_EQ(driver.m_ulLastError, c.lastError);
    }
}

TEST_F(QVUSBDriverTest, InterfaceWithoutTwoBulkPipesCannotBeOpened)
{
    // The first shape has no output pipe. The second has both directions, but its output pipe is
    // of the interrupt type and must not be accepted as a bulk pipe.
    const std::vector<std::vector<platform::usb::UsbEndpointInfo>> shapes = {
        {{0x81, UsbEndpointDirection::kIn, UsbTransferType::kBulk}},
        {{0x81, UsbEndpointDirection::kIn, UsbTransferType::kBulk},
         {0x02, UsbEndpointDirection::kOut, UsbTransferType::kInterrupt}},
    };
    uint8_t port = 1;
    for (const auto& endpoints : shapes) {
        uint32_t location = 0;
        auto dev = Plug(0x1200, port++, &location);
        dev->SetEndpoints(endpoints);
        QVUSBDriver driver(30, &bus);
        driver.m_ulLocationID = location;
        EXPECT_EQ(driver.OpenDevice(), kQVErrGeneral);
        EXPECT_FALSE(driver.bValid);
    }
}

TEST_F(QVUSBDriverTest, TransferOnClosedDriverFailsAndLeavesInterfaceLockFree)
{
    QVUSBDriver driver(30, &bus);
    uint8_t buf[4];
    uint32_t got = 0;
    EXPECT_EQ(driver.RawWriteData(buf, 4), 0xE0010001u);
    EXPECT_EQ(driver.RawReadData(buf, 4, &got), 0xE0010001u);
    // Taking and releasing the lock after the two failed transfers shows that their error paths
    // did not keep it.
    EXPECT_EQ(driver.LockInterface(), 0u);
    EXPECT_EQ(driver.UnlockInterface(), 0u);
}

TEST_F(QVUSBDriverTest, StalledReadTimesOutByHardwareType)
{
    // Hardware types below 20 wait 20 s, the others 60 s.
    const std::pair<uint8_t, int64_t> cases[] = {{0, 20000}, {16, 20000}, {30, 60000}};
    uint8_t port = 1;
    for (auto [type, expectMs] : cases) {
        SCOPED_TRACE(int(type));
        // The wait follows this value; the 30 given to the constructor is the same in each case.
        // 16 is below 20 and gives 20000 ms, 30 gives 60000 ms.
        services.hardware = type;
        uint32_t location = 0;
        auto dev = Plug(0x1200, port++, &location);
        QVUSBDriver driver(30, &bus);
        driver.m_ulLocationID = location;
        ASSERT_EQ(driver.OpenDevice(), 0u);
        uint8_t buf[8];
        uint32_t got = 0;
        auto start = platform::Now();
        // No reply was queued, so the read runs into its time-out.
        EXPECT_EQ(driver.RawReadData(buf, sizeof buf, &got), kQVErrGeneral);
        int64_t waited = platform::ElapsedMs(start, platform::Now());
        EXPECT_EQ(driver.m_ulLastError, platform::usb::kUsbErrTimeout);
        EXPECT_GE(waited, expectMs);
        // The margin of 100 ms allows for waiting in steps, yet is far too small for a 60 s wait
        // to pass as 20 s.
        EXPECT_LT(waited, expectMs + 100);
    }
}

TEST_F(QVUSBDriverTest, DeviceFaultsBecomeGeneralFailureWithThePlatformCode)
{
    using F = SimDevice::FaultKind;
    using D = SimDevice::Direction;
    // Each entry is a fault, the direction it strikes in and the platform code expected
    // afterwards. The caller sees the general failure each time, so m_ulLastError is what tells a
    // stall from an unplugged scanner.
    const std::tuple<F, D, uint32_t> cases[] = {
        {F::kStall, D::kIn, platform::usb::kUsbErrPipeStalled},
        {F::kStall, D::kOut, platform::usb::kUsbErrPipeStalled},
        {F::kShortReply, D::kOut, platform::usb::kUsbErrGeneral}, // a block sent in part is not sent
        {F::kUnplug, D::kIn, platform::usb::kUsbErrNoDevice},
    };
    uint8_t port = 1;
    for (auto [kind, dir, code] : cases) {
        uint32_t location = 0;
        auto dev = Plug(0x1200, port++, &location);
        QVUSBDriver driver(30, &bus);
        driver.m_ulLocationID = location;
        ASSERT_EQ(driver.OpenDevice(), 0u);
        dev->ScriptFault({kind, dir, 0, 2});
        uint8_t buf[8] = {};
        uint32_t got = 0;
        QVResult rc = dir == D::kIn ? driver.RawReadData(buf, sizeof buf, &got) : driver.RawWriteData(buf, 8);
        EXPECT_EQ(rc, kQVErrGeneral);
        EXPECT_EQ(driver.m_ulLastError, code);
    }
}

TEST_F(QVUSBDriverTest, ShortReplyDeliversWhatTheDeviceSent)
{
    uint32_t location = 0;
    auto dev = Plug(0x1200, 1, &location);
    QVUSBDriver driver(30, &bus);
    driver.m_ulLocationID = location;
    ASSERT_EQ(driver.OpenDevice(), 0u);
    // The device sends 3 of the 13 queued bytes. For a read this is a success with got at 3,
    // whereas a write cut short fails in the test above.
    dev->ScriptFault({SimDevice::FaultKind::kShortReply, SimDevice::Direction::kIn, 0, 3});
    dev->QueueReply(std::vector<uint8_t>(13, 0xAB));
    uint8_t buf[13] = {};
    uint32_t got = 0;
    ASSERT_EQ(driver.RawReadData(buf, sizeof buf, &got), 0u);
    EXPECT_EQ(got, 3u);
}

// Tests that find a semaphore by its name number it from the process id, so that test
// processes running side by side (each counting from 0) do not replace each other's names.
void UseNamesOfThisProcess() { g_uiLockID = uint32_t(getpid()) * 4; }

TEST_F(QVUSBDriverTest, LockIsPerUserWithOwnerOnlyAccess)
{
    // This has to come before the transport is built, because the constructor forms the lock names
    // from the counter. One transport uses two numbers and each process id has four to itself:
    // process 1000 starts at 4000, process 1001 at 4004.
    UseNamesOfThisProcess();
    QVUSBDriver driver(30, &bus);
    ASSERT_TRUE(driver.m_bDeviceLockValid);
    ASSERT_TRUE(driver.m_bInterfaceLockValid);
    for (const char* name : {driver.m_szDeviceLockName, driver.m_szInterfaceLockName}) {
        std::string n(name);
        // The part after the last dot is the user id, which keeps the locks of different users
        // apart.
        EXPECT_EQ(n.substr(n.rfind('.') + 1), std::to_string(getuid()));
        struct stat st {};
        // On Linux a named semaphore is a file in /dev/shm, with "sem." in place of the leading
        // slash, so substr(1) removes the slash before the path is built.
        ASSERT_EQ(stat(("/dev/shm/sem." + n.substr(1)).c_str(), &st), 0) << n;
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(QVUSBDriverTest, GuardUnlocksOnlyWhatItLocked)
{
    QVUSBDriver driver(30, &bus);
    QVDeviceLock held;
    ASSERT_EQ(QVDeviceLock::TryLock(&driver, &held), 0u);
    {
        // This guard fails to get the lock and is destroyed at the end of the block. If its
        // destructor posted anyway, the attempt by the third guard would succeed.
        QVDeviceLock second;
        EXPECT_EQ(QVDeviceLock::TryLock(&driver, &second), kQVErrLockBusy);
        EXPECT_FALSE(second.OwnsLock());
    } // the failed guard gives nothing back
    QVDeviceLock third;
    EXPECT_EQ(QVDeviceLock::TryLock(&driver, &third), kQVErrLockBusy);

    // The move hands over the duty to unlock. The old guard must report that it owns nothing, or
    // the lock would be given back twice.
    QVDeviceLock moved = std::move(held);
    EXPECT_FALSE(held.OwnsLock());
    EXPECT_EQ(moved.Unlock(), 0u);
    EXPECT_EQ(moved.Unlock(), 0u); // a second unlock is a no-op, not a second post
    ASSERT_EQ(QVDeviceLock::TryLock(&driver, &third), 0u);
    // This is where an extra post would show: the semaphore would stand at 2 after the double
    // unlock, and this attempt would succeed beside the third guard.
    EXPECT_EQ(QVDeviceLock::TryLock(&driver, &held), kQVErrLockBusy);
}

TEST_F(QVUSBDriverTest, BusyLockIsRetriedEvery3ms)
{
    QVUSBDriver driver(30, &bus);
    QVDeviceLock holder;
    ASSERT_EQ(QVDeviceLock::TryLock(&driver, &holder), 0u);
    std::atomic<bool> giveUp{false};
    // The virtual clock moves on as the waiter sleeps, so this thread lets go once the waiter has
    // slept 30 ms in total. Unlocking from another thread works because a semaphore has no owning
    // thread.
    std::thread release([&] {
        while (clock->Slept() < std::chrono::milliseconds(30))
            std::this_thread::yield();
        holder.Unlock();
    });
    QVDeviceLock lock;
    EXPECT_EQ(QVDeviceLock::Lock(&driver, &lock, 3, &giveUp), 0u);
    release.join();
    EXPECT_TRUE(lock.OwnsLock());
    auto slept = std::chrono::duration_cast<std::chrono::milliseconds>(clock->Slept()).count();
    // The waiter may sleep a little longer than 30 ms before the other thread notices, so the
    // total is not fixed. It must still be a multiple of 3, since each retry follows one 3 ms
    // sleep.
    EXPECT_GE(slept, 30);
    EXPECT_EQ(slept % 3, 0);
}

// Another user creates the lock names of the victim before it starts, open to all and taken
// (value 0): the victim must neither open them nor wait on them, and still get its locks.
TEST_F(QVUSBDriverTest, LockNamesSquattedByAnotherUserAreNotUsed)
{
    if (!test::CanChangeUser())
        GTEST_SKIP() << "needs a second uid";
    UseNamesOfThisProcess();
    // The names must be predicted before the victim's transport exists: it takes this number for
    // the device lock and the next one for the interface lock.
    const uint32_t first = g_uiLockID;
    const std::string device = "/qvusbd.devicelock" + std::to_string(first) + "." + std::to_string(test::kVictimUid);
    const std::string iface =
        "/qvusbd.interfacelock" + std::to_string(first + 1) + "." + std::to_string(test::kVictimUid);
    ASSERT_EQ(0, test::RunAsUser(test::kNeighbourUid, [&] {
                  for (const std::string& name : {device, iface}) {
                      // O_EXCL makes the call fail if the name already exists, so a return of 0
                      // proves that both semaphores belong to the neighbour.
                      sem_t* s = sem_open(name.c_str(), O_CREAT | O_EXCL, 0666, 0);
                      if (s == SEM_FAILED)
                          return 1;
                      sem_close(s);
                  }
                  return 0;
              }));
    // Each check returns its own number, and the final expectation prints it, so a failure tells
    // which step went wrong: 3 means a name of the neighbour was used, 5 that the device lock was
    // not obtained within 30 ms.
    const int victim = test::RunAsUser(test::kVictimUid, [&] {
        QVUSBDriver driver(30, &bus);
        if (!driver.m_bDeviceLockValid || !driver.m_bInterfaceLockValid)
            return 2;
        if (device == driver.m_szDeviceLockName || iface == driver.m_szInterfaceLockName)
            return 3;
        if (!platform::SemaphoreIsPrivate(driver.m_szDeviceLockName) ||
            !platform::SemaphoreIsPrivate(driver.m_szInterfaceLockName))
            return 4;
        QVDeviceLock lock;
        // Bounded: a taken lock would end this wait on the virtual clock, never hang.
        if (QVDeviceLock::Lock(&driver, &lock, 3, nullptr, 30) != 0)
            return 5;
        if (driver.LockInterface() != 0 || driver.UnlockInterface() != 0)
            return 6;
        return 0;
    });
    // Named semaphores outlive the processes that made them, so both are removed before the result
    // is checked.
    sem_unlink(device.c_str());
    sem_unlink(iface.c_str());
    EXPECT_EQ(0, victim);
}

TEST_F(QVUSBDriverTest, LockWaitEndsAfterItsBound)
{
    QVUSBDriver driver(30, &bus);
    QVDeviceLock holder;
    ASSERT_EQ(QVDeviceLock::TryLock(&driver, &holder), 0u);
    // The difference is used below, so sleeps made before this point do not count.
    const auto before = clock->Slept();
    QVDeviceLock lock;
    EXPECT_EQ(QVDeviceLock::Lock(&driver, &lock, 3, nullptr, QVDeviceLock::kMainThreadMaxWaitMs), kQVErrLockBusy);
    EXPECT_FALSE(lock.OwnsLock());
    // Equality means that the wait uses its whole bound and that the last sleep does not run past
    // it.
    EXPECT_EQ(clock->Slept() - before, std::chrono::milliseconds(QVDeviceLock::kMainThreadMaxWaitMs));
}

TEST_F(QVUSBDriverTest, LockHeldByAnotherProcessIsBusy)
{
    UseNamesOfThisProcess();
    QVUSBDriver driver(30, &bus);
    // The semaphore is opened here: the child, a copy of a process with other threads, makes
    // no call that could wait on a lock one of them held at the fork.
    sem_t* sem = sem_open(driver.m_szDeviceLockName, 0);
    ASSERT_NE(sem, SEM_FAILED) << driver.m_szDeviceLockName;
    // One pipe for each direction: the child reports that it holds the lock, and the parent's byte
    // later tells it to let go.
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 'L' means the child has taken the lock, 'E' that the wait failed.
        char c = sem_wait(sem) == 0 ? 'L' : 'E';
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);
        sem_post(sem);
        // _exit skips destructors and exit handlers, so the child does not tear down its copies of
        // the fixture and the test framework.
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies early gives end of file at
    // once instead of costing the full 30 s. The exchange leaves -1 behind, so the old number
    // cannot be closed again after it has been reused.
    close(std::exchange(toParent[1], -1));
    close(std::exchange(toChild[0], -1));
    pollfd held{toParent[0], POLLIN, 0};
    char c = 0;
    // An end of file also wakes poll, but read then returns 0 and not 1, so it counts as not told.
    const bool told = poll(&held, 1, 30'000) == 1 && read(toParent[0], &c, 1) == 1;
    if (!told)
        kill(child, SIGKILL);
    if (!told || c != 'L') {
        waitpid(child, nullptr, 0);
        sem_close(sem);
        FAIL() << (told ? "the other process could not take the lock" : "the other process never said it holds the lock");
    }
    QVDeviceLock lock;
    EXPECT_EQ(QVDeviceLock::TryLock(&driver, &lock), kQVErrLockBusy);
    (void)!write(toChild[1], "x", 1);
    close(std::exchange(toChild[1], -1));
    int status = 0;
    // The child posts the semaphore before it exits, so after this wait the lock is certainly free
    // for the attempt below.
    waitpid(child, &status, 0);
    sem_close(sem);
    EXPECT_EQ(QVDeviceLock::TryLock(&driver, &lock), 0u);
    close(toParent[0]);
}

} // namespace
} // namespace qv
