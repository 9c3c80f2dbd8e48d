// The tray menu offscreen: the items each device configuration keeps and enables, the
// refresh when the monitor status changes, the eScan and cloud switches, the help items and
// the battery title.
#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/QtLoop.h"
#include "app/tray/DockMenuRules.h"
#include "app/tray/QVMenuController.h"
#include "app/coordinator/QVUIController.h"
#include "app/windows/HelpPages.h"
#include "app/windows/WindowFactory.h"
#include "app/support/FakeDeviceState.h"
#include "app/support/RecordingScanJobPort.h"
#include "core/Localization.h"
#include "platform/clock/VirtualClock.h"
#include "platform/folders/Folders.h"
#include "support/TempHome.h"

namespace {

using namespace qv;
using namespace qv::app;
using R = DockRole;

class TrayMenuTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(platform::PreferencesFolder());
        WindowFactory::Clear();
        menu = std::make_unique<QVMenuController>(&state);
        ui = std::make_unique<QVUIController>(scan, menu.get());
        menu->setUIController(ui.get());
        ui->setDeviceStatePort(&state);
        ASSERT_EQ(ui->construct(), 0u);
    }
    void TearDown() override
    {
        ui.reset();
        menu.reset();
        WindowFactory::Clear();
    }
    void Show(std::vector<int> types)
    {
        state.Connect(std::move(types));
        scan.connected = !state.types.empty();
        menu->updateDockMenuItemsForDevices();
        ui->updateDockMenu();
    }
    std::set<R> Visible() const
    {
        std::set<R> out;
        for (const DockItem& i : menu->items())
            out.insert(i.role);
        return out;
    }
    bool Enabled(R role) const
    {
        QAction* a = menu->action(role);
        return a && a->isEnabled();
    }
    std::string Text(R role) const { return menu->action(role)->text().toStdString(); }

    platform::ScopedVirtualClock clock;
    std::vector<std::string> log;
    test::RecordingScanJobPort scan{log};
    test::FakeDeviceState state;
    std::unique_ptr<QVMenuController> menu;
    std::unique_ptr<QVUIController> ui;
};

TEST_F(TrayMenuTest, ItemsPerDeviceConfiguration)
{
    struct Row {
        const char* what;
        std::vector<int> types;
        std::set<R> shown;
        std::set<R> hidden;
    };
    const std::vector<Row> table{
        {"overhead scanner alone", {40}, {R::OverheadScan, R::ScanSettings, R::SelectProfile, R::WifiList, R::Help},
         {R::DuplexScan, R::SimplexScan, R::Consumables, R::Battery, R::Establish, R::CloudMode}},
        {"J2460 alone", {22}, {R::DuplexScan, R::SimplexScan, R::Consumables},
         {R::OverheadScan, R::Battery, R::Establish}},
        {"kT300 alone", {32}, {R::SimplexScan, R::Battery}, {R::DuplexScan, R::OverheadScan, R::Consumables}},
        {"J2460 with the overhead scanner", {22, 40}, {R::DuplexScan, R::SimplexScan, R::OverheadScan, R::Consumables},
         {R::Battery, R::Establish}},
        {"J2180 with the overhead scanner", {30, 40}, {R::SimplexScan, R::OverheadScan},
         {R::DuplexScan, R::Consumables}},
        {"nothing connected", {}, {R::Establish}, {R::Battery}},
    };
    for (const Row& row : table) {
        Show(row.types);
        const std::set<R> visible = Visible();
        for (R r : row.shown)
            EXPECT_TRUE(visible.count(r)) << row.what << " keeps " << int(r);
        for (R r : row.hidden)
            EXPECT_FALSE(visible.count(r)) << row.what << " drops " << int(r);
    }
    // The scan items while idle follow the connection; a pair's titles name its devices.
    Show({40});
    EXPECT_TRUE(Enabled(R::OverheadScan));
    Show({22, 40});
    EXPECT_EQ(Text(R::DuplexScan), FillFormat(LocalizedString("DockMenuDuplexScanJ2XXX"), {"J2460"}));
    EXPECT_EQ(Text(R::SimplexScan), FillFormat(LocalizedString("DockMenuSimplexScanJ2XXX"), {"J2460"}));
    EXPECT_EQ(Text(R::OverheadScan), FillFormat(LocalizedString("DockMenuScanW730"), {"HW400"}));
    Show({32});
    EXPECT_EQ(Text(R::SimplexScan), LocalizedString("DockMenuScan"));
    Show({});
    EXPECT_FALSE(Enabled(R::SimplexScan));
}

TEST_F(TrayMenuTest, RefreshesWhenTheMonitorStatusChanges)
{
    Show({22});
    EXPECT_TRUE(Enabled(R::DuplexScan));
    EXPECT_TRUE(Enabled(R::Consumables));
    // A scan starts: the menu about to show refreshes the status and disables all but help.
    ui->setScanning(true);
    Q_EMIT ui->dockMenu()->aboutToShow();
    EXPECT_EQ(ui->monitorStatus(), 6u);
    for (R r : {R::DuplexScan, R::SimplexScan, R::ScanSettings, R::SelectProfile, R::ProfileManager, R::WifiList,
                R::Consumables, R::Preferences})
        EXPECT_FALSE(Enabled(r)) << int(r);
    EXPECT_TRUE(menu->helpAction(HelpRole::Topics)->isEnabled());
    EXPECT_TRUE(menu->helpAction(HelpRole::FAQ)->isEnabled());
    EXPECT_FALSE(menu->helpAction(HelpRole::VersionInfo)->isEnabled());
    ui->setScanning(false);
    Q_EMIT ui->dockMenu()->aboutToShow();
    EXPECT_TRUE(Enabled(R::DuplexScan));
    EXPECT_TRUE(menu->helpAction(HelpRole::VersionInfo)->isEnabled());

    // A scanner held by a mobile device leaves only the overhead-free items it may use.
    state.occ.mobile = true;
    ui->updateDockMenu();
    EXPECT_FALSE(Enabled(R::DuplexScan));
    EXPECT_FALSE(Enabled(R::Consumables));
}

TEST_F(TrayMenuTest, EScanAndCloudSwitches)
{
    state.eScanSupport = 1;
    ui->saveIntValueForMainConfigValue(0, 134); // cloud mode offered, off
    Show({22});
    ASSERT_NE(menu->action(R::EScanModeSheetFed), nullptr);
    EXPECT_EQ(menu->action(R::EScanModeOverhead), nullptr);
    int asked = 0;
    bool answer = false;
    menu->setEScanModeQuestion([&] {
        ++asked;
        EXPECT_EQ(ui->windowType(), 28);
        return answer;
    });
    const int before = ui->readIntValueFromMainConfigWithKey(129);
    ASSERT_NE(before, 1);
    menu->action(R::EScanModeSheetFed)->trigger(); // Cancel: unchanged
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ui->readIntValueFromMainConfigWithKey(129), before);
    EXPECT_FALSE(menu->action(R::EScanModeSheetFed)->isChecked());
    answer = true;
    menu->action(R::EScanModeSheetFed)->trigger();
    EXPECT_EQ(ui->readIntValueFromMainConfigWithKey(129), 1);
    EXPECT_TRUE(menu->action(R::EScanModeSheetFed)->isChecked());
    EXPECT_EQ(ui->windowType(), 0);
    menu->action(R::EScanModeSheetFed)->trigger(); // unchecking asks nothing
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(ui->readIntValueFromMainConfigWithKey(129), 0);

    ASSERT_NE(menu->action(R::CloudMode), nullptr);
    EXPECT_FALSE(menu->action(R::CloudMode)->isChecked());
    menu->action(R::CloudMode)->trigger();
    EXPECT_EQ(ui->readIntValueFromMainConfigWithKey(134), 1);
    EXPECT_TRUE(menu->action(R::CloudMode)->isChecked());
}

// The desktop entry's commands act as their items do; one the menu does not offer now says
// why, and switching eScan mode off, which no check mark shows there, is told.
TEST_F(TrayMenuTest, DesktopCommandsActAsTheirItemsOrSayWhyNot)
{
    auto run = [&](const char* name) {
        const auto command = QVMenuController::Command(name);
        EXPECT_TRUE(command) << name;
        return command ? menu->performCommand(*command) : QVMenuController::CommandOutcome{};
    };
    auto told = [](const char* key, const char* title) { return FillFormat(LocalizedString(key), {title}); };
    EXPECT_FALSE(QVMenuController::Command("no-such-command"));

    // A pair that offers eScan on both scanners: the one used last is switched.
    state.eScanSupport = 3;
    Show({22, 40});
    menu->setEScanModeQuestion([] { return true; });
    ui->saveIntValueForMainConfigValue(40, 102);
    EXPECT_TRUE(run("escan-mode").done);
    EXPECT_EQ(ui->readIntValueFromMainConfigWithKey(130), 1);
    EXPECT_NE(ui->readIntValueFromMainConfigWithKey(129), 1);
    ui->saveIntValueForMainConfigValue(22, 102);
    const auto on = run("escan-mode");
    EXPECT_TRUE(on.done);
    EXPECT_EQ(on.notice, "");
    EXPECT_EQ(ui->readIntValueFromMainConfigWithKey(129), 1);
    const auto off = run("escan-mode");
    EXPECT_TRUE(off.done);
    EXPECT_EQ(off.notice, LocalizedString("EScanModeOffNotice"));
    EXPECT_EQ(ui->readIntValueFromMainConfigWithKey(129), 0);

    // Why not: no scanner, busy, or not offered for this scanner.
    Show({});
    const auto scan = run("scan-both-sides");
    EXPECT_FALSE(scan.done);
    EXPECT_EQ(scan.notice, told("MenuCommandNeedsScanner", "Scan Both Sides"));
    state.eScanSupport = 0;
    Show({22});
    ui->setScanning(true);
    const auto about = run("about");
    EXPECT_FALSE(about.done);
    EXPECT_EQ(about.notice, told("MenuCommandBusy", "About Quorvane Manager"));
    ui->setScanning(false);
    const auto settings = run("escan-settings");
    EXPECT_FALSE(settings.done);
    EXPECT_EQ(settings.notice, told("MenuCommandNotOffered", "eScan Settings"));

    // A new profile is in Quick Menu mode, which holds the profile items back: the notice says
    // so and where it is turned off.
    for (const auto& [name, title] : {std::pair{"choose-profile", "Choose a Profile"},
                                      std::pair{"profile-management", "Profile Management"}}) {
        const auto profile = run(name);
        EXPECT_FALSE(profile.done) << name;
        EXPECT_EQ(profile.notice, told("MenuCommandQuickMenuMode", title));
    }
}

// The Help menu's Troubleshooting, FAQ and Connecting a Scanner items open installed pages;
// with nothing on the desktop to open them, the user is told so.
TEST_F(TrayMenuTest, HelpItemsOpenInstalledPages)
{
    std::vector<std::string> opened;
    bool launcher = true;
    SetHelpUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return launcher;
    });
    Show({22});
    for (HelpRole role : {HelpRole::Trouble, HelpRole::FAQ, HelpRole::Establish}) {
        ASSERT_NE(menu->helpAction(role), nullptr) << int(role);
        opened.clear();
        menu->helpAction(role)->trigger();
        ASSERT_EQ(opened.size(), 1u) << int(role);
        const std::filesystem::path file = QUrl(QString::fromStdString(opened[0])).toLocalFile().toStdString();
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
    }

    launcher = false;
    QString shown;
    test::AnswerNextBox([&](QMessageBox* box) {
        shown = box->informativeText().isEmpty() ? box->text() : box->informativeText();
        box->buttons().front()->click();
    });
    menu->helpAction(HelpRole::Trouble)->trigger();
    EXPECT_TRUE(shown.contains("troubleshooting.html")) << shown.toStdString();
    SetHelpUrlOpener(nullptr);
}

TEST(DockMenuRules, BatteryTitleAndExtensionApplicationSide)
{
    DockMenuState s;
    s.scannerConnected = true;
    s.deviceType = 32;
    s.batteryPower = 120;
    s.batteryState = 1;
    auto v = DockItemViewFor(DockRole::Battery, s);
    EXPECT_EQ(v->titleKey, "DockMenuBatteryWrongTitle");
    EXPECT_EQ(v->titleArgs, std::vector<std::string>{"0"});
    s.batteryPower = 40;
    EXPECT_EQ(DockItemViewFor(DockRole::Battery, s)->titleKey, "DockMenuBatteryTitle");
    s.batteryState = 4;
    EXPECT_EQ(DockItemViewFor(DockRole::Battery, s)->titleKey, "DockMenuBatteryChargingTitle");

    // A registered application scanning the front side only leaves no both-sides item.
    DockMenuState t;
    t.scannerConnected = true;
    t.deviceType = 22;
    t.extAppScanningSide = 2;
    EXPECT_FALSE(DockItemViewFor(DockRole::DuplexScan, t)->enabled);
    EXPECT_TRUE(DockItemViewFor(DockRole::SimplexScan, t)->enabled);
    t.monitorStatus = 10; // status 10 leaves every item as it is
    EXPECT_FALSE(DockItemViewFor(DockRole::SimplexScan, t));
}

} // namespace
