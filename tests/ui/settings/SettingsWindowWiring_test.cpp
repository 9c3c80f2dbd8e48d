// The scan-settings window as the application wires it: registered by the window layer,
// made and opened by the UI coordinator, and closed from its own handlers (the close
// question's answers, a scan started by the button) without outliving or dying under them.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/coordinator/QVUIController.h"
#include "app/QtLoop.h"
#include "app/support/RecordingScanJobPort.h"
#include "app/windows/WindowFactory.h"
#include "platform/clock/VirtualClock.h"
#include "platform/folders/Folders.h"
#include "settings/ConfigKinds.h"
#include "settings/lists/CustomPages.h"
#include "settings/NConfigMethods.h"
#include "support/FolderAsFile.h"
#include "support/TempHome.h"
#include "ui/settings/PaperSizeSettingView.h"
#include "ui/settings/ProfileView.h"
#include "ui/settings/QVCustomSizeOptionWndController.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/QVManagerSettingWndController.h"
#include "ui/settings/QVSaveSettingWndController.h"
#include "ui/settings/ScanModeView.h"
#include "ui/settings/SettingsWindowsRegistration.h"

namespace qv::test {
namespace {

using app::QVUIController;
using settings::NConfigMethods;

// Dev(1) is the address 0x100 with no object behind it. It tells devices apart and survives a cast
// to an integer and back, but must not be dereferenced.
QVDevCtl* Dev(uintptr_t n) { return reinterpret_cast<QVDevCtl*>(n * 0x100); }

// Each test builds its own coordinator on the recording scan port and drives real windows through
// it. The settings store is reached through static calls, so the tests open it only around their
// own reads and writes and close it again before a window needs it.
class SettingsWiring : public TempHomeTest {
protected:
    // The factory is emptied before registering, so that only the settings windows' registrations
    // are present whatever ran earlier in the process.
    void SetUp() override
    {
        app::WindowFactory::Clear();
        ui::RegisterSettingsWindows();
        scan.devices = {{Dev(1), 32}};
        scan.active = Dev(1);
        scan.hwType = 32;
    }
    // A failed ASSERT leaves the test body early, possibly with the store still open, so it is
    // closed here. The coordinator was a local of that body and is already destroyed, hence the
    // reset of the global pointer.
    void TearDown() override
    {
        NConfigMethods::CloseConfig();
        app::WindowFactory::Clear();
        g_pUIController = nullptr;
    }
    // Null both when the coordinator holds no window of type 19 and when it holds one of another
    // class, so the tests also use it to see that the window has been given up.
    ui::QVMainWndController* Shown(QVUIController& c)
    {
        return dynamic_cast<ui::QVMainWndController*>(c.getWindowController(19));
    }
    // Reads what has been saved for type 32, not what a window displays. It opens and closes the
    // shared store itself, so call it only once the window is closed.
    static long StoredColour()
    {
        EXPECT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
        long v = 0;
        NConfigMethods::GetConfig(settings::kColorMode, &v);
        NConfigMethods::CloseConfig();
        return v;
    }
    // Qt does not emit activated for setCurrentIndex, so the signal is sent by hand to run the
    // window's handler. The ASSERT returns from this helper only; the calling test carries on.
    void ChooseBlackAndWhite(ui::QVMainWndController& w)
    {
        QComboBox* colour = w.scanModeView()->colorModeButton();
        colour->setCurrentIndex(3);
        Q_EMIT colour->activated(3);
        ASSERT_TRUE(w.isApplyEnabled());
    }

    platform::ScopedVirtualClock clock;
    // Declared before scan, which is constructed from it: members are initialised in declaration
    // order and destroyed in reverse.
    std::vector<std::string> log;
    RecordingScanJobPort scan{log};
};

TEST_F(SettingsWiring, CoordinatorOpensTheWindowAndItClosesFromItsOwnHandlers)
{
    QVUIController ui(scan);
    ASSERT_EQ(ui.construct(), 0u);
    // The value comes first, the key second: keys 102 and 103 both get 32, the type of the device
    // in SetUp.
    ui.saveIntValueForMainConfigValue(32, 102);
    ui.saveIntValueForMainConfigValue(32, 103);
    const long before = StoredColour();
    // Were 3 stored already, a discarded choice could not be told from a saved one below.
    ASSERT_NE(before, 3);

    ui.openMainWindow();
    ui::QVMainWndController* w = Shown(ui);
    ASSERT_TRUE(w && w->isWindowOpenning());
    EXPECT_EQ(ui.monitorStatus(), 1u);
    EXPECT_EQ(ui.windowType(), 19);

    // Not apply: the window closes inside the sheet's answer and goes afterwards.
    ChooseBlackAndWhite(*w);
    // With a change pending, closeAction asks through the sheet instead of closing. Button 2
    // discards the change, button 0 applies it.
    w->closeAction();
    ASSERT_TRUE(w->sheet() && w->sheet()->isWindowOpenning());
    w->sheet()->button(2)->click();
    // Checked before the event loop turns: the coordinator has already let go of the window. From
    // here w must not be used, which is why each round fetches it again.
    EXPECT_EQ(Shown(ui), nullptr);
    EXPECT_EQ(ui.monitorStatus(), 0u);
    EXPECT_EQ(ui.windowType(), 0);
    TurnLoop();
    EXPECT_EQ(StoredColour(), before);

    // Apply: saved, closed and released the same way.
    ui.openMainWindow();
    w = Shown(ui);
    ASSERT_TRUE(w);
    ChooseBlackAndWhite(*w);
    w->closeAction();
    w->sheet()->button(0)->click();
    TurnLoop();
    EXPECT_EQ(Shown(ui), nullptr);
    EXPECT_EQ(ui.monitorStatus(), 0u);
    EXPECT_EQ(StoredColour(), 3);

    // The button pressed while the window is open: saved and closed before the scan.
    ui.openMainWindow();
    w = Shown(ui);
    ASSERT_TRUE(w);
    QComboBox* colour = w->scanModeView()->colorModeButton();
    // Pop-up position and stored value differ: position 2 is stored as 4, as checked below, while
    // position 3 is stored as 3.
    colour->setCurrentIndex(2);
    Q_EMIT colour->activated(2);
    UserInfo press;
    // The user information is made of property-list values, so the device pointer travels as a
    // 64-bit integer.
    press.emplace("Device Pointer", platform::PlistValue(int64_t(reinterpret_cast<intptr_t>(Dev(1)))));
    ui.doScanClick(press);
    TurnLoop();
    EXPECT_EQ(Shown(ui), nullptr);
    EXPECT_EQ(StoredColour(), 4);
    EXPECT_NE(std::find(log.begin(), log.end(), "doScan 0 0"), log.end());
}

// The tray's "Profile Management…" and "eScan Settings…" through the coordinator: the
// standalone manager made at start-up renames a profile and Apply stores it; the eScan
// window reports type 27 and closes through the coordinator.
TEST_F(SettingsWiring, TheCoordinatorOpensTheProfileManagerAndTheEScanWindow)
{
    QVUIController ui(scan);
    ASSERT_EQ(ui.construct(), 0u);
    ui.saveIntValueForMainConfigValue(32, 102);
    ui.saveIntValueForMainConfigValue(32, 103);
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    // The current count as index appends the profile after the last one.
    ASSERT_EQ(NConfigMethods::AddConfigSettingAtIndex(32, NConfigMethods::GetConfigSettingCount(), "Office"), 0u);
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    NConfigMethods::CloseConfig();

    ui.openManagerSettingWinndow();
    auto* m = dynamic_cast<ui::QVManagerSettingWndController*>(ui.getWindowController(5));
    ASSERT_TRUE(m && m->isWindowOpenning());
    EXPECT_EQ(ui.monitorStatus(), 1u);
    EXPECT_EQ(ui.windowType(), 5);
    const int row = int(m->profileNames().indexOf(QStringLiteral("Office")));
    // Rules out both -1, name not found, and the first row. The same number later serves as the
    // index of the stored profile.
    ASSERT_GT(row, 0);
    m->setObjectValue(row, QStringLiteral("Letters"));
    m->closeWndAction();
    ASSERT_TRUE(m->sheet());
    m->sheet()->button(0)->click();
    TurnLoop();
    // Unlike the settings window, the manager outlives its closing, so m may still be used after
    // the loop has turned.
    EXPECT_FALSE(m->isWindowOpenning());
    EXPECT_EQ(ui.monitorStatus(), 0u);
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    std::optional<std::string> name;
    NConfigMethods::GetConfigAtIndex(row, settings::kSettingName, &name);
    NConfigMethods::CloseConfig();
    EXPECT_EQ(name, "Letters");

    // A profile saved in the settings window and applied is the current one: the next scan's.
    ui.openMainWindow();
    ui::QVMainWndController* w = Shown(ui);
    ASSERT_TRUE(w);
    ui::ProfileView& area = *w->profileView();
    // The last entry but one opens the window for saving a profile: with 6 entries that is
    // position 4. Counting from the end keeps this independent of how many profiles are listed.
    area.profileButton()->setCurrentIndex(area.profileButton()->count() - 2);
    Q_EMIT area.profileButton()->activated(area.profileButton()->count() - 2);
    ASSERT_TRUE(area.saveSettingWindow()->isWindowOpenning());
    area.saveSettingWindow()->nameField()->setText(QStringLiteral("Scan Me"));
    area.saveSettingWindow()->okButton()->click();
    ChooseBlackAndWhite(*w);
    w->applyButton()->click();
    // Apply has already stored the choice, so the window is closed directly, without the sheet.
    ui.closeMainWindow();
    TurnLoop();
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    long current = 0;
    NConfigMethods::GetConfigSettingIndex(&current);
    // The name is read by explicit index, the colour below without one, so together they show that
    // the new profile is both selected and the one plain reads use.
    NConfigMethods::GetConfigAtIndex(current, settings::kSettingName, &name);
    long colour = 0;
    NConfigMethods::GetConfig(settings::kColorMode, &colour);
    NConfigMethods::CloseConfig();
    EXPECT_EQ(name, "Scan Me");
    EXPECT_EQ(colour, 3);

    ui.openEscanMainWindow();
    EXPECT_EQ(ui.windowType(), 27);
    EXPECT_EQ(ui.monitorStatus(), 1u);
    ui.closeEscanMainWindow();
    TurnLoop();
    EXPECT_EQ(ui.windowType(), 0);
    EXPECT_EQ(ui.monitorStatus(), 0u);
}

TEST_F(SettingsWiring, AnUnwritablePreferencesFolderEndsTheApplicationThroughTheScanJob)
{
    QVUIController ui(scan);
    ASSERT_EQ(ui.construct(), 0u);
    ui.saveIntValueForMainConfigValue(32, 102);
    ui.saveIntValueForMainConfigValue(32, 103);
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    const std::string name = "Receipt";
    // Gives the custom size list its one known row, which selectRow(0) picks below.
    settings::SetCustomPageConfig(1, &name, 80, 200, 1);
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    NConfigMethods::CloseConfig();

    ui.openMainWindow();
    ui::QVMainWndController* w = Shown(ui);
    ASSERT_TRUE(w);
    ui::PaperSizeSettingView& p = *w->paperSizeView();
    p.openCustomOptionAction();
    ui::QVCustomSizeOptionWndController& list = *p.customSizeList();
    ASSERT_TRUE(list.isWindowOpenning());
    list.selectRow(0);
    list.removeButton()->click();
    {
        // The folder is blocked only while the removal is confirmed, so the save it triggers
        // fails, whereas the set-up above and the closing below run with the folder usable.
        const FolderAsFile unwritable(platform::PreferencesFolder());
        list.sheet()->button(0)->click();
    }
    EXPECT_TRUE(ui.appExitError());
    EXPECT_NE(std::find(log.begin(), log.end(), "terminateApp"), log.end());
    // The port merely records terminateApp, so the windows are still there and are closed by hand,
    // the list before the window it was opened from.
    list.closeAction();
    w->closeWindow();
}

} // namespace
} // namespace qv::test
