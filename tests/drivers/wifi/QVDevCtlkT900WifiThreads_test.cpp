// The kT300's battery poll on virtual time, a release while a job holds the device
// semaphore, and a scan-button event from the scanner.
#include "WifiDeviceFixture.h"
#include "platform/wifi/WifiWire.h"

namespace qv::test {
namespace {

namespace ww = qv::platform::wifiwire;

// Waits (real time, bounded) until pred holds.
template <typename Pred> bool WaitUntil(Pred pred, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!pred() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return pred();
}

TEST_F(WifiDeviceTest, TheBatteryThreadPostsTheStateEachSecond)
{
    Make(32);
    scanner->Model().SetBattery(true, false, 57);
    ASSERT_EQ(Open(), 0u);
    // Only the battery poll sleeps on the virtual clock from here: the gaps between the
    // posts that follow the next one are its own pauses.
    dev->DestroyContinueScanThread();
    const size_t first = monitor.Posts("ktbt").size() + 1;
    ASSERT_TRUE(WaitUntil([&] { return monitor.Posts("ktbt").size() >= first + 4; }));
    ASSERT_EQ(dev->ReleaseDevice(true), 0u);
    EXPECT_FALSE(dev->m_thBattery.joinable());
    const auto posts = monitor.Posts("ktbt");
    for (size_t i = first + 1; i < posts.size(); ++i)
        EXPECT_EQ(posts[i].at - posts[i - 1].at, std::chrono::seconds(1));
    EXPECT_EQ(*posts[0].info->at("kt300_battery_status").integer(), 3);
    EXPECT_EQ(*posts[0].info->at("kt300_battery_power").integer(), 57);
    uint32_t state = 0, level = 0;
    EXPECT_EQ(dev->GetBatteryInfo(&state, &level), kQVErrDeviceNotCreated);
}

TEST_F(WifiDeviceTest, TheKT900HasNoPollingThreadsAndNoBattery)
{
    Make(16);
    ASSERT_EQ(Open(), 0u);
    EXPECT_FALSE(dev->m_thBattery.joinable());
    EXPECT_FALSE(dev->m_thContinueScan.joinable());
    uint32_t state = 7, level = 7;
    EXPECT_EQ(dev->GetBatteryInfo(&state, &level), 0u);
    EXPECT_EQ(state + level, 14u);
}

TEST_F(WifiDeviceTest, ReleaseWhileAJobHoldsTheSemaphoreKeepsThatHold)
{
    Make(32);
    ASSERT_EQ(Open(), 0u);
    ASSERT_TRUE(Hold());
    ASSERT_EQ(dev->DoBatch(true), 0u);
    dev->UnlockDevice();
    // The reading thread's hold.
    ASSERT_TRUE(Hold());
    EXPECT_EQ(dev->ReleaseDevice(true), 0u);
    EXPECT_TRUE(RequestsOf(ww::kEndJob).empty()); // no job end while another holds the semaphore
    EXPECT_FALSE(scanner->ReservedBy());
    EXPECT_FALSE(dev->m_thBattery.joinable());
    EXPECT_FALSE(dev->m_thContinueScan.joinable());
    EXPECT_EQ(dev->LockDevice(), kQVErrLockBusy) << "the reader's hold was given back";
    EXPECT_EQ(dev->UnlockDevice(), 0u);
}

TEST_F(WifiDeviceTest, AScanButtonEventReachesTheController)
{
    Make(16);
    ASSERT_EQ(Open(), 0u);
    scanner->Model().PressButton(1);
    ASSERT_TRUE(scanner->SendEvent(platform::kQvWifiEventScanButton));
    EXPECT_TRUE(WaitUntil([&] { return controller.clicks == 1; }));
}

} // namespace
} // namespace qv::test
