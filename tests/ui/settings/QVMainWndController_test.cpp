// The scan-settings window: opening and closing, the profile's values through reading and
// saving, Apply and its failure, the close question's answers, the Detail button, keyboard
// and accessible names, and a picture of each state.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <filesystem>
#include <numeric>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "settings/ConfigKinds.h"
#include "settings/extapp/ExtAppSettingFiles.h"
#include "support/SheetShot.h"
#include "support/WindowShot.h"
#include "ui/settings/CompressionView.h"
#include "ui/settings/MainWndButtonView.h"
#include "ui/settings/MainWndTabTitleView.h"
#include "ui/settings/MainWndTitleView.h"
#include "ui/settings/ProfileView.h"
#include "ui/settings/ScanModeView.h"
#include "ui/settings/SettingsWindowFixture.h"

namespace qv::test {
namespace {

using settings::NConfigMethods;
using ui::QVMainWndController;

// Stores values into the profile on disk before the window opens.
void StoreProfileValues(const std::map<uint32_t, long>& values)
{
    ASSERT_EQ(NConfigMethods::OpenConfig(32, false), 0u);
    for (const auto& [key, value] : values)
        NConfigMethods::SetConfig(key, value);
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    NConfigMethods::CloseConfig();
}

// A value the store accepts that differs from the key's default, so a key the window drops
// or rewrites shows.
long OtherThanDefault(uint32_t key)
{
    const settings::QVConfigKindInfo& info = settings::ConfigKindInfo(key);
    return info.defaultValue != info.max ? info.max : info.min;
}

class SettingsWindow : public SettingsWindowTest {};

TEST_F(SettingsWindow, OpensWithType19AndClosingStoresItsPlace)
{
    QVMainWndController& w = Opened();
    EXPECT_EQ(host->windowType, 19);
    EXPECT_TRUE(w.mainWindow()->isVisible());
    EXPECT_TRUE(w.isWindowOpenning());
    EXPECT_FALSE(w.isApplyEnabled());
    EXPECT_TRUE(NConfigMethods::IsOpen());
    // One family ever connected: no family selector.
    EXPECT_TRUE(w.selectDeviceButton()->isHidden());
    EXPECT_TRUE(w.selectDeviceLabel()->isHidden());

    EXPECT_TRUE(w.m_bMidViewIsHided); // the stored state starts collapsed
    Expand(w);
    w.mainWindow()->move(130, 90);
    w.closeAction(); // nothing edited: no question
    EXPECT_FALSE(w.sheet() && w.sheet()->isWindowOpenning());
    EXPECT_EQ(host->closes, 1);
    EXPECT_EQ(host->windowType, 0);
    EXPECT_EQ(host->monitorStatus, 0);
    EXPECT_FALSE(NConfigMethods::IsOpen());
    EXPECT_EQ(StoredInt("Setting Window left"), 130);
    EXPECT_EQ(StoredInt("Setting Window top"), 90);
    EXPECT_EQ(StoredInt("Show Content View"), 1);
    TurnLoop();
    EXPECT_FALSE(window); // let go after the handler
}

TEST_F(SettingsWindow, SelectorShowsOnlyWhenBothFamiliesWereConnected)
{
    struct Case {
        int j2xxx, hw400;
        bool shown;
    } cases[] = {{32, 0, false}, {0, 40, false}, {16, 40, true}};
    for (const Case& c : cases) {
        QVMainWndController& w = Make();
        host->mainConfig[103] = c.j2xxx;
        host->mainConfig[104] = c.hw400;
        ASSERT_EQ(w.openWindow(), 0);
        EXPECT_EQ(!w.selectDeviceButton()->isHidden(), c.shown) << c.j2xxx << " " << c.hw400;
        EXPECT_EQ(!w.selectDeviceLabel()->isHidden(), c.shown);
        w.closeWindow();
        window.reset();
    }
}

// With both families connected the scanner pop-up ends the top row: Tab reaches it after the
// row's other controls and goes on to the tab strip below it; Shift+Tab comes back that way.
TEST_F(SettingsWindow, TabReachesTheScannerPopupWithinItsRow)
{
    QVMainWndController& w = Make();
    host->mainConfig[103] = 16;
    host->mainConfig[104] = 40;
    ASSERT_EQ(w.openWindow(), 0);
    Expand(w);
    QWidget* wnd = w.mainWindow();
    wnd->activateWindow();
    QApplication::setActiveWindow(wnd);
    QComboBox* popup = w.selectDeviceButton();
    ASSERT_TRUE(popup->isVisible());
    const auto centre = [wnd](const QWidget* c) { return c->mapTo(wnd, c->rect().center()); };
    w.tabStrip()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.tabStrip(), Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), popup);
    QTest::keyClick(popup, Qt::Key_Tab, Qt::ShiftModifier);
    QWidget* before = QApplication::focusWidget();
    ASSERT_TRUE(before);
    EXPECT_LT(std::abs(centre(before).y() - centre(popup).y()), popup->height() / 2) << "not on the pop-up's row";
    EXPECT_LT(centre(before).x(), centre(popup).x());
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), popup);
    QTest::keyClick(popup, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.tabStrip());
    SaveWindowShot(wnd, "settings-two-families-scanner-popup");
}

TEST_F(SettingsWindow, TwoScannersTakeTheFamilyFromMainDeviceSeries)
{
    QVMainWndController& w = Make();
    host->deviceCount = 2;
    host->slot1Type = 16;
    host->slot2Type = 40;
    host->mainConfig[101] = 1;
    ASSERT_EQ(w.openWindow(), 0);
    EXPECT_EQ(w.getSelectDeviceType(), 40);
    EXPECT_TRUE(NConfigMethods::IsOverheadCurrent());
    w.closeWindow();
    window.reset();

    QVMainWndController& w2 = Make();
    host->deviceCount = 2;
    host->slot1Type = 16;
    host->slot2Type = 40;
    host->mainConfig[101] = 0;
    ASSERT_EQ(w2.openWindow(), 0);
    EXPECT_EQ(w2.getSelectDeviceType(), 16);
}

TEST_F(SettingsWindow, RequiredValueMissingFailsTheOpening)
{
    for (uint32_t key : {2u, 7u, 18u, 8u, 9u, 36u}) {
        QVMainWndController& w = Make();
        host->afterStoreOpened = [key] {
            if (key == settings::kSaveFolder)
                NConfigMethods::RemoveConfig(key, settings::gPropertyList);
            else
                NConfigMethods::SetConfig(key, 0L);
        };
        QString title, text;
        AnswerNextBox([&](QMessageBox* box) {
            title = box->text();
            text = box->informativeText();
            box->defaultButton()->click();
        });
        EXPECT_EQ(w.openWindow(), -4960) << key;
        EXPECT_EQ(title.toStdString(), "Setting Window Failed to Open!") << key;
        EXPECT_THAT(text.toStdString(), testing::HasSubstr("ffffeca0")) << key;
        EXPECT_FALSE(w.mainWindow()->isVisible());
        EXPECT_EQ(host->windowType, 0);
        EXPECT_FALSE(w.isWindowOpenning());
        EXPECT_FALSE(NConfigMethods::IsOpen()) << key;
        window.reset();
    }
}

TEST_F(SettingsWindow, EveryKeyOfTheProfileRoundTripsUnchanged)
{
    // Keys of the tabs without controls too: their values ride in the views' fields.
    std::map<uint32_t, long> values;
    static const std::set<uint32_t> special{0, 1, 2, 4, 25, 26, 27, 28, 29, 34, 35, 39, 40, 41, 42, 43, 44, 45, 46};
    for (uint32_t k = 0; k <= 55; ++k) {
        const settings::QVConfigKindInfo& info = settings::ConfigKindInfo(k);
        if (!special.count(k) && info.type == settings::QVKeyType::Int && info.rule == settings::QVKeyRule::Range)
            values[k] = OtherThanDefault(k);
    }
    values[34] = 1; // mixed sizes on, with multi-feed mode 2
    values[35] = 2;
    values[63] = 3;   // the scanning tab
    StoreProfileValues(values);
    settings::PreferencesDomain::Application().DiscardPending();
    const platform::PlistValue before = Stored();

    QVMainWndController& w = Opened();
    EXPECT_EQ(w.tabStrip()->selectedIndex(), 2);
    EXPECT_EQ(w.shownTabContent(), w.scanModeView()->contentView());
    w.applyAction();
    EXPECT_EQ(Stored(), before) << Stored().toXml();
}

TEST_F(SettingsWindow, PredefinedPresetWritesOnlyTabAndQuickMenuKeys)
{
    StoreProfileValues({{87, 1}, {88, 2}, {63, 3}});
    QVMainWndController& w = Opened();
    ASSERT_TRUE(host->qmOn);
    ASSERT_EQ(host->qmPreset, 2);
    const platform::PlistValue before = Stored();
    // Values change in the views without the user (no preset rule), and the tab changes.
    w.scanModeView()->m_colorMode = 2;
    w.scanModeView()->m_resolutions = 1;
    w.tabStrip()->selectTabItemIndex(4 /* paper size: disabled, but stored as chosen */);
    w.saveConfig();
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    platform::PlistValue after = Stored();
    EXPECT_NE(after, before);
    after.set("TAB ID", *before.find("TAB ID"));
    // "TAB ID" was the only difference (87 and 88 went back as they were).
    EXPECT_EQ(after, before);

    // A user edit selects the custom preset: now the profile's values are saved.
    w.scanModeView()->setColorMode(3);
    EXPECT_EQ(w.profileView()->m_nQuickmenuSelectedButtonIndex, 1);
    EXPECT_TRUE(w.isApplyEnabled());
}

TEST_F(SettingsWindow, ApplyWritesAndAFailedWriteKeepsEverything)
{
    QVMainWndController& w = Opened();
    // Settings folders under the settings root, each with its file (the lists hold folders).
    const std::filesystem::path root = *settings::getAppSettingsFolderPrefix();
    const std::filesystem::path oldFile = root / "00001", newFile = root / "00002";
    WriteFile(oldFile / "s.plist", "x");
    WriteFile(newFile / "s.plist", "y");
    host->superseded = {oldFile.string()};
    host->created = {newFile.string()};

    // Black and white chosen on the scanning tab.
    QComboBox* colour = w.scanModeView()->colorModeButton();
    ASSERT_EQ(colour->count(), 4);
    colour->setCurrentIndex(3);
    Q_EMIT colour->activated(3);
    EXPECT_TRUE(w.isApplyEnabled());
    EXPECT_FALSE(w.m_bSettingsApplied);

    w.writeStore = [] { return 0xC0000003u; };
    QString shown;
    AnswerNextBox([&](QMessageBox* box) {
        shown = box->text();
        box->defaultButton()->click();
    });
    w.applyAction();
    EXPECT_EQ(shown.toStdString(), "General Error!");
    EXPECT_TRUE(w.isApplyEnabled());
    EXPECT_FALSE(w.m_bSettingsApplied);
    EXPECT_EQ(host->superseded.size(), 1u);
    EXPECT_EQ(host->created.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(oldFile));
    EXPECT_NE(StoredInt("Color Mode"), 3);

    w.writeStore = [] { return uint32_t(NConfigMethods::SaveConfig()); };
    w.applyAction();
    EXPECT_FALSE(w.isApplyEnabled());
    EXPECT_TRUE(w.m_bSettingsApplied);
    EXPECT_EQ(StoredInt("Color Mode"), 3);
    EXPECT_FALSE(std::filesystem::exists(oldFile));
    EXPECT_TRUE(std::filesystem::exists(newFile));
    EXPECT_TRUE(host->superseded.empty());
    EXPECT_TRUE(host->created.empty());

    // Apply then Close: no question.
    w.closeAction();
    EXPECT_EQ(host->closes, 1);
    TurnLoop();
}

TEST_F(SettingsWindow, CloseAfterAnEditAsksAndEachAnswerDoesItsPart)
{
    enum Answer { Apply = 0, Cancel = 1, NotApply = 2 };
    for (int answer : {Cancel, NotApply, Apply}) {
        // Settings folders under the settings root, each with its file (the lists hold folders).
        const std::filesystem::path root = *settings::getAppSettingsFolderPrefix();
        const std::filesystem::path oldFile = root / "00001", newFile = root / "00002";
        WriteFile(oldFile / "s.plist", "x");
        WriteFile(newFile / "s.plist", "y");
        QVMainWndController& w = Opened();
        host->superseded = {oldFile.string()};
        host->created = {newFile.string()};
        const long before = StoredInt("Skip Blank Page");
        w.scanModeView()->blankSkipBox()->click();
        ASSERT_TRUE(w.isApplyEnabled());
        w.closeAction();
        ASSERT_TRUE(w.sheet() && w.sheet()->isWindowOpenning()) << answer;
        EXPECT_TRUE(w.isChildWindowOpenning());
        EXPECT_TRUE(w.sheet()->button(0)->isDefault()); // Apply answers Return
        for (int b = 0; b < 3; ++b)
            EXPECT_TRUE(w.sheet()->button(b)->isVisible());
        auto* hostBefore = host.get();
        w.sheet()->button(answer)->click();
        TurnLoop();
        switch (answer) {
        case Cancel:
            ASSERT_TRUE(window);
            EXPECT_TRUE(window->isWindowOpenning());
            EXPECT_TRUE(window->isApplyEnabled());
            EXPECT_FALSE(window->isChildWindowOpenning());
            window->closeWindow();
            break;
        case NotApply:
            EXPECT_FALSE(window);
            EXPECT_EQ(hostBefore->closes, 1);
            EXPECT_EQ(StoredInt("Skip Blank Page"), before);
            EXPECT_TRUE(std::filesystem::exists(oldFile));
            EXPECT_FALSE(std::filesystem::exists(newFile));
            EXPECT_TRUE(hostBefore->superseded.empty());
            break;
        case Apply:
            EXPECT_FALSE(window);
            EXPECT_EQ(StoredInt("Skip Blank Page"), 1 - before);
            EXPECT_FALSE(std::filesystem::exists(oldFile));
            EXPECT_TRUE(std::filesystem::exists(newFile));
            EXPECT_EQ(hostBefore->windowType, 0);
            EXPECT_EQ(hostBefore->monitorStatus, 0);
            break;
        }
        window.reset();
        TurnLoop();
    }
}

TEST_F(SettingsWindow, DetailTwiceRestoresTheFrame)
{
    QVMainWndController& w = Opened();
    QWidget* wnd = w.mainWindow();
    Expand(w);
    wnd->move(200, 150);
    const QRect expanded = wnd->geometry();
    w.detailAction();
    EXPECT_TRUE(w.m_bMidViewIsHided);
    EXPECT_TRUE(w.tabArea()->isHidden());
    EXPECT_EQ(wnd->geometry().topLeft(), expanded.topLeft());
    EXPECT_LT(wnd->height(), expanded.height());
    SaveWindowShot(wnd, QStringLiteral("settings-collapsed"));
    w.detailAction();
    EXPECT_FALSE(w.m_bMidViewIsHided);
    EXPECT_EQ(wnd->geometry(), expanded);
    EXPECT_EQ(w.detailButton()->text().toStdString(), LocalizedString("BtnHideLable"));

    // Collapsed at close: stored, and restored collapsed at the next opening.
    w.detailAction();
    w.closeWindow();
    EXPECT_EQ(StoredInt("Show Content View"), 0);
    window.reset();
    QVMainWndController& again = Opened();
    EXPECT_TRUE(again.m_bMidViewIsHided);
}

TEST_F(SettingsWindow, TabSwitchShowsOnlyTheTabsOfTheStrip)
{
    QVMainWndController& w = Opened();
    w.tabSwitch(5);
    EXPECT_EQ(w.shownTabContent(), w.compressionView()->contentView());
    for (int bad : {6, -1}) {
        w.tabSwitch(bad);
        EXPECT_EQ(w.shownTabContent(), nullptr) << bad;
    }
    // A click on a disabled tab keeps the selection; on the selected one it still switches.
    ui::MainWndTabTitleView* strip = w.tabStrip();
    strip->setTabItemEnable(ui::kTabApplication, false); // as an application's layout may
    strip->selectTabItemIndex(2);
    w.tabSwitch(2);
    const std::vector<int>& widths = strip->tabWidths();
    const int xDisabled = 5; // the application tab
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(xDisabled, 10));
    EXPECT_EQ(strip->selectedIndex(), 2);
    w.tabSwitch(6);
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(widths[0] + widths[1] + 5, 10));
    EXPECT_EQ(w.shownTabContent(), w.scanModeView()->contentView());
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(widths[0] + 5, 10));
    EXPECT_EQ(strip->selectedIndex(), 1);
}

// Whatever switches the page, the strip marks the tab whose page shows.
TEST_F(SettingsWindow, TheStripMarksTheTabWhosePageShows)
{
    QVMainWndController& w = Opened();
    Expand(w);
    const QWidget* pages[ui::kSettingsTabCount] = {nullptr,
                                                    nullptr,
                                                    w.scanModeView()->contentView(),
                                                    nullptr,
                                                    nullptr,
                                                    w.compressionView()->contentView()};
    for (int tab : {5, 2, 3, 0, 4, 1}) {
        w.tabSwitch(tab);
        EXPECT_EQ(w.tabStrip()->selectedIndex(), tab);
        if (pages[tab]) {
            EXPECT_EQ(w.shownTabContent(), pages[tab]) << tab;
        }
    }
    // And the keys walk the strip and the pages together.
    w.tabStrip()->setFocus();
    QTest::keyClick(w.tabStrip(), Qt::Key_Right);
    EXPECT_EQ(w.tabStrip()->selectedIndex(), 2);
    EXPECT_EQ(w.shownTabContent(), w.scanModeView()->contentView());
}

// The compression tab reads as two captioned rows: the rate at the slider's ends, the file
// size below them; no caption stands on a line of its own.
TEST_F(SettingsWindow, TheCompressionTabHasNoCaptionWithoutItsRow)
{
    QVMainWndController& w = Opened();
    Expand(w);
    w.tabSwitch(ui::kTabCompression);
    QApplication::processEvents();
    QWidget* content = w.compressionView()->contentView();
    const auto label = [&](const char* key) -> QLabel* {
        for (QLabel* l : content->findChildren<QLabel*>())
            if (l->text().toStdString() == LocalizedString(key))
                return l;
        ADD_FAILURE() << key;
        return nullptr;
    };
    QLabel* rate = label("CompressionRateLabel");
    QLabel* size = label("CompressionFileSizeLabel");
    QLabel* small = label("CompressionSmallLabel");
    QLabel* large = label("CompressionLargeLabel");
    QLabel* high = label("CompressionHighLabel");
    ASSERT_TRUE(rate && size && small && large && high);
    QSlider* slider = w.compressionView()->slider();
    const auto centreY = [&](QWidget* x) { return x->mapTo(content, x->rect().center()).y(); };
    const auto left = [&](QWidget* x) { return x->mapTo(content, QPoint(0, 0)).x(); };
    // Each caption on its row, left of what it captions.
    EXPECT_NEAR(centreY(rate), centreY(slider), 4);
    EXPECT_LT(left(rate), left(high));
    EXPECT_NEAR(centreY(size), centreY(small), 4);
    EXPECT_NEAR(centreY(size), centreY(large), 4);
    EXPECT_LT(left(size), left(small));
    // The file-size ends stand under the rate's ends.
    EXPECT_GT(centreY(small), centreY(slider));
    EXPECT_EQ(left(small), left(high));
    EXPECT_LT(left(small), left(slider));
    EXPECT_GT(left(large), left(slider));
    EXPECT_EQ(w.tabStrip()->selectedIndex(), ui::kTabCompression);
    EXPECT_TRUE(ImageHasContent(SaveWindowShot(w.mainWindow(), "settings-compression-tab")));
}

TEST_F(SettingsWindow, GlowTimerRunsOnlyWhileALevelMoves)
{
    QVMainWndController& w = Opened();
    ui::MainWndTabTitleView* strip = w.tabStrip();
    strip->setTabItemEnable(ui::kTabApplication, false); // as an application's layout may
    strip->selectTabItemIndex(2);
    EXPECT_FALSE(strip->shineTimerActive());
    const std::vector<int>& widths = strip->tabWidths();
    strip->checkIfMouseMovedIn(widths[0] + widths[1] / 2.0, 5); // over the save-folder tab
    EXPECT_EQ(strip->hoveredIndex(), 1);
    EXPECT_TRUE(strip->shineTimerActive());
    QTRY_COMPARE_WITH_TIMEOUT(strip->shineTimerActive(), false, 2000);
    EXPECT_GE(ui::MainWndTabTitleView::GlowLevels()[1], 0.99f);
    // The selected tab and a disabled tab do not glow; leaving fades and stops again.
    strip->checkIfMouseMovedIn(widths[0] + widths[1] + 3, 5);
    EXPECT_EQ(strip->hoveredIndex(), -1);
    strip->checkIfMouseMovedIn(widths[0] / 2.0, 5); // a disabled tab
    EXPECT_EQ(strip->hoveredIndex(), -1);
    QTRY_COMPARE_WITH_TIMEOUT(strip->shineTimerActive(), false, 2000);
    EXPECT_LE(ui::MainWndTabTitleView::GlowLevels()[1], 0.01f);
}

TEST_F(SettingsWindow, EveryControlHasANameAndIsReachedWithTab)
{
    QVMainWndController& w = Opened();
    Expand(w);
    QWidget* wnd = w.mainWindow();
    w.tabSwitch(2);
    ExpectNamedAndReachedWithTab(wnd, w.tabStrip(), 8);

    // Return applies an edit; Escape asks before closing.
    w.scanModeView()->blankSkipBox()->click();
    w.scanModeView()->colorModeButton()->setFocus();
    QTest::keyClick(w.scanModeView()->colorModeButton(), Qt::Key_Return);
    EXPECT_FALSE(w.isApplyEnabled());
    w.scanModeView()->blankSkipBox()->click();
    QTest::keyClick(wnd, Qt::Key_Escape);
    ASSERT_TRUE(w.sheet() && w.sheet()->isWindowOpenning());
    w.sheet()->button(1)->click();
}

// The compact window is lower than the apply question: the sheet hangs from its top edge,
// as wide as the window at most, and never above it.
TEST_F(SettingsWindow, TheApplyQuestionLiesWithinTheCompactWindow)
{
    QVMainWndController& w = Opened();
    w.scanModeView()->blankSkipBox()->click();
    w.closeAction();
    ASSERT_TRUE(w.sheet() && w.sheet()->isWindowOpenning());
    QWidget* sheet = w.sheet()->window();
    SaveSheetShot(w.mainWindow(), sheet, QStringLiteral("settings-compact-apply-question-over-window"));
    const QStringList outside = SheetOutside(w.mainWindow(), sheet);
    EXPECT_TRUE(outside.isEmpty()) << outside.join(QStringLiteral(", ")).toStdString();
    w.sheet()->button(1)->click();
    TurnLoop();
}

TEST_F(SettingsWindow, PicturesOfEachFamilyTabAndSheet)
{
    struct Family {
        int type;
        const char* name;
    } families[] = {{32, "one-sided"}, {16, "two-sided"}, {40, "overhead"}};
    for (const Family& f : families) {
        QVMainWndController& w = Make();
        host->mainConfig[102] = f.type;
        host->mainConfig[103] = 16;
        host->mainConfig[104] = 40;
        ASSERT_EQ(w.openWindow(), 0);
        Expand(w);
        QWidget* wnd = w.mainWindow();
        EXPECT_FALSE(w.selectDeviceButton()->isHidden());
        for (int tab = 0; tab < ui::kSettingsTabCount; ++tab) {
            w.tabStrip()->selectTabItemIndex(tab);
            w.tabSwitch(tab);
            const QImage shot = SaveWindowShot(
                wnd, QStringLiteral("settings-%1-tab%2").arg(QString::fromLatin1(f.name)).arg(tab));
            EXPECT_TRUE(ImageHasContent(shot));
        }
        // The strip sits above the tab area, the buttons in their bar.
        const QRect strip = w.tabStrip()->mapTo(wnd, QPoint(0, 0)).y() >= 0
                                ? QRect(w.tabStrip()->mapTo(wnd, QPoint(0, 0)), w.tabStrip()->size())
                                : QRect();
        const QRect area(w.tabArea()->mapTo(wnd, QPoint(0, 0)), w.tabArea()->size());
        EXPECT_LE(strip.bottom(), area.top());
        const std::vector<int>& widths = w.tabStrip()->tabWidths();
        EXPECT_LE(std::accumulate(widths.begin(), widths.end(), 0), w.tabStrip()->width()); // every tab shows whole
        EXPECT_GT(area.height(), 0);
        for (QPushButton* b : {w.applyButton(), w.closeButton(), w.detailButton()})
            EXPECT_EQ(b->parentWidget(), static_cast<QWidget*>(w.buttonBar()));
        w.detailAction();
        SaveWindowShot(wnd, QStringLiteral("settings-%1-collapsed").arg(QString::fromLatin1(f.name)));
        w.detailAction();
        w.closeWindow();
        window.reset();
    }

    QVMainWndController& w = Opened();
    w.scanModeView()->blankSkipBox()->click();
    w.closeAction();
    ASSERT_TRUE(w.sheet() && w.sheet()->isWindowOpenning());
    SaveWindowShot(w.mainWindow(), QStringLiteral("settings-apply-question"));
    SaveWindowShot(w.sheet()->window(), QStringLiteral("settings-apply-question-sheet"));
    w.sheet()->button(1)->click();
    TurnLoop();
    // The slow-quality notice.
    w.scanModeView()->imageQualityButton()->setCurrentIndex(4);
    Q_EMIT w.scanModeView()->imageQualityButton()->activated(4);
    ASSERT_TRUE(w.sheet() && w.sheet()->isWindowOpenning());
    EXPECT_FALSE(w.sheet()->button(1)->isVisible());
    SaveWindowShot(w.sheet()->window(), QStringLiteral("settings-notice-sheet"));
    w.sheet()->button(0)->click();
    TurnLoop();
    EXPECT_FALSE(w.isChildWindowOpenning());
}

} // namespace
} // namespace qv::test
