// The J840 class's crop of a decoded face by paper kind: business cards to their option
// block, carrier sheets to their inner area, other pages cut to their length.
#include <gtest/gtest.h>

#include "GreyRamp.h"
#include "devicectl/imageproc/QVImageProcRecords.h"
#include "drivers/cmdblock/QVDevCtlJ840.h"
#include "platform/imaging/QvImage.h"

namespace qv {
namespace {

using test::GreyRamp;

// The face is a grey ramp, so its first remaining pixel shows the column where the crop began. The
// image and its description must end with the same height.
TEST(QVDevCtlJ840Image, FaceIsCutByPaperKind)
{
    struct Case {
        const char* name;
        uint32_t code;
        bool carrier;
        uint8_t hardware;
        uint8_t known;
        uint32_t optionWidth, optionLength;
        uint32_t imageWidth, imageHeight;
        uint32_t width, height;
        uint8_t firstPixel;
    };
    // Known lengths come out as multiples of eight: 1003 gives 1000 and 1075 gives 1072. A page
    // already shorter than its length keeps its 1500 lines unrounded. The first pixel is the left
    // margin: (3000 - 2598) / 2 = 201 for the carrier sheet, (1000 - 649) / 2 = 175, rounded down,
    // for the centred card.
    const Case cases[] = {
        {"page cut to its known length", 1, false, 10, 1, 0, 1003, 900, 1500, 900, 1000, 0},
        {"page without a length", 1, false, 10, 0, 0, 0, 900, 1500, 900, 1500, 0},
        {"page shorter than its length", 1, false, 10, 1, 0, 2000, 900, 1500, 900, 1500, 0},
        {"carrier sheet", 0x8001, true, 10, 0, 0, 0, 3000, 4100, 2598, 4028, 201},
        {"business card, centred", 53, false, 10, 1, 649, 1075, 1000, 1300, 649, 1072, 175},
        {"business card on the kT300, at the left", 53, false, 32, 1, 649, 1075, 1000, 1300, 649, 1072, 0},
    };
    for (const Case& c : cases) {
        QVDevCtlJ840 dev;
        dev.m_stProp.PAGES_SIZE_CODE = c.code;
        dev.m_stProp.COLOR_MODE = 3;
        dev.m_bCarrierSheet = c.carrier;
        // Set by hand because no mode setting runs here; among these rows only 0x8001 leaves it
        // false.
        dev.m_bNotCarrierSheetSize = c.code != 0x8001;
        dev.m_ucHardWareType = c.hardware;
        QV7342_OPTION_PARAMS option{};
        option.bLengthKnown = c.known;
        option.ulWidthPixels = c.optionWidth;
        option.ulLengthLines = c.optionLength;
        QV_IMAGE_PARAMS params{};
        params.uiXRes = params.uiYRes = 300;
        params.pOptionParams = &option;
        ImageDescriptionHandle desc = NewImageDescriptionHandle();
        (*desc)->width = c.imageWidth;
        (*desc)->height = c.imageHeight;
        QVIMG* face = GreyRamp(c.imageWidth, c.imageHeight);
        // The face goes in by address and may come back as another image, so the checks and the
        // disposal below use the pointer as it stands after the call.
        ASSERT_EQ(dev.DoSingleFacePreProcess(&face, desc, true, &params), 0u) << c.name;
        EXPECT_EQ(face->uiWidth, c.width) << c.name;
        EXPECT_EQ(face->uiHeight, c.height) << c.name;
        EXPECT_EQ((*desc)->height, c.height) << c.name;
        EXPECT_EQ(face->pPixels[0], c.firstPixel) << c.name;
        QvSvcDisposeQVIMG(face);
        DisposeImageDescriptionHandle(desc);
    }
}

// Both calls must succeed and change nothing: comparing the pointer rules out a replaced image,
// the pixel a changed one.
TEST(QVDevCtlJ840Image, NoDistortionCorrection)
{
    QVDevCtlJ840 dev;
    QVIMG* face = GreyRamp(8, 2);
    QVIMG* before = face;
    ImageDescriptionHandle desc = NewImageDescriptionHandle();
    EXPECT_EQ(dev.DoStartImageProcessing(desc, nullptr), 0u);
    EXPECT_EQ(dev.DoDistortion(&face, desc, true), 0u);
    EXPECT_EQ(face, before);
    EXPECT_EQ(face->pPixels[7], 7);
    QvSvcDisposeQVIMG(face);
    DisposeImageDescriptionHandle(desc);
}

} // namespace
} // namespace qv
