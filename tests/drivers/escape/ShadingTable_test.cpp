// The shading table steps on small calibration lines: averaging, the black lowering, the
// black and white packing ranges, and the white-adjust factors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drivers/escape/ShadingTable.h"

namespace qv::escape {
namespace {

// Runs the shading calibration steps on lines of 8 pixels, small enough to work out by hand. A
// line has three rows of pixels, each with three 16-bit samples, of which the helpers fill the
// first two, one per face. The helpers build such lines and read single samples back. The tests
// follow the order of the calculation: geometry, averaging and lowering black, packing black, then
// packing white into the same table entries, and last the white factors. The white step depends on
// the black step having filled the shared parameter block first.
constexpr uint32_t kPixels = 8, kStride = 6 * kPixels + 4, kLine = 2 * kStride + 6 * kPixels;

// Byte offset of a sample. A row is 6 x 8 = 48 bytes plus 4 of padding, so row 2, pixel 7, face 1
// starts at 104 + 42 + 2 = 148 in a line of 152 bytes.
size_t At(uint32_t row, uint32_t pixel, uint32_t face) { return size_t(row) * kStride + 6 * pixel + 2 * face; }
// Samples are stored low byte first, whatever the byte order of the machine.
uint32_t Get(const std::vector<uint8_t>& l, size_t at) { return uint32_t(l[at] | l[at + 1] << 8); }
void Put(std::vector<uint8_t>& l, size_t at, uint32_t v)
{
    l[at] = uint8_t(v);
    l[at + 1] = uint8_t(v >> 8);
}
// Sets both faces of every pixel to v and leaves the third sample and the padding at zero.
std::vector<uint8_t> Flat(uint32_t v)
{
    std::vector<uint8_t> l(kLine);
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t i = 0; i < kPixels; ++i)
            for (uint32_t f = 0; f < 2; ++f)
                Put(l, At(r, i, f), v);
    return l;
}

// Factors are percentages by face and colour, so 100 throughout leaves just the fixed gain of each
// face.
constexpr uint8_t kNeutral[2][3] = {{100, 100, 100}, {100, 100, 100}};

TEST(ShadingTable, GeometryPerHardwareTypeAndUsbPower)
{
    // Per resolution: {S, L} with USB power off on the other types, off on the J2460i (23), on.
    struct Row {
        uint32_t xRes;
        int cls;
        uint32_t S[3], L[3];
    };
    // The block size is two strides plus a last row without padding, as in kLine: 2 x 17760 +
    // 15552 = 51072. That last row is 31104 at 600 dpi and 15552 elsewhere. The neighbouring
    // resolutions mark the limits: the class changes after 150, while the powered stride changes
    // between 225 and 226, inside class 2.
    const Row rows[] = {
        {75, 0, {17760, 16320, 35520}, {51072, 48192, 86592}},  {150, 0, {17760, 16320, 35520}, {51072, 48192, 86592}},
        {151, 1, {16800, 16512, 34560}, {49152, 48576, 84672}}, {200, 1, {16800, 16512, 34560}, {49152, 48576, 84672}},
        {225, 2, {16800, 16512, 34560}, {49152, 48576, 84672}}, {226, 2, {16800, 16512, 39840}, {49152, 48576, 95232}},
        {300, 2, {16800, 16512, 39840}, {49152, 48576, 95232}}, {600, 3, {32640, 32640, 32640}, {96384, 96384, 96384}},
    };
    for (const Row& r : rows)
        for (uint8_t hw : {20, 21, 22, 23})
            for (bool power : {false, true}) {
                SCOPED_TRACE(std::to_string(r.xRes) + " dpi, type " + std::to_string(hw) + (power ? ", powered" : ""));
                // Power takes precedence: with it on, the hardware type makes no difference.
                const int column = power ? 2 : hw == 23 ? 1 : 0;
                const auto g = CalibrationGeometryOf(r.xRes, power, hw);
                EXPECT_EQ(g.stride, r.S[column]);
                EXPECT_EQ(g.blockSize, r.L[column]);
                EXPECT_EQ(ResolutionClass(r.xRes), r.cls);
            }
}

TEST(ShadingTable, AveragingAndBlackLowering)
{
    std::vector<uint8_t> blocks(16 * kLine);
    for (uint32_t k = 0; k < 16; ++k) {
        std::vector<uint8_t> b = Flat(1000 + k); // sum 16000 + 120 -> 1007
        std::copy(b.begin(), b.end(), blocks.begin() + long(k * kLine));
    }
    std::vector<uint8_t> line(kLine);
    GetAveLine(blocks.data(), kLine, kStride, 0, kPixels - 1, line.data());
    // 16120 / 16 is 1007.5, so the average is cut off, not rounded.
    EXPECT_EQ(Get(line, At(2, 7, 1)), 1007u);
    EXPECT_EQ(Get(line, At(1, 3, 2)), 0u); // the third sample is not averaged

    struct Case {
        uint32_t white, black, lowered;
    };
    // Black drops by a hundredth of the distance to white: 1000 - 19000 / 100 = 810. With white
    // below black it rises, 1000 + 500 / 100 = 1005, and 50 - 199 stops at 0 instead of wrapping.
    for (const Case& c : {Case{20000, 1000, 810}, Case{500, 1000, 1005}, Case{20000, 50, 0}}) {
        std::vector<uint8_t> white = Flat(c.white), black = Flat(c.black);
        AdjustShdB(white.data(), black.data(), kStride, 0, kPixels - 1);
        EXPECT_EQ(Get(black, At(1, 4, 0)), c.lowered) << c.white << "/" << c.black;
    }
}

TEST(ShadingTable, BlackRangeSetsBitNumberOrShift)
{
    struct Case {
        uint32_t range;
        uint8_t bits, shift;
    };
    // Black gets at most 8 bits of an entry. Ranges below 128 leave 1 to 3 bits over; from 256 on
    // the value is shifted until it fits, so 511 >> 1 = 255 but 512 needs a shift of 2.
    const Case cases[] = {{20, 3, 0},  {31, 3, 0},  {32, 2, 0},  {63, 2, 0},   {127, 1, 0},   {128, 0, 0},
                          {255, 0, 0}, {256, 0, 1}, {511, 0, 1}, {512, 0, 2}, {32767, 0, 7}, {32768, 0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        std::vector<uint8_t> black = Flat(500);
        Put(black, At(2, 5, 1), 500 + c.range);
        auto shd = std::make_unique<_SHDPRM>();
        CalcShdB(black.data(), kStride, 0, kPixels - 1, *shd);
        EXPECT_EQ(shd->stBShd.ucBTblBitNum, c.bits);
        EXPECT_EQ(shd->stBShd.ucBTblBitShift, c.shift);
        EXPECT_EQ(shd->stBShd.uiD_BBaseReserve, 500);
        // The table has one 16-bit entry per sample, so its index is the byte offset halved.
        // Entries hold the distance from the smallest black value, here 500.
        EXPECT_EQ(shd->uiShdTbl[At(2, 5, 1) / 2], c.range >> c.shift);
        EXPECT_EQ(shd->uiShdTbl[At(0, 0, 0) / 2], 0);
    }
}

TEST(ShadingTable, WhiteRangeAndAdjustFactors)
{
    // Black range 20: three black bits, so white has 11 bits from bit 5.
    struct Case {
        uint32_t frontDifference;
        uint8_t shift;
        uint16_t entry;
    };
    // A front difference d becomes d x 1.6: 1279 -> 2046, 1280 -> 2048.
    for (const Case& c : {Case{1279, 0, uint16_t(2046 << 5 | 20)}, Case{1280, 1, uint16_t(1024 << 5 | 20)}}) {
        SCOPED_TRACE(c.frontDifference);
        std::vector<uint8_t> black = Flat(500);
        Put(black, At(0, 2, 0), 520);
        // White starts as a copy of black, so the one changed sample is the only difference and
        // sets the range alone.
        std::vector<uint8_t> white = black;
        Put(white, At(0, 2, 0), 520 + c.frontDifference);
        auto shd = std::make_unique<_SHDPRM>();
        CalcShdB(black.data(), kStride, 0, kPixels - 1, *shd);
        CalcShdW(white.data(), black.data(), kStride, 0, kPixels - 1, kNeutral, *shd);
        EXPECT_EQ(shd->stWShd.ucWTblBitShift, c.shift);
        EXPECT_EQ(shd->stWShd.uiD_WBase, 0);
        EXPECT_EQ(shd->uiShdTbl[At(0, 2, 0) / 2], c.entry);
    }

    // Row 0 takes the third factor, row 1 the first, row 2 the second; 0 counts as 100.
    const uint8_t adjust[2][3] = {{50, 0, 100}, {100, 100, 0}};
    std::vector<uint8_t> white = Flat(10000);
    AdjustShdTbl(white.data(), kStride, 0, kPixels - 1, adjust);
    EXPECT_EQ(Get(white, At(0, 1, 0)), 16000u);
    EXPECT_EQ(Get(white, At(1, 1, 0)), 8000u);
    EXPECT_EQ(Get(white, At(2, 1, 0)), 16000u);
    // The second face has a gain of 1.8 where the first has 1.6, and its third factor of 0 counts
    // as 100: 10000 x 1.8 = 18000.
    EXPECT_EQ(Get(white, At(0, 1, 1)), 18000u);
    std::vector<uint8_t> bright = Flat(60000);
    AdjustShdTbl(bright.data(), kStride, 0, kPixels - 1, kNeutral);
    // 60000 x 1.8 = 108000 exceeds 16 bits and is held at 65535.
    EXPECT_EQ(Get(bright, At(1, 1, 1)), 65535u);
}

} // namespace
} // namespace qv::escape
