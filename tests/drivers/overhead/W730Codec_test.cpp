// The overhead scanner's plain encodings: window descriptor bytes and caps, the serial
// text, the power-off code, the lamp-off time, the sense table, the gamma table and the
// shading-memory block sizes.
#include <gtest/gtest.h>

#include "drivers/overhead/W730Codec.h"

namespace qv::test {
namespace {

using namespace overhead;

// Compares the scanner's encoders and decoders with values worked out by hand. The tests share no
// state: each builds its input, calls one function and checks the bytes, text or code that comes
// back. Multi-byte fields go high byte first, and Be32At reads them back from the finished window
// descriptor. The window, power-off and lamp-off tables have rows on both sides of a limit, so a
// moved cap or fallback shows up as a single failing row.
uint32_t Be32At(const uint8_t* d, size_t at)
{
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}

TEST(W730Codec, WindowDescriptorBytesAndCaps)
{
    // Members b10 to b58 are named after their byte offsets. Pixels are converted to 1200 dpi
    // units: in the last row the factor is 1200 / 300 = 4, so top 30 becomes 120, the right edge
    // (100 + 600) becomes 2800 and the bottom (30 + 300) becomes 1320.
    struct Case {
        uint16_t res;
        uint32_t ulx, uly, width, length;
        uint32_t b10, b14, b18, b54, b58;
        bool capped;
    } cases[] = {
        // 12000 px at 600 dpi: 24000 capped to 22288 (00 00 57 10).
        {600, 0, 0, 12000, 6000, 0, 22288, 12000, 22288, 12000, false},
        // 17856 passes; 17857 is capped in both length fields.
        {1200, 0, 0, 1000, 17856, 0, 1000, 17856, 1000, 17856, false},
        {1200, 0, 0, 1000, 17857, 0, 1000, 17856, 1000, 17856, true},
        // The upper-left X is sent as 0 but counts in the right edge.
        {300, 100, 30, 600, 300, 120, 2400, 1200, 2800, 1320, false},
    };
    for (const Case& c : cases) {
        W730_WINDOW_INFO w;
        w.uiXRes = w.uiYRes = c.res;
        w.ulULX = c.ulx;
        w.ulULY = c.uly;
        w.ulWidth = c.width;
        w.ulLength = c.length;
        w.ucImageComposition = 5;
        uint8_t d[64];
        bool capped = false;
        uint32_t length = 0;
        MakeW730WindowDescriptor(d, w, &capped, &length);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(d[2] << 8 | d[3], c.res);
        EXPECT_EQ(Be32At(d, 6), 0u);
        EXPECT_EQ(Be32At(d, 10), c.b10);
        EXPECT_EQ(Be32At(d, 14), c.b14);
        EXPECT_EQ(Be32At(d, 18), c.b18);
        EXPECT_EQ(Be32At(d, 54), c.b54);
        EXPECT_EQ(Be32At(d, 58), c.b58);
        // Only a capped length raises the flag; the first row's capped width still expects false.
        EXPECT_EQ(capped, c.capped);
        // The length handed back is not capped: for 17857 the descriptor holds 17856, but this
        // stays 17857.
        EXPECT_EQ(length, c.length * 1200 / c.res);
        EXPECT_EQ(d[25], 5);
        EXPECT_EQ(d[26], 8);
        EXPECT_EQ(d[29], 0x80);
        EXPECT_EQ(d[40], 0xC1);
        EXPECT_EQ(d[41], 0x80);
        EXPECT_EQ(d[42], 0x01);
        EXPECT_EQ(d[53], 0xC0);
    }
}

TEST(W730Codec, SerialText)
{
    // The first four bytes are one number: 0x12D687 is 1234567, whose leading 12 turns into C
    // before 34567. At 3000000 the text becomes dashes. In the last row the four characters from
    // byte 6 come first, then the number as six digits.
    struct Case {
        std::array<uint8_t, 12> reply;
        const char* text;
    } cases[] = {
        {{0x00, 0x2D, 0xC6, 0xBF}, "Y99999"},
        {{0x00, 0x2D, 0xC6, 0xC0}, "------"},
        {{0x00, 0x12, 0xD6, 0x87}, "C34567"},
        {{0x00, 0x00, 0x00, 0x07, 0, 0, 'H', 'W', '4', 'A'}, "HW4A000007"},
    };
    for (const Case& c : cases) {
        char text[11];
        W730SerialText(c.reply, text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(W730Codec, PowerOffCode)
{
    // Multiples of 15 minutes are sent as their count: 45 gives 3 and 1890 gives 126. 1905 would
    // give 127, the code 3 minutes uses, so it keeps the current code, as 20 minutes does. The top
    // bit is set when disabling and cleared when enabling.
    struct Case {
        bool disable;
        uint32_t minutes;
        uint8_t current, code, value;
    } cases[] = {
        {false, 15, 8, 1, 30},      {false, 1890, 8, 126, 30},  {false, 1905, 0x88, 8, 30},
        {false, 3, 8, 127, 6},      {true, 3, 8, 0xFF, 30},     {false, 20, 0x88, 8, 30},
        {true, 20, 8, 0x88, 30},    {false, 45, 8, 3, 30},
    };
    for (const Case& c : cases) {
        uint8_t code = 0, value = 0;
        W730PowerOffCode(c.disable, c.minutes, c.current, &code, &value);
        EXPECT_EQ(code, c.code) << c.minutes;
        EXPECT_EQ(value, c.value) << c.minutes;
    }
}

TEST(W730Codec, LampOffTime)
{
    // Bytes 2 and 3 count tenths of a second. First byte 0x01 adds them to the elapsed time, 50 x
    // 100 + 1000 = 6000; 0x81 subtracts them, 400 - 10 x 100 = -600. Results stay within 60000
    // either way.
    struct Case {
        std::array<uint8_t, 6> answer;
        int64_t elapsed;
        int32_t ms;
    } cases[] = {
        {{0x01, 0, 0x00, 0x32}, 1000, 6000},  {{0x81, 0, 0x00, 0x0A}, 400, -600},
        {{0x81, 0, 0x00, 0x0A}, 1500, 500},   {{0x01, 0, 0x00, 0x32}, 120000, 60000},
        {{0x80, 0, 0x00, 0x32}, 10, 60000},   {{0x00, 0, 0x00, 0x32}, 10, 60000},
        {{0x01, 0, 0xFF, 0xFF}, 10, 60000},   {{0x81, 0, 0xFF, 0xFF}, 10, -60000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(W730LampOffMs(c.answer, c.elapsed), c.ms) << int(c.answer[0]) << " " << c.elapsed;
}

TEST(W730Codec, SenseTable)
{
    // Rows expecting 0xD004001A include gaps between listed neighbours, such as 4/0/2, so a range
    // check in place of exact matches would fail.
    struct Case {
        uint8_t key, asc, ascq;
        QVResult code;
    } cases[] = {
        {0x0, 0, 0, 0xD004000B},    {0x2, 4, 1, 0xD004000C},    {0x3, 0, 0x13, 0xD0040008},
        {0x3, 0x13, 0, 0xD004001A}, {0x4, 0, 0, 0xD004000D},    {0x4, 0, 1, 0xD00400C4},
        {0x4, 0, 3, 0xD00400C5},    {0x4, 0, 4, 0xD004000E},    {0x4, 0, 5, 0xD00400C3},
        {0x4, 0, 6, 0xD004000F},    {0x4, 0, 2, 0xD004001A},    {0x5, 0x00, 9, 0xD0040004},
        {0x5, 0x20, 0, 0xD0040011}, {0x5, 0x24, 0, 0xD0040012}, {0x5, 0x26, 0, 0xD0040013},
        {0x5, 0x2C, 0, 0xD0040014}, {0x5, 0x2C, 2, 0xD0040016}, {0x5, 0x2C, 1, 0xD004001A},
        {0xB, 0x48, 0, 0xD0040018}, {0xB, 0x80, 1, 0xD0040019}, {0xF, 0xFF, 0xFF, 0xD0040091},
        {0xF, 0, 0, 0xD0040090},    {0x6, 0, 0, 0xD004001A},
    };
    for (const Case& c : cases)
        EXPECT_EQ(W730SenseLookup(c.key, c.asc, c.ascq).code, c.code)
            << int(c.key) << "/" << int(c.asc) << "/" << int(c.ascq);
}

TEST(W730Codec, GammaOneIsTheIdentity)
{
    uint8_t t[256];
    MakeW730LUTTable(t, 1.0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(t[i], i);
    MakeW730LUTTable(t, 2.2);
    EXPECT_EQ(t[0], 0);
    EXPECT_GT(t[64], 64);
    EXPECT_EQ(t[255], 255);
}

TEST(W730Codec, ShadingBlocksRoundToSixtyFourKiB)
{
    CLBMAP_W730SHD h{};
    EXPECT_EQ(W730ShadingBlockSize(h), 65536);
    // 366 x 279 points at three bytes each are 306342 bytes, more than four blocks (262144), so
    // five are expected.
    h.stInfo.nSizeX = 366;
    h.stInfo.nSizeY = 279;
    EXPECT_EQ(W730ShadingBlockSize(h), 327680);
    // A header whose sizes overflow 32 bits stays positive.
    h.stInfo.nSizeX = h.stInfo.nSizeY = 0x7FFFFFFF;
    EXPECT_GT(W730ShadingBlockSize(h), 0);
    // One negative size is enough for the one-block minimum, even with the other still huge.
    h.stInfo.nSizeX = -5;
    EXPECT_EQ(W730ShadingBlockSize(h), 65536);
}

} // namespace
} // namespace qv::test
