// Shading calibration against the simulated scanner: the measuring exchange, the table it
// sends, the cache per resolution class, and a cached table of another line layout.
#include "EscapeFixture.h"
#include "drivers/escape/ShadingTable.h"

namespace qv::test {
namespace {

// Sixteen flat line blocks and the trailer.
std::vector<uint8_t> FlatLines(uint32_t L, uint32_t S, uint32_t pixels, uint16_t value)
{
    // The 8 trailer bytes stay zero.
    std::vector<uint8_t> bytes(16 * size_t(L) + 8);
    for (size_t k = 0; k < 16; ++k)
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t i = 0; i < pixels; ++i)
                for (uint32_t f = 0; f < 2; ++f) {
                    // Each block has three rows S bytes apart, with 6 bytes for a pixel: the
                    // front's sample, the back's, and two bytes left at zero. Samples are low byte
                    // first, so 5000 (0x1388) is stored as 0x88, 0x13.
                    const size_t at = k * L + r * size_t(S) + 6 * size_t(i) + 2 * f;
                    bytes[at] = uint8_t(value);
                    bytes[at + 1] = uint8_t(value >> 8);
                }
    return bytes;
}

// Opens a USB-powered scanner and feeds it flat calibration lines. A test calls Scan for a
// resolution and then DoShading, and tells from the commands whether the table was measured or
// came from the cache.
class J620Shading : public EscapeTest {
protected:
    void SetUp() override
    {
        EscapeTest::SetUp();
        RunMainFirmwareOnUsbPower();
        Open();
    }

    void Lines(uint32_t xRes)
    {
        const auto g = escape::CalibrationGeometryOf(xRes, true, dev->m_ucHardWareType);
        // The function gives the last pixel's index, so one more is the number of pixels.
        const uint32_t pixels = escape::LastCalibrationPixel(xRes) + 1;
        Model().SetCalibrationLines(FlatLines(g.blockSize, g.stride, pixels, 5000),
                                    FlatLines(g.blockSize, g.stride, pixels, 30000));
    }

    void Scan(uint16_t xRes)
    {
        dev->m_stWindowInfo.uiXRes = xRes;
        dev->m_stWindowInfo.uiYRes = xRes;
        // Cleared for each scan, so that Commands() holds the exchange of the next DoShading
        // alone.
        Model().ClearTranscript();
        Lines(xRes);
    }
};

// D2 reads lines twice, dark before the lamp command D001 and lit after it. C3 and C4 follow in
// both lists, so a cached table is still sent to the scanner.
const std::vector<std::string> kMeasured{"D000", "D1", "D2", "D001", "D2", "D1", "C3", "C4"};
const std::vector<std::string> kResent{"D1", "C3", "C4"};

TEST_F(J620Shading, MeasuresOnceThenResendsTheCachedTable)
{
    Scan(300);
    ASSERT_EQ(dev->DoShading(), 0u);
    EXPECT_EQ(Commands(), kMeasured);
    // Black 5000 lowered by a hundredth of the 25000 signal; white differences 25250 x 1.6 and x 1.8.
    const auto black = Model().ShadingHeader(0);
    ASSERT_EQ(black.size(), 14u);
    // 30000 - 5000 is a signal of 25000; a hundredth of it is 250, which leaves 4750.
    EXPECT_EQ(black[0] | black[1] << 8, 4750);
    EXPECT_EQ(black[12], 3); // a flat black: three bits
    const auto white = Model().ShadingHeader(1);
    EXPECT_EQ(white[0] | white[1] << 8, 40400);
    const uint32_t L = escape::CalibrationGeometryOf(300, true, dev->m_ucHardWareType).blockSize;
    EXPECT_EQ(Model().ShadingTable(0).size(), L);
    EXPECT_EQ(Model().Window().width * 6, L);
    EXPECT_TRUE(dev->m_stCalibration.stShdPrm[2].bEnable);

    Scan(300);
    ASSERT_EQ(dev->DoShading(), 0u);
    EXPECT_EQ(Commands(), kResent);
    EXPECT_EQ(Model().ShadingTable(1).size(), L);
}

// 225, 226 and 300 dpi share cache slot 2, but 225 has another line layout. A table is resent only
// if its layout fits too: 226 measures again and replaces it, and 300 can then use the one from
// 226.
TEST_F(J620Shading, OneClassTwoLayoutsIsMeasuredForEach)
{
    Scan(225);
    ASSERT_EQ(dev->DoShading(), 0u);
    EXPECT_EQ(Commands(), kMeasured);
    Scan(226);
    ASSERT_EQ(dev->DoShading(), 0u);
    EXPECT_EQ(Commands(), kMeasured);
    EXPECT_EQ(dev->m_stCalibration.stShdPrm[2].ulSize, 95232u);
    Scan(300);
    ASSERT_EQ(dev->DoShading(), 0u);
    EXPECT_EQ(Commands(), kResent);
}

TEST_F(J620Shading, AFailedReadLeavesTheClassUncached)
{
    Scan(150);
    // The fault hits the first read only; the second DoShading runs through without its being
    // removed.
    Model().ScriptFault({sim::SimEscapeFault::Kind::kNak, 0xD2, 0, sim::SimEscapeFault::At::kFirstStatus, 0x82});
    EXPECT_EQ(dev->DoShading(), 0xD004000Fu);
    // A slot enabled after a failed read would let the next scan send a table that was never
    // measured.
    EXPECT_FALSE(dev->m_stCalibration.stShdPrm[0].bEnable);
    Scan(150);
    ASSERT_EQ(dev->DoShading(), 0u);
    EXPECT_EQ(Commands(), kMeasured);
}

TEST_F(J620Shading, ADustSpeckOnTheWhiteReferenceIsCleanedWhenTheDefectDataIsInUse)
{
    const auto g = escape::CalibrationGeometryOf(300, true, dev->m_ucHardWareType);
    auto lit = FlatLines(g.blockSize, g.stride, 2592, 30000);
    // The speck is in all 16 blocks, 800 below its neighbours, so averaging the blocks would not
    // hide it.
    for (size_t k = 0; k < 16; ++k) {
        const size_t at = k * g.blockSize + 6 * 1000; // row 0, pixel 1000, front
        lit[at] = uint8_t(29200);
        lit[at + 1] = uint8_t(29200 >> 8);
    }
    // The table has three entries for a pixel, so 3 * pixel is the front's entry in the first row.
    const auto entry = [&](uint32_t pixel) { return dev->m_stCalibration.stShdPrm[2].uiShdTbl[3 * pixel]; };
    for (uint8_t version : {0, 1}) {
        SCOPED_TRACE(int(version));
        // Without this the second pass would resend the first one's table and measure nothing.
        dev->m_stCalibration.stShdPrm[2] = {};
        dev->m_stParaFromEEPROM.u8PrnuVersion = version;
        dev->m_usPRNUValid = 1;
        Scan(300);
        // After Scan, which loads plain flat lines and would overwrite the speck.
        Model().SetCalibrationLines(FlatLines(g.blockSize, g.stride, 2592, 5000), lit);
        ASSERT_EQ(dev->DoShading(), 0u);
        // Pixel 1004 has no speck. The two entries agree only with version 1, where the speck was
        // cleaned; with version 0 it stays in the table.
        EXPECT_EQ(entry(1000) == entry(1004), version == 1);
        // The map has twice the pixels of a 300 dpi line, so pixel 1000 falls on entry 2000.
        EXPECT_EQ(dev->m_ucPRNUMap[0][2000], 0); // the mark is dropped outside the diagnostic mode
    }
}

} // namespace
} // namespace qv::test
