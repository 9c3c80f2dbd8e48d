// The searchable-PDF progress window on the offscreen platform: its counts in pages and in
// files, the reports it ignores while its stop question is up, the stop question posting
// 'Stop', the completed view kept for a second at close, and its two titles on screen.
#include "ui/scan/QVSearchablePDFWndController.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/QtLoop.h"
#include "core/Localization.h"
#include "platform/clock/VirtualClock.h"
#include "support/WindowShot.h"
#include "support/OwnTime.h"
#include "ui/scan/NoticeFakes.h"

namespace {

using namespace qv;
using namespace qv::ui;
using namespace std::chrono_literals;

std::string Count(int shown, int total)
{
    return FillFormat(LocalizedString("SearchablePDFCountFormat"), {std::to_string(shown), std::to_string(total)});
}
std::string FileCount(int shown, int total)
{
    return FillFormat(LocalizedString("SearchablePDFCountFilesFormat"), {std::to_string(shown), std::to_string(total)});
}

class SearchablePDFWindowTest : public ::testing::Test {
protected:
    test::NoticeServices ui;
    test::PostedCodes posted;
    platform::ScopedVirtualClock clock;
    QVSearchablePDFWndController w;

    QProgressBar* Bar() { return w.window()->findChild<QProgressBar*>("m_progrebarAllPage"); }
    QLabel* LabelNamed(const char* name) { return w.window()->findChild<QLabel*>(name); }
};

TEST_F(SearchablePDFWindowTest, FilesAreCountedWhenTheHelperWritesOneFilePerSoManyPages)
{
    w.initWindow();
    w.setOCRSettingPageMode(1, 1, 3);
    w.setOCRTitleWithMarkerOCR(0, 1);
    ASSERT_EQ(w.openWindowWithPageCount(10), 0);
    EXPECT_TRUE(w.isWindowOpenning());
    EXPECT_EQ(ui.windowType, 9);
    EXPECT_EQ(w.totalUnits(), 4);
    EXPECT_EQ(w.countLine(), FileCount(1, 4));
    // The line names what it counts.
    EXPECT_EQ(w.countLine(), "File 1 of 4");
    // Nothing done yet: a sliver of a quarter unit shows.
    EXPECT_EQ(Bar()->value() * 16, Bar()->maximum());
    EXPECT_EQ(w.remainTimeText(), LocalizedString("SearchablePDFDisplayCalculate"));

    w.refreshWindowWithFinishedPageIndex(6, 10, 6000, 1);
    EXPECT_EQ(w.finishedUnits(), 2);
    EXPECT_EQ(LabelNamed("m_txtOneFileInfo")->text().toStdString(), FileCount(3, 4));
    w.refreshWindowWithFinishedPageIndex(7, 10, 7000, 1);
    EXPECT_EQ(w.finishedUnits(), 3);
    EXPECT_EQ(LabelNamed("m_txtOneFileInfo")->text().toStdString(), FileCount(4, 4));
    w.refreshWindowWithFinishedPageIndex(10, 10, 10000, 1);
    EXPECT_EQ(w.countLine(), FileCount(4, 4));
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
    EXPECT_EQ(LabelNamed("m_txtRemainTime")->text().toStdString(), LocalizedString("SearchablePDFDisplayOneSecond"));

    // Closing when all is done keeps the completed view on screen for one second, with the
    // main loop running meanwhile.
    const auto slept = clock->Slept();
    const test::OwnTime start; // a busy machine's wait for a free core left out
    w.closeWindow();
    EXPECT_LT(start.elapsed(), 100ms);
    EXPECT_EQ(clock->Slept(), slept);
    EXPECT_FALSE(w.isWindowOpenning());
    EXPECT_EQ(ui.windowType, 0);
    EXPECT_TRUE(w.window()->isVisible());
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
    QTest::qWait(700);
    EXPECT_TRUE(w.window()->isVisible()) << "the completed view went before its second";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.window()->isVisible(); }, 2000));

    // A job that opens the window again within the finished one's second keeps it up.
    ASSERT_EQ(w.openWindowWithPageCount(2), 0);
    w.refreshWindowWithFinishedPageIndex(2, 2, 2000, 1);
    w.closeWindow();
    ASSERT_EQ(w.openWindowWithPageCount(3), 0);
    QTest::qWait(1300);
    EXPECT_TRUE(w.isWindowOpenning());
    EXPECT_TRUE(w.window()->isVisible());
    w.closeWindow(); // not finished: goes at once
    EXPECT_FALSE(w.window()->isVisible());
}

TEST_F(SearchablePDFWindowTest, PagesAreCountedOtherwiseAndNothingOpensForNoPages)
{
    w.initWindow();
    EXPECT_EQ(w.openWindowWithPageCount(0), 0);
    EXPECT_FALSE(w.isWindowOpenning());
    EXPECT_TRUE(ui.types.empty());

    ASSERT_EQ(w.openWindowWithPageCount(5), 0);
    w.refreshWindowWithFinishedPageIndex(3, 5, 30'000, 1); // two pages left at 10 s each
    EXPECT_EQ(w.countLine(), Count(4, 5));
    EXPECT_EQ(w.countLine(), "Page 4 of 5");
    EXPECT_EQ(w.remainTimeText(), FillFormat(LocalizedString("SearchablePDFDisplayBySec"), {"20"}));
    // A close before the end does not wait.
    const auto slept = clock->Slept();
    w.closeWindow();
    EXPECT_EQ(clock->Slept(), slept);
}

// The remaining time reads in the right number: "1 minute", "2 minutes", "1 hour 1 minute".
TEST_F(SearchablePDFWindowTest, TheRemainingTimeSaysOneInTheSingular)
{
    struct Case {
        int64_t remainingMs; // the time of the one page left
        const char* shown;
    };
    const Case cases[] = {
        {57'000, "About 1 minute remaining"},
        {114'000, "About 2 minutes remaining"},
        {3'600'000, "About 1 hour remaining"},
        {3'660'000, "About 1 hour 1 minute remaining"},
        {3'900'000, "About 1 hour 5 minutes remaining"},
        {7'260'000, "About 2 hours 1 minute remaining"},
        {7'500'000, "About 2 hours 5 minutes remaining"},
    };
    for (const Case& c : cases) {
        w.initWindow();
        ASSERT_EQ(w.openWindowWithPageCount(4), 0);
        w.refreshWindowWithFinishedPageIndex(3, 4, c.remainingMs * 3, 1);
        EXPECT_EQ(LabelNamed("m_txtRemainTime")->text().toStdString(), c.shown) << c.remainingMs;
        if (c.remainingMs == 3'660'000) {
            EXPECT_TRUE(test::ImageHasContent(test::SaveWindowShot(w.window(), "SearchablePDFWindow_OneHourOneMinute")));
        }
        w.closeWindow();
    }
}

TEST_F(SearchablePDFWindowTest, EscapeAsksTheStopQuestionAndOkPostsStop)
{
    w.initWindow();
    ASSERT_EQ(w.openWindowWithPageCount(4), 0);
    w.refreshWindowWithFinishedPageIndex(1, 4, 1000, 1);
    const std::string before = w.window()->findChild<QLabel*>("m_txtOneFileInfo")->text().toStdString();

    ui.types.clear();
    test::AnswerNextBox([&](QMessageBox* box) {
        // While the question is up a report changes nothing on screen.
        w.refreshWindowWithFinishedPageIndex(3, 4, 3000, 1);
        EXPECT_EQ(w.window()->findChild<QLabel*>("m_txtOneFileInfo")->text().toStdString(), before);
        test::ButtonWithText(box, QString::fromStdString(LocalizedString("SheetWindowCancelText")))->click();
    });
    QTest::keyClick(w.window(), Qt::Key_Escape);
    // 10 for the question (20 while its box is up), then 9 again.
    EXPECT_EQ(ui.types, (std::vector<int>{10, 20, 10, 9}));
    EXPECT_EQ(posted.Count(FourCC("Stop")), 0);
    EXPECT_EQ(w.OCRAlertReturnCode(), 0);
    EXPECT_TRUE(w.isWindowOpenning());

    // The close box asks too, and OK stops the work; the window stays until the work ends.
    test::AnswerNextBox([](QMessageBox* box) {
        test::ButtonWithText(box, QString::fromStdString(LocalizedString("SheetWindowOkText")))->click();
    });
    w.window()->close();
    EXPECT_EQ(posted.Count(FourCC("Stop")), 1);
    EXPECT_EQ(w.OCRAlertReturnCode(), 1);
    EXPECT_TRUE(w.window()->isVisible());
    w.resetOCRAlertReturnCode();
    EXPECT_EQ(w.OCRAlertReturnCode(), 0);
    w.closeWindow();
}

TEST_F(SearchablePDFWindowTest, BothTitlesOnScreenWithNamedControls)
{
    for (int marker : {0, 1}) {
        w.initWindow();
        w.setOCRTitleWithMarkerOCR(marker, marker ? 0 : 1);
        ASSERT_EQ(w.openWindowWithPageCount(12), 0);
        w.refreshWindowWithFinishedPageIndex(5, 12, 50'000, 2);
        EXPECT_EQ(LabelNamed("m_txtMarkerOCRTitle")->isVisible(), marker == 1);
        EXPECT_EQ(LabelNamed("m_txtSearchablePDFTitle")->isVisible(), marker == 0);
        for (QWidget* c : w.window()->findChildren<QWidget*>()) {
            if (c->isVisible()) {
                EXPECT_FALSE(c->accessibleName().isEmpty()) << c->objectName().toStdString();
            }
        }
        const QImage shot =
            test::SaveWindowShot(w.window(), marker ? "SearchablePDFWindow_MarkerOCR" : "SearchablePDFWindow_Searchable");
        EXPECT_TRUE(test::ImageHasContent(shot));
        w.closeWindow();
    }
}

TEST_F(SearchablePDFWindowTest, TheTimerRefreshesOnlyWhileTheWindowIsUp)
{
    w.initWindow();
    w.startAction();
    ASSERT_EQ(w.openWindowWithPageCount(3), 0);
    w.refreshWindowWithFinishedPageIndex(1, 3, 1000, 1);
    LabelNamed("m_txtOneFileInfo")->setText("stale");
    QTest::qWait(400);
    EXPECT_EQ(LabelNamed("m_txtOneFileInfo")->text().toStdString(), Count(2, 3));
    w.closeWindow();
    LabelNamed("m_txtOneFileInfo")->setText("stale");
    QTest::qWait(400);
    EXPECT_EQ(LabelNamed("m_txtOneFileInfo")->text().toStdString(), "stale");
}

} // namespace
