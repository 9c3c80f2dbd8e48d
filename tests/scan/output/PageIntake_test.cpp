// Page intake of the scan job controller, driven with page records as the image thread
// hands them over: split PDF jobs, JPEG jobs with their comments, the 1000-page stop,
// kept-back pages, the last-page codes and the document-unite saves.
#include <gtest/gtest.h>

#include "scan/IntakeFixture.h"
#include "core/ResultCodes.h"
#include "scan/output/PdfPageLayer.h"
#include "support/PdfTools.h"

namespace qv::test {
namespace {

TEST_F(PageIntakeTest, SevenPagesSplitEveryThree)
{
    auto& s = controller->m_ScanningSettingForQVCrop;
    s.iPageCntSplit = 1;
    s.iPageSplitCnt = 3;
    controller->m_nowScanType = 1; // duplex: each saved front is announced
    for (uint8_t i = 1; i <= 7; ++i)
        ASSERT_EQ(Page(i, i % 2 == 1), 0u) << int(i);
    EXPECT_EQ(controller->scanComplete(nullptr, true), 0u);
    ASSERT_EQ(PDF_End(&controller->m_pdfContext), 0); // the finish closes the last file
    EXPECT_EQ(controller->m_u32PageCnt, 7u);
    EXPECT_EQ(ResultNames(), (std::vector<std::string>{"Scan001.pdf", "Scan002.pdf", "Scan003.pdf"}));
    const int64_t expected[] = {3, 3, 1};
    for (size_t i = 0; i < 3; ++i) {
        const fs::path& f = controller->m_ArrayFilesURL[i];
        std::string report;
        EXPECT_TRUE(QpdfCheckClean(f, &report)) << report;
        EXPECT_EQ(platform::PdfPageCount(f), expected[i]) << f;
        EXPECT_EQ(PdfInfo(f)["Creator"], "Quorvane Manager #J2740M");
    }
    // Every page's one-page file is in its sheet, and its JPEG is the result's page.
    for (size_t i = 0; i < 7; ++i) {
        const fs::path one = i % 2 == 0 ? sheets[i]->urlFaceCropImage : sheets[i]->urlBackCropImage;
        ASSERT_TRUE(fs::exists(one)) << i;
        EXPECT_EQ(sheets[i]->ulPageCount, 1u);
        EXPECT_TRUE(PdfPageJpeg(controller->m_ArrayFilesURL[i / 3], int(i % 3) + 1) == PdfPageJpeg(one, 1)) << i;
    }
    EXPECT_EQ(Codes(), (std::vector<std::string>{"udss", "udss", "udss", "udss", "scfn"}));
}

TEST_F(PageIntakeTest, JpegJobCarriesItsComment)
{
    Format(2);
    for (uint8_t i = 1; i <= 7; ++i)
        ASSERT_EQ(Page(i), 0u);
    ASSERT_EQ(controller->m_ArrayFilesURL.size(), 7u);
    uint64_t total = 0;
    for (size_t i = 0; i < 7; ++i) {
        const fs::path& f = controller->m_ArrayFilesURL[i];
        EXPECT_EQ(f.filename(), "Scan00" + std::to_string(i + 1) + ".jpg");
        std::string comment;
        ASSERT_EQ(RunTool("rdjpgcom " + ShellQuote(f), &comment), 0);
        EXPECT_EQ(comment, "Quorvane Manager #J2740M\n");
        // Written twice: the one-page copy and the result.
        EXPECT_EQ(ReadFile(sheets[i]->urlFaceCropImage), ReadFile(f));
        total += fs::file_size(f);
    }
    // The job's total counts the compressed data, not the comment markers (4 + 24 bytes).
    EXPECT_EQ(controller->m_u32ScanFileSize, total - 7 * 28);

    // A page that would take the job past 1 GiB is refused and not counted.
    controller->m_u32ScanFileSize = 0x40000000u - 100;
    EXPECT_EQ(Page(9), 48u);
    EXPECT_EQ(controller->m_u32PageCnt, 7u);
    EXPECT_EQ(controller->m_ArrayFilesURL.size(), 7u);
}

// Without a split the thousandth page is kept and stops the job; a further page is refused.
TEST_F(PageIntakeTest, ThousandPagesPerPdf)
{
    ASSERT_EQ(Page(1), 0u); // opens the file
    controller->m_u32PageCnt = 998;
    ASSERT_EQ(Page(1), 0u); // page 999
    EXPECT_EQ(Page(2), 40u);
    EXPECT_EQ(controller->m_u32PageCnt, 1000u);
    EXPECT_EQ(controller->m_ulScannedPaperCount, 1);
    EXPECT_EQ(Page(3), 40u);
    EXPECT_EQ(controller->m_u32PageCnt, 1000u);
    EXPECT_TRUE(sheets[3]->urlFaceCropImage.empty());
    ASSERT_EQ(PDF_End(&controller->m_pdfContext), 0);
    EXPECT_EQ(platform::PdfPageCount(controller->m_ArrayFilesURL.back()), 3);
}

TEST_F(PageIntakeTest, KeptBackPagesAndPagesOutsideAScan)
{
    TestPage kept(50, 50, 24, 100);
    kept.page.siIMFRStatus = 2;
    kept.page.bFront = false;
    QVIMG* image = kept.image.get();
    EXPECT_EQ(controller->scanComplete(&kept.page, false), 0u);
    EXPECT_EQ(controller->m_u32PageCnt, 0u);
    EXPECT_FALSE(kept.image); // taken over
    ASSERT_NE(controller->m_backCompress.theQVIMG, nullptr);
    EXPECT_EQ(controller->m_backCompress.theQVIMG->get(), image);

    // Not scanning: nothing is saved, nothing posted.
    controller->monitorStatusChanged(0, 0);
    EXPECT_EQ(Page(1), 0u);
    EXPECT_EQ(controller->scanComplete(nullptr, true), 0u);
    EXPECT_TRUE(controller->m_ArrayFilesURL.empty());
    EXPECT_TRUE(bridge.Posts().empty());
}

TEST_F(PageIntakeTest, LastPageCodes)
{
    struct TimerUI : RecordingUI {
        void timerScanStoped() override { ++stopped; }
        int stopped = 0;
    };
    struct Case {
        bool canceled;
        int stopFlag;
        int scanMode;
        bool hw400Stop;
        const char* code; // "" for the coordinator's timerScanStoped
    } cases[] = {
        {false, 0, 0, false, "scfn"}, {true, 2, 1, false, "scfn"}, {true, 0, 0, true, "scfn"},
        {true, 0, 0, false, "sccl"},  {true, 3, 1, false, "sccl"}, {true, 1, 1, false, ""},
        {true, 0, 1, false, "scfn"},
    };
    for (const auto& c : cases) {
        TimerUI timerUi;
        controller->m_pUIController = &timerUi;
        controller->m_bScanCanceled = c.canceled;
        controller->m_iTimerScanStopFlag = c.stopFlag;
        controller->m_enumScanMode = c.scanMode;
        controller->m_bHW400StopButtonClicked = c.hw400Stop;
        const size_t before = bridge.Posts().size();
        EXPECT_EQ(controller->scanComplete(nullptr, true), 0u);
        // The coordinator's part runs on the main thread.
        Drain();
        auto codes = Codes();
        if (*c.code) {
            ASSERT_EQ(codes.size(), before + 1);
            EXPECT_EQ(codes.back(), c.code);
        } else {
            EXPECT_EQ(codes.size(), before);
            EXPECT_EQ(timerUi.stopped, 1);
        }
        controller->m_pUIController = &ui;
    }
}

// Document unite with OCR: a job of three pages whose third is united with the second holds
// page 2 until page 3 arrives, then drops it for the united page.
TEST_F(PageIntakeTest, DocumentUniteHoldsAPageBackAndReplacesIt)
{
    controller->m_ScanningSettingForQVCrop.iDocuniteMode = 1;
    auto save3 = [&](uint8_t seed, bool unite) {
        auto sheet = std::make_shared<QV_SHEET_IMG>();
        controller->m_arrSheetImage.SetLatestScanCount(int32_t(controller->m_arrSheetImage.Append(sheet)));
        sheets.push_back(sheet);
        TestPage p(170, 220, 24, 100, seed);
        p.page.bDocUnite = unite;
        return controller->saveImageForKT300OCR(&p.page);
    };
    ASSERT_EQ(save3(1, false), 0u);
    EXPECT_EQ(controller->m_pdfContext->document->PageCount(), 0u); // page 1 held
    ASSERT_EQ(save3(2, false), 0u);
    EXPECT_EQ(controller->m_pdfContext->document->PageCount(), 1u); // page 1 in, page 2 held
    EXPECT_EQ(controller->m_PreOnePDFInfo.urlPreOnePage, sheets[1]->urlFaceCropImage);
    const uint32_t sizeWithTwo = controller->m_ulPDFSimilarSize;
    ASSERT_EQ(save3(3, true), 0u);
    EXPECT_EQ(controller->m_u32PageCnt, 2u); // the united page is not counted
    EXPECT_TRUE(controller->m_PreOnePDFInfo.urlPreOnePage.empty());
    // Page 2's share of the estimate was replaced by the united page's.
    EXPECT_EQ(controller->m_ulPDFSimilarSize,
              sizeWithTwo - fs::file_size(sheets[1]->urlFaceCropImage) + fs::file_size(sheets[2]->urlFaceCropImage));
    ASSERT_EQ(PDF_End(&controller->m_pdfContext), 0);
    ASSERT_EQ(controller->m_aFileURL.size(), 1u);
    const fs::path result = controller->m_aFileURL[0];
    EXPECT_EQ(platform::PdfPageCount(result), 2);
    EXPECT_TRUE(PdfPageJpeg(result, 1) == PdfPageJpeg(sheets[0]->urlFaceCropImage, 1));
    EXPECT_TRUE(PdfPageJpeg(result, 2) == PdfPageJpeg(sheets[2]->urlFaceCropImage, 1));
    EXPECT_EQ(ResultNames(), (std::vector<std::string>{"Scan001.pdf"})); // the final name, reserved
}

// The deferred save writes one-page files only; a united page replaces the previous
// page's size and is not counted; book pages count apart.
TEST_F(PageIntakeTest, DeferredSaves)
{
    controller->m_ScanningSettingForQVCrop.iDocuniteMode = 1;
    ASSERT_EQ(Page(1), 0u); // document unite without OCR: the deferred save
    const uint32_t first = controller->m_ulPDFSimilarSize;
    EXPECT_EQ(first, fs::file_size(sheets[0]->urlFaceCropImage));
    ASSERT_EQ(Page(2, true, true), 0u);
    EXPECT_EQ(controller->m_u32PageCnt, 1u);
    EXPECT_EQ(controller->m_ulPDFSimilarSize, fs::file_size(sheets[1]->urlFaceCropImage));
    EXPECT_EQ(controller->m_pdfContext, nullptr);
    EXPECT_TRUE(controller->m_ArrayFilesURL.empty());

    // A JPEG book page is held against the cut pages' total and added to the book total.
    Format(2);
    auto sheet = std::make_shared<QV_SHEET_IMG>();
    controller->m_arrSheetImage.SetLatestScanCount(int32_t(controller->m_arrSheetImage.Append(sheet)));
    TestPage book(170, 220, 24, 100, 3);
    book.page.iPaperType = 2;
    controller->m_u32ScanFileSize = 0x40000000u - 10;
    EXPECT_EQ(controller->saveImageForAfterDo(&book.page), 48u);
    EXPECT_EQ(controller->m_u32PageCntForBook, 0u);
    controller->m_u32ScanFileSize = 0;
    TestPage book2(170, 220, 24, 100, 3);
    book2.page.iPaperType = 2;
    ASSERT_EQ(controller->saveImageForAfterDo(&book2.page), 0u);
    EXPECT_EQ(controller->m_u32PageCntForBook, 1u);
    EXPECT_EQ(controller->m_u32ScanFileSizeForBook, fs::file_size(sheet->urlFaceCropImage) - 28); // less the comment
    EXPECT_EQ(controller->m_u32ScanFileSize, 0u);
}

} // namespace
} // namespace qv::test
