// Encodings of the diagnostic texts and their answers, and the gamma table formula.
#include "drivers/cmdblock/DiagnosticTexts.h"
#include "drivers/cmdblock/GammaLut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace qv::cmdblock;

// MakeDiagParams puts the parameter bytes straight behind the text with no separator, so a text of
// another length would shift every byte after it.
TEST(DiagnosticTexts, TextsAreSixteenCharacters)
{
    for (const DiagCommand* c : {&kDiagE2TRead, &kDiagHoseiParams, &kDiagOffset, &kDiagGetSelfTestDate,
                                 &kDiagGetCount, &kDiagSetSelfTestDate, &kDiagClearCount})
        EXPECT_EQ(std::string(c->text).size(), 16u) << c->logName;
    // The counter's digit is itself the sixteenth character, so these full comparisons check the
    // length as well.
    EXPECT_EQ(ClearCountText(1), "READ COUNT CLR 1");
    EXPECT_EQ(ClearCountText(2), "READ COUNT CLR 2");
}

TEST(DiagnosticTexts, FirstReadDateParameterList)
{
    const auto params = SetSelfTestDateParams(24, 3, 5);
    const auto list = MakeDiagParams(kDiagSetSelfTestDate.text, params);
    // The trailing blank is the sixteenth character, so the parameters start at byte 16. The
    // arguments 24, 3 and 5 follow a leading zero as 00 18 03 05.
    std::string golden = "FIRST READ DATE ";
    // The explicit length 4 is needed because the first byte is zero; without it the string would
    // end there and add nothing.
    golden += std::string("\x00\x18\x03\x05", 4);
    EXPECT_EQ(std::string(list.begin(), list.end()), golden);
}

TEST(DiagnosticTexts, FixedPointValues)
{
    struct Case {
        uint8_t b[4];
        int32_t value;
    };
    const Case cases[] = {
        {{0x80, 0x01, 0x25, 0x00}, -12500},     {{0x00, 0x00, 0x00, 0x00}, 0},
        {{0x7F, 0xFF, 0x99, 0x99}, 327679999},  {{0xFF, 0xFF, 0x99, 0x99}, -327679999},
        {{0x01, 0x00, 0x00, 0x01}, 2560001},    {{0x00, 0x02, 0x12, 0x34}, 21234},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDoubleFromByte(c.b), c.value);
}

TEST(DiagnosticTexts, HoseiParamsInOrder)
{
    std::vector<uint8_t> reply;
    // Value i is i.5 and odd ones are negative, so each of the 14 places has its own number: 0.5
    // gives 5000 for front A, 6.5 gives 65000 for front G, and 13.5 gives -135000 for back G.
    for (uint8_t i = 0; i < 14; ++i)
        reply.insert(reply.end(), {uint8_t(i & 1 ? 0x80 : 0x00), i, 0x50, 0x00});
    QV7342_HOSEI_PARAMS p{};
    DecodeHoseiParams(reply, &p);
    EXPECT_EQ(p.slFrontA, 5000);
    EXPECT_EQ(p.slFrontB, -15000);
    EXPECT_EQ(p.slFrontG, 65000);
    EXPECT_EQ(p.slBackA, -75000);
    EXPECT_EQ(p.slBackG, -135000);

    // Ten bytes hold two whole values and half of a third. The struct still holds the full decode,
    // so the zeros show that values not completely received are cleared rather than left over.
    DecodeHoseiParams(std::span(reply).first(10), &p);
    EXPECT_EQ(p.slFrontB, -15000);
    EXPECT_EQ(p.slFrontC, 0);
    EXPECT_EQ(p.slBackG, 0);
}

TEST(DiagnosticTexts, SignMagnitudeOffsets)
{
    // The first two bytes carry a sign bit and a magnitude, not two's complement: 0x85 is -5, and
    // 0x80 is a negative zero that must read as 0. The positions behind them are unsigned with the
    // high byte first.
    const uint8_t reply[] = {0x85, 0x05, 0x01, 0x02, 0xFF, 0x00};
    QV7342_OFFSET o;
    DecodeOffset(reply, &o);
    EXPECT_EQ(o.scOffsetFront, -5);
    EXPECT_EQ(o.scOffsetBack, 5);
    EXPECT_EQ(o.uiPositionOffsetFront, 0x0102);
    EXPECT_EQ(o.uiPositionOffsetBack, 0xFF00);
    const uint8_t zero[] = {0x80, 0x80, 0, 0, 0, 0};
    DecodeOffset(zero, &o);
    EXPECT_EQ(o.scOffsetFront, 0);
    EXPECT_EQ(o.scOffsetBack, 0);
}

// The ten bytes split into one counter of four bytes and two of three. In the first reply 10 27 00
// 00 is 0x2710, or 10000.
TEST(DiagnosticTexts, CountersAreLittleEndian)
{
    const uint8_t reply[] = {0x10, 0x27, 0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00};
    uint32_t c1, c2, c3;
    DecodeCounters(reply, &c1, &c2, &c3);
    EXPECT_EQ(c1, 10000u);
    EXPECT_EQ(c2, 1u);
    EXPECT_EQ(c3, 2u);
    // Filled neighbours on both sides of 56 34 12 show that a three-byte counter takes in no byte
    // of the next one.
    const uint8_t wide[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF};
    DecodeCounters(wide, &c1, &c2, &c3);
    EXPECT_EQ(c1, 0xFFFFFFFFu);
    EXPECT_EQ(c2, 0x123456u);
    EXPECT_EQ(c3, 0xFFFFFFu);
    // Only one byte of the third counter is left, and a partial counter reads as 0, not as 0xFF.
    DecodeCounters(std::span(wide).first(8), &c1, &c2, &c3);
    EXPECT_EQ(c3, 0u);
}

// The expected values fit rounding to the nearest step: 11.78 becomes 12, where truncation would
// give 11, and 118.03 stays 118.
TEST(GammaLut, FormulaAndEnds)
{
    uint8_t t[256];
    MakeLUTTable(t);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 12);   // 255 * (1/255)^(1/1.8) = 11.78
    EXPECT_EQ(t[64], 118); // 255 * (64/255)^(1/1.8) = 118.03
    EXPECT_EQ(t[128], 174);
    EXPECT_EQ(t[254], 254);
    EXPECT_EQ(t[255], 255);
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(t[i], t[i - 1]);
}
