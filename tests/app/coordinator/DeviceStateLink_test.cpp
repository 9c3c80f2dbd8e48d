// The coordinator's reads of a connected scanner while the scanner is at work: a scan, a
// connect's calibration or the book scanner's shading load hold the device's lock for as long
// as they last, and every device change refreshes the device list on the main thread.
#include "scan/ScanControllerFixture.h"

#include "app/coordinator/AskManagerKeychainItem.h"
#include "app/coordinator/QVDeviceStateLink.h"
#include "support/ServeEvents.h"
#include "devicectl/QVDeviceLock.h"

namespace qv::test {
namespace {

TEST_F(ScanControllerTest, TheKindOfAScannerAtWorkIsReadWithoutWaitingForItsLock)
{
    auto scanner = PlugFirstGeneration(1, 2);
    Start();
    QVDevCtl* device = controller->m_DeviceCtl;
    ASSERT_NE(device, nullptr);
    app::QVDeviceStateLink link(controller.get());
    const app::DeviceFacts idle = link.deviceFacts(0);
    ASSERT_EQ(idle.hardwareType, 1);

    QVDeviceLock work; // the scanner at work
    ASSERT_EQ(QVDeviceLock::TryLock(device->m_pobjQVUSBDriver, &work), 0u);
    const auto slept = clock->Slept();
    const app::DeviceFacts kind = link.deviceKind(0);
    EXPECT_EQ(clock->Slept(), slept) << "the device list waited for the scanner";
    EXPECT_EQ(kind.hardwareType, idle.hardwareType);
    EXPECT_EQ(kind.usbType, idle.usbType);
    EXPECT_EQ(kind.powerType, idle.powerType);
    EXPECT_EQ(kind.firmware, idle.firmware);

    // The page count is the scanner's answer: it waits for the lock.
    (void)link.deviceFacts(0);
    EXPECT_GE(clock->Slept() - slept, std::chrono::milliseconds(QVDeviceLock::kMaxWaitMs));
    work.Unlock();
    EXPECT_EQ(link.deviceFacts(0).pageCount, idle.pageCount);
}

// The link's keychain question is answered to the scan controller the answer registers the
// reception port with: once that controller is gone, nothing is answered.
TEST_F(ScanControllerTest, TheKeychainsAnswerIsDroppedOnceItsControllerIsGone)
{
    app::QVDeviceStateLink link(controller.get());
    bool answered = false;
    link.askManagerKeychainItemExist([&](bool) { answered = true; });
    controller.reset();
    // An answer asked for later by a living object comes after the first one's.
    QObject alive;
    bool control = false;
    app::AskManagerKeychainItem(&alive, [&](bool) { control = true; });
    for (int i = 0; i < 500 && !control; ++i)
        ServeEventsFor(10);
    ASSERT_TRUE(control);
    ServeEventsFor(300);
    EXPECT_FALSE(answered) << "answered to a controller that is gone";
}

} // namespace
} // namespace qv::test
