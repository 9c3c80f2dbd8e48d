// The application's own start-up wiring, run through: codes posted by a worker through the
// installed bridge, the modal gate of a message box, the settings store's message box and
// its help page.
#include "app/shell/ApplicationWiring.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <QTimer>

#include <gtest/gtest.h>

#include "app/windows/HelpPages.h"
#include "app/bridge/MainThreadQueue.h"
#include "app/windows/MessageBoxes.h"
#include "app/QtLoop.h"
#include "core/Localization.h"
#include "core/support/FakeCoreServices.h"
#include "devicectl/QVDeviceRegistry.h"
#include "settings/ConfigEnvironment.h"
#include "settings/PreferencesDomain.h"
#include "platform/folders/Folders.h"
#include "support/TempHome.h"
#include "devicectl/FakeDevCtl.h"

namespace {

using namespace qv;
using namespace qv::app;

// The coordinator's window type, as the message boxes read and set it.
class WindowTypeUI : public test::FakeUIController {
public:
    int getScanIntValueWithType(int kind) override { return kind == 11 ? windowType : -1; }
    void setWindowTypeWhenWindowOpen(int type) override
    {
        windowType = type;
        history.push_back(type);
    }
    int windowType = 0;
    std::vector<int> history;
};

class WiringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wiring.queue().SetHandler([this](const QVNotification& n) {
            seen.push_back(n.name);
            infos.push_back(n.userInfo);
        });
        SetHelpUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return url.find('#') == std::string::npos || anchorsWork;
        });
    }
    void TearDown() override { SetHelpUrlOpener(nullptr); }

    WindowTypeUI ui;
    ApplicationWiring wiring;
    std::vector<std::string> seen;
    std::vector<std::optional<UserInfo>> infos;
    std::vector<std::string> opened;
    bool anchorsWork = true;
};

TEST_F(WiringTest, CodesPostedWhileAMessageBoxIsUpArriveAfterItCloses)
{
    ui.windowType = 25; // the Wi-Fi scanner list
    int typeWhileUp = -1;
    std::vector<std::string> seenWhileUp;
    test::AnswerNextBox([&](QMessageBox* box) {
        typeWhileUp = ui.windowType;
        std::thread([] {
            UserInfo info;
            info.emplace("Auto_Sleep_Device_Type", platform::PlistValue(int64_t(32)));
            UserInfo battery;
            battery.emplace("kt300_battery_power", platform::PlistValue(int64_t(5)));
            SendNotificationQueueToMonitor(FourCC("dvcg"));
            SendNotificationQueueToMonitorToUSerInfo(FourCC("sclk"), 2, &info);
            SendNotificationQueueToMonitorToUSerInfo(FourCC("dbas"), 2, &info);
            SendNotificationQueueToMonitorToUSerInfo(FourCC("ktbt"), 2, &battery);
            SendNotificationErrorCodeToMonitor(0xD00400A1, 1);
            SendNotificationQueueToMonitor(FourCC("scfn"));
        }).join();
        test::TurnLoop(); // the box's own loop serves the queue
        seenWhileUp = seen;
        box->defaultButton()->click();
    });
    MsgNotify("title", "text");
    EXPECT_EQ(typeWhileUp, 20);
    EXPECT_EQ(ui.windowType, 25);
    EXPECT_EQ(ui.history, (std::vector<int>{20, 25}));
    EXPECT_EQ(seenWhileUp, std::vector<std::string>{"kT300 Battery Low"});
    test::TurnLoop();
    // The scan button and the device error are lost; the sleep notice comes back bare.
    EXPECT_EQ(seen, (std::vector<std::string>{"kT300 Battery Low", "DevChange", "DevBatterySleep", "ScanFinish"}));
    ASSERT_EQ(infos.size(), 4u);
    EXPECT_TRUE(infos[0]);
    EXPECT_FALSE(infos[2]);
}

TEST_F(WiringTest, YesNoAndOkCancelBoxesAnswerTheirButtons)
{
    struct Case {
        std::function<int()> open;
        const char* press;
        int result;
    } cases[] = {
        {[] { return MsgNotifyYESOrNO("t", "x"); }, "Yes", 1},
        {[] { return MsgNotifyYESOrNO("t", "x"); }, "No", 0},
        {[] { return MsgNotifyOKOrCancel("t", "x"); }, "OK", 1},
        {[] { return MsgNotifyOKOrCancel("t", "x"); }, "Cancel", 0},
        {[] { return MsgNotifyYESOrNOWithHelp("t", "x", nullptr, 0); }, "No", 0},
        {[] { return MsgNotifyOKOrCancelWithHelp("t", "x", nullptr); }, "OK", 1},
    };
    for (const Case& c : cases) {
        ui.windowType = 14;
        QString shown;
        test::AnswerNextBox([&](QMessageBox* box) {
            shown = box->informativeText();
            QAbstractButton* b = test::ButtonWithText(box, c.press);
            ASSERT_NE(b, nullptr) << c.press;
            b->click();
        });
        EXPECT_EQ(c.open(), c.result) << c.press;
        EXPECT_EQ(shown, "x");
        EXPECT_EQ(ui.windowType, 14);
    }
}

TEST_F(WiringTest, SettingsStoreFailureShowsItsMessageWithAHelpButtonThatKeepsTheBoxUp)
{
    QString text;
    bool stillUpAfterHelp = false;
    test::AnswerNextBox([&](QMessageBox* box) {
        text = box->informativeText();
        box->button(QMessageBox::Help)->click();
        stillUpAfterHelp = box->isVisible();
        box->defaultButton()->click();
    });
    // A settings folder that looks usable: the store's own words.
    test::TempHome home;
    std::filesystem::create_directories(platform::PreferencesFolder());
    settings::ConfigEnv().preferencesUnavailable(0xC0000003);
    EXPECT_EQ(text.toStdString(), "The settings file cannot be read or written. (c0000003)");
    EXPECT_TRUE(stillUpAfterHelp);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].starts_with("file://")) << opened[0];
    EXPECT_TRUE(opened[0].ends_with("/en.lproj/QuorvaneManagerHelp/topics/kyrqvmon/topic/help/settings-file.html"))
        << opened[0];
    EXPECT_EQ(ui.windowType, 0);
}

// The box of the store's writer that is up beside the rest (nothing waits for it); null
// while there is none. A modal one is never it.
QMessageBox* NoticeUp()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && !box->isModal())
            return box;
    return nullptr;
}

// Settings changes kept while another process held the store's lock, which then cannot be
// written: the user is told with the store's message, on the main thread, in a notice that
// nothing waits for.
TEST_F(WiringTest, SettingsTheStoreCouldNotWriteOnceTheLockWasFreeAreToldWithItsMessage)
{
    test::TempHome home;
    settings::PreferencesDomain domain("com.test.WiringUnwritten");
    const std::filesystem::path file = domain.File();
    std::filesystem::create_directories(file.parent_path());
    const int holder = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    domain.Set("value", platform::PlistValue("mine"));
    EXPECT_TRUE(domain.Synchronize());
    std::filesystem::create_directories(file / "inside"); // a folder in the file's place: the write fails
    bool modal = false;
    QTimer modalWatch; // a modal box would hold the loop below: it is seen and answered
    QObject::connect(&modalWatch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            modal = true;
            box->defaultButton()->click();
        }
    });
    modalWatch.start(5);
    ::close(holder);
    QMessageBox* notice = nullptr;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
         !(notice = NoticeUp()) && !modal && std::chrono::steady_clock::now() < until;) {
        test::TurnLoop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(modal) << "the notice held the main loop";
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->informativeText().toStdString(), "The settings file cannot be read or written. (c0000001)");
    notice->defaultButton()->click();
}

TEST_F(WiringTest, HelpPagesOpenWithTheirAnchorOrWithoutIt)
{
    const std::string page = LocalizedString("AlertFailToGetDataFileURL");
    const std::string anchor = "fix";
    EXPECT_EQ(LocateHelpPage(&page, &anchor), 0);
    anchorsWork = false; // a browser that cannot take the anchor still shows the page
    EXPECT_EQ(LocateHelpPage(&page, &anchor), 0);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_TRUE(opened[0].ends_with("settings-file.html#fix"));
    EXPECT_TRUE(opened[1].ends_with("settings-file.html#fix"));
    EXPECT_TRUE(opened[2].ends_with("settings-file.html"));

    const std::string search = "INDEX.html"; // the search topic, in any letter case, has no topic folder
    const std::string missing = "no-such-page.html";
    EXPECT_EQ(LocateHelpPage(nullptr, nullptr), -50);
    EXPECT_EQ(LocateHelpPage(&missing, nullptr), -43);
    EXPECT_EQ(LocateHelpPage(&search, nullptr), -43); // taken as it stands: INDEX.html is not there
    const std::string index = "index.html";
    EXPECT_EQ(LocateHelpPage(&index, nullptr), 0);
    EXPECT_TRUE(opened.back().ends_with("/QuorvaneManagerHelp/index.html")) << opened.back();
    EXPECT_EQ(RegistHelpBook(), 0);
}

TEST_F(WiringTest, DeviceReferencePostedBeforeAReplugResolvesToNothing)
{
    test::FakeDevCtl first, second;
    const QVDeviceRef ref = DeviceRegistry().Attach(1, &first);
    std::thread([ref] {
        UserInfo info;
        info.emplace(kDevicePointerKey, DeviceRefToValue(ref));
        SendNotificationQueueToMonitorToUSerInfo(FourCC("sclk"), 2, &info);
    }).join();
    // Unplugged and plugged again before the main loop reads the report.
    DeviceRegistry().Detach(1);
    const QVDeviceRef now = DeviceRegistry().Attach(1, &second);
    test::TurnLoop();
    ASSERT_EQ(infos.size(), 1u);
    auto posted = DeviceRefFromValue(&infos[0]->at(kDevicePointerKey));
    ASSERT_TRUE(posted);
    EXPECT_EQ(DeviceRegistry().Resolve(*posted), nullptr);
    EXPECT_EQ(DeviceRegistry().Resolve(now), &second);
    DeviceRegistry().Detach(1);
}

TEST_F(WiringTest, AlertTextsAndCodes)
{
    struct Case {
        const char* message;
        int16_t code;
        const char* text;
    } cases[] = {
        {"Disk", 0, "Disk"},
        {"Disk", 38, "Disk\nError Code: 26"},
        {"Disk", -4960, "Disk\nError Code: ffffeca0"},
        {nullptr, 1, "\nError Code: 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MsgAlertText(c.message, c.code), c.text);

    // A missing title or format shows nothing at all.
    MsgAlertWithErrCode(nullptr, "%d", 1);
    MsgAlertWithErrCode("t", nullptr, 1);
    EXPECT_TRUE(ui.history.empty());

    QString shown;
    test::AnswerNextBox([&](QMessageBox* box) {
        shown = box->informativeText();
        box->defaultButton()->click();
    });
    MsgAlertWithErrCode("t", "Failed %s (%d) %n", -5);
    EXPECT_EQ(shown.toStdString(), "Failed %s (-5) %n");
}

} // namespace
