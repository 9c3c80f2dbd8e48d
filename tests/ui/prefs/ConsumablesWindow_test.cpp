// The consumables window opened from the tray through the coordinator: counters against
// their cycles, the layouts by model and for two devices, resets after the confirmation,
// and a scanner that went away or is held elsewhere.
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "app/QtLoop.h"
#include "app/windows/QVSheetWndController.h"
#include "core/Localization.h"
#include "core/util/LocaleNumbers.h"
#include "support/WindowShot.h"
#include "ui/prefs/ConsumablesRules.h"
#include "ui/prefs/FileVersionTexts.h"
#include "ui/prefs/QVManipulateWndController.h"
#include "ui/prefs/TrayWindowsFixture.h"

namespace {

using namespace qv;
using namespace qv::ui;
using app::DockRole;

// Checks the rules that map a model code to a layout, to cycles and to a reset question, then the
// window built on them. The fixture opens the window from the tray and compares it with the fake
// device state, whose counters 0, 1 and 2 are the total, the roller and the pad. Tests change that
// state between steps to act as a scanner that was reset, went away or is in use, and then look at
// the window, the counters and the coordinator's status.
TEST(ConsumablesRules, LayoutsCyclesAndQuestions)
{
    // Most rows share a roller cycle of 100000 and a pad cycle of 50000. The exceptions are code
    // 16, whose roller unit lasts 200000, and codes 20, 23 and 163, whose pad lasts 10000.
    const struct {
        int code;
        ConsumablesLayout layout;
        long roller, pad;
    } cases[] = {
        {0, ConsumablesLayout::Full, 100000, 50000},       {16, ConsumablesLayout::RollerUnit, 200000, 50000},
        {17, ConsumablesLayout::RollerUnit, 100000, 50000}, {20, ConsumablesLayout::Full, 100000, 10000},
        {23, ConsumablesLayout::Full, 100000, 10000},       {30, ConsumablesLayout::NoCounters, 100000, 50000},
        {40, ConsumablesLayout::OverheadAlone, 100000, 50000}, {156, ConsumablesLayout::RollerUnit, 100000, 50000},
        {163, ConsumablesLayout::Full, 100000, 10000},      {172, ConsumablesLayout::NoCounters, 100000, 50000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LayoutOf(uint8_t(c.code)), c.layout) << c.code;
        EXPECT_EQ(RollerCycle(uint8_t(c.code)), c.roller) << c.code;
        EXPECT_EQ(PadCycle(uint8_t(c.code)), c.pad) << c.code;
    }
    // Reaching the cycle is not yet over it; the first sheet beyond is.
    EXPECT_FALSE(OverCycle(100000, 100000));
    EXPECT_TRUE(OverCycle(100001, 100000));
    // The first argument chooses roller or pad. For the roller, the codes then decide between the
    // whole unit, as with 16, and the roller alone, as with 154 and 14.
    EXPECT_EQ(ResetQuestionFor(true, 16, 16).textKey, "0000C003");
    EXPECT_EQ(ResetQuestionFor(true, 16, 16).kind, ResetKind::RollerUnit);
    EXPECT_EQ(ResetQuestionFor(true, 154, 14).textKey, "0000C001");
    EXPECT_EQ(ResetQuestionFor(true, 154, 14).kind, ResetKind::Roller);
    EXPECT_EQ(ResetQuestionFor(false, 0, 0).kind, ResetKind::Pad);
    EXPECT_EQ(ResetQuestionFor(false, 0, 0).textKey, "0000C002");
}

class ConsumablesTest : public test::TrayWindowsTest {
protected:
    // Returns null if the coordinator holds another kind of controller under number 7. The window
    // may have closed again by the time this returns, so callers check it with ExpectOpen or
    // ExpectClosed.
    QVManipulateWndController* Open()
    {
        menu->action(DockRole::Consumables)->trigger();
        return dynamic_cast<QVManipulateWndController*>(coordinator->getWindowController(7));
    }
    // Returns void because ASSERT_TRUE leaves the function with a plain return.
    void ExpectOpen(QVManipulateWndController* w)
    {
        ASSERT_TRUE(w && w->isWindowOpenning());
        EXPECT_EQ(coordinator->monitorStatus(), 3u);
        EXPECT_EQ(coordinator->windowType(), 7);
    }
    // Groups with the separator of the current locale, so the expected text follows the machine's
    // settings; without a separator the digits stay together.
    static QString Grouped(long v)
    {
        return QString::fromStdString(ThousandSeparated(uint32_t(v), CopyCurrentLocaleNumberSeparator(false).value_or("")));
    }
    // Answers the device-lost or occupied notice and says which it was.
    void AnswerNotice(std::string* text)
    {
        // Has to be set up before the step that raises the notice. The string is filled when the
        // box appears, so it must still be alive then.
        test::AnswerNextBox([text](QMessageBox* box) {
            *text = (box->text() + box->informativeText()).toStdString();
            box->buttons().front()->click();
        });
    }
};

TEST_F(ConsumablesTest, CountersAgainstTheirCyclesAndAPadReset)
{
    // 100000 equals the roller cycle and stays in the normal colour; 100001 is one over and turns
    // red. The reset steps run in the second round only.
    for (int roller : {100000, 100001}) {
        state.counters[0] = 1234567;
        state.counters[1] = roller;
        state.counters[2] = 20;
        Connect({0});
        QVManipulateWndController* w = Open();
        ExpectOpen(w);
        EXPECT_EQ(w->fieldText("Total"), Grouped(1234567));
        EXPECT_EQ(w->fieldText("Roller"), Grouped(roller));
        EXPECT_EQ(w->fieldRed("Roller"), roller == 100001);
        EXPECT_FALSE(w->fieldRed("Pad"));
        EXPECT_EQ(w->fieldText("RollerCycle"), Grouped(100000));
        EXPECT_EQ(w->fieldText("PadCycle"), Grouped(50000));
        // Both cycles are counts of sheets and say so.
        EXPECT_EQ(w->fieldText("RollerSheet"), w->fieldText("PadSheet"));
        EXPECT_FALSE(w->fieldText("RollerSheet").isEmpty());
        EXPECT_FALSE(w->deviceTabs()->tabBar()->isVisibleTo(w->window()));
        if (roller == 100000) {
            w->window()->close();
            ExpectClosed(w);
            continue;
        }
        test::SaveWindowShot(w->window(), "Consumables-full");
        test::ExpectKeyboardReachable(w->window());
        // No keeps the counter; Yes resets it and shows it ungrouped.
        w->window()->findChild<QPushButton*>("ResetPad")->click();
        ASSERT_TRUE(w->sheet()->isWindowOpenning());
        EXPECT_EQ(w->sheet()->textAbove()->text().toStdString(), LocalizedString("0000C002"));
        // No is button 1 and the default, so pressing Return by habit does not clear a counter.
        EXPECT_TRUE(w->sheet()->button(1)->isDefault());
        w->sheet()->button(1)->click();
        EXPECT_EQ(state.counters[2], 20);
        w->window()->findChild<QPushButton*>("ResetPad")->click();
        test::SaveWindowShot(w->sheet()->window(), "Consumables-reset-question");
        w->sheet()->button(0)->click();
        EXPECT_EQ(state.counters[2], 0);
        EXPECT_EQ(w->fieldText("Pad"), "0");
        // The pad's reset must leave the roller's counter alone, even though that one is over its
        // cycle.
        EXPECT_EQ(state.counters[1], 100001);
        QTest::keyClick(w->window(), Qt::Key_Escape);
        ExpectClosed(w);
    }
}

TEST_F(ConsumablesTest, RollerUnitNoCountersAndTwoDevices)
{
    state.counters[1] = 150000;
    state.counters[2] = 900;
    Connect({16});
    QVManipulateWndController* w = Open();
    ExpectOpen(w);
    EXPECT_EQ(w->fieldText("RollerCycle"), Grouped(200000));
    // 150000 would be over the usual cycle of 100000, but it is within the 200000 of this model.
    EXPECT_FALSE(w->fieldRed("Roller"));
    // The pad counter holds 900, yet this layout shows no pad of its own.
    EXPECT_TRUE(w->fieldText("Pad").isEmpty());
    EXPECT_EQ(w->window()->findChild<QLabel*>("RollerTitle")->text().toStdString(), LocalizedString("RollerUnitCount"));
    test::SaveWindowShot(w->window(), "Consumables-roller-unit");
    w->window()->findChild<QPushButton*>("ResetRoller")->click();
    EXPECT_EQ(w->sheet()->textAbove()->text().toStdString(), LocalizedString("0000C003"));
    w->sheet()->button(0)->click();
    EXPECT_EQ(state.counters[1], 0);
    EXPECT_EQ(state.counters[2], 0); // the roller unit resets both
    EXPECT_EQ(w->fieldText("Roller"), "0");
    w->window()->close();
    ExpectClosed(w);

    // The portable models have no tray item: the coordinator's opener all the same.
    state.counters[0] = 77;
    Connect({32});
    coordinator->openManipulateWindow();
    ExpectOpen(w);
    // isHidden reads the label's own flag, so the check tells whether the layout hid the message,
    // whatever the state of its window.
    EXPECT_FALSE(w->window()->findChild<QLabel*>("NoInfo")->isHidden());
    EXPECT_TRUE(w->fieldText("Total").isEmpty());
    test::SaveWindowShot(w->window(), "Consumables-no-counters");
    w->window()->close();

    Connect({14, 40});
    w = Open();
    ExpectOpen(w);
    EXPECT_TRUE(w->deviceTabs()->tabBar()->isVisibleTo(w->window()));
    EXPECT_FALSE(w->deviceTabs()->tabText(0).isEmpty());
    EXPECT_TRUE(w->window()->findChild<QFrame*>("Line")->isHidden());
    test::SaveWindowShot(w->window(), "Consumables-two-devices");
    w->window()->close();
    ExpectClosed(w);
}

TEST_F(ConsumablesTest, AScannerThatWentAwayClosesTheWindowWithTheNotice)
{
    // Asked after the scanner went away, and answered No after it went away.
    for (bool answerNo : {false, true}) {
        Connect({16});
        QVManipulateWndController* w = Open();
        ExpectOpen(w);
        if (answerNo)
            w->window()->findChild<QPushButton*>("ResetRoller")->click();
        state.turnedOff = true; // the scan job controller released the device meanwhile
        std::string notice;
        // Prepared before either click, since both of them bring the notice up.
        AnswerNotice(&notice);
        if (answerNo)
            w->sheet()->button(1)->click();
        else
            w->window()->findChild<QPushButton*>("ResetRoller")->click();
        EXPECT_NE(notice.find(LocalizedString("DeviceDisconnect")), std::string::npos) << notice;
        ExpectClosed(w);
        EXPECT_FALSE(state.turnedOff); // cleared by the close
        EXPECT_FALSE(scan.absoluteErr());
    }

    // A counter that cannot be read at the opening: nothing stays open, the status idle.
    state.counterReadResult = 0xE0020003;
    std::string notice;
    AnswerNotice(&notice);
    QVManipulateWndController* w = Open();
    EXPECT_NE(notice.find(LocalizedString("DeviceDisconnect")), std::string::npos);
    ExpectClosed(w);
    // Back to success, so that the failed reading does not carry over into the window opened next.
    state.counterReadResult = 0;
    menu->action(DockRole::Preferences)->trigger(); // the status let the next window open
    EXPECT_EQ(coordinator->monitorStatus(), 5u);
    coordinator->getWindowController(8)->closeWindow();
}

TEST_F(ConsumablesTest, AScannerHeldElsewhereKeepsItsCounters)
{
    Connect({0});
    state.counters[1] = 5;
    QVManipulateWndController* w = Open();
    ExpectOpen(w);
    // Set while the window is open. Unlike a lost scanner, one in use elsewhere gives a notice but
    // leaves the window, its status of 3 and the counter of 5 as they were.
    state.occ.mobile = true;
    std::string notice;
    AnswerNotice(&notice);
    w->window()->findChild<QPushButton*>("ResetRoller")->click();
    EXPECT_FALSE(notice.empty());
    EXPECT_TRUE(w->isWindowOpenning());
    EXPECT_EQ(state.counters[1], 5);
    EXPECT_EQ(coordinator->monitorStatus(), 3u);
    w->window()->close();
    ExpectClosed(w);
}

} // namespace
