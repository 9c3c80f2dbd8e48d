// Decoding of the factory corrections, the counters and the PRNU list of the device
// memories.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "drivers/escape/EepromData.h"

namespace {

using namespace qv::escape;

TEST(EepromData, FieldsDecodeBySignAndMagnitudeRules)
{
    struct Case {
        // Lambdas without captures convert to this plain pointer, and their cast to int brings the
        // decoders' results to one type, so a single table can hold them all.
        int (*decode)(uint8_t);
        uint8_t value;
        int expected;
    };
    // In 0x85 the top bit is the sign and 5 the magnitude. For the magnifications bit 0x10 means
    // plus and the low digit is added to a base: 0x25 is -(16 + 5), 0xE3 is -(112 + 3). For the
    // user offset bit 8 means minus, and a magnitude of 5 gives the same 47 as 4. The Y user
    // magnification turns the sign round: 0x85 is +5.
    const Case cases[] = {
        {[](uint8_t v) { return int(DecodeSignMagnitude(v)); }, 0x85, -5},
        {[](uint8_t v) { return int(DecodeSignMagnitude(v)); }, 0x7F, 127},
        {[](uint8_t v) { return int(DecodeXMagnification(v)); }, 0x25, -21},
        {[](uint8_t v) { return int(DecodeXMagnification(v)); }, 0x35, 21},
        {[](uint8_t v) { return int(DecodeYMagnification(v)); }, 0xF0, 112},
        {[](uint8_t v) { return int(DecodeYMagnification(v)); }, 0xE3, -115},
        {[](uint8_t v) { return int(DecodeUserOffset(v)); }, 0x0A, -24},
        {[](uint8_t v) { return int(DecodeUserOffset(v)); }, 0x09, -12},
        {[](uint8_t v) { return int(DecodeUserOffset(v)); }, 0x03, 35},
        {[](uint8_t v) { return int(DecodeUserOffset(v)); }, 0x04, 47},
        {[](uint8_t v) { return int(DecodeUserOffset(v)); }, 0x0D, -47},
        {[](uint8_t v) { return int(DecodeYUserMagnification(v)); }, 0x85, 5},
        {[](uint8_t v) { return int(DecodeYUserMagnification(v)); }, 0x05, -5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.decode(c.value), c.expected) << std::hex << int(c.value);
}

TEST(EepromData, TemperatureCorrectionByClass)
{
    // The result moves in steps of 6 rather than with the difference: 39 against 30 gives 0
    // although they are 9 apart. Swapping the arguments flips the sign.
    EXPECT_EQ(ThermistorCorrection(25, 41), -6);
    EXPECT_EQ(ThermistorCorrection(41, 25), 6);
    EXPECT_EQ(ThermistorCorrection(39, 30), 0);
    EXPECT_EQ(ThermistorCorrection(9, 200), -12);
}

TEST(EepromData, ParametersFromTheImage)
{
    std::array<uint8_t, 256> e{};
    e[2] = 0x83;
    e[7] = 0x04;
    e[3] = 0x02;
    e[8] = 0x81;
    e[10] = 0xF0;
    e[12] = 0x25;
    e[14] = 0x31;
    // One byte holds both user offsets of a side: the low digit A gives X = -24 and the high digit
    // 9 gives Y = -12.
    e[53] = 0x9A;
    e[54] = 0x03;
    e[56] = 0x85;
    e[99] = 2;
    e[109] = 0x34;
    e[110] = 0x12;
    e[111] = 0x78;
    e[112] = 0x56;
    e[163] = 1, e[164] = 2, e[165] = 3, e[179] = 4, e[180] = 5, e[181] = 6;

    J620_PARA_FROM_EEPROM p{};
    DecodeParams(e, 20, p);
    EXPECT_EQ(p.s8XOffset[0], -3);
    EXPECT_EQ(p.s8XOffset[1], 4);
    EXPECT_EQ(p.s8YOffset[0], 2);
    EXPECT_EQ(p.s8YOffset[1], -1);
    EXPECT_EQ(p.s8XUserOffset[0], -24);
    EXPECT_EQ(p.s8YUserOffset[0], -12);
    EXPECT_EQ(p.s8XUserOffset[1], 35);
    EXPECT_EQ(p.s8YUserOffset[1], 0);
    EXPECT_EQ(p.s8XMagnification[0], -21);
    EXPECT_EQ(p.s8XMagnification[1], 17);
    EXPECT_EQ(p.s8YMagnification[0], 112);
    EXPECT_EQ(p.s8YMagnification[1], 112);
    EXPECT_EQ(p.s8YUserMagnificaiton[0], 0); // a J620 ignores address 56
    EXPECT_EQ(p.u8WhtAdjColor[1][2], 6);
    EXPECT_EQ(p.u8PrnuVersion, 2);
    EXPECT_EQ(p.u8Slice[0][0], 0x34);
    EXPECT_EQ(p.u8Slice[1][1], 0x56);

    // The same image and structure are used again, so the change from 0 to 5 comes from the type
    // alone. The single byte at 56 serves both sides.
    for (uint8_t type : {22, 23}) {
        DecodeParams(e, type, p);
        EXPECT_EQ(p.s8YUserMagnificaiton[0], 5);
        EXPECT_EQ(p.s8YUserMagnificaiton[1], 5);
    }
}

TEST(EepromData, CountersLowToHigh)
{
    std::array<uint8_t, 256> e{};
    e[38] = 0x01, e[39] = 0x02, e[40] = 0x03, e[41] = 0x04;
    // The second and third counters are three bytes wide and not contiguous: 48, 49 and 60, then
    // 61, 124 and 125, lowest byte first.
    e[48] = 0x10, e[49] = 0x20, e[60] = 0x30;
    e[61] = 0x01, e[124] = 0x00, e[125] = 0x02;
    const auto c = DecodeCounters(e);
    EXPECT_EQ(c[0], 0x04030201u);
    EXPECT_EQ(c[1], 0x302010u);
    EXPECT_EQ(c[2], 0x020001u);
}

TEST(EepromData, PrnuListKeepsTheLowestSixtyFourPixelsOfEachSide)
{
    auto maps = std::make_unique<uint8_t[][kPrnuPixels]>(2);
    uint8_t(&m)[2][kPrnuPixels] = *reinterpret_cast<uint8_t(*)[2][kPrnuPixels]>(maps.get());
    // The marks run from 5183 down to 353. With room for 64, the six highest, i = 0 to 5, must
    // drop out, leaving 353 to 4763.
    for (int i = 0; i < 70; ++i)
        m[0][5183 - i * 70] = 1; // marked from the top down
    m[1][7] = 1;
    m[1][5183] = 1;
    const auto list = BuildPrnuList(m);
    // Front: ascending, the 64 lowest; back: two entries, then unused.
    const auto entry = [&](int slot, int side) { return list[slot * 4 + side * 2] | list[slot * 4 + side * 2 + 1] << 8; };
    EXPECT_EQ(entry(0, 0), 5183 - 69 * 70);
    EXPECT_EQ(entry(63, 0), 5183 - 6 * 70);
    EXPECT_EQ(entry(0, 1), 7);
    EXPECT_EQ(entry(1, 1), 5183);
    EXPECT_EQ(entry(2, 1), 0xFFFF);

    auto back = std::make_unique<uint8_t[][kPrnuPixels]>(2);
    uint8_t(&b)[2][kPrnuPixels] = *reinterpret_cast<uint8_t(*)[2][kPrnuPixels]>(back.get());
    b[0][1] = 1; // cleared by the load
    PrnuMapsFromList(list, b);
    int front = 0;
    for (size_t px = 0; px < kPrnuPixels; ++px)
        front += b[0][px];
    // The way back restores only what the list kept: 4763 is set again, while 4833, the lowest of
    // the dropped pixels, stays clear.
    EXPECT_EQ(front, 64);
    EXPECT_EQ(b[0][1], 0);
    EXPECT_EQ(b[0][5183 - 6 * 70], 1);
    EXPECT_EQ(b[0][5183 - 5 * 70], 0);
    EXPECT_EQ(b[1][5183], 1);
}

} // namespace
