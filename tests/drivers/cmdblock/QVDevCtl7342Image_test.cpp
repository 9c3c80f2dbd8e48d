// The page-correction hooks: option block, distortion set-up and correction, and the
// crop of a decoded face to the paper.
#include <gtest/gtest.h>

#include <cstdlib>

#include "GreyRamp.h"
#include "drivers/cmdblock/QVDevCtl7342.h"
#include "platform/imaging/QvImage.h"

namespace qv {
namespace {

using test::GreyRamp;

// Calls the image hooks of a bare device object whose members are set directly, without opening a
// scanner. The option block gathers those members for one page; distortion works only between
// DoStartImageProcessing and DoFinishImageProcessing; the face pre-process crops by carrier sheet
// or paper size. Hooks that change a face take the address of its pointer, so callers must go on
// with the pointer they get back.
TEST(QVDevCtl7342Image, OptionBlockByPageSize)
{
    struct Case {
        uint32_t code;
        bool changeHeight;
        uint8_t known;
        uint32_t width, length;
    };
    // The length is known only for the last two cases: 0x8036 has a fixed one, and 0x8001 takes
    // the page's 3300 lines because the height may change. Codes 3 and 4 report 0 although the
    // page carries the same 3300.
    const Case cases[] = {
        {3, false, 0, 2550, 0},
        {4, false, 0, 2550, 0},
        {0x8036, false, 1, 1062, 649},
        {0x8001, true, 1, 0, 3300},
    };
    for (const Case& c : cases) {
        QVDevCtl7342 dev;
        dev.m_stProp.PAGES_SIZE_CODE = c.code;
        dev.m_stWindowInfo.uiXRes = dev.m_stWindowInfo.uiYRes = 300;
        dev.m_bChangeJPEGHeight = c.changeHeight;
        dev.m_stOffset = {-4, 3, 0x102, 0x304};
        dev.m_stHoseiParams.slBackG = -77;
        QV_SCAN_IMAGE page;
        page.ImageDataInfo.ulPageLength = 3300;
        void* option = nullptr;
        ASSERT_EQ(dev.DoPrepareOptionImageProcessParams(&page, &option), 0u);
        const auto* o = static_cast<QV7342_OPTION_PARAMS*>(option);
        EXPECT_EQ(o->bLengthKnown, c.known) << c.code;
        EXPECT_EQ(o->ulWidthPixels, c.width) << c.code;
        EXPECT_EQ(o->ulLengthLines, c.length) << c.code;
        EXPECT_EQ(o->stOffset.scOffsetFront, -4);
        EXPECT_EQ(o->stOffset.uiPositionOffsetBack, 0x304);
        EXPECT_EQ(o->stHoseiParams.slBackG, -77);
        // The block belongs to the caller and is released with std::free.
        std::free(option);
    }
}

TEST(QVDevCtl7342Image, DistortionMovesEachFaceByItsOffset)
{
    QVDevCtl7342 dev;
    // The first value moves the front and the second the back. Plus 2 shifts right, so column 2
    // holds 0 and column 7 holds 5; minus 1 shifts left, so column 0 holds 1. Columns left empty
    // are filled with 0xFF.
    dev.m_stOffset = {2, -1, 0, 0};
    ImageDescriptionHandle desc = NewImageDescriptionHandle();
    ASSERT_EQ(dev.DoStartImageProcessing(desc, nullptr), 0u);

    QVIMG* front = GreyRamp(8, 2);
    ASSERT_EQ(dev.DoDistortion(&front, desc, true), 0u);
    EXPECT_EQ(front->pPixels[0], 0xFF);
    EXPECT_EQ(front->pPixels[2], 0);
    EXPECT_EQ(front->pPixels[7], 5);
    QVIMG* back = GreyRamp(8, 2);
    ASSERT_EQ(dev.DoDistortion(&back, desc, false), 0u);
    EXPECT_EQ(back->pPixels[0], 1);
    EXPECT_EQ(back->pPixels[7], 0xFF);

    // After the job the set-up is gone: the face stays as it was.
    ASSERT_EQ(dev.DoFinishImageProcessing(), 0u);
    QVIMG* before = front;
    EXPECT_NE(dev.DoDistortion(&front, desc, true), 0u);
    EXPECT_EQ(front, before);
    QvSvcDisposeQVIMG(front);
    QvSvcDisposeQVIMG(back);
    DisposeImageDescriptionHandle(desc);
}

TEST(QVDevCtl7342Image, CarrierSheetFaceIsCutToItsInnerArea)
{
    QVDevCtl7342 dev;
    dev.m_bCarrierSheet = true;
    dev.m_stProp.COLOR_MODE = 3;
    ImageDescriptionHandle desc = NewImageDescriptionHandle();
    (*desc)->hRes = (*desc)->vRes = 300;
    // The face is larger than the carrier area in both directions, so both dimensions are cut. The
    // ramp then proves the position: its first pixel is the starting column, which is below 256
    // and so has not wrapped.
    QVIMG* face = GreyRamp(3000, 4100);
    ASSERT_EQ(dev.DoSingleFacePreProcess(&face, desc, true, nullptr), 0u);
    EXPECT_EQ(face->uiWidth, 2592u);
    EXPECT_EQ(face->uiHeight, 3952u);
    EXPECT_EQ(face->pPixels[0], uint8_t(204)); // centred: (3000 - 2592) / 2
    QvSvcDisposeQVIMG(face);

    // A face without a paper size keeps its whole extent.
    dev.m_bCarrierSheet = false;
    face = GreyRamp(300, 200);
    ASSERT_EQ(dev.DoSingleFacePreProcess(&face, desc, true, nullptr), 0u);
    EXPECT_EQ(face->uiWidth, 300u);
    EXPECT_EQ(face->uiHeight, 200u);
    QvSvcDisposeQVIMG(face);
    DisposeImageDescriptionHandle(desc);
}

} // namespace
} // namespace qv
