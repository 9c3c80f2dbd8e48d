// The check-scan helper in this process on a private bus: the launcher's status fills and
// shows its window, a status from another process is refused, and closing the window
// (Escape, the button) reports 'cscl' to the manager once per showing.
#include "checkscanmessage/CheckScanMessageHelper.h"

#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/events/EventSend.h"
#include "platform/events/PrivateBus.h"
#include "support/HelperTestBus.h"
#include "support/WindowShot.h"

namespace {

using namespace qv;
using platform::PlistDictionary;
using test::ServeUntil;

class CheckScanMessageHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        helper.Register();
        ASSERT_EQ(receiver.Start(), 0);
        ASSERT_EQ(manager.receiver.Start(), 0);
    }
    void TearDown() override
    {
        receiver.Stop();
        manager.receiver.Stop();
    }
    int Send(const PlistDictionary& status)
    {
        return platform::SendEvent(self, {"qvcs", "opcs", {{"cspk", PlistDictionary{{"ManagerStatus", status}}}}});
    }

    // First: one bus for the process, since the sending connection is made once.
    const bool busUp = [] {
        static test::PrivateBus bus;
        return !bus.address().empty();
    }();
    const platform::EventTarget self = platform::EventTargetForName(platform::notifier::kCheckScanBusName);
    platform::EventReceiver receiver{self.busName, self.objectPath};
    checkscanmessage::CheckScanMessageHelper helper{receiver, ::getpid()};
    test::ManagerReceiver manager;
};

TEST_F(CheckScanMessageHelperTest, TheLaunchersStatusIsShownAndItsCloseReported)
{
    checkscanmessage::CheckScanMessageWindow& w = helper.window();
    ASSERT_EQ(Send({{"Active", true}, {"Title", "Quorvane Manager"},
                    {"Message", "Ledger Filer is running. Quit Ledger Filer before you scan again."}}),
              0);
    ASSERT_TRUE(ServeUntil([&] { return w.isVisible(); }));
    EXPECT_EQ(w.titleLabel()->text(), "Quorvane Manager");
    EXPECT_EQ(w.messageLabel()->text(), "Ledger Filer is running. Quit Ledger Filer before you scan again.");
    for (QWidget* c : w.findChildren<QWidget*>())
        EXPECT_FALSE(c->accessibleName().isEmpty());
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(&w, "CheckScanMessageWindow")));

    QTest::keyClick(&w, Qt::Key_Escape);
    ASSERT_TRUE(ServeUntil([&] { return !manager.events.empty(); }));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(manager.events.front().event.eventId, "cscl");
    // A window already closed reports nothing more.
    w.close();
    ServeUntil([] { return false; }, 200);
    EXPECT_EQ(manager.events.size(), 1u);

    // Shown again by the next status; its button closes it.
    ASSERT_EQ(Send({{"Active", false}, {"Title", "Quorvane Manager"}, {"Message", "Busy."}}), 0);
    ASSERT_TRUE(ServeUntil([&] { return w.isVisible(); }));
    w.closeButton()->click();
    ASSERT_TRUE(ServeUntil([&] { return manager.events.size() == 2; }));
}

TEST_F(CheckScanMessageHelperTest, StatusesFromAnotherProcessAreRefused)
{
    const auto r = test::RunServing({"gdbus", "call", "--session", "--dest", self.busName, "--object-path",
                                     self.objectPath, "--method", "com.kyr.QuorvaneManager.qvcs.opcs",
                                     "{'cspk': <{'ManagerStatus': <{'Title': <'x'>, 'Message': <'elsewhere'>}>}>}"});
    EXPECT_EQ(r.status, 0) << r.output;
    // A status not under "ManagerStatus" is dropped.
    ASSERT_EQ(platform::SendEvent(self, {"qvcs", "opcs", {{"cspk", PlistDictionary{{"Title", "no archive"}}}}}), 0);
    ServeUntil([] { return false; }, 300);
    EXPECT_FALSE(helper.window().isVisible());
}

} // namespace
