// The coordinator's side of the searchable-PDF progress window with the real window: made
// anew for each job, told the split settings and the titles, opened for the job's pages,
// fed with the OCR thread's reports (with the job's page count as the total), refreshed by
// its timer, closed and released; a window that does not open sends 'ThEr'.
#include <gtest/gtest.h>

#include "app/coordinator/QVUIController.h"
#include "app/windows/WindowFactory.h"
#include "app/support/FakeWindows.h"
#include "app/support/RecordingScanJobPort.h"
#include "core/Localization.h"
#include "platform/clock/VirtualClock.h"
#include "support/TempHome.h"
#include "ui/scan/NoticeFakes.h"
#include "ui/scan/QVSearchablePDFWndController.h"
#include "ui/scan/ScanWindowsRegistration.h"

namespace {

using namespace qv;
using namespace qv::app;

UserInfo Report(int64_t finished, int64_t totalTime, int64_t processes)
{
    return {{"FinishedPage", finished}, {"TotalTime", totalTime}, {"MaxProcessNumber", processes}, {"TotalPage", 99}};
}

class SearchablePDFRelayTest : public test::TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        WindowFactory::Clear();
        g_pUIController = &coordinator;
    }
    void TearDown() override
    {
        g_pUIController = nullptr;
        WindowFactory::Clear();
    }
    ui::QVSearchablePDFWndController* Window()
    {
        return dynamic_cast<ui::QVSearchablePDFWndController*>(coordinator.getWindowController(9));
    }

    platform::ScopedVirtualClock clock;
    test::PostedCodes posted;
    test::Log log;
    test::RecordingScanJobPort scan{log};
    QVUIController coordinator{scan};
};

TEST_F(SearchablePDFRelayTest, TheJobsWindowRisesToItsTotalAndGoes)
{
    ui::RegisterScanWindows();
    coordinator.resetForNewScanJob();
    ASSERT_NE(Window(), nullptr);
    coordinator.setOCRSettingPageMode(1, 1, 2);
    coordinator.startOCRTimerAction();
    scan.pages = 6;
    scan.setting.iIsDoSearchablePDF = 1;
    coordinator.openSearchablePDFWindow();
    ASSERT_TRUE(Window()->isWindowOpenning());
    EXPECT_EQ(coordinator.getScanIntValueWithType(11), 9);
    EXPECT_EQ(Window()->totalUnits(), 3); // six pages, two per file
    EXPECT_EQ(posted.Count(FourCC("ThEr")), 0);

    // Reports without a finished page are ignored; the others count up to the total.
    coordinator.refreshSearchablePDFWindow({{"TotalTime", 5}});
    EXPECT_EQ(Window()->finishedUnits(), 0);
    for (int64_t page = 1; page <= 6; ++page) {
        coordinator.refreshSearchablePDFWindow(Report(page, page * 1000, 2));
        EXPECT_EQ(Window()->finishedUnits(), int((page + 1) / 2));
    }
    // Two pages to a file: the line counts the files and says so.
    EXPECT_EQ(Window()->countLine(), "File 3 of 3");

    coordinator.closeSearchablePDFWindow();
    EXPECT_EQ(coordinator.getWindowController(9), nullptr);
    EXPECT_EQ(coordinator.getScanIntValueWithType(11), 0);

    // The next job has a window of its own.
    coordinator.resetForNewScanJob();
    ASSERT_NE(Window(), nullptr);
    EXPECT_FALSE(Window()->isWindowOpenning());
}

TEST_F(SearchablePDFRelayTest, AWindowThatDoesNotOpenSendsThEr)
{
    // No window in this build.
    coordinator.resetForNewScanJob();
    scan.pages = 3;
    coordinator.openSearchablePDFWindow();
    EXPECT_EQ(posted.Count(FourCC("ThEr")), 1);
}

} // namespace
