// Golden bytes of what the J840 and J860 families add to the encoding: the J860 mode
// pages, the pre-read announcement, the decoding of the 12-byte hardware status, and the
// page-size table with the A3 carrier-sheet length test.
#include "drivers/cmdblock/J860Codec.h"

#include <gtest/gtest.h>

#include "drivers/cmdblock/J840PageSizes.h"
#include "drivers/cmdblock/PageGeometry.h"

using namespace qv::cmdblock;

// Compares the J860 encoders and decoder and the J840 page-size lookups with literal bytes and
// numbers. The encoder tests cover what goes out, the status test covers what comes back, and the
// page-size tests cover the lengths and widths used for the window and the pre-read. Each test
// works on local data, so no order of calls is needed between them.
TEST(J860Codec, ModePagesOfTheFamily)
{
    struct Case {
        std::vector<uint8_t> page;
        bool accepted;
        size_t listLength;
    };
    // An accepted page is sent behind four zero header bytes, so 8 bytes make a list of 12 and the
    // 10-byte page 0x39 makes 14. The last two cases are refused for different reasons: 0x36 is
    // complete but not an accepted code, while 0x35 ends after 3 of its 8 bytes.
    const Case cases[] = {
        {{0x35, 0x06, 0x00, 0x81, 0, 0, 0, 0}, true, 12},
        {{0x3A, 0x06, 0xC0, 0, 0, 0, 0, 0}, true, 12},
        {{0x3C, 0x06, 0x00, 0x80, 0x00, 0xC0, 0, 0}, true, 12},
        {{0x39, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true, 14},
        {{0x36, 0x06, 0, 0, 0, 0, 0, 0}, false, 0},
        {{0x35, 0x06, 0x00}, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> list;
        ASSERT_EQ(MakeJ860ModeSelectParams(c.page, &list), c.accepted) << int(c.page[0]);
        if (!c.accepted)
            continue;
        ASSERT_EQ(list.size(), c.listLength);
        EXPECT_EQ(std::vector<uint8_t>(list.begin(), list.begin() + 4), std::vector<uint8_t>(4, 0));
        EXPECT_EQ(std::vector<uint8_t>(list.begin() + 4, list.end()),
                  std::vector<uint8_t>(c.page.begin(), c.page.begin() + long(c.listLength - 4)));
    }
}

TEST(J860Codec, PreReadAnnouncement)
{
    // The 16 text characters are followed by big-endian fields: 300 and 200 as 16-bit values
    // (0x012C, 0x00C8), then 10448 and 42360 as 32-bit values (0x28D0, 0xA578). A swapped pair or
    // byte order changes the golden bytes.
    const std::vector<uint8_t> golden{'S', 'E', 'T', ' ', 'P', 'R', 'E', ' ', 'R', 'E', 'A', 'D', 'M', 'O', 'D', 'E',
                                      0x01, 0x2C, 0x00, 0xC8, 0x00, 0x00, 0x28, 0xD0, 0x00, 0x00, 0xA5, 0x78,
                                      0x05, 0x00, 0x00, 0x00};
    EXPECT_EQ(MakePreReadParams(300, 200, 10448, 42360), golden);
}

TEST(J860Codec, HardwareStatusBits)
{
    struct Case {
        const char* name;
        size_t byte;
        uint8_t value;
        QV860_HARDWARE_STATUS expected;
    };
    // Each expected record starts from the defaults and changes only the fields a case names, so
    // the expectation also says what must stay untouched.
    auto with = [](auto set) {
        QV860_HARDWARE_STATUS s;
        set(s);
        return s;
    };
    // Each case sets a single byte in a zero reply. Long press is 0x21 and not 0x20 because it
    // comes together with the button bit, and both flags are expected. The detail byte is signed:
    // 0xF0 is 240 - 256 = -16.
    const Case cases[] = {
        {"cover", 3, 0x20, with([](auto& s) { s.bADFOpen = true; })},
        {"byte 3 bit 7", 3, 0x80, with([](auto& s) { s.bStatus3Bit7 = true; })},
        {"button", 4, 0x01, with([](auto& s) { s.bScanButton = true; })},
        {"long press", 4, 0x21, with([](auto& s) { s.bScanButton = s.bLongPress = true; })},
        {"byte 4 bit 7", 4, 0x80, with([](auto& s) { s.bStatus4Bit7 = true; })},
        {"paper end", 6, 0x80, with([](auto& s) { s.bPaperEnd = true; })},
        {"multi-feed", 6, 0x01, with([](auto& s) { s.bMultiFeed = true; })},
        {"detail", 7, 0x55, with([](auto& s) { s.slDetailCode = 0x55; })},
        {"negative detail", 7, 0xF0, with([](auto& s) { s.slDetailCode = -16; })},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> reply(12, 0);
        reply[c.byte] = c.value;
        QV860_HARDWARE_STATUS s;
        DecodeJ860HardwareStatus(reply, &s);
        // Comparing all the fields at once catches a bit that also sets a neighbouring flag.
        // bPaperSet is included although no case sets it, so it must keep its default throughout.
        EXPECT_EQ(std::tie(s.bStatus3Bit7, s.bADFOpen, s.bStatus4Bit7, s.bLongPress, s.bScanButton, s.bPaperEnd,
                           s.bMultiFeed, s.slDetailCode, s.bPaperSet),
                  std::tie(c.expected.bStatus3Bit7, c.expected.bADFOpen, c.expected.bStatus4Bit7,
                           c.expected.bLongPress, c.expected.bScanButton, c.expected.bPaperEnd,
                           c.expected.bMultiFeed, c.expected.slDetailCode, c.expected.bPaperSet))
            << c.name;
    }
    // The detail byte that did not arrive leaves the record as cleared.
    QV860_HARDWARE_STATUS s;
    // Seven bytes end at index 6: the cover and multi-feed bits are there, but the detail at index
    // 7 is not.
    const uint8_t shortReply[7] = {0, 0, 0, 0x20, 0, 0, 0x01};
    DecodeJ860HardwareStatus(shortReply, &s);
    EXPECT_TRUE(s.bADFOpen && s.bMultiFeed);
    EXPECT_EQ(s.slDetailCode, 0);
}

TEST(J840PageSizes, WindowAndPreReadColumns)
{
    struct Case {
        uint32_t code;
        uint8_t hardware;
        J840SizeUse use;
        uint32_t length, width;
    };
    // Lengths and widths are in 1/1200 inch. The use matters for the automatic sizes, where the
    // pre-read is longer than the window: 18024 against 17628, and 42360 against 41424.
    const Case cases[] = {
        {kPageA4, 10, J840SizeUse::kWindow, 14032, 9921},
        {kPageA6, 10, J840SizeUse::kPreRead, 6992, 4961},
        {kPagePostcard, 10, J840SizeUse::kWindow, 6992, 4724},
        {kPageBizCard, 10, J840SizeUse::kWindow, 4252, 10448},
        {kPageBizCardLying, 16, J840SizeUse::kPreRead, 4724, 10448},
        {kPageAuto, 14, J840SizeUse::kWindow, 17628, 10448},
        {kPageAuto, 14, J840SizeUse::kPreRead, 18024, 10448},
        {kPageAutoLong, 10, J840SizeUse::kWindow, 41424, 10448},
        {kPageAutoLong, 14, J840SizeUse::kPreRead, 42360, 10448},
    };
    for (const Case& c : cases) {
        J840PageSize size{};
        ASSERT_TRUE(J840PageSizeForCode(c.code, c.use, c.hardware, 0, 0, &size)) << c.code;
        EXPECT_EQ(size.length, c.length) << c.code;
        EXPECT_EQ(size.width, c.width) << c.code;
    }
    J840PageSize size{};
    // A custom size takes its width first and then its length, in inches: 8.7 x 1200 = 10440 and
    // 34.52 x 1200 = 41424. The expected values are listed the other way round.
    ASSERT_TRUE(J840PageSizeForCode(kPageCustom, J840SizeUse::kWindow, 10, 8.7, 34.52, &size));
    EXPECT_EQ(size.length, 41424u);
    EXPECT_EQ(size.width, 10440u);
    EXPECT_FALSE(J840PageSizeForCode(6, J840SizeUse::kWindow, 10, 0, 0, &size)); // B4
    EXPECT_FALSE(J840PageSizeForCode(kPageA3, J840SizeUse::kPreRead, 10, 0, 0, &size));
}

TEST(J840PageSizes, A3CarrierLength)
{
    EXPECT_TRUE(IsA3CarrierLength(4350, 300));  // 358.3 mm
    EXPECT_FALSE(IsA3CarrierLength(4300, 300)); // 354.1 mm
    // 2900 lines at 200 dpi and 4350 at 300 dpi are both 14.5 inches, so the answer follows the
    // physical length and not the line count.
    EXPECT_TRUE(IsA3CarrierLength(2900, 200));
    EXPECT_FALSE(IsA3CarrierLength(0, 300));
    EXPECT_FALSE(IsA3CarrierLength(4350, 0));
}
