// Wire forms of the escape-code records: the gain and offset result most significant byte
// first, the shading headers and table least significant byte first.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "drivers/escape/EscapeRecords.h"

namespace {

// Fills records by hand, serializes them and compares every byte, so a change of field order,
// width or byte order fails here. The gain and offset record is also parsed back, while the
// shading records are only written. Inputs or buffers that are too small must be refused.
TEST(EscapeRecords, GainAndOffsetGoBigEndianAndComeBack)
{
    _AGCDATA agc;
    // A negative offset travels as its 16-bit two's complement, so -1 is FF FF on the wire and
    // 0xFFFF when read back.
    agc.uiOff_Front = uint16_t(int16_t(-1));
    agc.uiGain_Front = 63;
    agc.uiOff_Back = 0x0102;
    agc.ulSttG_Back = 0x0A0B0C0D;
    const auto b = SerializeAgcData(agc);
    // 28 bytes, with the offsets at 4 and 6, the front gain at 10 and the 32-bit value at 20;
    // fields left unset go out as zero.
    const std::vector<uint8_t> expected{0, 0, 0, 0, 0xFF, 0xFF, 0x01, 0x02, 0, 0, 0x00, 0x3F, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0x0A, 0x0B, 0x0C, 0x0D, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), expected);

    _AGCDATA back;
    ASSERT_TRUE(ParseAgcData(b, back));
    EXPECT_EQ(back.uiOff_Front, 0xFFFF);
    EXPECT_EQ(back.uiGain_Front, 63);
    EXPECT_EQ(back.uiOff_Back, 0x0102);
    EXPECT_EQ(back.ulSttG_Back, 0x0A0B0C0Du);
    EXPECT_FALSE(ParseAgcData(std::span<const uint8_t>(b.data(), 27), back));
}

TEST(EscapeRecords, ShadingGoesLittleEndianAndStartsEmpty)
{
    auto shd = std::make_unique<_SHDPRM>();
    EXPECT_FALSE(shd->bEnable);
    const auto* raw = reinterpret_cast<const uint8_t*>(shd.get());
    bool allZero = true;
    // Checks the raw bytes, so the whole table is covered and not just the named members.
    for (size_t i = 0; i < sizeof(_SHDPRM); ++i)
        allZero = allZero && raw[i] == 0;
    EXPECT_TRUE(allZero);

    J620_BLACK_SHADING_HEADER black;
    black.uiF_BBase = 0x1234;
    black.uiD_BBaseReserve = 0xABCD;
    black.ucBTblBitNum = 10;
    black.ucBTblBitShift = 2;
    const auto bh = SerializeBlackShadingHeader(black);
    // The 16-bit fields put their low byte first, 0x1234 as 34 12, and the two single-byte fields
    // close the 14 bytes.
    EXPECT_EQ(std::vector<uint8_t>(bh.begin(), bh.end()),
              (std::vector<uint8_t>{0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0xCD, 0xAB, 10, 2}));
    J620_WHITE_SHADING_HEADER white;
    white.uiB_WBase = 0x0201;
    white.ucWTblBitShift = 4;
    const auto wh = SerializeWhiteShadingHeader(white);
    EXPECT_EQ(std::vector<uint8_t>(wh.begin(), wh.end()), (std::vector<uint8_t>{0, 0, 0x01, 0x02, 0, 0, 4, 0}));

    shd->uiShdTbl[0] = 0x0102;
    shd->uiShdTbl[1] = 0xFFEE;
    std::vector<uint8_t> out(4);
    // The count is in table entries but the result is in bytes: 2 entries give 4, while 3 would
    // need 6.
    EXPECT_EQ(SerializeShadingTable(*shd, 2, out), 4u);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x02, 0x01, 0xEE, 0xFF}));
    EXPECT_EQ(SerializeShadingTable(*shd, 3, out), 0u); // too small a buffer is refused
}

} // namespace
