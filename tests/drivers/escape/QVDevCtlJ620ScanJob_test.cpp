// Whole jobs on the simulated J620 beyond the scenarios every model answers (those run in
// tests/drivers/ScannerConformance_test.cpp): one-sided jobs and an automatic size, through
// Start and the job's threads.
#include "J620JobFixture.h"

namespace qv::test {
namespace {

TEST_F(J620ScanJob, OneSidedJobsHandOverTheSideScanned)
{
    for (uint8_t face : {1, 2}) {
        SCOPED_TRACE(int(face));
        if (!dev->m_bDeviceCreated)
            Create();
        dev->m_stProp.SCAN_FACE = face;
        LoadSheets(297, 2);
        const size_t before = ctl->Pages().size();
        RunJob();
        const auto pages = ctl->Pages();
        ASSERT_EQ(pages.size(), before + 2);
        for (size_t i = 0; i < 2; ++i) {
            const cv::Mat& scanned = face == 1 ? sheets[i].first : sheets[i].second;
            EXPECT_LT(MeanDifference(pages[before + i], scanned), 4.0) << i;
        }
    }
}

// The scanner counts the sheets it feeds: after three sheets its three counters read three
// more, which the consumables window shows.
TEST_F(J620ScanJob, EachFedSheetAddsToTheScannersPageCounters)
{
    Create();
    uint32_t before[3] = {}, after[3] = {};
    ASSERT_EQ(dev->DoGetCount(&before[0], &before[1], &before[2]), 0u);
    LoadSheets(297, 3);
    RunJob();
    ASSERT_EQ(ctl->Pages().size(), 6u);
    ASSERT_EQ(dev->DoGetCount(&after[0], &after[1], &after[2]), 0u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(after[i], before[i] + 3) << "counter " << i + 1;
}

TEST_F(J620ScanJob, AnAutomaticSizeEndsEachPageAtItsMeasuredLength)
{
    Create();
    dev->m_stProp.PAGES_SIZE_CODE = 0x8001;
    dev->m_stProp.SCAN_FACE = 1;
    LoadSheets(180, 2);
    RunJob();
    const auto pages = ctl->Pages();
    ASSERT_EQ(pages.size(), 2u);
    for (const cv::Mat& page : pages) {
        // 180 mm at 150 dpi: 1063 lines; the page is cut to the paper found, 210 mm wide.
        EXPECT_NEAR(page.rows, 1063, 8);
        EXPECT_NEAR(page.cols, 1240, 4);
    }
    EXPECT_LT(MeanDifference(pages[0].rowRange(8, 1048), sheets[0].first.rowRange(8, 1056)), 4.0);
}

} // namespace
} // namespace qv::test
