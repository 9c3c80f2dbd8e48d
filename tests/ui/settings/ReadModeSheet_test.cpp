// The reading-mode sheet over an open settings window: dark mode and what it turns off,
// document unite, brightness under the colour mode, the timer-scan page, and what OK and
// Cancel copy back.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "support/WindowShot.h"
#include "ui/settings/PaperSizeSettingView.h"
#include "ui/settings/QVReadModeOptionWndController.h"
#include "ui/settings/ScanModeView.h"
#include "ui/settings/SettingsWindowFixture.h"

namespace qv::test {
namespace {

using ui::QVReadModeOptionWndController;
using ui::ScanModeView;

// Drives the sheet's widgets and handlers on top of a settings window made for a given device type
// and colour code, then reads the results from the scanning tab's fields. Cancel leaves those
// fields alone, while OK copies to them and turns Apply on if something changed. The fixture holds
// one window at a time, so a looping test closes and resets it before opening the next.
class ReadModeSheet : public SettingsWindowTest {
protected:
    // The device type goes into the host's entry 102 before openWindow, so it is in place when the
    // window loads. Failures are reported with EXPECT because ASSERT returns without a value and
    // cannot be used in a function that returns a reference.
    QVReadModeOptionWndController& OpenSheet(int type, uint32_t colour)
    {
        ui::QVMainWndController& w = Make();
        host->mainConfig[102] = type;
        EXPECT_EQ(w.openWindow(), 0);
        QVReadModeOptionWndController& sheet = *w.scanModeView()->readModeSheet();
        EXPECT_EQ(sheet.openWindow(&w, colour), 0u);
        EXPECT_TRUE(sheet.isWindowOpenning());
        return sheet;
    }
    ScanModeView& Scan() { return *window->scanModeView(); }
};

TEST_F(ReadModeSheet, OpensOverTheWindowEvenWithoutItsPictures)
{
    ui::QVMainWndController& w = Opened();
    w.tabSwitch(2);
    w.scanModeView()->optionButton()->click();
    QVReadModeOptionWndController& sheet = *w.scanModeView()->readModeSheet();
    ASSERT_TRUE(sheet.isWindowOpenning());
    EXPECT_TRUE(w.isChildWindowOpenning());
    EXPECT_TRUE(w.coverView() != nullptr); // the settings window is disabled meanwhile
    SaveWindowShot(sheet.window(), QStringLiteral("settings-reading-mode-sheet-fed"));
    sheet.cancelAction();
    EXPECT_FALSE(w.isChildWindowOpenning());
    EXPECT_EQ(w.coverView(), nullptr);
}

TEST_F(ReadModeSheet, DarkModeOnlyInColourOnTheOverheadScanner)
{
    struct Case {
        int type;
        uint32_t colour;
        // Both conditions must hold: colour 2 fails on type 32, and type 40 fails with colours 1,
        // 3 and 4.
        bool enabled;
    } cases[] = {{40, 2, true}, {40, 1, false}, {40, 3, false}, {40, 4, false}, {32, 2, false}};
    for (const Case& c : cases) {
        QVReadModeOptionWndController& sheet = OpenSheet(c.type, c.colour);
        // Set after the sheet is open, so readConfig has to run again to bring the 1 into the box.
        Scan().m_iReadOptionDarkMode = 1;
        sheet.readConfig();
        sheet.setTipsForDeviceChanged();
        EXPECT_EQ(sheet.darkModeBox()->isEnabled(), c.enabled) << c.type << " " << c.colour;
        EXPECT_EQ(sheet.darkModeBox()->isChecked(), c.enabled);
        // The tooltip follows the colour alone: type 32 with colour 2 is disabled yet has none,
        // while type 40 with colour 1 has one.
        EXPECT_EQ(sheet.darkModeBox()->toolTip().isEmpty(), c.colour == 2);
        // OK must not write the forced unchecked state back; for type 40 with colour 1 that would
        // replace the stored 1.
        sheet.okAction();
        EXPECT_EQ(Scan().m_iReadOptionDarkMode, 1); // unchanged either way
        window->closeWindow();
        window.reset();
    }
}

TEST_F(ReadModeSheet, DarkModeTurnsTextOnlyAndBleedThroughOffButKeepsTheChoice)
{
    QVReadModeOptionWndController& sheet = OpenSheet(40, 2);
    EXPECT_EQ(sheet.tabs()->count(), 2);
    EXPECT_EQ(sheet.tabs()->tabText(0).toStdString(), LocalizedString("ReadModeTimerTab"));
    SaveWindowShot(sheet.window(), QStringLiteral("settings-reading-mode-overhead"));
    sheet.textOnlyBox()->click();
    ASSERT_TRUE(sheet.textOnlyBox()->isChecked());
    sheet.darkModeBox()->click();
    // Turning dark mode on brings up a notice, answered here with its first button before the
    // other boxes are checked.
    ASSERT_TRUE(sheet.notice() && sheet.notice()->isWindowOpenning());
    sheet.notice()->button(0)->click();
    EXPECT_FALSE(sheet.textOnlyBox()->isChecked());
    EXPECT_FALSE(sheet.textOnlyBox()->isEnabled());
    EXPECT_FALSE(sheet.bleedThroughBox()->isEnabled());
    EXPECT_FALSE(sheet.textOnlyBox()->toolTip().isEmpty());
    // Off again: the earlier choice shows.
    sheet.darkModeBox()->click();
    EXPECT_TRUE(sheet.textOnlyBox()->isChecked());
    EXPECT_TRUE(sheet.textOnlyBox()->isEnabled());
    sheet.darkModeBox()->click();
    sheet.notice()->button(0)->click();
    sheet.okAction();
    EXPECT_EQ(Scan().m_iReadOptionDarkMode, 1);
    // OK stores the remembered choice, not what the box shows: text only is unchecked and disabled
    // here, yet the value is 1.
    EXPECT_EQ(Scan().m_nDocMode, 1);
    EXPECT_TRUE(window->isApplyEnabled());
    TurnLoop();
}

TEST_F(ReadModeSheet, DocumentUniteNeedsThePortableModelsAndAutomaticSize)
{
    struct Case {
        int type, pageSize;
        bool enabled;
    } cases[] = {{32, 1, true}, {32, 2, false}, {171, 1, true}, {30, 1, false}, {16, 1, false}};
    for (const Case& c : cases) {
        QVReadModeOptionWndController& sheet = OpenSheet(c.type, 1);
        // Size and device type change under an open sheet, so the two calls below must reload and
        // recheck its controls.
        window->paperSizeView()->m_PageSizeCode = c.pageSize;
        window->setSelectDeviceType(c.type);
        sheet.readConfig();
        sheet.setTipsForDeviceChanged();
        EXPECT_EQ(sheet.docUniteBox()->isEnabled(), c.enabled) << c.type << " " << c.pageSize;
        // The tooltip depends on the page size alone, so type 32 with size 2 has one, while types
        // 30 and 16 are off without it.
        EXPECT_EQ(sheet.docUniteBox()->toolTip().isEmpty(), c.pageSize == 1) << c.type;
        sheet.cancelAction();
        window->closeWindow();
        window.reset();
    }
}

TEST_F(ReadModeSheet, BrightnessNeedsBlackAndWhiteToBePossible)
{
    for (uint32_t colour : {1u, 2u, 3u, 4u}) {
        QVReadModeOptionWndController& sheet = OpenSheet(16, colour);
        const bool possible = colour == 1 || colour == 3;
        EXPECT_EQ(sheet.brightnessBox()->isEnabled(), possible) << colour;
        if (possible) {
            // setChecked does not emit clicked, so the handler is called by hand to make the
            // slider follow the box.
            sheet.brightnessBox()->setChecked(false);
            sheet.BWBrightnessSettingAction();
            EXPECT_FALSE(sheet.brightnessSlider()->isEnabled());
            sheet.brightnessBox()->setChecked(true);
            sheet.BWBrightnessSettingAction();
            EXPECT_TRUE(sheet.brightnessSlider()->isEnabled());
        } else {
            EXPECT_FALSE(sheet.brightnessSlider()->isEnabled());
        }
        sheet.cancelAction();
        window->closeWindow();
        window.reset();
    }
}

TEST_F(ReadModeSheet, TimerScanFieldsAndWhatOkCopies)
{
    QVReadModeOptionWndController& sheet = OpenSheet(40, 2);
    ScanModeView& scan = Scan();
    // Cancel after changes copies nothing; OK without changes turns nothing on.
    sheet.startScanBox()->click();
    sheet.cancelAction();
    EXPECT_EQ(scan.m_iTimeScanStartScanSetting, 0);
    EXPECT_FALSE(window->isApplyEnabled());
    // The same sheet object is reopened; an OK straight away must find no difference to copy.
    ASSERT_EQ(sheet.openWindow(nullptr, 2), 0u);
    sheet.okAction();
    EXPECT_FALSE(window->isApplyEnabled());

    ASSERT_EQ(sheet.openWindow(nullptr, 2), 0u);
    // The time field is off again, so the cancelled click did not survive into this opening.
    EXPECT_FALSE(sheet.startScanTime()->isEnabled());
    sheet.startScanBox()->click();
    EXPECT_TRUE(sheet.startScanTime()->isEnabled());
    // Out of range values do not take: 0 and 11 for the start, the continue field takes 0.
    sheet.startScanTime()->setValue(4);
    QLineEdit* startEdit = sheet.startScanTime()->findChild<QLineEdit*>();
    // Selecting the text makes the keys replace the 4. Typed input passes the editor's validator,
    // unlike setValue, and interpretText then turns the text into the value.
    startEdit->selectAll();
    QTest::keyClicks(startEdit, QStringLiteral("11"));
    sheet.startScanTime()->interpretText();
    // Just the upper bound is checked, since what remains after typing 11 depends on which
    // keystrokes the validator takes.
    EXPECT_LE(sheet.startScanTime()->value(), 10);
    sheet.startScanTime()->setValue(0);
    EXPECT_EQ(sheet.startScanTime()->value(), 1);
    sheet.startScanTime()->setValue(4);
    sheet.continueScanBox()->click();
    EXPECT_TRUE(sheet.continueModePopup()->isEnabled());
    EXPECT_TRUE(sheet.continueScanTime()->isEnabled());
    sheet.continueScanTime()->setValue(0);
    EXPECT_EQ(sheet.continueScanTime()->value(), 0);
    sheet.continueModePopup()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand.
    Q_EMIT sheet.continueModePopup()->activated(1);
    EXPECT_FALSE(sheet.continueScanTime()->isEnabled());
    sheet.okAction();
    EXPECT_EQ(scan.m_iTimeScanStartScanSetting, 1);
    EXPECT_EQ(scan.m_iTimeScanStartScanTime, 4);
    EXPECT_EQ(scan.m_iTimeScanContinueScanSetting, 1);
    EXPECT_EQ(scan.m_iTimeScanContinueScanMode, 1);
    EXPECT_EQ(scan.m_iTimeScanContinueScanTime, 0);
    EXPECT_TRUE(window->isApplyEnabled());
    EXPECT_FALSE(window->isChildWindowOpenning());
}

} // namespace
} // namespace qv::test
