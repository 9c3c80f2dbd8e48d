// The eScan settings window: its family by eScan support, window type 27, no profiles but
// the eScan Quick Menu switch (key 89), two qualities and two colour modes (every other code
// saved as 2), the locked reading options never saved, pre-correction only where the defaults
// allow it, and Not apply before the eScan settings were ever saved; a picture of it.
#include <QCheckBox>
#include <QComboBox>
#include <QListView>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include "app/QtLoop.h"
#include "settings/PreferencesDomain.h"
#include "support/WindowShot.h"
#include "ui/settings/CompressionView.h"
#include "ui/settings/MainWndTabTitleView.h"
#include "ui/settings/PaperSizeSettingView.h"
#include "ui/settings/ProfileFixture.h"
#include "ui/settings/ProfileView.h"
#include "ui/settings/QVEscanMainWndController.h"
#include "ui/settings/ScanModeView.h"
#include "ui/settings/SettingsWindowFixture.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using settings::NConfigMethods;
using ui::QVMainWndController;

// Fixture for the eScan window. MakeEScan builds it without opening, so a test can first set the
// host's answers; OpenedEScan does both. StoreEScan and StoredEScan work on the settings of type
// 32 on disk, apart from the window.
class EScanWindow : public SettingsWindowTest {
protected:
    QVMainWndController& MakeEScan()
    {
        host = std::make_shared<FakeSettingsHost>();
        window = std::make_unique<ui::QVEscanMainWndController>(host);
        // The host gets the address of the fixture's pointer, not of the window, so it stays valid
        // when the window is reset or replaced.
        host->owner = &window;
        return *window;
    }
    QVMainWndController& OpenedEScan()
    {
        QVMainWndController& w = MakeEScan();
        EXPECT_EQ(w.openWindow(), 0);
        return w;
    }
    // The eScan settings of type 32 on disk.
    static void StoreEScan(const std::map<uint32_t, long>& values)
    {
        // The second argument selects the eScan settings; with false the ordinary settings of the
        // type are opened.
        ASSERT_EQ(NConfigMethods::OpenConfig(32, true), 0u);
        for (const auto& [key, value] : values)
            NConfigMethods::SetConfig(key, value);
        ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
        NConfigMethods::CloseConfig();
    }
    static long StoredEScan(uint32_t key)
    {
        // Closes whatever the window still has open, so that the value is read from disk and not
        // from a configuration in memory.
        NConfigMethods::CloseConfig();
        EXPECT_EQ(NConfigMethods::OpenConfig(32, true), 0u);
        // A key that could not be read stays at -1 and fails the comparison with a real value.
        long v = -1;
        NConfigMethods::GetConfig(key, &v);
        NConfigMethods::CloseConfig();
        return v;
    }
};

TEST_F(EScanWindow, OpensWithType27WithoutProfiles)
{
    QVMainWndController& w = OpenedEScan();
    Expand(w);
    EXPECT_EQ(host->windowType, 27);
    EXPECT_EQ(w.m_iWindowOpenMode, 1);
    ui::ProfileView& p = *w.profileView();
    EXPECT_TRUE(p.profileButton()->isHidden());
    EXPECT_TRUE(p.quickMenuBox()->isHidden());
    EXPECT_FALSE(p.eScanQuickMenuBox()->isHidden());
    EXPECT_EQ(w.scanModeView()->imageQualityButton()->count(), 2);
    EXPECT_EQ(w.scanModeView()->colorModeButton()->count(), 2);
    EXPECT_EQ(w.compressionView()->slider()->maximum(), 3);
    SaveWindowShot(w.mainWindow(), QStringLiteral("escan-settings-window"));
    w.tabSwitch(2);
    ExpectNamedAndReachedWithTab(w.mainWindow(), w.tabStrip(), 8);

    // The switch stores key 89; the preset stays custom.
    const bool before = p.eScanQuickMenuBox()->isChecked();
    // The test works from whichever state the defaults give, so it does not depend on the switch
    // being on or off at first.
    EXPECT_EQ(host->qmOn, before);
    p.eScanQuickMenuBox()->click();
    // The host learns of the switch at once, before Apply. The stored key 89 is checked after
    // Apply.
    EXPECT_EQ(host->qmOn, !before);
    EXPECT_EQ(p.eScanQuickMenuBox()->isChecked(), !before);
    EXPECT_EQ(host->qmPreset, 1);
    EXPECT_TRUE(w.isApplyEnabled());
    w.applyButton()->click();
    EXPECT_EQ(StoredEScan(89), before ? 0 : 1);
}

TEST_F(EScanWindow, OtherQualitiesAndColoursSaveAsTwoAndTheLockedKeysStay)
{
    struct Case {
        long quality, colour;
        int qualityShown, colourShown;
        long qualitySaved, colourSaved;
    } cases[] = {{1, 1, 0, 0, 2, 2}, {4, 3, 0, 0, 2, 2}, {5, 4, 0, 1, 2, 4}, {3, 2, 1, 0, 3, 2}};
    // Quality 3 and colour 4 are the second entries and are saved unchanged. Other codes show the
    // first entry and are saved as 2: quality 5 with colour 4 becomes 2 and 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        StoreEScan({{7, c.quality}, {8, c.colour}});
        // Read before the window opens, as the values that have to survive the save.
        std::map<uint32_t, long> locked;
        for (uint32_t key : {10u, 11u, 16u, 17u, 52u})
            locked[key] = StoredEScan(key);
        QVMainWndController& w = OpenedEScan();
        EXPECT_EQ(w.scanModeView()->imageQualityButton()->currentIndex(), c.qualityShown);
        EXPECT_EQ(w.scanModeView()->colorModeButton()->currentIndex(), c.colourShown);
        // Other values in the fields: saving them would show.
        ui::ScanModeView& scan = *w.scanModeView();
        // Each field is flipped between zero and non-zero, so it is sure to differ from what was
        // loaded. With equal values a wrongly saved key would go unseen.
        for (int* f : {&scan.m_nMMR2, &scan.m_nDocMode, &scan.m_iBleedThrough, &scan.m_iBrightnessSetting,
                       &scan.m_iReadOptionDarkMode})
            *f = *f == 0 ? 1 : 0;
        // Writing to the fields directly does not go through the controls, so Apply has to be
        // switched on by hand.
        w.enableApplyButton(true);
        w.applyButton()->click();
        EXPECT_EQ(StoredEScan(7), c.qualitySaved);
        EXPECT_EQ(StoredEScan(8), c.colourSaved);
        for (const auto& [key, value] : locked)
            EXPECT_EQ(StoredEScan(key), value) << key;
        window.reset();
    }
}

TEST_F(EScanWindow, PreCorrectionOnlyWhereTheDefaultsAllowIt)
{
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        StoreEScan({{32, 1}, {30, 2}});
        QVMainWndController& w = MakeEScan();
        // The host's answers are set between building and opening, because openWindow already uses
        // them.
        host->mainConfig[102] = 40;
        host->eScanPreCorrection = allowed;
        ASSERT_EQ(w.openWindow(), 0);
        ui::PaperSizeSettingView& paper = *w.paperSizeView();
        // Switching away and back tests the change into type 2 itself, not just the state after
        // loading.
        paper.setPaperType(1);
        paper.setPaperType(2);
        // Where it is not allowed, the box is cleared as well as disabled, and the value reads 0.
        EXPECT_EQ(paper.preCorrectionBox()->isEnabled(), allowed);
        EXPECT_EQ(paper.preCorrectionBox()->isChecked(), allowed);
        EXPECT_EQ(paper.PreCorrection(), allowed ? 1 : 0);
        window.reset();
    }
}

TEST_F(EScanWindow, TwoScannersOpenOnTheFamilyThatSupportsEScan)
{
    struct Case {
        int support, series, type;
        int hiddenItem; // 0: none
    } cases[] = {{2, 0, 40, 1}, {1, 1, 16, 2}, {3, 1, 40, 0}, {3, 0, 16, 0}};
    // Support 1 admits type 16, 2 admits type 40, and 3 admits both. With both, the series
    // decides: 1 gives 40 and 0 gives 16. In the first case series 0 would mean 16, but only 40
    // supports eScan and wins.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.support);
        QVMainWndController& w = MakeEScan();
        host->deviceCount = 2;
        host->slot1Type = 16;
        host->slot2Type = 40;
        host->eScanSupport = c.support;
        host->mainConfig[101] = c.series;
        host->mainConfig[105] = 16;
        host->mainConfig[106] = 40;
        ASSERT_EQ(w.openWindow(), 0);
        EXPECT_EQ(w.getSelectDeviceType(), c.type);
        EXPECT_FALSE(w.selectDeviceButton()->isHidden()); // 105 and 106 both set
        auto* items = qobject_cast<QListView*>(w.selectDeviceButton()->view());
        ASSERT_TRUE(items);
        // The unsupported family's row is hidden in the popup's view, not removed, so the row
        // numbers stay the same in every case.
        for (int i = 1; i <= 2; ++i)
            EXPECT_EQ(items->isRowHidden(i), i == c.hiddenItem) << i;
        w.closeWindow();
        window.reset();
    }
}

TEST_F(EScanWindow, NotApplyBeforeTheFirstSaveDeletesTheEScanFolder)
{
    for (bool everSaved : {false, true}) {
        SCOPED_TRACE(everSaved);
        const fs::path folder = MakeSettingsFolder("30001");
        auto& prefs = settings::PreferencesDomain::Application();
        if (everSaved) {
            StoreEScan({{7, 3}});
            ASSERT_TRUE(prefs.Copy("EScan Settings"));
        } else {
            prefs.Remove("EScan Settings");
            ASSERT_TRUE(prefs.Synchronize());
        }
        QVMainWndController& w = OpenedEScan();
        // Set after opening, since it goes into the configuration that the window has open.
        NConfigMethods::SetConfig(settings::kAppSettingsFolder, std::string_view("30001"));
        w.enableApplyButton(true);
        w.closeAction();
        ASSERT_TRUE(w.sheet());
        // Button 2 is Not apply. The sheet exists only because Apply was on when the window was
        // asked to close.
        w.sheet()->button(2)->click();
        TurnLoop();
        EXPECT_EQ(host->eScanCloses, 1);
        // Settings saved earlier may still refer to the folder, so it is kept then and deleted
        // only when there was no save.
        EXPECT_EQ(fs::exists(folder), everSaved);
        if (everSaved) {
            // A name that is not one plain component is never joined to the root.
            StoreEScan({});
            // Back to the state in which the folder would be deleted, so that the name alone has
            // to prevent it.
            prefs.Remove("EScan Settings");
            ASSERT_TRUE(prefs.Synchronize());
            // This replaces both host and window, so the earlier reference w must not be used from
            // here on.
            QVMainWndController& again = OpenedEScan();
            NConfigMethods::SetConfig(settings::kAppSettingsFolder, std::string_view(".."));
            again.enableApplyButton(true);
            again.closeAction();
            ASSERT_TRUE(again.sheet());
            again.sheet()->button(2)->click();
            TurnLoop();
            EXPECT_TRUE(fs::exists(folder));
        }
    }
}

} // namespace
} // namespace qv::test
