// The preferences window opened from the tray through the coordinator: its categories by
// the connected scanner, the reception port's checks at the close request, and which power
// settings reach the scanners.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <utility>

#include <gtest/gtest.h>

#include "app/QtLoop.h"
#include "app/windows/HelpPages.h"
#include "core/Localization.h"
#include "settings/NConfigMethods.h"
#include "settings/QVMainConfig.h"
#include "support/WindowShot.h"
#include "ui/QVTextFormatter.h"
#include "ui/prefs/PreferencesRules.h"
#include "ui/prefs/QVPreferencesWndController.h"
#include "ui/prefs/TrayWindowsFixture.h"

namespace {

using namespace qv;
using namespace qv::ui;
using app::DockRole;

// Tests the preferences at two levels: the rule functions by tables of inputs and results, and the
// real window opened through the tray action. Settings are written to the stored configuration
// before the window opens, since it fills its controls from them, and are mostly read back after
// the close, since that is when it stores them. What goes out to scanners or to the reception port
// shows up as text lines in state.calls, which are compared in order. The function here strips the
// items to their categories so that whole lists can be compared at once.
std::vector<PreferenceCategory> Kinds(const std::vector<QVPreferenceItem>& items)
{
    std::vector<PreferenceCategory> out;
    for (const auto& i : items)
        out.push_back(i.category);
    return out;
}

TEST(PreferencesRules, CategoriesByDeviceType)
{
    using C = PreferenceCategory;
    // The expected lists are compared with their order, which is also the order of the window's
    // rows. The first two categories are in every case; the cloud flag alone adds Network to type
    // 0, and type 23 gains Power where 20 does not.
    const struct {
        int t;
        bool cloud;
        std::vector<C> kinds;
    } cases[] = {
        {0, false, {C::AutoLinkage, C::StatusDisplay}},
        {0, true, {C::AutoLinkage, C::StatusDisplay, C::Network}},
        {20, false, {C::AutoLinkage, C::StatusDisplay}},
        {23, false, {C::AutoLinkage, C::StatusDisplay, C::Power}},
        {16, false, {C::AutoLinkage, C::StatusDisplay, C::Power, C::Network}},
        {32, false, {C::AutoLinkage, C::StatusDisplay, C::Power, C::Network}},
        {40, false, {C::AutoLinkage, C::StatusDisplay, C::Power, C::Detection}},
        {156, false, {C::AutoLinkage, C::StatusDisplay, C::Power, C::Detection, C::Network}},
        {172, false, {C::AutoLinkage, C::StatusDisplay, C::Power, C::Detection, C::Network}},
    };
    // The type is kept as an int in the table and narrowed only for the call, so a failure prints
    // it as a number and not as a character.
    for (const auto& c : cases)
        EXPECT_EQ(Kinds(PreferenceCategories(uint8_t(c.t), c.cloud)), c.kinds) << c.t << " " << c.cloud;
    // Having the Power category is not enough for the battery setting: 156 has Power in the table
    // above and still shows no battery delay.
    EXPECT_TRUE(ShowsBatteryPowerOff(32));
    EXPECT_TRUE(ShowsBatteryPowerOff(172));
    EXPECT_FALSE(ShowsBatteryPowerOff(156));
}

TEST(PreferencesRules, PowerItemsAndMinutes)
{
    // A switched-off sleep gives item 4 whatever minutes are stored. Minutes that match no item,
    // such as 7, and the pair -1, -1 both fall back to item 2, which is 240 minutes.
    const struct {
        long on, minutes;
        int item;
    } sleep[] = {{1, 60, 0}, {1, 120, 1}, {1, 240, 2}, {1, 480, 3}, {0, 60, 4}, {1, 7, 2}, {-1, -1, 2}};
    for (const auto& c : sleep)
        EXPECT_EQ(SleepItemFor(c.on, c.minutes), c.item) << c.on << " " << c.minutes;
    // The loop stops before item 4, because that item means off and has no minutes of its own.
    const long sleepMinutes[] = {60, 120, 240, 480};
    for (int item = 0; item < 4; ++item)
        EXPECT_EQ(SleepMinutesOfItem(item), sleepMinutes[item]);

    // Checked in both directions, so each item must survive the way to minutes and back. The last
    // item stands for a delay of 0.
    const long battery[] = {1, 3, 5, 10, 15, 60, 0};
    for (int item = 0; item < 7; ++item) {
        EXPECT_EQ(BatteryMinutesOfItem(item), battery[item]);
        EXPECT_EQ(BatteryItemFor(battery[item]), item);
    }
    EXPECT_EQ(BatteryItemFor(-1), 2); // absent: 5 minutes
    // An item outside the seven gives the same 5 minutes that an absent value leads to: item 2 is
    // battery[2], which is 5.
    EXPECT_EQ(BatteryMinutesOfItem(9), 5);

    // A stored port that cannot be used is replaced only for display: 80 and 65536 both show as
    // 53220, while 60000 shows as it is.
    EXPECT_EQ(ShownPort(80), 53220);
    EXPECT_EQ(ShownPort(65536), 53220);
    EXPECT_EQ(ShownPort(60000), 60000);
    EXPECT_FALSE(PortInRange(0));
    EXPECT_TRUE(PortInRange(65535));
}

// Adds a beep counter and short ways to reach the stored settings and the window. Every test runs
// on the tray and coordinator that the base fixture sets up, so the base is set up first and torn
// down last.
class PreferencesWindowTest : public test::TrayWindowsTest {
protected:
    void SetUp() override
    {
        test::TrayWindowsTest::SetUp();
        QVTextFormatter::SetBeeper([this] { ++beeps; });
    }
    void TearDown() override
    {
        // The beeper is shared by all formatters and its callback points to this fixture, so it
        // must be gone before the fixture is destroyed.
        QVTextFormatter::SetBeeper(nullptr);
        test::TrayWindowsTest::TearDown();
    }
    // Takes the key first, while saveConfigValue takes the value first, so mind the swap. The
    // ASSERT leaves only this helper when it fails; the test itself goes on.
    void MainSetting(int key, long value)
    {
        settings::QVMainConfig c;
        ASSERT_EQ(c.openConfig(0), 0u);
        c.saveConfigValue(value, key);
        c.closeConfig();
    }
    long ReadMain(int key)
    {
        settings::QVMainConfig c;
        // An EXPECT is used because an ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(c.openConfig(0), 0u);
        const long v = c.readIntValueForKey(key);
        c.closeConfig();
        return v;
    }
    // Opens by the tray's own action, then checks that the coordinator reports status 5 and window
    // type 8. The result is null when the controller is not of the expected class, so callers
    // assert it before use.
    QVPreferencesWndController* Open()
    {
        menu->action(DockRole::Preferences)->trigger();
        auto* w = dynamic_cast<QVPreferencesWndController*>(coordinator->getWindowController(8));
        EXPECT_TRUE(w && w->isWindowOpenning());
        EXPECT_EQ(coordinator->monitorStatus(), 5u);
        EXPECT_EQ(coordinator->windowType(), 8);
        return w;
    }
    // Goes through key events so that the field's formatter sees each character as it would from a
    // user. An empty text leaves the field as Backspace left it, which for the port field is 0.
    void Type(QLineEdit* field, const QString& text)
    {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    int beeps = 0;
};

TEST_F(PreferencesWindowTest, CategoriesOfTheConnectedScannerEachShown)
{
    const struct {
        std::vector<int> types;
        size_t rows;
        bool battery;
        const char* shot;
    } cases[] = {{{}, 2, false, "Preferences-no-scanner"},
                 {{32}, 4, true, "Preferences-battery-model"},
                 {{16, 40}, 5, false, "Preferences-pair-156"}};
    for (const auto& c : cases) {
        MainSetting(102, 0); // the latest used device: a model without power options
        Connect(c.types);
        QVPreferencesWndController* w = Open();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->categories().size(), c.rows);
        EXPECT_EQ(w->shownCategory(), PreferenceCategory::AutoLinkage);
        if (c.rows > 2) { // the battery popup belongs to the Power category
            // isHidden is asked instead of isVisible because the Power page is not the one on show
            // yet: it tells whether the popup itself was hidden, not whether its page is up.
            EXPECT_EQ(!w->batteryPopup()->isHidden(), c.battery);
        }
        if (c.battery) {
            EXPECT_EQ(w->powerOffTitle()->text().toStdString(), LocalizedString("PrefePowerOffTiTlekT300"));
        }
        for (int row = 0; row < int(w->categories().size()); ++row) {
            w->selectCategory(row);
            EXPECT_EQ(w->shownCategory(), w->categories()[size_t(row)].category);
            test::SaveWindowShot(w->window(), QString("%1-%2").arg(c.shot).arg(row));
        }
        if (c.rows == 5)
            test::ExpectKeyboardReachable(w->window());
        QTest::keyClick(w->window(), Qt::Key_Escape); // a valid port: Escape closes
        ExpectClosed(w);
    }
}

TEST_F(PreferencesWindowTest, DeviceMessageLinkOpensStatusDisplayAndTheStatusGate)
{
    // Type 0 without the cloud flag has only the first two categories in the rules table, which is
    // why tab 4 further down is not listed.
    Connect({0});
    coordinator->openLinkOfDeviceMessage(1001);
    auto* w = dynamic_cast<QVPreferencesWndController*>(coordinator->getWindowController(8));
    ASSERT_TRUE(w && w->isWindowOpenning());
    EXPECT_EQ(w->shownCategory(), PreferenceCategory::StatusDisplay);
    // While it is up a second request only brings it forward.
    menu->action(DockRole::Preferences)->trigger();
    EXPECT_EQ(coordinator->monitorStatus(), 5u);
    w->window()->close();
    ExpectClosed(w);
    // A category that is not listed shows nothing and leaves the status idle.
    coordinator->openPreferencesWindowWithSelectTab(4);
    // The controller is still usable after its window closed, so the same pointer serves to show
    // that nothing opened again.
    EXPECT_FALSE(w->isWindowOpenning());
    EXPECT_EQ(coordinator->monitorStatus(), 0u);
}

// Every category shows one Help button, and it opens a help page.
TEST_F(PreferencesWindowTest, EachCategoryHasOneHelpButton)
{
    std::vector<std::string> opened;
    // Replaces the real opener, so the clicks only collect addresses and no browser is started.
    app::SetHelpUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    MainSetting(102, 0);
    Connect({16, 40}); // all five categories
    QVPreferencesWndController* w = Open();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->categories().size(), 5u);
    const QString help = QString::fromStdString(LocalizedString("ButtonHelp"));
    for (int row = 0; row < 5; ++row) {
        w->selectCategory(row);
        std::vector<QPushButton*> helps;
        // All pages live in the window at once. isVisibleTo drops the buttons of pages that are
        // not selected, and the ampersand is removed because Qt marks the shortcut letter with it.
        for (QPushButton* b : w->window()->findChildren<QPushButton*>())
            if (b->isVisibleTo(w->window()) && b->text().remove('&') == help)
                helps.push_back(b);
        ASSERT_EQ(helps.size(), 1u) << "category " << row;
        helps.front()->click();
        // The count after row n must be n + 1, so each click opens exactly one page.
        EXPECT_EQ(opened.size(), size_t(row + 1)) << "category " << row;
    }
    // The opener refers to a vector local to this test and must not stay installed after it.
    app::SetHelpUrlOpener(nullptr);
    QTest::keyClick(w->window(), Qt::Key_Escape);
    ExpectClosed(w);
}

TEST_F(PreferencesWindowTest, ReceptionPortChecksAndTheAlertAtTheCloseRequest)
{
    // Port 80 is stored but never shown: the field starts with 53220, as the display rule above
    // gives for it.
    MainSetting(114, 80);
    Connect({32});
    state.keychainItem = true;
    QVPreferencesWndController* w = Open();
    ASSERT_TRUE(w);
    QLineEdit* port = w->portField();
    EXPECT_EQ(port->text(), "53220");

    Type(port, "70000"); // the fifth digit would pass 65535: refused with a beep
    EXPECT_EQ(port->text(), "7000");
    EXPECT_GE(beeps, 1);

    // An emptied field shows 0; two close requests, two alerts, the field emptied by each.
    Type(port, "");
    EXPECT_EQ(port->text(), "0");
    // The rounds differ: the first close request meets a 0, the second the empty field that the
    // first alert left behind. Both have to be refused and leave the window open.
    for (int i = 0; i < 2; ++i) {
        w->window()->close();
        ASSERT_TRUE(w->portAlert()) << i;
        EXPECT_TRUE(w->isWindowOpenning());
        EXPECT_EQ(coordinator->monitorStatus(), 5u);
        if (i == 0)
            test::SaveWindowShot(w->portAlert(), "Preferences-port-alert");
        w->portAlert()->buttons().front()->click();
        EXPECT_EQ(w->portAlert(), nullptr);
        EXPECT_TRUE(port->text().isEmpty());
    }

    // Default, then Return on Close: stored, and registered as a password is kept.
    w->window()->findChild<QPushButton*>("PortDefault")->click();
    EXPECT_EQ(port->text(), "53220");
    Type(port, "60001");
    QTest::keyClick(w->window()->findChild<QPushButton*>("CloseButton"), Qt::Key_Return);
    ExpectClosed(w);
    EXPECT_EQ(ReadMain(114), 60001);
    EXPECT_NE(std::find(state.calls.begin(), state.calls.end(), "port 60001"), state.calls.end());
}

// The keychain answers only after the window has closed (it may wait for the user): the port
// typed in is opened then; another program holds it, and the alert names it and what to do.
TEST_F(PreferencesWindowTest, ThePortOpensWhenTheKeychainAnswersAfterTheClose)
{
    Connect({32});
    state.keychainItem = true;
    state.holdKeychainAnswer = true;
    // Makes the attempt to open the port fail, so that the alert about a port in use comes up.
    state.portResult = 0x10002;
    QVPreferencesWndController* w = Open();
    ASSERT_TRUE(w);
    Type(w->portField(), "60002");
    QTest::keyClick(w->portField(), Qt::Key_Return); // the default Close
    ExpectClosed(w);
    EXPECT_EQ(ReadMain(114), 60002);
    // Counts anew at each call, since the same check is made before and after the keychain's
    // answer.
    const auto ports = [&] { return std::count(state.calls.begin(), state.calls.end(), "port 60002"); };
    EXPECT_EQ(ports(), 0);
    ASSERT_TRUE(state.keychainAnswer) << "the keychain was not asked";

    std::string shown;
    // Has to be set up before the answer is given: the alert appears while that answer is being
    // handled, and shown is compared right after it returns.
    test::AnswerNextBox([&](QMessageBox* box) {
        shown = box->informativeText().toStdString();
        test::SaveWindowShot(box, "Preferences-port-in-use");
        box->defaultButton()->click();
    });
    // The stored answer is taken out of the state before it is called, so it runs once and is not
    // left there for later.
    std::exchange(state.keychainAnswer, nullptr)(true);
    EXPECT_EQ(ports(), 1);
    EXPECT_EQ(shown, FillFormat(LocalizedString("PCWifiErrNetworkPort"), {"60002"}));
}

TEST_F(PreferencesWindowTest, StoredAtCloseAndOnlyChangedPowerSettingsSent)
{
    // The three values select the popups' rows checked below: sleep on with 120 minutes is item 1,
    // and a battery delay of 10 minutes is item 3.
    MainSetting(97, 1);
    MainSetting(98, 120);
    MainSetting(127, 10);
    Connect({32});
    QVPreferencesWndController* w = Open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->sleepPopup()->currentIndex(), 1);
    EXPECT_EQ(w->batteryPopup()->currentIndex(), 3);

    // Nothing changed: nothing sent.
    w->window()->close();
    EXPECT_TRUE(state.calls.empty());

    // Only the battery delay: the battery setting, then the Wi-Fi connection closed.
    w = Open();
    // Item 5 is 60 minutes, which is the 60 in the call expected after the close. The sleep popup
    // is untouched, so no sleep call may appear.
    w->batteryPopup()->setCurrentIndex(5);
    w->deviceChangeMessage()->click(); // stored at once
    EXPECT_EQ(ReadMain(96), 0);
    w->window()->close();
    EXPECT_EQ(state.calls, (std::vector<std::string>{"save 1 60 0", "closeWifi"}));
    EXPECT_EQ(ReadMain(127), 60);

    // Off keeps the stored delay; switching back on sends the new delay.
    state.calls.clear();
    w = Open();
    w->sleepPopup()->setCurrentIndex(kSleepItemOff);
    w->glossyPaper()->setChecked(true);
    w->autoConnectOn()->setChecked(true);
    w->showScanWindow()->setChecked(false);
    w->window()->close();
    EXPECT_EQ(ReadMain(97), 0);
    // The delay stays at 120 and is also what the sleep call carries, with 0 in front for off.
    EXPECT_EQ(ReadMain(98), 120);
    EXPECT_EQ(ReadMain(99), 1);
    EXPECT_EQ(state.calls, (std::vector<std::string>{"sleep 0 120 0", "closeWifi"}));
    // The calls are compared as a whole list, so those of the previous round have to be cleared
    // first.
    state.calls.clear();
    w = Open();
    EXPECT_EQ(w->sleepPopup()->currentIndex(), kSleepItemOff);
    EXPECT_TRUE(w->autoConnectOn()->isChecked());
    EXPECT_FALSE(w->showScanWindow()->isChecked());
    // Item 3 is 480 minutes. Going from off to on counts as a change and replaces the delay of 120
    // that was kept.
    w->sleepPopup()->setCurrentIndex(3);
    w->window()->close();
    EXPECT_EQ(state.calls, (std::vector<std::string>{"sleep 1 480 0", "closeWifi"}));
}

} // namespace
