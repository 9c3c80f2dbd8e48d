// The resources the build ships for the first-generation class (QV_RESOURCES_DIR points at
// the build's share/quorvane-manager): the device initialises with them, and the neutral
// gamma tables and colour profile pass a page's values through unchanged.
#include <gtest/gtest.h>

#include <vector>

#include "devicectl/QvSvcColour.h"
#include "drivers/cmdblock/CmdBlockFixture.h"
#include "platform/imaging/QvImage.h"

namespace qv::test {
namespace {

// Every value 0..255 in every channel, with the channels offset from one another so a
// table that swaps or mixes channels shows too.
QvImgPtr Ramp(uint32_t bitsPerPixel)
{
    QvImgPtr image(QvImgCreate(256, 2, bitsPerPixel));
    const uint32_t channels = bitsPerPixel / 8;
    for (uint32_t y = 0; y < image->uiHeight; ++y) {
        uint8_t* row = image->pPixels + size_t(y) * image->uiRowBytes;
        for (uint32_t x = 0; x < 256; ++x)
            for (uint32_t c = 0; c < channels; ++c)
                row[x * channels + c] = uint8_t(x + 85 * c + 7 * y);
    }
    return image;
}

std::vector<uint8_t> Bytes(const QVIMG& image) { return {image.pPixels, image.pPixels + image.uiSize}; }

class ShippedResources : public CmdBlockTest {
protected:
    void SetUp() override
    {
        CmdBlockTest::SetUp();
        ASSERT_EQ(dev.Initialize(driver.get()), 0u);
    }
};

TEST_F(ShippedResources, InitialiseTheDeviceWithAllTablesAndItsColourWorld)
{
    EXPECT_NE(dev.m_cmWorld, nullptr);
    EXPECT_NE(dev.m_pDocGammaLUT, nullptr);
    EXPECT_NE(dev.m_pCSNmlGammaLUT, nullptr);
    EXPECT_NE(dev.m_pCSDocGammaLUT, nullptr);
    EXPECT_NE(dev.m_pBizCardGammaLUT, nullptr);
}

TEST_F(ShippedResources, GammaTablesLeavePixelValuesUnchanged)
{
    const struct {
        const char* file;
        const GAMMA_LUT* lut;
    } tables[] = {{"Docmode.gmm", dev.m_pDocGammaLUT},
                  {"CSNmlMode.gmm", dev.m_pCSNmlGammaLUT},
                  {"CSDocMode.gmm", dev.m_pCSDocGammaLUT},
                  {"Bizmode.gmm", dev.m_pBizCardGammaLUT}};
    for (const auto& t : tables) {
        for (uint32_t bits : {8u, 24u}) {
            SCOPED_TRACE(testing::Message() << t.file << ", " << bits << " bits");
            ASSERT_NE(t.lut, nullptr);
            QvImgPtr image = Ramp(bits);
            const std::vector<uint8_t> before = Bytes(*image);
            ASSERT_EQ(QvSvcApplyGammaLUT(t.lut, image.get()), 0);
            EXPECT_EQ(Bytes(*image), before);
        }
    }
}

TEST_F(ShippedResources, ColourWorldLeavesColoursUnchanged)
{
    QvImgPtr image = Ramp(24);
    const std::vector<uint8_t> before = Bytes(*image);
    ASSERT_EQ(QvSvcApplyColorWorld(dev.m_cmWorld, image.get()), 0);
    EXPECT_EQ(Bytes(*image), before);
}

} // namespace
} // namespace qv::test
