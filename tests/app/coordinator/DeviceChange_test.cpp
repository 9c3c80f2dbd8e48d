// Device changes and their messages: the notice chosen per change, the message texts and
// icons per mode, the coordinator's device answers, the battery message once per connection,
// the quiet period after a sleep report and the power-off settings on connection.
#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <filesystem>

#include "app/coordinator/DeviceChangeNotice.h"
#include "app/coordinator/DeviceMessages.h"
#include "app/coordinator/QVUIController.h"
#include "app/windows/WindowFactory.h"
#include "app/support/FakeDeviceState.h"
#include "app/support/FakeWindows.h"
#include "app/support/RecordingScanJobPort.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "settings/NConfigMethods.h"
#include "settings/QVMainConfig.h"
#include "platform/clock/VirtualClock.h"
#include "platform/folders/Folders.h"
#include "support/TempHome.h"

namespace {

using namespace qv;
using namespace qv::app;
using namespace std::chrono_literals;

// Within a block the facts build on each other: a row inherits what earlier rows of its block set,
// and the later facts show which cause wins over which. A changed or moved line therefore alters
// the rows after it too.
TEST(DeviceChangeNotice, UsbChangesTable)
{
    struct Case {
        const char* what;
        // Held by value, so a row keeps the facts as they were when it was added, although the
        // block goes on changing its own copy.
        DeviceChangeFacts f;
        int mode;
        NoticeName name;
    };
    // The plain case of a single scanner: one device after a connection, none after a loss, and
    // the combined type equal to its own type.
    auto facts = [](int type, bool connect) {
        DeviceChangeFacts f;
        f.type = type;
        f.connect = connect;
        f.deviceCount = connect ? 1 : 0;
        f.combinedType = type;
        return f;
    };
    std::vector<Case> cases;
    {
        auto f = facts(32, true);
        // The low-battery limit lies between these rows: 8 percent gives mode 3 and a notice, 10
        // percent gives mode 0 and no name. A reading that failed is handled like a good one and
        // not like an empty battery.
        f.reading = BatteryReading{1, 8};
        cases.push_back({"kT300 at 8 %", f, 3, NoticeName::OfType});
        f.reading = BatteryReading{1, 10};
        cases.push_back({"kT300 at 10 %", f, 0, NoticeName::None});
        f.reading.reset();
        cases.push_back({"kT300 battery unreadable", f, 0, NoticeName::None});
        f.reading = BatteryReading{1, 50};
        f.cloudEnabled = true;
        cases.push_back({"kT300 cloud offered", f, 7, NoticeName::None});
    }
    {
        auto f = facts(16, false);
        // Three causes in rising order: a mobile device alone gives mode 2, the cloud tool on top
        // of it gives 12, and the cloud switched on as well gives 9.
        f.occupiedByMobile = true;
        cases.push_back({"kT900 taken by a mobile device", f, 2, NoticeName::OfType});
        f.cloudToolHolds = true;
        cases.push_back({"kT900 taken by the cloud tool", f, 12, NoticeName::OfType});
        f.cloudMode = 1;
        f.cloudEnabledIgnoringOccupancy = true;
        cases.push_back({"kT900 taken by the cloud tool, cloud on", f, 9, NoticeName::OfType});
    }
    {
        auto f = facts(32, false);
        // After a loss there is no fresh reading, so the stored charge decides: 2 percent counts
        // as an empty battery and gives mode 4, 3 percent is a plain loss with mode 0.
        f.storedCharge = 2;
        cases.push_back({"kT300 lost with an empty battery", f, 4, NoticeName::OfType});
        f.storedCharge = 3;
        cases.push_back({"kT300 left", f, 0, NoticeName::OfType});
        // With one device still there the plain loss loses its name; the hand-over to the cloud
        // then sets mode 13 over it.
        f.deviceCount = 1;
        cases.push_back({"kT300 left beside another", f, 0, NoticeName::None});
        f.occupiedByCloud = true;
        cases.push_back({"handed to the cloud service", f, 13, NoticeName::None});
    }
    {
        auto f = facts(40, true);
        cases.push_back({"overhead connected", f, 0, NoticeName::None});
        f.connect = false;
        f.deviceCount = 1;
        // The combined type describes what remains after the loss. The device that left is a 40,
        // but the remaining 32 has a stored charge of 9, which is low, so the notice is its mode
        // 3.
        f.combinedType = 32;
        f.storedCharge = 9;
        cases.push_back({"overhead left beside a low kT300", f, 3, NoticeName::OfType});
        f.occupyStatus = 2;
        f.cloudMode = 1;
        cases.push_back({"overhead with the cloud handing", f, 9, NoticeName::None});
    }
    for (const Case& c : cases) {
        const DeviceChangeNotice n = ChooseUsbChangeNotice(c.f);
        EXPECT_EQ(n.mode, c.mode) << c.what;
        EXPECT_EQ(n.name, c.name) << c.what;
    }
    // Only a fresh reading keeps the battery report; the status of a cloud hand-over stays 2.
    auto f = facts(32, true);
    f.reading = BatteryReading{1, 50};
    EXPECT_FALSE(ChooseUsbChangeNotice(f).dropBattery);
    f.reading.reset();
    EXPECT_TRUE(ChooseUsbChangeNotice(f).dropBattery);
    // A 40 that leaves while the cloud is taking it over: the occupy status 2 has to come out as
    // the notice's status.
    f = facts(40, false);
    f.occupyStatus = 2;
    f.cloudMode = 1;
    EXPECT_EQ(ChooseUsbChangeNotice(f).status, 2);
}

TEST(DeviceChangeNotice, WifiChanges)
{
    DeviceChangeFacts f;
    f.type = 32;
    f.connect = false;
    // A charge of 1 counts as empty, as in the USB table, and the notice also reports it through
    // batteryLost.
    f.storedCharge = 1;
    DeviceChangeNotice n = ChooseWifiChangeNotice(f);
    EXPECT_EQ(n.mode, 4);
    EXPECT_TRUE(n.batteryLost);
    f.storedCharge.reset(); // a missing report counts as empty
    EXPECT_TRUE(ChooseWifiChangeNotice(f).batteryLost);
    // With 40 percent left the battery is no longer the cause, so cloud mode 1 together with
    // status 2 decides and gives mode 10.
    f.storedCharge = 40;
    f.cloudMode = 1;
    f.status = 2;
    EXPECT_EQ(ChooseWifiChangeNotice(f).mode, 10);
    // Being held by a mobile device through the tool wins over the cloud facts, which are still
    // set from the step before.
    f.occupiedByMobile = true;
    f.throughTool = true;
    n = ChooseWifiChangeNotice(f);
    EXPECT_EQ(n.mode, 2);
    EXPECT_EQ(n.name, NoticeName::OfType);
    DeviceChangeFacts c;
    c.type = 16;
    c.connect = true;
    // 156 is the combined number for a 16 and a 40 connected together, the same one the integer
    // query answers below. This is why the name is the one for several network devices.
    c.combinedType = 156;
    c.cloudEnabled = true;
    n = ChooseWifiChangeNotice(c);
    EXPECT_EQ(n.mode, 8);
    EXPECT_EQ(n.name, NoticeName::MultiNetwork);
}

TEST(DeviceMessages, TextsArgumentsAndIcons)
{
    DeviceMessageFacts f;
    f.deviceCount = 1;
    f.deviceConnected = true;
    f.connectKind = 1;
    f.name = "kT900";
    // In mode 2 this flag picks the text about the tool as well as the icon. It is cleared before
    // the battery cases below, which reuse the same facts.
    f.occupiedByTool = true;
    f.occupyStatus = 0;
    auto m = ChooseDeviceChangeMessage(2, f);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->textKey, "occupy by WifiTool Using");
    EXPECT_EQ(m->icon, "OccupyByToolQuorvaneMonitor.icns");
    EXPECT_EQ(m->linkKey, "LinkOccupyDeviceMessageContent");

    f.occupiedByTool = false;
    EXPECT_FALSE(ChooseDeviceChangeMessage(3, f)); // no battery report: no message
    // The mode stays 3 and only the battery status changes the text: 2 picks the battery wording,
    // 4 the USB wording. The name is handed over twice as an argument.
    f.batteryStatus = 2;
    m = ChooseDeviceChangeMessage(3, f);
    EXPECT_EQ(m->textKey, "BatteryBATTypeLowMessageContent");
    EXPECT_EQ(m->args, (std::vector<std::string>{"kT900", "kT900"}));
    EXPECT_EQ(m->icon, "BatteryLowQuorvaneMonitor.icns");
    f.batteryStatus = 4;
    EXPECT_EQ(ChooseDeviceChangeMessage(3, f)->textKey, "BatteryUSBTypeLowMessageContent");

    // Modes 9 and 10 keep their texts as picked: one device takes the several-devices text.
    f.name = "kT900";
    m = ChooseDeviceChangeMessage(9, f);
    EXPECT_EQ(m->textKey, "QvCloud_ON_Multi_Device_Connect_Pop_Contents");
    EXPECT_EQ(m->args, (std::vector<std::string>{"HW400", "kT900"}));
    // Once the connected device is itself the HW400, the second argument needs another source:
    // mode 9 takes the name of slot 1, mode 10 the network name.
    f.name = "HW400";
    f.slot1Name = "kT900";
    f.networkName = "Office kT900";
    EXPECT_EQ(ChooseDeviceChangeMessage(9, f)->args, (std::vector<std::string>{"HW400", "kT900"}));
    EXPECT_EQ(ChooseDeviceChangeMessage(10, f)->args, (std::vector<std::string>{"HW400", "Office kT900"}));

    // The connection texts follow the count, the icon type and the link.
    struct Row {
        int count;
        bool connected;
        int icon;
        int kind;
        const char* text;
    };
    // With one device, icon type 3 over kind 1 gives the USB power text and icon type 7 over kind
    // 2 the WiFi text, while type 1 gives the plain one. With two devices, type 4 gives the USB
    // power text and type 2 the plain one. With none it is a disconnection.
    for (const Row& r : {Row{1, true, 3, 1, "device connect USB power"}, Row{1, true, 7, 2, "device connect WiFi"},
                         Row{1, true, 1, 1, "device connect"}, Row{2, true, 4, 1, "MultiDeviceConnectUSBPower"},
                         Row{2, true, 2, 1, "MultiDeviceConnect"}, Row{0, false, 0, 1, "device disconnect"}}) {
        // New facts for each row, so that no occupancy or battery status from the cases above can
        // influence the text.
        DeviceMessageFacts g;
        g.deviceCount = r.count;
        g.deviceConnected = r.connected;
        g.dockIconType = r.icon;
        g.connectKind = r.kind;
        g.name = "J2460";
        EXPECT_EQ(ChooseDeviceChangeMessage(0, g)->textKey, r.text) << r.text;
    }
    // Facts left at their defaults describe no connected device, which is enough for the
    // disconnection's link and icon.
    DeviceMessageFacts g;
    EXPECT_EQ(ChooseDeviceChangeMessage(0, g)->linkKey, "LinkDisconnectDeviceMessageContent");
    EXPECT_EQ(ChooseDeviceChangeMessage(0, g)->icon, "DisconnectedQuorvaneMonitor.icns");
    EXPECT_EQ(ChooseDeviceSleepMessage(6, g).textKey, "BatterySleepDevMsgContent");
}

// Runs a whole coordinator against a fake device state, a recording scan port and a notifier that
// collects its messages. A test first changes the fake state and then reports the change, because
// the coordinator asks the port for what is connected.
class DeviceChangeTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(platform::PreferencesFolder());
        // The factory's registrations are static and outlive a test, so they are cleared before
        // and after each one.
        WindowFactory::Clear();
        // The notifier's maker has to be registered before the controller is built, so that the
        // fake is what it gets whenever it asks for one. Ownership goes to the caller of the
        // maker; the fixture keeps a bare pointer, valid only as long as that owner keeps the
        // notifier.
        WindowFactory::RegisterNotifier(NotifierKind::DeviceChange, [this] {
            auto n = std::make_unique<test::FakeNotifier>();
            notifier = n.get();
            return n;
        });
        ui = std::make_unique<QVUIController>(scan);
        ASSERT_EQ(ui->construct(), 0u);
        ui->setDeviceStatePort(&state);
    }
    void TearDown() override
    {
        // The controller goes first, while the ports it uses are still there. The maker is removed
        // next because it captured this fixture and must not be called once the fixture is gone.
        ui.reset();
        WindowFactory::Clear();
    }
    // Needs a notifier that has already been made, as the pointer is null until the maker has run;
    // a message without a content text fails the lookup.
    std::vector<std::string> Contents() const
    {
        std::vector<std::string> out;
        for (const UserInfo& m : notifier->messages)
            out.push_back(*m.at("content").string());
        return out;
    }

    // Time stands under the test's control, so the quiet period after a sleep report can be
    // crossed without real waiting.
    platform::ScopedVirtualClock clock;
    std::vector<std::string> log;
    test::RecordingScanJobPort scan{log};
    test::FakeDeviceState state;
    test::FakeNotifier* notifier = nullptr;
    std::unique_ptr<QVUIController> ui;
};

TEST_F(DeviceChangeTest, DeviceAnswersOfTheIntegerQuery)
{
    state.Connect({16, 40});
    // With a 16 and a 40 connected, type 0 answers their combined number, types 2 and 3 the two
    // hardware types one by one, and type 13 answers -1. The combined number is also what the name
    // format below turns into both names.
    EXPECT_EQ(ui->getScanIntValueWithType(0), 156);
    EXPECT_EQ(ui->getScanIntValueWithType(2), 16);
    EXPECT_EQ(ui->getScanIntValueWithType(3), 40);
    EXPECT_EQ(ui->getScanIntValueWithType(4), 2);
    EXPECT_EQ(ui->getScanIntValueWithType(13), -1);
    EXPECT_EQ(ui->creatDeviceNameByNameFormat(156), "kT900 and HW400");
    EXPECT_TRUE(ui->isCurrentDeviceConnecting(16));
    state.occ.mobile = true; // a scanner held by a mobile device is not connected here
    EXPECT_FALSE(ui->isCurrentDeviceConnecting(16));
    EXPECT_TRUE(ui->isCurrentDeviceConnecting(40));
}

TEST_F(DeviceChangeTest, LowBatteryMessageOncePerConnection)
{
    state.Connect({32});
    state.batteryLevel = 8;
    scan.hwType = 32;
    // The result is kQVErrGeneral although the message was shown, so the tests judge a device
    // change by its messages and not by this code.
    EXPECT_EQ(ui->deviceChange(32, true, 1), kQVErrGeneral);
    ASSERT_EQ(notifier->messages.size(), 1u);
    EXPECT_EQ(Contents()[0], FillFormat(LocalizedString("BatteryBATTypeLowMessageContent"), {"kT300", "kT300"}));
    EXPECT_EQ(*notifier->messages[0].at("icon").string(), "BatteryLowQuorvaneMonitor.icns");
    // Showing the message takes this permission away, and that silences the later reports of the
    // same connection.
    EXPECT_FALSE(ui->batteryMessageCanShow());

    // A later report of the same connection shows nothing more.
    UserInfo report{{"kt300_battery_power", platform::PlistValue(5)}, {"kt300_battery_status", platform::PlistValue(1)}};
    // The level has fallen further, from 8 to 5, so the count below stays at one because of the
    // permission and not because the battery is well.
    ui->setBatteryInfo(report);
    EXPECT_EQ(ui->openBatteryMessageResult(&report), 0);
    EXPECT_EQ(notifier->messages.size(), 1u);

    // A new connection shows it again; reports above 100 or without a level are refused.
    state.Connect({});
    // The three messages counted below are the first low-battery one, one for this loss and one
    // for the new connection, where the level is still 8.
    ui->deviceChange(32, false, 1);
    state.Connect({32});
    ui->deviceChange(32, true, 1);
    EXPECT_EQ(notifier->messages.size(), 3u);
    UserInfo wrong{{"kt300_battery_power", platform::PlistValue(120)}};
    EXPECT_EQ(ui->openBatteryMessageResult(&wrong), 3);
    // No report at all answers 0, the same as a report that is kept silent, and not the 3 of a
    // refused one.
    EXPECT_EQ(ui->openBatteryMessageResult(nullptr), 0);
}

TEST_F(DeviceChangeTest, WifiLossJustAfterASleepReportShowsNothing)
{
    state.Connect({32});
    state.connectKind = 2;
    UserInfo lost{{"DeviceInfo_HardwareType", platform::PlistValue(32)},
                  {"DeviceInfo_DeviceConnect", platform::PlistValue(false)},
                  {"DeviceInfo_Status", platform::PlistValue(1)},
                  {"DeviceInfo_NetworkQuorvaneName", platform::PlistValue("Desk kT300")}};
    ui->setBatteryInfo(UserInfo{{"kt300_battery_power", platform::PlistValue(60)}});
    // Forbidding the message stores the present time as the time of the sleep report; the quiet
    // period is measured from here.
    ui->setBatteryDevDisconnectMsgCanShow(false);
    // The loss comes 14 seconds after the sleep report, still inside the quiet period. The 2
    // seconds added further down make it 16, which is past it.
    clock->Advance(14s);
    state.Connect({});
    scan.connected = false;
    EXPECT_EQ(ui->deviceChangeWifi(&lost), kQVErrGeneral);
    EXPECT_TRUE(notifier->messages.empty());
    EXPECT_TRUE(ui->sleepQuietPeriod()); // the sleep time stays stored
    EXPECT_TRUE(ui->getDeviceWifiDisconnect());

    // The change dropped the battery report it had no fresh reading for.
    EXPECT_TRUE(ui->getBatteryInfo().empty());
    clock->Advance(2s);
    // The report has to be stored again, because the first loss dropped it and a missing one
    // counts as an empty battery. Without this line the second loss would be a lost-battery notice
    // (mode 4) and not the plain disconnection expected below.
    ui->setBatteryInfo(UserInfo{{"kt300_battery_power", platform::PlistValue(60)}});
    ui->deviceChangeWifi(&lost);
    ASSERT_EQ(notifier->messages.size(), 1u);
    // The message names the scanner by the network name of the report, "Desk kT300", and not by
    // its model.
    EXPECT_EQ(Contents()[0], FillFormat(LocalizedString("device disconnect"), {"Desk kT300"}));
    EXPECT_EQ(ui->deviceChangeWifi(nullptr), kQVErrGeneral);
}

TEST_F(DeviceChangeTest, RefusedStoredPasswordShowsThePasswordMessage)
{
    // A stored password the scanner refused: the password message, no link of its own.
    UserInfo refused{{"Wifi_Auto_Connected_Error_Code", platform::PlistValue(int64_t(0x20005))},
                     {"Wifi_Auto_Connected_Device_Info",
                      platform::PlistValue(platform::PlistDictionary{{"MacAddress", "02:aa:00:00:00:41"}})},
                     {"Wifi_Auto_Connected_PassWord", platform::PlistValue("typo")},
                     {"Wifi_Auto_Connected_Mode", platform::PlistValue(0)}};
    ui->doWifiAutoConnected(refused);
    ASSERT_EQ(notifier->messages.size(), 1u);
    // Compared without filling in arguments: the text carries no device name.
    EXPECT_EQ(Contents()[0], LocalizedString("PSWMessageContent"));
    EXPECT_EQ(*notifier->messages[0].at("linkID").integer(), 0);
}

TEST_F(DeviceChangeTest, PowerOffSettingsOnConnection)
{
    // Nothing stored: 240 minutes, and the battery save switched on with 5 minutes.
    state.Connect({32});
    ui->setAutoSleepWhenDeviceConnect(32);
    // The order is part of the rule: the sleep setting, then the battery save, then the reset. The
    // second half shows that a type 16 gets no save call.
    EXPECT_EQ(state.calls, (std::vector<std::string>{"sleep 1 240 32", "save 1 5 32", "reset 32"}));
    state.calls.clear();
    // The value comes first and the key second. The 30 stored under key 98 comes back as the
    // minutes of the sleep call, in place of the 240 used when nothing is stored.
    ui->saveIntValueForMainConfigValue(0, 127);
    ui->saveIntValueForMainConfigValue(0, 97);
    ui->saveIntValueForMainConfigValue(30, 98);
    ui->setAutoSleepWhenDeviceConnect(16);
    EXPECT_EQ(state.calls, (std::vector<std::string>{"sleep 0 30 16", "reset 16"}));
}

// A scanner whose lock is held elsewhere (the book scanner's button poll waits for its
// camera's answers): the connection's handling does not wait for it; each setting is tried
// again from the event loop until the scanner takes it, in order, none of them waiting.
TEST_F(DeviceChangeTest, PowerOffSettingsOfABusyScannerFollowFromTheLoop)
{
    state.Connect({32});
    // The fake refuses the first three tries: one made directly by the connection's handling and
    // two repeated from the event loop. The fourth goes through.
    state.lockBusyCalls = 3;
    ui->setAutoSleepWhenDeviceConnect(32);
    // Only the refused try is recorded on return. The save and the reset hold back until the sleep
    // setting is taken, otherwise they would overtake it.
    EXPECT_EQ(state.calls, (std::vector<std::string>{"busy sleep 1 240 32"}));
    // Runs the event loop, on which the repeats depend, until six calls are recorded: three
    // refused ones, then sleep, save and reset. The 5000 ms only limit a failing run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.calls.size() >= 6; }, 5000));
    EXPECT_EQ(state.calls, (std::vector<std::string>{"busy sleep 1 240 32", "busy sleep 1 240 32",
                                                     "busy sleep 1 240 32", "sleep 1 240 32", "save 1 5 32",
                                                     "reset 32"}));
    EXPECT_EQ(state.waitingPowerCalls, 0);
}

// The first connection resets the resolutions and the Quick Menu once, and a scanner of
// hardware type 0 (which stores 0 as its "First Connect") is no exception: the user's
// settings made after it stay at the next connection.
TEST_F(DeviceChangeTest, TheFirstConnectionResetsOnceWhateverTheHardwareType)
{
    using settings::NConfigMethods;
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        scan.hwType = type;
        // Never connected means that key 100 is absent, not that it holds 0. For type 0 the stored
        // value is 0 as well, so only the presence of the key can tell a first connection from a
        // later one.
        settings::QVMainConfig().removeObjectConfigValue(100); // a scanner never connected
        ui->ResetResolutions();
        EXPECT_EQ(ui->readIntValueFromMainConfigWithKey(100), type);
        ASSERT_EQ(NConfigMethods::OpenConfig(uint8_t(type), false), 0u);
        // Starts at a value the setting does not take, so a read that leaves it untouched fails
        // the expectation.
        long quickMenuOn = -1;
        NConfigMethods::GetConfig(87, &quickMenuOn);
        EXPECT_EQ(quickMenuOn, 1);
        NConfigMethods::SetConfig(87, 0L); // the user turns the Quick Menu off
        // The user's choice has to be saved and the store closed before the next connection, so
        // that what is read afterwards comes from the saved settings.
        ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
        NConfigMethods::CloseConfig();

        ui->ResetResolutions(); // the next connection
        ASSERT_EQ(NConfigMethods::OpenConfig(uint8_t(type), false), 0u);
        NConfigMethods::GetConfig(87, &quickMenuOn);
        NConfigMethods::CloseConfig();
        // The variable still held 1 from the first read, so 0 shows that the user's choice was
        // read back and not reset to 1.
        EXPECT_EQ(quickMenuOn, 0);
        EXPECT_EQ(ui->readIntValueFromMainConfigWithKey(100), type);
    }
}

TEST_F(DeviceChangeTest, DeviceListAndTrayIconFollowTheChange)
{
    state.Connect({16});
    // Power type 1 runs through the whole change: it lands in the device list, leads to tray icon
    // type 3, and that icon type picks the USB power text, as in the message table above.
    state.powerTypes = {1};
    ui->deviceChange(16, true, 1);
    ASSERT_EQ(ui->deviceInfoList().size(), 1u);
    EXPECT_EQ(ui->deviceInfoList()[0].at("Power Type"), platform::PlistValue(1));
    EXPECT_EQ(ui->getDockIconType(), 3);
    EXPECT_EQ(ui->getLastConnectDeviceType(), 16);
    ASSERT_EQ(notifier->messages.size(), 1u);
    EXPECT_EQ(Contents()[0], FillFormat(LocalizedString("device connect USB power"), {"kT900"}));
}

} // namespace
