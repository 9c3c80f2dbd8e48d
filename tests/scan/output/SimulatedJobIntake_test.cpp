// Whole jobs of the simulated first-generation scanner into page intake: the device class
// reads the sheets and corrects the pages on its own threads, and every page reaches the
// scan job controller's scanComplete:isLastPage:. The controller does not offer the image
// thread's interface itself yet, so a thin bridge hands the image thread's calls to it.
#include <gtest/gtest.h>

#include "scan/SimulatedJobFixture.h"
#include "support/PdfTools.h"

namespace qv::test {
namespace {

TEST_F(SimulatedJobIntake, SevenPagesSplitEveryThreeGiveThreePdfs)
{
    controller->m_ScanningSettingForQVCrop.iPageCntSplit = 1;
    controller->m_ScanningSettingForQVCrop.iPageSplitCnt = 3;
    RunSevenSheets();
    ASSERT_EQ(PDF_End(&controller->m_pdfContext), 0);
    EXPECT_TRUE(bridgeToController->errors.empty());
    EXPECT_EQ(bridgeToController->Results(), std::vector<uint32_t>(8, 0u)); // seven pages and the end
    ASSERT_EQ(controller->m_ArrayFilesURL.size(), 3u);
    const int64_t pages[] = {3, 3, 1};
    for (size_t i = 0; i < 3; ++i) {
        const auto& f = controller->m_ArrayFilesURL[i];
        std::string report;
        EXPECT_TRUE(QpdfCheckClean(f, &report)) << report;
        EXPECT_EQ(platform::PdfPageCount(f), pages[i]);
        EXPECT_EQ(PdfInfo(f)["Creator"], "Quorvane Manager #zk-7342RTW3M");
    }
    // A4 at 100 dpi in whole points, give or take the line the page search trims.
    for (const auto& box : MediaBoxes(controller->m_ArrayFilesURL[0])) {
        EXPECT_NEAR(box[2], 595, 3);
        EXPECT_NEAR(box[3], 841, 3);
    }
    EXPECT_EQ(Codes().back(), "scfn");
}

TEST_F(SimulatedJobIntake, JpegJobGivesSevenFilesWithTheirComment)
{
    Format(2);
    RunSevenSheets();
    ASSERT_EQ(controller->m_ArrayFilesURL.size(), 7u);
    for (const auto& f : controller->m_ArrayFilesURL) {
        std::string comment;
        ASSERT_EQ(RunTool("rdjpgcom " + ShellQuote(f), &comment), 0);
        EXPECT_EQ(comment, "Quorvane Manager #zk-7342RTW3M\n") << f;
    }
}

} // namespace
} // namespace qv::test
