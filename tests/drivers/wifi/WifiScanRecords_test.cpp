// The records sent before a Wi-Fi scan, byte by byte, by model and page size.
#include <gtest/gtest.h>

#include <cstring>

#include "drivers/cmdblock/WifiScanRecords.h"

namespace qv::test {
namespace {

using namespace qv::cmdblock;

// Fills property blocks and window structures by hand, runs the record builders for types 16 and
// 32, and compares single fields at fixed offsets with literal numbers. At copies a field out with
// memcpy because some offsets, such as 10 and 14 in the window descriptor, are not aligned for a
// uint32_t. It reads in the host's byte order. The first test covers the pre-read record, the
// second the parameter block and window descriptor.
template <typename T> T At(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

TEST(WifiScanRecords, PreReadSizesByModelAndCode)
{
    struct Case {
        uint8_t type;
        uint32_t code;
        uint16_t xRes;
        uint16_t wantRes;
        uint32_t width, length;
    };
    // Widths and lengths count 1/1200 inch: 9921 x 14032 is 210 x 297 mm. Type 32 turns 150 dpi
    // into 300, and its length for 0x8001 depends on the resolution.
    const Case cases[] = {
        {16, 1, 200, 200, 9921, 14032},          {16, 53, 300, 300, 10448, 4724},
        {16, 0x8036, 300, 300, 10448, 4724},     {16, 0x8001, 300, 300, 10448, 17628},
        {16, 0x8003, 600, 600, 10448, 41424},    {32, 1, 150, 300, 9936, 14032},
        {32, 0x8001, 600, 600, 10368, 17828},    {32, 0x8001, 300, 300, 10368, 42307},
        {32, 0x8036, 300, 300, 10368, 4724},     {32, 0x8002, 300, 300, 6000, 12000},
    };
    for (const Case& c : cases) {
        // The type is cast to int because a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << int(c.type) << " code " << c.code);
        QV_PROP_BLOCK prop{};
        prop.PAGES_SIZE_CODE = c.code;
        prop.SCAN_RES_X = prop.SCAN_RES_Y = c.xRes;
        // Only code 0x8002 shows these sizes, as inches: 5 * 1200 = 6000 and 10 * 1200 = 12000.
        prop.CUST_PAGE_WIDTH = 5;
        prop.CUST_PAGE_LENGTH = 10;
        platform::QvWifiPreReadRecord r;
        // Fatal, since the lines below read r, which has no initial value.
        ASSERT_TRUE(MakeWifiPreRead(prop, c.type, &r));
        EXPECT_EQ(At<uint16_t>(&r[0]), c.wantRes);
        EXPECT_EQ(At<uint16_t>(&r[2]), c.wantRes);
        EXPECT_EQ(At<uint32_t>(&r[4]), c.width);
        EXPECT_EQ(At<uint32_t>(&r[8]), c.length);
        EXPECT_EQ(r[12], 5);
    }
    QV_PROP_BLOCK prop{};
    prop.PAGES_SIZE_CODE = 99;
    platform::QvWifiPreReadRecord r;
    EXPECT_FALSE(MakeWifiPreRead(prop, 16, &r));
    EXPECT_FALSE(MakeWifiPreRead(prop, 32, &r));
}

TEST(WifiScanRecords, ParametersAndWindowByModel)
{
    QV_PROP_BLOCK prop{};
    prop.PAGES_SIZE_CODE = 0x8003;
    prop.MIXEDPAPERSIZE_SUPPORT = 2;
    prop.SCAN_RES_X = prop.SCAN_RES_Y = 300;
    QV7342_WINDOW_INFO w{};
    w.uiXRes = w.uiYRes = 300;
    w.ulWidth = 10448;
    w.ulLength = 41424;
    const WifiJpegSwitches none{};
    const auto kT900 = MakeWifiParams(prop, 16, &w, 0, none);
    EXPECT_EQ((std::vector<uint8_t>(kT900.begin(), kT900.begin() + 16)),
              (std::vector<uint8_t>{0, 3, 1, 1, 0xD0, 0, 0xC1, 0x80, 0x80, 0x80, 0x90, 0x80, 0x80, 0x80, 0, 0}));
    EXPECT_EQ(kT900[31], 0x30);
    prop.PAGES_SIZE_CODE = 0x8001;
    prop.MIXEDPAPERSIZE_SUPPORT = 0;
    const auto kT300 = MakeWifiParams(prop, 32, &w, 1, none);
    EXPECT_EQ((std::vector<uint8_t>(kT300.begin(), kT300.begin() + 16)),
              (std::vector<uint8_t>{0, 1, 1, 1, 0x88, 0, 0xC1, 0x80, 0x80, 0xD0, 0x80, 0x80, 0x80, 0, 0, 1}));

    // The kT900's JPEG quality comes from the switches, with defaults for some resolutions.
    WifiJpegSwitches jpeg{};
    // At 300 dpi this value appears unchanged in byte 8 of the type 16 descriptor.
    jpeg.q300 = 12;
    auto d = MakeWifiWindowDescriptor(w, prop, 16, jpeg);
    EXPECT_EQ(d.bytes[1], 0x10);
    EXPECT_EQ(At<uint16_t>(&d.bytes[2]), 300);
    EXPECT_EQ(d.bytes[6], 5);
    EXPECT_EQ(d.bytes[7], 0x81);
    EXPECT_EQ(d.bytes[8], 12);
    EXPECT_EQ(At<uint32_t>(&d.bytes[10]), 10448u);
    EXPECT_EQ(At<uint32_t>(&d.bytes[14]), 41424u);
    EXPECT_EQ(d.bytes[18], 4);
    prop.SCAN_RES_X = 600;
    EXPECT_EQ(MakeWifiWindowDescriptor(w, prop, 16, none).bytes[8], 10);
    // Type 32 gives 10 here although q300 is still 12.
    EXPECT_EQ(MakeWifiWindowDescriptor(w, prop, 32, jpeg).bytes[8], 10);
    w.uiXRes = 100; // not a window resolution of the scanner
    // An unsupported window resolution is replaced, not refused: 100 goes in and bytes 2 and 3
    // hold 150.
    d = MakeWifiWindowDescriptor(w, prop, 16, none);
    EXPECT_EQ(At<uint16_t>(&d.bytes[2]), 150);
}

} // namespace
} // namespace qv::test
