// The device-message helper in this process, on a private bus with a mock notification
// service: messages from its launcher become notifications, others are refused, and only
// the link of a notification it showed goes back to the manager.
#include "devicemessage/DeviceMessageHelper.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/events/EventSend.h"
#include "support/HelperTestBus.h"
#include "support/NotificationMock.h"

namespace {

using namespace qv;
using platform::PlistDictionary;
using test::NotificationBus;
using test::ServeUntil;

class DeviceMessageHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!busReady)
            GTEST_SKIP() << "no notification mock";
        helper.Register();
        ASSERT_EQ(receiver.Start(), 0);
        ASSERT_EQ(manager.receiver.Start(), 0);
    }
    void TearDown() override
    {
        receiver.Stop();
        manager.receiver.Stop();
    }
    size_t Shown() const { return NotificationBus::Instance().Notified().size(); }
    static int Send(const PlistDictionary& message)
    {
        return platform::SendEvent(platform::EventTargetForName(platform::notifier::kDeviceMessageBusName),
                                   {"Qvdm", "opwd", {{"para", PlistDictionary{{"code", message}}}}});
    }

    // First: the bus every connection below is made on.
    const bool busReady = NotificationBus::Instance().ready();
    const platform::EventTarget self = platform::EventTargetForName(platform::notifier::kDeviceMessageBusName);
    platform::EventReceiver receiver{self.busName, self.objectPath};
    devicemessage::DeviceMessageHelper helper{receiver, ::getpid(), "com.kyr.QuorvaneManager"};
    test::ManagerReceiver manager;
};

TEST_F(DeviceMessageHelperTest, MessagesOfTheLauncherAreShownAndTheirLinkGoesBack)
{
    const size_t before = Shown();
    ASSERT_EQ(Send({{"title", "Quorvane Manager"}, {"content", "J840 is connected."}, {"linkContent", "Open"},
                    {"linkID", 1002}, {"icon", "QuorvaneMonitor.icns"}}),
              0);
    ASSERT_TRUE(ServeUntil([&] { return Shown() == before + 1 && !helper.shown().empty(); }));
    const std::string call = NotificationBus::Instance().Notified().back();
    for (const char* part : {"J840 is connected.", "Quorvane Manager", "\"1002\", \"Open\"", "desktop-entry"})
        EXPECT_NE(call.find(part), std::string::npos) << part << " in " << call;
    // The dock picture's file name means nothing here: the application's icon goes instead.
    EXPECT_EQ(call.find(".icns"), std::string::npos) << call;
    EXPECT_NE(call.find("com.kyr.QuorvaneManager\" \""), std::string::npos) << call;
    const uint id = helper.shown().begin()->first;

    // Another notification's action, or another action of this one: nothing.
    ASSERT_TRUE(NotificationBus::Instance().EmitActionInvoked(id + 100, QStringLiteral("1002")));
    ASSERT_TRUE(NotificationBus::Instance().EmitActionInvoked(id, QStringLiteral("default")));
    ServeUntil([] { return false; }, 300);
    EXPECT_TRUE(manager.events.empty());
    ASSERT_TRUE(NotificationBus::Instance().EmitActionInvoked(id, QStringLiteral("1002")));
    ASSERT_TRUE(ServeUntil([&] { return !manager.events.empty(); }));
    EXPECT_EQ(manager.events.front().event.eventId, "cwnd");
    EXPECT_EQ(manager.events.front().event.params,
              (PlistDictionary{{"para", PlistDictionary{{"code", PlistDictionary{{"linkID", 1002}}}}}}));

    // A message without a link is shown with no action to choose.
    ASSERT_EQ(Send({{"title", "Quorvane Manager"}, {"content", "J840 is going to sleep."}}), 0);
    ASSERT_TRUE(ServeUntil([&] { return Shown() == before + 2; }));
    EXPECT_NE(NotificationBus::Instance().Notified().back().find("[]"), std::string::npos);
}

TEST_F(DeviceMessageHelperTest, MessagesFromAnotherProcessAreRefused)
{
    const size_t before = Shown();
    const auto r = test::RunServing({"gdbus", "call", "--session", "--dest", self.busName, "--object-path",
                                     self.objectPath, "--method", "com.kyr.QuorvaneManager.Qvdm.opwd",
                                     "{'para': <{'code': <{'title': <'x'>, 'content': <'from elsewhere'>}>}>}"});
    EXPECT_EQ(r.status, 0) << r.output;
    // Malformed messages from the launcher are dropped too.
    ASSERT_EQ(platform::SendEvent(self, {"Qvdm", "opwd", {{"para", "not a dictionary"}}}), 0);
    ServeUntil([] { return false; }, 300);
    EXPECT_EQ(Shown(), before);
}

} // namespace
