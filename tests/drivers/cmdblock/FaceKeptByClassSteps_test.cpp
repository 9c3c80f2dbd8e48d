// Whether a command-block class's own corrections leave a face as scanned: the answer must
// be what running the corrections on the decoded face shows, and a face they leave alone
// reaches the scan job controller as the very JPEG the scanner sent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "../../devicectl/imageproc/ImageProcFixture.h"
#include "GreyRamp.h"
#include "drivers/cmdblock/QVDevCtl7342.h"
#include "drivers/cmdblock/QVDevCtlJ840.h"
#include "platform/imaging/QvImgOps.h"
#include "sim/render/PageRenderer.h"

namespace qv {
namespace {

// Images of different size or depth count as different, so a correction that only cuts a face is
// noticed too.
bool SamePixels(const QVIMG& a, const QVIMG& b)
{
    if (a.uiWidth != b.uiWidth || a.uiHeight != b.uiHeight || a.uiBitsPerPixel != b.uiBitsPerPixel)
        return false;
    // Rows are compared one at a time over their pixel bytes alone, because the two images may
    // have different row strides and the padding at a row's end is not picture content.
    const size_t rowBytes = size_t(a.uiWidth) * a.uiBitsPerPixel / 8;
    for (uint32_t y = 0; y < a.uiHeight; ++y)
        if (std::memcmp(a.pPixels + size_t(y) * a.uiRowBytes, b.pPixels + size_t(y) * b.uiRowBytes, rowBytes) != 0)
            return false;
    return true;
}

// The table holds no expected answers. Each case asks FaceKeptByClassSteps first, then runs the
// real steps on the decoded face and compares the result with an untouched copy, so the prediction
// and the corrections have to change together.
TEST(FaceKeptByClassSteps, AnswersWhatTheCorrectionsDo)
{
    struct Case {
        const char* what;
        bool j840;
        uint32_t code;
        int8_t offsetFront, offsetBack;
        uint32_t widthPixels, lengthLines;
        uint8_t lengthKnown;
        bool carrier;
        uint8_t colourMode;
        uint32_t depth, width, height;
        bool front;
    };
    // Cases come in pairs around a limit where they can: paper 300 or 280 pixels wide on a face of
    // 300, and a length of 480 or 380 lines on a face of 400. A new condition in the corrections
    // needs a row on either side of its limit.
    const Case cases[] = {
        {"no size, no offset", false, 0x8001, 0, 0, 0, 0, 0, false, 1, 8, 300, 400, true},
        {"front moved by its offset", false, 0x8001, 2, 0, 0, 0, 0, false, 1, 8, 300, 400, true},
        {"the back's offset leaves the front", false, 0x8001, 0, -3, 0, 0, 0, false, 1, 8, 300, 400, true},
        {"the back moved by its offset", false, 0x8001, 0, -3, 0, 0, 0, false, 1, 8, 300, 400, false},
        {"paper as wide as the face", false, 3, 0, 0, 300, 0, 0, false, 1, 8, 300, 400, true},
        {"paper narrower than the face", false, 3, 0, 0, 280, 0, 0, false, 1, 8, 300, 400, true},
        {"length past the face", false, 0x8001, 0, 0, 0, 480, 1, false, 1, 8, 300, 400, true},
        {"length inside the face", false, 0x8001, 0, 0, 0, 380, 1, false, 1, 8, 300, 400, true},
        {"carrier sheet", false, 0x8001, 0, 0, 0, 0, 0, true, 1, 8, 3000, 4100, true},
        {"colour face for black and white", false, 0x8001, 0, 0, 0, 0, 0, false, 2, 24, 300, 400, true},
        {"grey face for black and white", false, 0x8001, 0, 0, 0, 0, 0, false, 2, 8, 300, 400, true},
        {"J840: no length", true, 1, 5, 5, 280, 0, 0, false, 1, 8, 300, 400, true},
        {"J840: length inside the face", true, 0x8001, 0, 0, 0, 390, 1, false, 1, 8, 300, 400, true},
        {"J840: length past the face", true, 0x8001, 0, 0, 0, 404, 1, false, 1, 8, 300, 400, false},
        {"J840: business card", true, 53, 0, 0, 637, 649, 1, false, 1, 8, 1000, 800, true},
    };
    for (const Case& c : cases) {
        // A new device for each case keeps state set by one case out of the next. Both classes are
        // held through the base pointer, so the calls below are the same for either.
        std::unique_ptr<QVDevCtl7342> dev = c.j840 ? std::make_unique<QVDevCtlJ840>() : std::make_unique<QVDevCtl7342>();
        dev->m_stProp.PAGES_SIZE_CODE = c.code;
        dev->m_stProp.COLOR_MODE = c.colourMode;
        dev->m_bCarrierSheet = c.carrier;
        QV7342_OPTION_PARAMS option{};
        option.ulWidthPixels = c.widthPixels;
        option.ulLengthLines = c.lengthLines;
        option.bLengthKnown = c.lengthKnown;
        // Both offsets are always filled in, so the rows with only a back offset check that the
        // face asked about picks the right one.
        option.stOffset = {c.offsetFront, c.offsetBack, 0, 0};
        QV_IMAGE_PARAMS params;
        params.uiXRes = params.uiYRes = 300;
        params.pOptionParams = &option;

        QVIMG* face = c.depth == 8 ? test::GreyRamp(c.width, c.height) : QvImgCreate(c.width, c.height, 24);
        // The factor 7 makes neighbouring bytes differ, which lets a shifted picture show up in
        // the comparison; a flat colour would look the same after a move.
        if (c.depth == 24)
            for (uint32_t i = 0; i < face->uiSize; ++i)
                face->pPixels[i] = uint8_t(i * 7);
        // The reference copy has to be taken before the steps run, since they get the address of
        // the face pointer and may change the pixels or put another image in its place. Equal size
        // and depth let the whole buffer be copied at once.
        QvImgPtr scanned(QvImgCreate(c.width, c.height, c.depth));
        std::memcpy(scanned->pPixels, face->pPixels, face->uiSize);
        QvDescPtr desc(NewImageDescriptionHandle());
        QvImgDescribe(**desc, *face);
        (*desc)->hRes = (*desc)->vRes = 300;

        // The question comes before any correction, while the description still gives the face as
        // scanned; asked later, it would be about a face already changed.
        const bool kept = dev->FaceKeptByClassSteps(**desc, c.front, params);
        ImageDescriptionHandle d = desc.get();
        // The start call takes the option block through params, so it precedes the two correcting
        // steps, and the finish call closes the sequence before the comparison.
        ASSERT_EQ(dev->DoStartImageProcessing(d, &params), 0u) << c.what;
        ASSERT_EQ(dev->DoDistortion(&face, d, c.front), 0u) << c.what;
        ASSERT_EQ(dev->DoSingleFacePreProcess(&face, d, c.front, &params), 0u) << c.what;
        dev->DoFinishImageProcessing();
        // The check works both ways: a face wrongly reported as kept would go out uncorrected, and
        // one wrongly reported as changed would lose its pass-through.
        EXPECT_EQ(kept, SamePixels(*scanned, *face)) << c.what;
        // The pointer is released by hand because the steps may have replaced the image it first
        // named; the reference and the description free themselves.
        QvSvcDisposeQVIMG(face);
    }
}

// The first-generation class in the page processing: a face with paper to the scan's
// borders and no paper size to cut it to needs no change and is handed on as sent.
class ClassPassThrough : public test::TempHomeTest {
protected:
    // The services pointer and the monitor bridge are globals, so TearDown clears both before the
    // fixture's members are destroyed. The 300 dpi set here in the properties and the window
    // information is repeated in Process, and the values need to stay equal.
    void SetUp() override
    {
        g_pScanControllerServices = &controller;
        SetMonitorBridge(&bridge);
        dev.m_stProp.SCAN_RES_X = dev.m_stProp.SCAN_RES_Y = 300;
        dev.m_stProp.SCAN_FACE = 1;
        dev.m_stProp.PAGES_SIZE_CODE = 0x8001; // no width; the length is the scan's
        dev.m_stProp.COLOR_MODE = 1;
        dev.m_stProp.INCLINATION_ADJUST = 1;
        dev.m_stProp.COMPRESS_LEVEL = 0x99;
        dev.m_stWindowInfo.uiXRes = dev.m_stWindowInfo.uiYRes = 300;
    }
    void TearDown() override
    {
        g_pScanControllerServices = nullptr;
        SetMonitorBridge(nullptr);
    }
    // One simplex page through DoImageProcess with the class's option block.
    void Process(const std::vector<uint8_t>& jpeg)
    {
        // Each call appends its own sheet record to the controller before the page is processed,
        // so two calls make two sheets.
        auto sheet = std::make_unique<QV_SHEET_IMG>();
        sheet->ulStatus = 1;
        sheet->ulHardWareType = controller.hardware;
        controller.sheets.Append(std::move(sheet));
        QV_SCAN_IMAGE page;
        void* option = nullptr;
        // The option block is made anew for every page from the device's members, which is how an
        // offset changed between two calls can reach the second page.
        ASSERT_EQ(dev.DoPrepareOptionImageProcessParams(&page, &option), 0u);
        QV_IMAGE_PARAMS p;
        // The page gets its own heap copy, so the caller's vector stays intact for a second run
        // and for the byte comparison at the end.
        p.pFaceData = static_cast<char*>(std::malloc(jpeg.size()));
        std::memcpy(p.pFaceData, jpeg.data(), jpeg.size());
        p.ulFaceSize = uint32_t(jpeg.size());
        p.uiXRes = p.uiYRes = 300;
        p.bKatamuki = true;
        p.ucCompressLevel = 0x99;
        p.pOptionParams = option;
        // The flag is true only while the controller has no page yet, so it is set for the first
        // call and clear for the second.
        EXPECT_EQ(dev.DoImageProcess(&p, controller.pages.empty()), 0u);
        std::free(option);
    }

    test::FakeImageController controller;
    test::RecordingMonitorBridge bridge{test::RecordingMonitorBridge::Install::No};
    QVDevCtl7342 dev;
};

// Both runs use the same device and the same JPEG. The uncorrected run has to come first, because
// the offset set afterwards stays on the device.
TEST_F(ClassPassThrough, FaceNeedingNoChangeIsHandedOnByteForByte)
{
    sim::PageLayout layout;
    layout.areaWidthMm = 230;
    layout.areaHeightMm = 320;
    layout.backingLevel = 250; // as light as the paper: nothing to cut
    layout.documents[0] = {200, 280, 10, 12, 0, 8, 1, 0};
    const std::vector<uint8_t> jpeg = sim::PageRenderer::RenderJpeg(layout);
    Process(jpeg);
    // The same face with its read position off by two pixels is corrected and encoded anew.
    dev.m_stOffset.scOffsetFront = 2;
    Process(jpeg);
    ASSERT_EQ(controller.pages.size(), 2u);
    // A page reaches the controller either as JPEG bytes or as a decoded image. The first must
    // have no image and the exact bytes sent, since even a clean decode and a new encoding could
    // alter them; the second must have an image and no JPEG.
    EXPECT_FALSE(controller.pages[0].hadImage);
    EXPECT_EQ(controller.pages[0].jpeg, jpeg);
    EXPECT_TRUE(controller.pages[1].hadImage);
    EXPECT_TRUE(controller.pages[1].jpeg.empty());
}

} // namespace
} // namespace qv
