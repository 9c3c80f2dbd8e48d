// The J2180's scan set-up as tables: the windows of each page-size code, the device
// windows with their over-scan, shadow, over-read and minimum lengths, the business-card
// snap, the JPEG level, the gamma 1.8 tone table; the top-of-paper search and the length
// bookkeeping; and the page processing of the two halves of an A3 carrier sheet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/services/ShellGlobals.h"
#include "devicectl/scanjob/ScanJobFakes.h"
#include "sim/render/PageRenderer.h"
#include "support/TempHome.h"
#include "tests/drivers/j2180/J2180Fixture.h"

namespace qv::test {
namespace {

// Drives the scan set-up and the page processing and compares the results with figures fixed in
// tables. The set-up tests open the device against its simulated model, put a page-size code and a
// resolution in the property block, run a step and read back the window structures, the mode flags
// or what the model received. The search and A3 tests build a bare device object instead and hand
// it synthetic lines, length records or rendered pages. Device and controller keep their state
// between calls within a test, so the order of calls matters and fields are put back by hand where
// a case must start afresh.
template <uint16_t ProductId>
class J2180SetUpT : public J2180TestT<ProductId> {
protected:
    void SetUp() override
    {
        J2180TestT<ProductId>::SetUp();
        this->Open();
        this->RunMainFirmwareOnUsbPower();
        QV_PROP_BLOCK& p = this->dev->m_stProp;
        p.SCAN_FACE = 1;
        p.SCAN_RES_X = p.SCAN_RES_Y = 300;
    }
    // The logical window of a code at a resolution.
    J2180_WINDOW_INFO Window(uint32_t code, uint16_t dpi, QVResult* result = nullptr)
    {
        // Code and resolution stay in the property block afterwards, so the calls that follow in a
        // test work from them. The window is returned even when the call fails; a caller that
        // expects an error passes result.
        this->dev->m_stProp.PAGES_SIZE_CODE = code;
        this->dev->m_stProp.SCAN_RES_X = this->dev->m_stProp.SCAN_RES_Y = dpi;
        const QVResult r = this->dev->DoSetWindowInfo();
        if (result)
            *result = r;
        return this->dev->m_stWindowInfo;
    }
};

using J2180SetUp = J2180SetUpT<0x1200>;
using J2180iSetUp = J2180SetUpT<0x1447>;

TEST_F(J2180SetUp, WindowsPerPageSize)
{
    struct Case {
        uint32_t code;
        uint16_t dpi;
        uint32_t paperLength, width, length;
    };
    // Paper lengths are in 1/1200 inch, window lengths in lines at the scan resolution with the
    // fraction dropped: 14032 x 300 / 1200 = 3508, while 17826 / 4 = 4456.5 gives 4456. Doubling
    // the resolution doubles width and lines but leaves the paper length alone.
    const Case cases[] = {
        {5, 300, 9921, 1748, 2480},   {1, 300, 14032, 2480, 3508},   {1, 600, 14032, 4960, 7016},
        {53, 300, 4252, 2592, 1063},  {0x8036, 300, 4252, 2592, 1063}, {0x8001, 300, 17826, 2592, 4456},
        {0x8003, 300, 42307, 2592, 10576},
    };
    for (const Case& c : cases) {
        const J2180_WINDOW_INFO w = Window(c.code, c.dpi);
        EXPECT_EQ(w.ulPaperLength, c.paperLength) << c.code;
        EXPECT_EQ(w.ulWidth, c.width) << c.code;
        EXPECT_EQ(w.ulLength, c.length) << c.code;
        // Three bytes for each pixel with no padding, so 1748 pixels make 5244 bytes. The device
        // windows tested further down do not follow this rule.
        EXPECT_EQ(w.ulBytesPerLine, 3 * c.width) << c.code;
        EXPECT_EQ(w.ucImageComposition, 5) << c.code;
        // Only the sizes the device measures leave the fixed-size flag clear.
        EXPECT_EQ(dev->m_bNotCarrierSheetSize, c.code != 0x8001 && c.code != 0x8003) << c.code;
    }
    QVResult r = 0;
    // This code has no window; the call must report the error rather than keep the previous size
    // without notice.
    Window(0x8037, 300, &r);
    EXPECT_EQ(r, 0xD0040009u);
    // The custom size is read during the call, so both inches go in first. The width is checked in
    // 1/1200 inch, 4.5 x 1200 = 5400, and the length in lines at 200 dpi, 6.25 x 200 = 1250.
    dev->m_stProp.CUST_PAGE_WIDTH = 4.5;
    dev->m_stProp.CUST_PAGE_LENGTH = 6.25;
    const J2180_WINDOW_INFO custom = Window(0x8002, 200);
    EXPECT_EQ(custom.ulPaperWidth, 5400u);
    EXPECT_EQ(custom.ulLength, 1250u);
}

TEST_F(J2180iSetUp, TheAutomaticSizeIsLongerExceptAt600Dpi)
{
    // At 300 dpi this product id gives the automatic size 42307 units, about 35.3 inches, the
    // length the other id gives only to 0x8003. At 600 dpi it falls back to about 14.9 inches.
    EXPECT_EQ(Window(0x8001, 300).ulPaperLength, 42307u);
    EXPECT_EQ(Window(0x8001, 600).ulPaperLength, 17828u);
}

TEST_F(J2180SetUp, DeviceWindowsCarryTheMarginLengths)
{
    // The device window is derived from the logical one, so Window() has to run before
    // CalcRawWindowInfo().
    Window(1, 300);
    dev->m_FirmImage.m_byOverScanMode = 0;
    dev->CalcRawWindowInfo();
    // A reference, not a copy: it shows whatever the latest CalcRawWindowInfo() wrote, so these
    // checks must stay ahead of the next calculation.
    const J2180_WINDOW_INFO& r = dev->m_stRawWindowInfo[0];
    EXPECT_EQ(r.uiXRes, 300);
    EXPECT_EQ(r.ulWidth, 2592u);
    // A device line is longer than its pixels need, 2592 x 3 = 7776 bytes against 8912, so a
    // buffer sized from the width would be too short.
    EXPECT_EQ(r.ulBytesPerLine, 8912u);
    EXPECT_EQ(r.uiDMALines, 58);
    EXPECT_EQ(r.dwScanMinimumLength, 237u);
    EXPECT_EQ(r.dwOverScanLine, 77u);
    EXPECT_EQ(r.dwStandardShadowLine, 9u);
    EXPECT_EQ(r.dwOverReadLine, 2628u);
    // The page's 3508 lines, 2 more, the over-read of 2628 and twice the over-scan of 77 add up to
    // 6292.
    EXPECT_EQ(r.ulLength, 3508u + 2 + 2628 + 2 * 77);
    // Over-scan mode keeps the margin the device reads around the page itself.
    dev->m_FirmImage.m_byOverScanMode = 1;
    dev->CalcRawWindowInfo();
    // The same sum without the two over-scan parts: 6138 lines, 154 fewer than with the mode off.
    EXPECT_EQ(dev->m_stRawWindowInfo[0].ulLength, 3508u + 2 + 2628);
    // A 200 dpi request is read at 300 dpi; 301 at 600 with its own line.
    Window(1, 301);
    dev->CalcRawWindowInfo();
    // Index 1 is read here and index 0 above, so the one calculation has to fill both entries.
    EXPECT_EQ(dev->m_stRawWindowInfo[1].uiXRes, 600);
    EXPECT_EQ(dev->m_stRawWindowInfo[1].ulBytesPerLine, 15904u);
    EXPECT_EQ(dev->m_stRawWindowInfo[1].uiDMALines, 32);
}

TEST_F(J2180SetUp, BusinessCardSnapsByLength)
{
    struct Case {
        double inches;
        uint32_t code, paperLength;
    };
    // 2.9 in: 0.735 from 55 mm, 0.643 from 90 mm.
    const Case cases[] = {{2.9, 53, 4251}, {2.2, 0x8036, 2598}, {3.6, 53, 4251}, {2.85, 0x8036, 2598}};
    for (const Case& c : cases) {
        // Each case starts again from code 53, because a snap to the short card overwrites the
        // code in the property block.
        Window(53, 300);
        dev->SetSimilarSize(c.inches);
        EXPECT_EQ(dev->m_stProp.PAGES_SIZE_CODE, c.code) << c.inches;
        // The snap computes its own length and drops the fraction: 90 x 1200 / 25.4 = 4251.97
        // gives 4251, one less than the 4252 of the normal set-up. That is also why the window has
        // 1062 lines here and not 1063.
        EXPECT_EQ(dev->m_stWindowInfo.ulPaperLength, c.paperLength) << c.inches;
        EXPECT_EQ(dev->m_stWindowInfo.ulLength, 1062u) << c.inches; // the 90 mm window either way
    }
}

TEST_F(J2180SetUp, ModesJpegLevelAndToneTable)
{
    struct Case {
        uint32_t code;
        uint16_t dpi;
        int level, lengthDetect, overScanMode;
    };
    // The level changes just above 150 dpi. The length detection is on for the card and for the
    // automatic size, but the over-scan mode only for the automatic size, so the two flags cannot
    // be derived from each other.
    const Case cases[] = {{1, 150, 7, 0, 0}, {1, 151, 5, 0, 0}, {53, 300, 5, 1, 0}, {0x8001, 300, 5, 1, 1}};
    for (const Case& c : cases) {
        dev->m_stProp.PAGES_SIZE_CODE = c.code;
        // Only the X resolution is changed; Y keeps the fixture's 300, so the level must follow X.
        dev->m_stProp.SCAN_RES_X = c.dpi;
        ASSERT_EQ(dev->DoScanModeSetting(), 0u);
        EXPECT_EQ(dev->m_stControlPara.ucCompArg, c.level) << c.dpi;
        EXPECT_EQ(Model().PaperLengthDetect(), c.lengthDetect) << c.code;
        EXPECT_EQ(dev->m_FirmImage.m_byOverScanMode, c.overScanMode) << c.code;
        EXPECT_EQ(Model().OverScan(), 3) << "over-scan is always asked of the device";
    }

    // Cleared first so that the check after the call proves that sending the table sets it. The
    // top-of-paper search depends on this mode being 1.
    dev->m_nPaperEdgeMode = 0;
    ASSERT_EQ(dev->DoSendLUTTable(), 0u);
    EXPECT_EQ(dev->m_nPaperEdgeMode, 1);
    // Each entry is 255 x (i / 255) ^ (1 / 1.8), rounded, in the high byte with the low byte zero.
    // For i = 1 that is 11.74, so 12; for i = 128 it is 173.88, so 174.
    const uint16_t* t = dev->m_szLUTTableJ2180;
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 12 << 8);
    EXPECT_EQ(t[2], 17 << 8);
    EXPECT_EQ(t[3], 22 << 8);
    EXPECT_EQ(t[128], 174 << 8);
    EXPECT_EQ(t[255], 0xFF00);
    const std::vector<uint16_t> sent = Model().Lut();
    ASSERT_EQ(sent.size(), 256u);
    EXPECT_EQ(sent[128], 174 << 8); // the bytes go out as 0, v
}

TEST_F(J2180SetUp, WithoutThePlugInTheStartAnswers53BeforeTalking)
{
    // The plug-in pointer is a global shared with other tests and has to be put back. Until then
    // only EXPECT checks are used, since a failing ASSERT would leave the test before the restore.
    void* const saved = gIPPDylib_MiniDriver;
    gIPPDylib_MiniDriver = nullptr;
    // Opening the device in the set-up has already produced traffic, which would hide whether the
    // start itself sent anything.
    Model().ClearTranscript();
    EXPECT_EQ(dev->DoStartScan(), 53u);
    EXPECT_TRUE(Model().Transcript().empty());
    gIPPDylib_MiniDriver = saved;
    uint16_t lines = 0;
    EXPECT_EQ(dev->GetPaperLength(0x40, &lines), kQVErrArgument);
}

// ---- top of the paper ----

class J2180TopSearch : public ::testing::Test {
protected:
    // The grey level of the backing. The default dark level lies 31 below it, just past the
    // difference of 30 that is still ignored.
    static constexpr uint8_t kBacking = 200;
    void SetUp() override
    {
        dev.m_st2PagesFunc.dwLeftOverscan = 19; // 300 dpi x 1.68 mm
        dev.m_nPaperEdgeMode = 1;
    }
    // Lines of lineBytes at the backing level, each with a run of hits + 1 dark pixels.
    std::vector<uint8_t> Lines(uint32_t lineBytes, std::vector<int> hits, int dark = kBacking - 31)
    {
        std::vector<uint8_t> out(size_t(lineBytes) * hits.size(), kBacking);
        // The run starts at pixel 40, well clear of the 19 pixels of left margin. It is one pixel
        // longer than the hits it stands for, and a line with 0 hits gets no dark pixel at all.
        for (size_t y = 0; y < hits.size(); ++y)
            if (hits[y] > 0)
                std::memset(out.data() + y * lineBytes + 3 * 40, dark, size_t(3 * (hits[y] + 1)));
        return out;
    }
    uint32_t ByMean(uint32_t lineBytes, const std::vector<int>& hits, int dark = kBacking - 31)
    {
        const auto block = Lines(lineBytes, hits, dark);
        // The mean is passed in as already known and the running count starts at 0, so a call
        // depends only on its own block.
        int32_t mean[3] = {kBacking, kBacking, kBacking}, count = 0;
        return dev.AutoSkipUpper(block.data(), lineBytes, uint32_t(hits.size()), mean, &count);
    }
    uint32_t ByBase(uint32_t lineBytes, const std::vector<int>& hits, int dark = kBacking - 31)
    {
        const auto block = Lines(lineBytes, hits, dark);
        // The reference here is a whole line, compared position by position, where ByMean() gives
        // one value for each colour channel.
        const std::vector<uint8_t> base(lineBytes, kBacking);
        int32_t mean[3] = {kBacking, kBacking, kBacking}, count = 0;
        return dev.AutoSkipUpperByAveBase(block.data(), lineBytes, uint32_t(hits.size()), base.data(), mean, &count);
    }
    QVDevCtlJ2180 dev;
};

TEST_F(J2180TopSearch, ThresholdsAndRunningCount)
{
    // 7776 bytes: 259 over consecutive lines, reset below 25 (by mean) and 12 (by base).
    EXPECT_EQ(ByMean(7776, {150, 150, 0}), 1u);
    EXPECT_EQ(ByBase(7776, {150, 150, 0}), 1u);
    EXPECT_EQ(ByMean(7776, {200, 24, 200}), 3u) << "a thin line clears the count";
    EXPECT_EQ(ByMean(7776, {200, 25, 200}), 2u);
    EXPECT_EQ(ByBase(7776, {200, 11, 200}), 3u);
    EXPECT_EQ(ByBase(7776, {200, 12, 200}), 2u);
    EXPECT_EQ(ByMean(7776, {260}), 0u);
    EXPECT_EQ(ByMean(7776, {259}), 1u) << "not found: the lines examined";
    // 15552 bytes by base: one line over 518 at once, spread over lines above 1036.
    EXPECT_EQ(ByBase(15552, {519}), 0u);
    // No single line is over 518, but 500 + 500 + 37 = 1037 passes the limit for the sum. With 36
    // it is exactly 1036, which is not enough.
    EXPECT_EQ(ByBase(15552, {500, 500, 37}), 2u);
    EXPECT_EQ(ByBase(15552, {500, 500, 36}), 3u);
    // A difference of exactly 30 is no hit.
    EXPECT_EQ(ByMean(7776, {300, 300}, kBacking - 30), 2u);
    EXPECT_EQ(ByBase(7776, {300, 300}, kBacking - 30), 2u);
    // Another edge mode searches nothing.
    dev.m_nPaperEdgeMode = 0;
    EXPECT_EQ(ByMean(7776, {300}), 0u);
}

TEST_F(J2180TopSearch, MeanAndBaseLeaveTheMarginsOut)
{
    // If the 19 black margin pixels were counted, the mean would drop to about 99.3 and fail the
    // check for 100. The base at the marked sample is (104 + 3 x 100) / 4 = 101.
    std::vector<uint8_t> block(7776 * 4, 100);
    for (int y = 0; y < 4; ++y)
        for (int p = 0; p < 19; ++p)
            block[size_t(y) * 7776 + 3 * size_t(p)] = 0; // the left margin, never counted
    block[3 * 100] = 104; // line 0 only: the base is the mean of four lines
    std::vector<uint8_t> base(7776);
    // -1 marks a mean that is still to be worked out; the known values of 5 below show that
    // anything already set is kept.
    int32_t mean[3] = {-1, -1, -1};
    dev.CalcAveBaseScanLine(block.data(), 4, 7776, base.data(), mean);
    EXPECT_EQ(base[3 * 100], 101);
    EXPECT_EQ(mean[0], 100);
    EXPECT_EQ(mean[1], 100);
    int32_t known[3] = {5, 5, 5};
    dev.GetAve1ScanLine(block.data(), 7776, known);
    EXPECT_EQ(known[0], 5) << "a known mean stays";
}

TEST_F(J2180TopSearch, LengthBookkeeping)
{
    J620_ADF_IMAGE_INFO a{};
    a.wImageLength[0] = a.wImageLength[1] = 100;
    a.wPaperLength[0] = a.wPaperLength[1] = 90;
    // 100 - 120 would be negative, so the length stops at 0 before the 40 over-scan lines are
    // added. The paper length of 90 takes the same path, so both end at 40.
    dev.Larch_UpdateImage2Info(&a, true, 120, 40, false);
    EXPECT_EQ(a.wImageLength[0], 40) << "more dropped than reported: 0, then the over-scan";
    EXPECT_EQ(a.wPaperLength[1], 40);
    a.wImageLength[0] = a.wImageLength[1] = 700;
    a.wPaperLength[0] = a.wPaperLength[1] = 600;
    // The two lengths start 100 lines apart and must end equal, so with these flags the image
    // length does not keep a count of its own.
    dev.Larch_UpdateImage2Info(&a, false, 50, 40, true);
    EXPECT_EQ(a.wImageLength[0], 553);
    EXPECT_EQ(a.wPaperLength[0], 553);

    // No window set-up has run on this bare device, so the resolution is filled in by hand.
    dev.m_stRawWindowInfo[0].uiYRes = 300;
    a.wPaperLength[0] = 10;
    // A minimum of 0 turns the check off, so even 10 lines pass.
    EXPECT_EQ(dev.Larch_ChkMinimumScanImageLength(&a, 0, 77), 0);
    a.wPaperLength[0] = 237 + 75;
    // The over-scan passed is 77 but only 76 of it counts: 237 + 76 = 313 lines is the shortest
    // accepted paper, and 312 fails and records the error.
    EXPECT_EQ(dev.Larch_ChkMinimumScanImageLength(&a, 237, 77), 1) << "the allowance is at most 76 lines";
    EXPECT_EQ(dev.m_ulImageProcessError, 0xD0040080u);
    a.wPaperLength[0] = 237 + 76;
    EXPECT_EQ(dev.Larch_ChkMinimumScanImageLength(&a, 237, 77), 0);
}

// ---- the halves of an A3 carrier sheet ----

class J2180A3 : public ::testing::Test {
protected:
    class Controller : public FakeScanJobController {
    public:
        uint8_t hardWareType() override { return 30; }
        uint32_t scanComplete(QV_PAGE_IMG* page, bool last) override
        {
            // The width is noted before the base class handles the page. The number of entries
            // tells how many images were completed, which for a joined pair is one, not two.
            if (page && page->theQVIMG && *page->theQVIMG)
                widths.push_back((*page->theQVIMG)->uiWidth);
            return FakeScanJobController::scanComplete(page, last);
        }
        std::vector<uint32_t> widths;
    };
    void SetUp() override
    {
        dev.m_ucHardWareType = 30;
        QV_PROP_BLOCK& p = dev.m_stProp;
        p.SCAN_FACE = 1;
        p.SCAN_RES_X = p.SCAN_RES_Y = 150;
        p.PAGES_SIZE_CODE = 0x8001;
        p.COLOR_MODE = 1;
        p.COMPRESS_LEVEL = 3;
    }
    QVResult Sheet(bool carrier, uint32_t side)
    {
        // Rendered on first use and shared by later calls. Both sides use the same half picture,
        // so only the carrier kind tells the device which half it has.
        static const std::vector<uint8_t> plain = sim::PageRenderer::RenderJpeg(sim::PageRenderer::OneTextLine(150));
        static const std::vector<uint8_t> half = [] {
            sim::PageLayout l = sim::PageRenderer::Carrier(150, 1);
            l.areaHeightMm = 300;
            return sim::PageRenderer::RenderJpeg(l);
        }();
        auto sheet = std::make_unique<QV_SHEET_IMG>();
        sheet->ulStatus = 1;
        sheet->bCarrierSheet = carrier;
        sheet->ulCarrierKind = side;
        sheet->ulHardWareType = 30;
        // The sheet must be in the array at the device's current index before processing starts. A
        // held half does not advance that index, so the slot is worked out anew for each call.
        ctl.sheetArray().Insert(size_t(ctl.startIndex + int32_t(dev.m_ulSheetImgIndex)), std::move(sheet));
        const std::vector<uint8_t>& jpeg = carrier ? half : plain;
        QV_IMAGE_PARAMS p;
        // Each call gets its own heap copy, which keeps the shared static picture untouched.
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
    Controller ctl;
    QVDevCtlJ2180 dev;
};

TEST_F(J2180A3, PairingOfTheHalves)
{
    // Only the second half counts and posts 'ussc'.
    ASSERT_EQ(Sheet(true, 1), 0u);
    // While a half is held the flag equals the number of the side still awaited: 2 after side 1,
    // and 1 after side 2 further down. A finished pair leaves 3.
    EXPECT_EQ(ctl.scanFlag, 2);
    EXPECT_EQ(dev.m_nA3FirstHalfSide, 1);
    EXPECT_EQ(dev.m_ulSheetImgIndex, 0u);
    EXPECT_EQ(Posted("ussc"), 0u);
    ASSERT_EQ(Sheet(true, 2), 0u);
    EXPECT_EQ(ctl.scanFlag, 3);
    EXPECT_EQ(dev.m_nA3FirstHalfSide, 0);
    EXPECT_EQ(ctl.widths.size(), 1u);
    EXPECT_EQ(dev.m_ulSheetImgIndex, 1u);
    EXPECT_EQ(Posted("ussc"), 1u);

    // The same side twice: 87; a plain page while a half is held: 86; the half stays.
    ctl.scanFlag = 0;
    ASSERT_EQ(Sheet(true, 2), 0u);
    EXPECT_EQ(ctl.scanFlag, 1);
    EXPECT_EQ(Sheet(true, 2), 87u);
    // Both refusals must leave the held half as it was, so that its proper partner can still
    // follow.
    EXPECT_EQ(Sheet(false, 0), 86u);
    EXPECT_EQ(ctl.scanFlag, 1);
    EXPECT_NE(ctl.previousFaceImage(), nullptr);

    // Halves taken alone never hold one.
    ctl.scanFlag = 0;
    dev.m_bA3Separate = 1;
    ASSERT_EQ(Sheet(true, 1), 0u);
    EXPECT_EQ(ctl.scanFlag, 0);
}

TEST_F(J2180A3, DroppingAPendingHalf)
{
    // Without a pending half nothing changes in the controller.
    ctl.scanFlag = 2;
    dev.DeleteLastScannedA3SheetImageForJ2180WhenStopScan();
    EXPECT_EQ(ctl.scanFlag, 2);
    EXPECT_EQ(ctl.releases, 0);

    ctl.scanFlag = 0;
    ASSERT_EQ(Sheet(true, 1), 0u);
    auto last = ctl.sheetArray().At(0);
    ASSERT_TRUE(last);
    // Sheet and device are both marked by hand, so the drop finds a pending first half regardless
    // of what the processing left in these fields.
    last->bA3FirstHalf = 1;
    dev.m_bA3FirstHalfPending = true;
    dev.DeleteLastScannedA3SheetImageForJ2180();
    // Dropping has to clear every trace together: the controller's flag, the sheet in the array,
    // the held image and the pending mark. Anything left behind would be paired with the next
    // half.
    EXPECT_EQ(ctl.scanFlag, 0);
    EXPECT_EQ(ctl.removed, 1);
    EXPECT_EQ(ctl.previousFaceImage(), nullptr);
    EXPECT_FALSE(dev.m_bA3FirstHalfPending);
}

} // namespace
} // namespace qv::test
