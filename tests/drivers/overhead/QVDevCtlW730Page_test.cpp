// The HW400's page on its simulated scanner: the scanning thread's lines (shaded flat,
// widened centred), a page the scanner ends early, a page with no line, a read cut short,
// the widening rule, the ring sizes, the page windows, and a whole page through every
// thread to its JPEG.
#include "../escape/EscapeJpegSupport.h"
#include "drivers/cmdblock/CmdBlockFamilies.h"
#include "W730Connect.h"

namespace qv::test {
namespace {

using namespace overhead;
using sim::SimW730Model;

class HW400Page : public FamilyTest<kHW400, QVDevCtlW730> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadImagingPlugIn()); }
    void SetUp() override
    {
        FamilyTest::SetUp();
        QV_PROP_BLOCK& p = Dev().m_stProp;
        p.SCAN_FACE = 1;
        p.SCAN_RES_X = p.SCAN_RES_Y = 300;
        p.PAGES_SIZE_CODE = 1;
        p.COLOR_MODE = 1;
        Dev().m_pQueueMutex = std::make_unique<std::mutex>();
        Dev().m_pImageMutex = std::make_unique<std::mutex>();
    }
    SimW730Model& Sim() { return dynamic_cast<SimW730Model&>(Model()); }
    void CreateAndSetUp()
    {
        ASSERT_NO_FATAL_FAILURE(CreateAndAwaitConnect(*binding->dev));
        Dev().m_FirmImage.WaitW730Shading(); // the scan start's wait, which these tests skip
        ASSERT_EQ(Dev().DoScanModeSetting(), 0u);
        ASSERT_EQ(Dev().DoSetWindowInfo(), 0u);
    }
    // The scanning thread alone, into a ring that holds the whole raw page; the lines it wrote.
    std::vector<uint8_t> ScanIntoRing(QVResult* result)
    {
        QVDevCtlW730& dev = Dev();
        dev.GetParamsFromEEPROM();
        dev.CalcRawWindowInfo();
        const W730_WINDOW_INFO& raw = dev.m_stRawWindowInfo[0];
        dev.m_WorkArea.assign(size_t(raw.uiDMALines) * raw.ulBytesPerLine, 0);
        QVDevCtlJ620_LoopBuffer& ring = dev.m_pstForMiddleImgLoopBuf[0][0];
        EXPECT_EQ(ring.ResetBuffer(raw.ulBytesPerLine, raw.uiDMALines, uint16_t(raw.ulLength / raw.uiDMALines + 2)), 0u);
        *result = dev.ScanningThread();
        std::vector<uint8_t> all(ring.m_ulTotalSize);
        uint32_t got = 0;
        bool finished = false;
        if (!ring.m_bCanceled) {
            EXPECT_EQ(ring.ReadBuffer(all.data(), uint32_t(all.size()), &got, &finished, 1), 0u);
        }
        all.resize(got);
        return all;
    }
};

TEST_F(HW400Page, AWhiteTargetIsFlatAfterShadingAndItsLinesAreWidenedTo5832)
{
    CreateAndSetUp();
    Sim().SetDocument([](uint32_t, uint32_t, int) { return uint8_t(255); });
    Sim().SetPageLines(100); // the scanner ends the page early
    Model().ScriptBusy(0x28, 2);
    QVResult r = 1;
    const std::vector<uint8_t> lines = ScanIntoRing(&r);
    ASSERT_EQ(r, 0u);
    constexpr size_t kB = 5832 * 3;
    ASSERT_EQ(lines.size(), 100 * kB);
    // The lamp falls off towards the edges: across the raw line the white varies by more
    // than 20; shaded, every line is flat and near the target white.
    ASSERT_GT(SimW730Model::LampWhite(2928, 0, 0) - SimW730Model::LampWhite(272, 0, 0), 20);
    for (size_t y : {0, 50, 99})
        for (int c = 0; c < 3; ++c) {
            int lo = 255, hi = 0;
            for (size_t x = 130; x < 5702; x += 37) {
                lo = std::min<int>(lo, lines[y * kB + x * 3 + size_t(c)]);
                hi = std::max<int>(hi, lines[y * kB + x * 3 + size_t(c)]);
            }
            EXPECT_LE(hi - lo, 8) << "line " << y << " channel " << c;
            EXPECT_NEAR((hi + lo) / 2, 240, 10) << "line " << y << " channel " << c;
        }
    // The early end: image length N, second length N - ceil(10 F) with over-scan on.
    const J620_ADF_IMAGE_INFO& adf = Dev().m_stADFImageInfo;
    EXPECT_TRUE(adf.bfEndPaper);
    EXPECT_EQ(adf.wImageLength[0], 100);
    EXPECT_EQ(adf.wPaperLength[0], 90);
}

TEST_F(HW400Page, APageWithNoLineIsNoPaper)
{
    CreateAndSetUp();
    Sim().SetPageLines(0);
    QVResult r = 0;
    ScanIntoRing(&r);
    EXPECT_EQ(r, 0xD0040006u);
    EXPECT_EQ(Dev().m_ulImageProcessError.load(), 0xD0040006u);
}

// The scanner ends a page early only with the sense residue: a read that comes back short
// with good status lost bytes on the way, and ends the page as a transfer error.
TEST_F(HW400Page, AReadCutShortWithGoodStatusIsATransferError)
{
    CreateAndSetUp();
    Sim().SetPageLines(600);
    Model().ScriptShortReply(0x28, 100);
    QVResult r = 0;
    const std::vector<uint8_t> lines = ScanIntoRing(&r);
    EXPECT_EQ(r, 0xD0020008u);
    EXPECT_EQ(Dev().m_ulImageProcessError.load(), 0xD0020008u);
    EXPECT_TRUE(lines.empty());
}

TEST_F(HW400Page, LinesWidenCentredWithTheirEdgePixels)
{
    QVDevCtlW730& dev = Dev();
    std::vector<uint8_t> src(size_t(5572) * 3);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i * 7 / 3);
    std::vector<uint8_t> dst(size_t(5832) * 3, 0xAA);
    dev.m_FirmImage.m_fImgCorrectionHorizontalMax = 1.0f;
    dev.ConvTrueImgToVirtualImg(src.data(), dst.data(), 5572, 5832, 1);
    for (size_t x = 0; x < 130; ++x)
        ASSERT_TRUE(std::equal(&dst[x * 3], &dst[x * 3 + 3], &src[0])) << x;
    ASSERT_TRUE(std::equal(src.begin(), src.end(), dst.begin() + 130 * 3));
    for (size_t x = 130 + 5572; x < 5832; ++x)
        ASSERT_TRUE(std::equal(&dst[x * 3], &dst[x * 3 + 3], &src[5571 * 3])) << x;
    // A correction that reaches into the margin blanks its outer part.
    dev.m_FirmImage.m_fImgCorrectionHorizontalMax = 0.99f;
    dev.ConvTrueImgToVirtualImg(src.data(), dst.data(), 5572, 5832, 1);
    const size_t h = size_t(2915.5 * 0.01) - 1; // 28 pixels
    EXPECT_EQ(dst[(h - 1) * 3], 0);
    EXPECT_EQ(dst[h * 3], src[0]);
    EXPECT_EQ(dst[(5832 - h) * 3], 0);
    EXPECT_EQ(dst[(5831 - h) * 3], src[5571 * 3]);
}

TEST_F(HW400Page, RingSizes)
{
    struct Case {
        uint32_t lines, blockLines;
        uint16_t blocks;
    } cases[] = {
        {300, 60, 4},   // E = 7, odd: 9, halved
        {360, 60, 4},   // E = 8
        {50, 29, 7},    // E grows to 14 blocks of 29 lines: 406 lines
        {4429, 29, 50}, // a whole page: at most 100
    };
    for (const Case& c : cases)
        EXPECT_EQ(W730RingBlocks(c.lines, c.blockLines), c.blocks) << c.lines;
}

TEST_F(HW400Page, PageWindowsBySize)
{
    QVDevCtlW730& dev = Dev();
    QV_PROP_BLOCK& p = dev.m_stProp;
    struct Case {
        uint32_t code;
        double custLength;
        QVResult result;
        uint32_t lines;
    } cases[] = {
        {1, 0, 0, 2781},           {6, 0, 0, 4352},          {0x8002, 8.5, 0, 2781},
        {0x8002, 8.51, 0, 4352},   {8, 0, kQVErrPageSize, 0}, {0x8001, 0, kQVErrPageSize, 0},
    };
    for (const Case& c : cases) {
        p.PAGES_SIZE_CODE = c.code;
        p.CUST_PAGE_LENGTH = c.custLength;
        EXPECT_EQ(dev.DoSetWindowInfo(), c.result) << c.code;
        if (c.result == 0) {
            EXPECT_EQ(dev.m_stWindowInfo.ulLength, c.lines) << c.code;
        }
    }
    // The raw window: 5832 wide; longer by the stages' context and the over-scan margin.
    p.PAGES_SIZE_CODE = 1;
    ASSERT_EQ(dev.DoSetWindowInfo(), 0u);
    dev.m_FirmImage.m_FirmImage.m_byOverScanMode = 1;
    for (auto [m0, m1, length] : {std::tuple{42, 8, 2781u + 100 + 0 + 2}, std::tuple{2, 8, 2781u + 20 + 32 + 2}}) {
        dev.m_FirmImage.m_nMidMaxImgPlus[0] = m0;
        dev.m_FirmImage.m_nMidMaxImgPlus[1] = m1;
        EXPECT_EQ(dev.CalcRawWindowInfo(), length);
        EXPECT_EQ(dev.m_stRawWindowInfo[0].ulWidth, 5832u);
        EXPECT_EQ(dev.m_stRawWindowInfo[0].uiDMALines, 29);
    }
    // Duplex is refused before any scan.
    p.SCAN_FACE = 3;
    EXPECT_EQ(dev.DoCheckPropList(), kQVErrScanFace);
    p.SCAN_FACE = 1;
    p.PAGES_SIZE_CODE = 0x8002;
    p.CUST_PAGE_LENGTH = 5;
    for (auto [width, result] : {std::pair{5816 / 300.0, QVResult(0)}, std::pair{19.39, kQVErrReservation}}) {
        p.CUST_PAGE_WIDTH = width;
        EXPECT_EQ(dev.DoCheckPropList(), result) << width;
    }
}

TEST_F(HW400Page, APageThroughEveryThreadBecomesAJpegOfItsLines)
{
    CreateAndSetUp();
    // The scanner ends the page at line 600; its paper ends 10 lines earlier, and a bar
    // lies across it just above that end.
    Sim().SetPageLines(600);
    Sim().SetDocument([](uint32_t, uint32_t y, int) { return uint8_t(y >= 576 && y < 584 ? 10 : 255); });
    QVDevCtlW730& dev = Dev();
    ASSERT_EQ(dev.DoStartScan(), 0u);
    char* front = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(dev.DoGetImageData(&front, &size, nullptr, nullptr), 0u);
    ASSERT_NE(front, nullptr);
    const std::vector<uint8_t> jpeg(front, front + size);
    std::free(front);
    const Decoded d = Djpeg(jpeg);
    ASSERT_EQ(d.exitCode, 0) << d.stderrText;
    EXPECT_EQ(d.width, 5816u);
    EXPECT_EQ(d.height, dev.m_ulImgLength[0]);
    // Every line from the page's top (the skipped lines and both middle threads' context
    // below the window's top) to the scanner's end, less the two the imaging thread keeps
    // for its last band: the lines at the paper's end are in the page.
    const FirmImageW730& f = dev.m_FirmImage;
    const uint32_t top = dev.m_stRawWindowInfo[0].ulSkipLine + uint32_t(f.m_nMidMaxImgPlus[0] + f.m_nMidMaxImgPlus[1]);
    ASSERT_EQ(d.height, 600 - top - 2);
    auto grey = [&](uint32_t y) { return d.rgb[(size_t(y) * d.width + d.width / 2) * 3 + 1]; };
    EXPECT_LT(grey(580 - top), 80);
    EXPECT_GT(grey(560 - top), 180);
    EXPECT_GT(grey(d.height - 1), 180);
    EXPECT_FALSE(dev.m_thScanningThread.joinable() || dev.m_thImagingThreadFront.joinable() ||
                 dev.m_thMiddleImgThread[0][0].joinable() || dev.m_thMiddleImgThread[1][0].joinable());
    // The scan ran with the IR LED off and switched it back on after the page.
    EXPECT_TRUE(Sim().IRLedOn());
    EXPECT_EQ(Model().Windows().at(0).length, dev.m_stRawWindowInfo[0].ulLength * 4);
}

} // namespace
} // namespace qv::test
