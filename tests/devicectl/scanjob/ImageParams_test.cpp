// The per-page image parameters the image threads build from a page record and the
// property block.
#include <gtest/gtest.h>

#include "ScanTestDevice.h"
#include "devicectl/scanjob/ScanJobImaging.h"

namespace qv::test {
namespace {

// The properties and the two sizes get mostly different numbers, so a value copied from the wrong
// field shows up as a wrong number.
TEST(ImageParamsTest, FlagsAndSizesComeFromThePropertiesAndTheRecord)
{
    ScanTestDevice dev;
    dev.m_stProp.SCAN_FACE = 3;
    dev.m_stProp.COLOR_MODE = 5;
    dev.m_stProp.MONO_LEVEL = 7;
    dev.m_stProp.BLANK_SKIP = 2; // only 1 skips blank pages
    // The same 2 that leaves blank skipping off turns bKatamuki on, so the two properties are not
    // judged by one rule.
    dev.m_stProp.INCLINATION_ADJUST = 2;
    dev.m_stProp.DIRECTION_ADJUST = 0;
    dev.m_stProp.COMPRESS_LEVEL = 4;
    QV_SCAN_IMAGE page;
    page.ulFaceSize = 11;
    page.ulBackSize = 22;
    // The length needs more than 16 bits: cut down to 16 it would come back as 0x0F00 and the
    // check below would fail.
    page.ImageDataInfo.ulPageLength = 0x00020F00;
    QV_IMAGE_PARAMS p;
    FillImageParams(&dev, page, true, &p);
    EXPECT_TRUE(p.bDoubleFace);
    EXPECT_EQ(p.ulFaceSize, 11u);
    EXPECT_EQ(p.ulBackSize, 22u);
    EXPECT_EQ(p.ulPaperLength, 0x00020F00u); // all 32 bits
    EXPECT_EQ(p.ucColorMode, 5);
    EXPECT_EQ(p.ucMonoLevel, 7);
    EXPECT_FALSE(p.bBlankSkip);
    EXPECT_TRUE(p.bKatamuki);
    EXPECT_FALSE(p.bMukihosei);
    EXPECT_EQ(p.ucCompressLevel, 4);
}

TEST(ImageParamsTest, TheKT300AndTheOverheadScannerUseTheirOwnResolutions)
{
    struct Case {
        uint8_t hardwareType;
        uint16_t resX, resY;
        bool fixed; // the file-based image thread; the in-memory one keeps the properties
        uint16_t wantX, wantY;
    };
    // Type 14 keeps 200 by 300. Type 32 ends with equal axes: 600x300 becomes 600x600, and 400x600
    // becomes 300x300. Type 40 gives 300x300 for 600x600, but with fixed false its unequal 600x200
    // passes through.
    const Case cases[] = {
        {14, 200, 300, true, 200, 300}, {32, 600, 300, true, 600, 600}, {32, 400, 600, true, 300, 300},
        {40, 600, 600, true, 300, 300}, {40, 600, 200, false, 600, 200},
    };
    for (const Case& c : cases) {
        // A failed EXPECT does not leave the loop, so the trace tells which row it belongs to.
        SCOPED_TRACE(::testing::Message() << int(c.hardwareType) << " " << c.resX << "x" << c.resY);
        ScanTestDevice dev;
        dev.m_ucHardWareType = c.hardwareType;
        dev.m_stProp.SCAN_RES_X = c.resX;
        dev.m_stProp.SCAN_RES_Y = c.resY;
        QV_IMAGE_PARAMS p;
        FillImageParams(&dev, QV_SCAN_IMAGE(), c.fixed, &p);
        EXPECT_EQ(p.uiXRes, c.wantX);
        EXPECT_EQ(p.uiYRes, c.wantY);
    }
}

} // namespace
} // namespace qv::test
