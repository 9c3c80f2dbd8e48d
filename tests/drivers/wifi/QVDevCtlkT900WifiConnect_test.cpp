// Opening a Wi-Fi scanner: reservation with the password, the refusals, the private
// cross-process lock file and the device semaphore.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <utility>

#include "WifiDeviceFixture.h"
#include "core/keychain/ScannerPasswords.h"
#include "drivers/cmdblock/WifiLockFile.h"
#include "platform/keychain/SecretStore.h"
#include "platform/wifi/WifiWire.h"

namespace qv::test {
namespace {

namespace ww = qv::platform::wifiwire;

TEST_F(WifiDeviceTest, AFoundKT900OpensWithItsPasswordAndReleases)
{
    Make(16);
    ASSERT_EQ(Open(), 0u);
    EXPECT_TRUE(dev->m_bDeviceCreated);
    EXPECT_EQ(scanner->ReservedBy(), kTestHostId);
    EXPECT_EQ(std::string(dev->m_stProp.FIRMWARE_REVISION, 4), "1.05");
    EXPECT_EQ(driver.m_usUSBVersion, 0x1000); // the bus-speed code of a Wi-Fi connection
    EXPECT_EQ(dev->m_stProp.DEVICEINFOMATION, 1);
    EXPECT_EQ(*dev->m_dictDevice.find("MacAddress")->string(), "02:00:5e:10:20:30");
    EXPECT_EQ(Open(), kQVErrDeviceAlreadyOpen);

    EXPECT_EQ(dev->ReleaseDevice(true), 0u);
    EXPECT_FALSE(dev->m_bDeviceCreated);
    EXPECT_FALSE(scanner->ReservedBy());
    // A release ends nothing when no job was opened; the lock file is free again.
    EXPECT_TRUE(RequestsOf(ww::kEndJob).empty());
    EXPECT_TRUE(dev->LockWifiScanner());
    dev->UnlockWifiScanner();
    EXPECT_EQ(dev->ReleaseDevice(true), kQVErrDeviceNotCreated);
}

TEST_F(WifiDeviceTest, RefusedOpeningsLeaveTheObjectClosedAndTheLocksFree)
{
    struct Case {
        const char* name;
        std::function<void(sim::SimWifiOptions&)> options;
        std::function<void(sim::SimWifiScanner&)> scanner;
        std::string password;
        QVResult expected;
        bool reachesTheScanner;
    };
    const Case cases[] = {
        {"wrong password", {}, {}, "wrong-pass", platform::QVSVCPCWIFI_ERR_SCANNER_RESERVE_WRONGPWD, true},
        {"password too long", {}, {}, std::string(64, 'p'), platform::QVSVCPCWIFI_ERR_INVALID_PARAM, false},
        {"interface version 2", [](sim::SimWifiOptions& o) { o.useIFVersion = 2; }, {}, kPassword,
         platform::QVSVCPCWIFI_ERR_INTERNAL_NOT_SUPPORT, false},
        {"held by another host", {}, [](sim::SimWifiScanner& s) { s.SetHeldByOtherHost(true); }, kPassword,
         kQVErrReservation, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimWifiOptions options;
        if (c.options)
            c.options(options);
        Make(16, options);
        if (c.scanner)
            c.scanner(*scanner);
        const platform::PlistValue found = Find();
        const size_t before = scanner->ConnectionsAccepted();
        EXPECT_EQ(dev->CreateDevice(found, c.password, 30, {}), c.expected);
        EXPECT_FALSE(dev->m_bDeviceCreated);
        EXPECT_FALSE(scanner->ReservedBy());
        EXPECT_EQ(scanner->ConnectionsAccepted() > before, c.reachesTheScanner);
        EXPECT_EQ(dev->LockDevice(), 0u) << "the semaphore was not given back";
        dev->UnlockDevice();
        EXPECT_TRUE(dev->LockWifiScanner()) << "the lock file was not given up";
        dev->UnlockWifiScanner();
        TearDown();
    }
}

TEST_F(WifiDeviceTest, AnotherProcessHoldingTheLockFileRefusesWithoutAnyNetworkCall)
{
    Make(16);
    const platform::PlistValue found = Find();
    const std::string path = cmdblock::WifiLockFilePath();
    ASSERT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(getenv("XDG_RUNTIME_DIR")));
    // The child takes the lock and holds it until the parent writes to the pipe.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(release[0], &c, 1);
        _exit(0);
    }
    // Bounded: a child that never gets the lock fails the test rather than holding it.
    ::close(std::exchange(ready[1], -1));
    ::close(std::exchange(release[0], -1));
    pollfd told{ready[0], POLLIN, 0};
    char ok = 0;
    if (::poll(&told, 1, 30'000) != 1 || ::read(ready[0], &ok, 1) != 1 || ok != 'y') {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
        ::close(release[1]);
        FAIL() << "the other process did not take the lock file";
    }
    const size_t before = scanner->ConnectionsAccepted();
    EXPECT_EQ(dev->CreateDevice(found, kPassword, 30, {}), kQVErrWifiScannerInUse);
    EXPECT_EQ(scanner->ConnectionsAccepted(), before);
    EXPECT_FALSE(dev->m_bDeviceCreated);
    (void)!::write(release[1], "x", 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], release[1]})
        ::close(fd);
    // Once the other process is gone the scanner opens.
    EXPECT_EQ(dev->CreateDevice(found, kPassword, 30, {}), 0u);
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(WifiDeviceTest, ALockFileThatIsALinkIsNotUsed)
{
    Make(16);
    const std::string path = cmdblock::WifiLockFilePath();
    const auto target = home.path() / "elsewhere";
    std::filesystem::create_symlink(target, path);
    EXPECT_FALSE(dev->LockWifiScanner());
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(dev->CreateDevice(Find(), kPassword, 30, {}), kQVErrWifiScannerInUse);
}

TEST_F(WifiDeviceTest, SemaphoresAreNumberedPerObjectAndAnswerBusyWhenHeld)
{
    Make(16);
    const uint32_t next = g_uiWifiLockID;
    QVDevCtlkT900Wifi second(finder.get());
    const std::string expected = "/wifiScanner.devicelock" + std::to_string(next) + "." + std::to_string(getuid());
    EXPECT_EQ(std::string(second.m_szSemName), expected);
    EXPECT_EQ(g_uiWifiLockID, next + 1);
    ASSERT_TRUE(second.m_bSemValid);
    EXPECT_EQ(second.LockDevice(), 0u);
    EXPECT_EQ(second.LockDevice(), kQVErrLockBusy);
    EXPECT_EQ(dev->LockDevice(), 0u); // another object's semaphore is its own
    EXPECT_EQ(second.UnlockDevice(), 0u);
    EXPECT_EQ(dev->UnlockDevice(), 0u);
    // Without a semaphore the answer is "none", which callers do not retry.
    second.m_bSemValid = false;
    EXPECT_EQ(second.LockDevice(), kQVErrNoSemaphore);
    second.m_bSemValid = true;
}

// The first connection keeps the scanner's key in the keychain beside its password; the next
// one uses it and derives nothing (it goes through even while derivations for the scanner
// wait after wrong guesses). Storing the same password keeps the key; a new one drops it.
TEST_F(WifiDeviceTest, TheFirstConnectionKeepsTheScannersKeyForTheNext)
{
    if (!platform::SecretServiceAvailable())
        GTEST_SKIP() << "no Secret Service on the session bus";
    sim::SimWifiOptions options;
    const std::string mac = options.UseMacOfThisProcess();
    Make(16, options);
    ASSERT_EQ(Open(), 0u);
    ASSERT_EQ(dev->ReleaseDevice(true), 0u);
    std::string kept;
    ASSERT_EQ(copyScannerKey(&kept, mac), 0);
    EXPECT_EQ(kept.substr(0, 2), "0e"); // the scanner's cost, 14
    EXPECT_EQ(kept.find(kPassword), std::string::npos);

    EXPECT_EQ(Open("guess-1"), platform::QVSVCPCWIFI_ERR_SCANNER_RESERVE_WRONGPWD);
    EXPECT_EQ(Open("guess-2"), platform::QVSVCPCWIFI_ERR_SCANNER_RESERVE_WRONGPWD);
    EXPECT_NE(Open("guess-3"), 0u); // waits
    ASSERT_EQ(Open(), 0u);
    ASSERT_EQ(dev->ReleaseDevice(true), 0u);

    // Storing the password the key came from (as the callers do right after the connection
    // that proved it) keeps the key.
    const std::string same = kPassword;
    ASSERT_EQ(savePassword(&same, &mac, &mac), 0);
    std::string still;
    ASSERT_EQ(copyScannerKey(&still, mac), 0);
    EXPECT_EQ(still, kept);

    const std::string password = "new-pass";
    ASSERT_EQ(savePassword(&password, &mac, &mac), 0);
    std::string none;
    EXPECT_EQ(copyScannerKey(&none, mac), kKeychainNoItem);
    EXPECT_EQ(deletePassword(&mac, &mac), 0);
    ResetScannerPasswordCache();
}

} // namespace
} // namespace qv::test
