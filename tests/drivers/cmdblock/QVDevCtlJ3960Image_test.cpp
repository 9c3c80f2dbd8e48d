// The kT300's page processing with the halves of an A3 carrier sheet: the half state
// across two sheets, the united page, the failures 86 and 87, separate halves, the
// counters, and the two clean-up operations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "devicectl/scanjob/ScanJobFakes.h"
#include "drivers/cmdblock/QVDevCtlJ3960.h"
#include "sim/render/PageRenderer.h"
#include "support/TempHome.h"

namespace qv::test {
namespace {

using sim::PageRenderer;

// The controller of the kT300; keeps the width of every page handed to it.
class KT300Controller : public FakeScanJobController {
public:
    uint8_t hardWareType() override { return 32; }
    uint32_t scanComplete(QV_PAGE_IMG* page, bool last) override
    {
        if (page && page->theQVIMG && *page->theQVIMG)
            widths.push_back((*page->theQVIMG)->uiWidth);
        return FakeScanJobController::scanComplete(page, last);
    }
    std::vector<uint32_t> widths;
};

class KT300ImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dev.setProductID(0x13F4);
        dev.m_ucHardWareType = 32;
        QV_PROP_BLOCK& p = dev.m_stProp;
        p.SCAN_FACE = 1;
        p.SCAN_RES_X = p.SCAN_RES_Y = 150;
        p.PAGES_SIZE_CODE = 0x8003;
        p.COLOR_MODE = 1;
        p.COMPRESS_LEVEL = 3;
        ctl.a3.procType = 1;
    }

    static const std::vector<uint8_t>& Page(bool carrier)
    {
        static const std::vector<uint8_t> plain = PageRenderer::RenderJpeg(PageRenderer::OneTextLine(150));
        static const std::vector<uint8_t> half = [] {
            sim::PageLayout l = PageRenderer::Carrier(150, 1);
            l.areaHeightMm = 300;
            return PageRenderer::RenderJpeg(l);
        }();
        return carrier ? half : plain;
    }

    // One sheet as the reading thread records it, then its processing.
    QVResult Sheet(bool carrier, uint32_t kind, bool firstHalf = false)
    {
        auto sheet = std::make_unique<QV_SHEET_IMG>();
        sheet->ulStatus = 1;
        sheet->bCarrierSheet = carrier;
        sheet->ulCarrierKind = kind;
        sheet->bA3FirstHalf = firstHalf;
        sheet->ulHardWareType = 32;
        ctl.sheetArray().Insert(size_t(ctl.startIndex + int32_t(dev.m_ulSheetImgIndex)), std::move(sheet));
        const std::vector<uint8_t>& jpeg = Page(carrier);
        QV_IMAGE_PARAMS p;
        p.pFaceData = static_cast<char*>(std::malloc(jpeg.size()));
        std::memcpy(p.pFaceData, jpeg.data(), jpeg.size());
        p.ulFaceSize = uint32_t(jpeg.size());
        p.uiXRes = p.uiYRes = 150;
        return dev.DoImageProcess(&p, false);
    }
    size_t Posted(const char* code)
    {
        const auto codes = monitor.CodeTexts();
        return size_t(std::count(codes.begin(), codes.end(), std::string(code)));
    }

    TempHome home;
    RecordingMonitor monitor;
    KT300Controller ctl;
    QVDevCtlJ3960 dev;
};

TEST_F(KT300ImageTest, HalvesOfDifferentKindsGiveOneUnitedPage)
{
    ASSERT_EQ(Sheet(true, 1), 0u);
    EXPECT_EQ(ctl.scanFlag, 2);
    EXPECT_NE(ctl.previousFaceImage(), nullptr); // kept by the controller
    EXPECT_TRUE(ctl.widths.empty());
    EXPECT_EQ(dev.m_ulSheetImgIndex, 0u);
    EXPECT_EQ(ctl.sheetArray().ScannedPaperCount(), 0u);
    EXPECT_EQ(ctl.sheetArray().LatestScanCount(), 1);
    EXPECT_EQ(Posted("ussc"), 0u);

    ASSERT_EQ(Sheet(true, 2), 0u);
    EXPECT_EQ(ctl.scanFlag, 3);
    ASSERT_EQ(ctl.widths.size(), 1u);
    EXPECT_EQ(ctl.previousFaceImage(), nullptr);
    EXPECT_EQ(dev.m_ulSheetImgIndex, 1u);
    EXPECT_EQ(ctl.sheetArray().ScannedPaperCount(), 1u);
    EXPECT_EQ(ctl.sheetArray().LatestScanCount(), 2);
    EXPECT_EQ(Posted("ussc"), 1u);
    EXPECT_EQ(Posted("qvcs"), 2u);

    // The same halves each as a page of their own: twice the pages, each half as wide.
    dev.m_bA3Separate = 1;
    ASSERT_EQ(Sheet(true, 1), 0u);
    EXPECT_EQ(ctl.scanFlag, 0);
    ASSERT_EQ(ctl.widths.size(), 2u);
    EXPECT_GT(ctl.widths[0], ctl.widths[1] * 3 / 2);
}

TEST_F(KT300ImageTest, AMismatchedSecondSheetFailsAndKeepsTheFirstHalf)
{
    struct Case {
        bool carrier;
        uint32_t kind;
        QVResult expected;
    };
    const Case cases[] = {{true, 1, 87}, {false, 1, 86}};
    for (const Case& c : cases) {
        ctl.scanFlag = 0;
        ASSERT_EQ(Sheet(true, 1), 0u);
        EXPECT_EQ(Sheet(c.carrier, c.kind), c.expected);
        EXPECT_EQ(ctl.scanFlag, 2) << c.expected;
        EXPECT_NE(ctl.previousFaceImage(), nullptr) << c.expected;
        EXPECT_TRUE(ctl.widths.empty());
    }
    // A carrier kind the test never reports.
    ctl.scanFlag = 0;
    EXPECT_EQ(Sheet(true, 5), kQVErrArgument);
}

TEST_F(KT300ImageTest, APlainSheetAtTheAutomaticSizeIsCountedByTheCrop)
{
    dev.m_stProp.PAGES_SIZE_CODE = 0x8001;
    ASSERT_EQ(Sheet(false, 1), 0u);
    EXPECT_EQ(dev.m_ulSheetImgIndex, 1u);
    // The crop counted its one document and announced it; the sheet adds no page of its own.
    EXPECT_EQ(Posted("ussc"), 2u);
    EXPECT_EQ(ctl.sheetArray().ScannedPaperCount(), 1u);
    EXPECT_EQ(ctl.sheetArray().LatestScanCount(), 1);
}

TEST_F(KT300ImageTest, CleanUpOfAPendingFirstHalf)
{
    // Nothing in the job: nothing changes, not even the flag.
    dev.m_bA3Flag = true;
    dev.DeleteLastScannedA3SheetImageForkT300();
    EXPECT_TRUE(dev.m_bA3Flag);

    // The job's last sheet is a first half: it goes, and the start index stays at 0.
    ASSERT_EQ(Sheet(true, 1, true), 0u);
    dev.DeleteLastScannedA3SheetImageForkT300();
    EXPECT_FALSE(dev.m_bA3Flag);
    EXPECT_EQ(ctl.sheetImageCount(), 0);
    EXPECT_EQ(ctl.startIndex, 0);
    EXPECT_EQ(ctl.sheetArray().LatestScanCount(), 0);
    EXPECT_EQ(ctl.scanFlag, 0);
    EXPECT_EQ(ctl.previousFaceImage(), nullptr);

    // After a stop with nothing counted: no sheet removed, the kept half still released.
    ASSERT_EQ(Sheet(true, 1, true), 0u);
    ctl.sheetArray().ResetLatestScanCount();
    dev.m_bA3Flag = true;
    dev.DeleteLastScannedA3SheetImageForKT300WhenStopScan();
    EXPECT_FALSE(dev.m_bA3Flag);
    EXPECT_EQ(ctl.sheetImageCount(), 1);
    EXPECT_EQ(ctl.scanFlag, 0);
    EXPECT_EQ(ctl.previousFaceImage(), nullptr);
}

} // namespace
} // namespace qv::test
