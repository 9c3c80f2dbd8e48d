// The notice windows on the offscreen platform: where the balloon goes by the tray icon's
// side, its sixth tick on virtual time, the wait window's texts and busy pointer, and the
// alert window's texts, default buttons and how each answer finishes the scan.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/coordinator/QVUIController.h"
#include "app/QtLoop.h"
#include "app/support/FakeWindows.h"
#include "app/support/RecordingScanJobPort.h"
#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "platform/clock/VirtualClock.h"
#include "support/TempHome.h"
#include "support/WindowShot.h"
#include "ui/scan/AlertWindowRules.h"
#include "ui/scan/BalloonPlacement.h"
#include "ui/scan/ClockTimer.h"
#include "ui/scan/NoticeFakes.h"
#include "ui/scan/QVAlertWindowController.h"
#include "ui/scan/QVPopWndController.h"
#include "ui/scan/QVWaitForMacOCRWndController.h"

namespace {

using namespace qv;
using namespace qv::ui;
using namespace std::chrono_literals;

TEST(BalloonPlacement, BesideTheTrayIconOnItsSide)
{
    const QRect screen(0, 0, 1920, 1080);
    const QRect free(0, 0, 1920, 1040); // a panel of 40 pixels at the bottom
    const QSize balloon(300, 60);
    struct Case {
        QRect icon;
        TraySide side;
        QPoint anchor;
        QPoint at;
    } const cases[] = {
        // Bottom panel, icon in the middle: the balloon starts at the icon, 64 + its height above the bottom.
        {{900, 1050, 24, 24}, TraySide::Bottom, {912, 1062}, {912, 1080 - 64 - 120}},
        // Bottom panel near the right edge: the balloon's right edge is flush with the free area's.
        {{1890, 1050, 24, 24}, TraySide::Bottom, {1902, 1062}, {1920 - 300, 1080 - 64 - 120}},
        // Left of the free area: it starts at the free area's left edge.
        {{900, 1050, 24, 24}, TraySide::Bottom, {-20, 1062}, {0, 1080 - 64 - 120}},
        // Top panel: mirrored below it.
        {{1800, 4, 24, 24}, TraySide::Top, {1812, 16}, {1812 - 192, 64 + 60}},
        // Side panels: 128 pixels in from the edge, the lower edge at the icon, kept below the top.
        {{4, 500, 24, 24}, TraySide::Left, {16, 512}, {128, 512 - 60}},
        {{1892, 500, 24, 24}, TraySide::Right, {1904, 512}, {1920 - 300 - 128, 512 - 60}},
        {{1892, 30, 24, 24}, TraySide::Right, {1904, 42}, {1920 - 300 - 128, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SideOfTray(c.icon, screen), c.side) << c.icon.x() << "," << c.icon.y();
        const QPoint at = PlaceBalloon(c.side, c.anchor, balloon, screen, free);
        if (c.side == TraySide::Top)
            EXPECT_EQ(at, QPoint(1920 - 300, 64 + 60)); // near the right edge: flush
        else
            EXPECT_EQ(at, c.at) << c.anchor.x() << "," << c.anchor.y();
    }
    // Unknown icon: the bottom side.
    EXPECT_EQ(SideOfTray(QRect(), screen), TraySide::Bottom);
}

class NoticeWindowTest : public test::TempHomeTest {
protected:
    platform::ScopedVirtualClock clock;
};

TEST_F(NoticeWindowTest, TheBalloonClosesAtItsSixthTickAndReopeningStartsAgain)
{
    test::NoticeServices ui;
    QVPopWndController pop;
    pop.facts = [] {
        QVPopWndController::Facts f;
        f.trayIcon = QRect(600, 1000, 24, 24);
        return f;
    };
    ASSERT_EQ(pop.openWindow(), 0);
    EXPECT_EQ(pop.text(), LocalizedString("QMModeContext"));
    EXPECT_TRUE(pop.window()->isVisible());
    EXPECT_FALSE(pop.window()->isActiveWindow()); // it never takes the keyboard
    EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(pop.window(), "QuickMenuPopWindow")));
    for (int tick = 1; tick <= 5; ++tick) {
        clock->Advance(1s);
        ClockTimer::FireDue();
        EXPECT_EQ(pop.tickCount(), tick);
        EXPECT_TRUE(pop.isWindowOpenning());
    }
    // Reopening restarts the count.
    ASSERT_EQ(pop.openWindow(), 0);
    EXPECT_EQ(pop.tickCount(), 0);
    clock->Advance(5s);
    ClockTimer::FireDue();
    EXPECT_TRUE(pop.isWindowOpenning());
    clock->Advance(1s);
    ClockTimer::FireDue();
    EXPECT_FALSE(pop.isWindowOpenning());
    EXPECT_FALSE(pop.window()->isVisible());

    // The texts for the other reasons.
    pop.facts = [] {
        QVPopWndController::Facts f;
        f.registeredByExtApp = true;
        f.registerAppName = "Ledger Filer";
        return f;
    };
    ASSERT_EQ(pop.openWindow(), 0);
    EXPECT_EQ(pop.text(), FillFormat(LocalizedString("ReserveContext"), {"Ledger Filer", "Ledger Filer"}));
    pop.facts = [] {
        QVPopWndController::Facts f;
        f.eScanModeMessage = true;
        return f;
    };
    ASSERT_EQ(pop.openWindow(), 0);
    EXPECT_EQ(pop.text(), LocalizedString("PopWndEscanModeMSG"));
    pop.closeWindow();
}

TEST_F(NoticeWindowTest, TheWaitWindowShowsItsKindsTextAndABusyPointer)
{
    QVWaitForMacOCRWndController wait;
    EXPECT_EQ(wait.closeWindowResult(), int(kQVErrGeneral)); // never loaded
    const std::pair<int, const char*> kinds[] = {{1, "WaitMarkerOCRMsg"},     {2, "WaitResolutionMsg"},
                                                 {3, "WaitResolutionJPEGMsg"}, {4, "WaitMergerPDFFileMsg"},
                                                 {5, "WaitCombineImageMsg"},  {0, nullptr}, {6, nullptr}};
    for (auto [kind, key] : kinds) {
        ASSERT_EQ(wait.openWithWaitType(kind), 0);
        EXPECT_TRUE(wait.isWindowOpenning());
        EXPECT_EQ(wait.text(), key ? LocalizedString(key) : std::string()) << kind;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        if (kind == 5) {
            EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(wait.window(), "WaitWindow")));
        }
        EXPECT_EQ(wait.closeWindowResult(), 0);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(wait.text(), "");
    }
}

class AlertWindowTest : public NoticeWindowTest {
protected:
    void SetUp() override
    {
        NoticeWindowTest::SetUp();
        scan.saveFolder = "/home/user/Scans";
        scan.fileSize = (3u << 20) + 5; // three whole mebibytes and a little
        g_pUIController = &coordinator;
    }
    void TearDown() override { g_pUIController = nullptr; }

    test::Log log;
    test::RecordingScanJobPort scan{log};
    app::QVUIController coordinator{scan};
    test::PostedCodes posted;
};

TEST_F(AlertWindowTest, EachCodeHasItsTextButtonsAndDefault)
{
    struct Case {
        int code;
        bool noShown;
        const char* yesKey;
        bool returnAnswersYes;
        const char* finish; // what Return finishes the scan with
    } const cases[] = {
        {81, true, "SheetWindowYesText", true, "finishScan 110"},
        {82, false, "SheetWindowOkText", true, "finishScan 110"},
        {83, true, "SheetWindowYesText", false, "finishScan 110"},
        {84, true, "SheetWindowYesText", true, "finishScan 010"},
    };
    for (const Case& c : cases) {
        QVAlertWindowController alert;
        ASSERT_EQ(alert.openWindowWithErrorCode(c.code), 0) << c.code;
        EXPECT_EQ(alert.noButton()->isVisible(), c.noShown) << c.code;
        EXPECT_EQ(alert.yesButton()->text().toStdString(), LocalizedString(c.yesKey));
        EXPECT_EQ(alert.yesButton()->isDefault(), c.returnAnswersYes) << c.code;
        const AlertLayout layout = *AlertLayoutFor(c.code);
        const std::string expected =
            layout.needsSaveFolder ? FillFormat(LocalizedString(layout.textKey), {"/home/user/Scans", "4"})
                                   : LocalizedString(layout.textKey);
        EXPECT_EQ(alert.message(), expected);
        for (QWidget* w : alert.window()->findChildren<QWidget*>()) {
            if (w->isVisible()) {
                EXPECT_FALSE(w->accessibleName().isEmpty()) << c.code << " " << w->objectName().toStdString();
            }
        }
        EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(alert.window(), QString("AlertWindow_%1").arg(c.code))));

        log.clear();
        QTest::keyClick(alert.window(), Qt::Key_Return);
        EXPECT_EQ(log, (test::Log{c.finish})) << c.code;
        EXPECT_FALSE(alert.isWindowOpenning());
    }
}

TEST_F(AlertWindowTest, AnswersFinishTheScanAndMayLetADeviceIn)
{
    struct Case {
        int code;
        bool yes;
        bool cancels;
    } const cases[] = {{81, true, true}, {81, false, false}, {82, true, true},
                       {83, true, false}, {83, false, true}, {84, true, false}, {84, false, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(AlertCancelsScan(c.code, c.yes), c.cancels) << c.code << " " << c.yes;
    }

    scan.canAdd = true;
    QVAlertWindowController alert;
    ASSERT_EQ(alert.openWindowWithErrorCode(83), 0);
    log.clear();
    alert.noButton()->click();
    EXPECT_EQ(log, (test::Log{"finishScan 110"}));
    EXPECT_EQ(posted.Count(FourCC("Adbc")), 1);

    // Code 0 opens nothing and says so.
    test::AnswerNextBox([](QMessageBox* box) { box->buttons().front()->click(); });
    EXPECT_EQ(alert.openWindowWithErrorCode(0), -50);
    EXPECT_FALSE(alert.isWindowOpenning());
    // A space error without a save folder cannot say where: it fails after its alert.
    scan.saveFolder.reset();
    test::AnswerNextBox([](QMessageBox* box) { box->buttons().front()->click(); });
    EXPECT_NE(alert.openWindowWithErrorCode(84), 0);
}

} // namespace
