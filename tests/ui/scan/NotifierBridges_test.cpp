// The two notifier bridges with their real helper programs on a private session bus that
// also carries a mock desktop notification service: a message becomes one notification
// through the device-message helper, "Connect Message" 0 keeps it back, a chosen link comes
// back to the manager from the helper that was started, the check-scan status reaches its
// helper one second later, and closing a bridge twice is harmless.
#include <unistd.h>

#include <QDBusConnection>


#include <gtest/gtest.h>

#include "app/coordinator/QVUIController.h"
#include "app/shell/SiblingApps.h"
#include "app/support/FakeWindows.h"
#include "app/support/RecordingScanJobPort.h"
#include "platform/clock/VirtualClock.h"
#include "support/HelperTestBus.h"
#include "support/NotificationMock.h"
#include "settings/QVMainConfig.h"
#include "support/TempHome.h"
#include "ui/scan/ClockTimer.h"
#include "ui/scan/NoticeFakes.h"
#include "ui/scan/QVCheckScanMessageController.h"
#include "ui/scan/QVDevChangeMessageController.h"

namespace {

using namespace qv;
using namespace qv::ui;
using namespace std::chrono_literals;
using platform::PlistDictionary;
using test::ServeUntil;
using test::NotificationBus;

NotificationBus& Bus() { return NotificationBus::Instance(); }

constexpr long kConnectMessageKey = 96;

class NotifierBridgeTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        if (!Bus().ready())
            GTEST_SKIP() << "no notification mock";
        ASSERT_EQ(manager.receiver.Start(), 0);
    }
    void TearDown() override { manager.receiver.Stop(); }

    static void SetConnectMessage(long value)
    {
        settings::QVMainConfig config;
        ASSERT_EQ(config.openConfig(0), 0);
        config.saveConfigValue(value, kConnectMessageKey);
        config.closeConfig();
    }
    static PlistDictionary Message(const std::string& content, int64_t linkID)
    {
        return {{"bundleID", "com.kyr.QuorvaneManager"}, {"icon", "scanner"}, {"title", "Quorvane Manager"},
                {"content", content}, {"linkContent", "Preferences"}, {"linkID", linkID}};
    }

    test::NoticeServices services;
    test::ManagerReceiver manager;
};

TEST_F(NotifierBridgeTest, AMessageBecomesOneNotificationAndItsLinkComesBackFromTheHelper)
{
    const size_t before = Bus().Notified().size();
    QVDevChangeMessageController bridge;
    bridge.launch(); // returns at once: the helper comes up while the loop turns
    SetConnectMessage(1);
    EXPECT_EQ(bridge.openWithRecievedData(Message("zk-7342 is connected.", 1001)), 0);
    ASSERT_TRUE(ServeUntil([&] { return Bus().Notified().size() == before + 1; }));
    EXPECT_NE(Bus().Notified().back().find("zk-7342 is connected."), std::string::npos) << Bus().Notified().back();
    const pid_t helper = bridge.helperProcess();
    ASSERT_GT(helper, 0);

    // Switched off: 2, and nothing reaches the desktop; the helper stays.
    SetConnectMessage(0);
    EXPECT_EQ(bridge.openWithRecievedData(Message("zk-7342 is disconnected.", 1001)), 2);
    ServeUntil([] { return false; }, 300);
    EXPECT_EQ(Bus().Notified().size(), before + 1);
    EXPECT_EQ(bridge.helperProcess(), helper);

    // The user chooses the link of the notification the helper showed.
    const uint id = uint(Bus().Notified().size()); // the mock numbers its notifications from 1
    ASSERT_TRUE(Bus().EmitActionInvoked(id, QStringLiteral("1001")));
    ASSERT_TRUE(ServeUntil([&] { return !manager.events.empty(); }));
    const platform::ReceivedEvent& e = manager.events.front();
    EXPECT_EQ(e.event.eventId, "cwnd");
    EXPECT_EQ(pid_t(e.sender.pid), helper);
    EXPECT_EQ(e.event.params, (PlistDictionary{{"para", PlistDictionary{{"code", PlistDictionary{{"linkID", 1001}}}}}}));

    bridge.close();
    EXPECT_EQ(bridge.helperProcess(), 0);
    EXPECT_NE(::kill(helper, 0), 0); // ended and reaped
    bridge.close();
}

TEST_F(NotifierBridgeTest, AMessageHandedOverBeforeTheHelperIsUpWaitsForIt)
{
    const size_t before = Bus().Notified().size();
    QVDevChangeMessageController bridge;
    SetConnectMessage(1);
    // Not launched yet: the message starts the helper and goes out once it owns its name.
    EXPECT_EQ(bridge.openWithRecievedData(Message("kT300 battery is low.", 0)), 0);
    EXPECT_FALSE(bridge.helper().isReady());
    ASSERT_TRUE(ServeUntil([&] { return Bus().Notified().size() == before + 1; }));
    EXPECT_TRUE(bridge.helper().isReady());
}

TEST_F(NotifierBridgeTest, TheCheckScanStatusGoesOutOneSecondLater)
{
    platform::ScopedVirtualClock clock;
    test::Log log;
    test::RecordingScanJobPort scan{log};
    app::QVUIController coordinator{scan};
    g_pUIController = &coordinator;
    QVCheckScanMessageController bridge;
    bridge.launch();
    ASSERT_TRUE(ServeUntil([&] { return bridge.helper().isReady(); }));
    const PlistDictionary status{{"Active", false}, {"Title", "Quorvane Manager"}, {"Message", "Quorvane Manager is busy."}};
    EXPECT_EQ(bridge.openWithRecievedData(status), 0);
    clock->Advance(999ms);
    ClockTimer::FireDue();
    ServeUntil([] { return false; }, 100);
    EXPECT_FALSE(coordinator.checkScanMassageOpenning());
    clock->Advance(1ms);
    ClockTimer::FireDue();
    EXPECT_TRUE(coordinator.checkScanMassageOpenning());
    g_pUIController = &services;

    const pid_t helper = bridge.helperProcess();
    ASSERT_GT(helper, 0);
    bridge.close();
    bridge.close();
    EXPECT_EQ(bridge.helperProcess(), 0);
    EXPECT_NE(::kill(helper, 0), 0);
}

TEST_F(NotifierBridgeTest, AMissingHelperProgramLosesTheMessageWithoutBlocking)
{
    QVDevChangeMessageController bridge;
    bridge.helper().setProgram("/nonexistent/quorvane-device-message");
    SetConnectMessage(1);
    EXPECT_EQ(bridge.openWithRecievedData(Message("lost", 0)), 0);
    EXPECT_EQ(bridge.helperProcess(), 0);
    bridge.close();
}

} // namespace
