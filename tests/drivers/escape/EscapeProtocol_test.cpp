// The device conditions behind a refusal, the error records, and the decoding of the
// status, identity and ADF replies.
#include <gtest/gtest.h>

#include <vector>

#include "DeviceConditions.h"
#include "drivers/escape/EscapeProtocol.h"
#include "drivers/escape/EscapeReplies.h"

namespace {

using namespace qv::escape;

// Feeds literal codes and bytes to the protocol's conversion functions and compares the results,
// with no device, thread or state shared between tests. One half maps error codes to results and
// lays out error records as bytes; the other decodes replies into structures. Each decoder is also
// given a reply one byte too short, which it must refuse by returning false.
TEST(EscapeProtocol, ProperErrorCoversEveryErrorByteAndCode)
{
    for (const auto& c : qv::test::ErrorByteConditions())
        for (uint8_t error : c.errors)
            EXPECT_EQ(ProperError(error), c.result) << std::hex << int(error);
    EXPECT_EQ(ProperError(0), 0u);
    // Codes that already say what went wrong pass; others are an unknown device error.
    for (uint32_t code : {0xD0000001, 0xD0010003, 0xD0020001, 0xD0020003, 0xD0020004, 0xD0040004, 0xD0040005,
                          0xD0040006, 0xD0040007, 0xD004000D, 0xD004000F, 0xD0040010, 0xD0040019, 0xD004001A})
        EXPECT_EQ(ProperError(code), code) << std::hex << code;
    // The passing codes form a list, not a range: 0xD0020002 is replaced although its neighbours
    // 0xD0020001 and 0xD0020003 pass. 0x100 is the first value too large for an error byte.
    for (uint32_t code : {0xD0020002, 0xD0020005, 0xD0020006, 0xD0020007, 0xD0020008, 0xD0040041, 0x100u})
        EXPECT_EQ(ProperError(code), 0xD004001Au) << std::hex << code;
}

TEST(EscapeProtocol, ErrorRecordsHaveTheirLayouts)
{
    // The code goes least significant byte first, so 0xE000404F becomes 4F 40 00 E0; the true flag
    // puts 1B before the command byte.
    const auto t = TransferRecord(0xE000404F, true, 0x24, 0x98, 0x13);
    EXPECT_EQ(std::vector<uint8_t>(t.begin(), t.end()),
              (std::vector<uint8_t>{0x4F, 0x40, 0x00, 0xE0, 0x1B, 0x24, 0x98, 0x13}));
    // Without the flag the 1B byte stays zero, and the length 100 fills the last four bytes, low
    // byte first.
    const auto bare = LengthRecord(0xD0020008, false, 0, 0x84, 0x12, 100);
    EXPECT_EQ(std::vector<uint8_t>(bare.begin(), bare.end()),
              (std::vector<uint8_t>{0x08, 0x00, 0x02, 0xD0, 0, 0, 0x84, 0x12, 0, 0, 0, 0, 100, 0, 0, 0}));
    // The caller gives only the command and the status; the code 0xD0020007 and the bytes 9F 10
    // come from the function.
    const auto s = StatusRecord(0x55, 0x00);
    EXPECT_EQ(std::vector<uint8_t>(s.begin(), s.end()),
              (std::vector<uint8_t>{0x07, 0x00, 0x02, 0xD0, 0x1B, 0x55, 0x9F, 0x10, 0x00, 0, 0, 0}));
    // The sizes fit a two-byte length ahead of the record, rounded up to a multiple of 8: 10 and
    // 14 give 16, 18 gives 24.
    EXPECT_EQ(ErrorTraceData(t.data(), 8).size(), 16u);
    EXPECT_EQ(ErrorTraceData(s.data(), 12).size(), 16u);
    EXPECT_EQ(ErrorTraceData(bare.data(), 16).size(), 24u);
}

TEST(EscapeReplies, HardwareStatusKeepsTheErrorByteOnlyWithItsFlag)
{
    J620_DEVICE_STATUS s;
    ASSERT_TRUE(DecodeDeviceStatus(std::vector<uint8_t>{0x80, 0x42}, s));
    EXPECT_EQ(s.bErrorFlag, 1);
    EXPECT_EQ(s.ucErrorCode, 0x42);
    EXPECT_EQ(s.bMainFirmware, 0);
    // The structure still holds 0x42 from the reply before, so the decoder has to clear the error
    // code when the flag bit 0x80 is off.
    ASSERT_TRUE(DecodeDeviceStatus(std::vector<uint8_t>{0x10, 0x42}, s));
    EXPECT_EQ(s.bErrorFlag, 0);
    EXPECT_EQ(s.ucErrorCode, 0);
    EXPECT_EQ(s.bMainFirmware, 1);
    // 0x49 is 0x40 + 0x08 + 0x01, one bit for each of the three flags checked.
    ASSERT_TRUE(DecodeDeviceStatus(std::vector<uint8_t>{0x49, 0}, s));
    EXPECT_EQ(s.bStatusBit6, 1);
    EXPECT_EQ(s.bUSBSpeedBit, 1);
    EXPECT_EQ(s.bUSBPowerBit, 1);
    EXPECT_FALSE(DecodeDeviceStatus(std::vector<uint8_t>{0x80}, s));
}

TEST(EscapeReplies, IdentityNeedsTwentyEightBytes)
{
    // 28 characters: 8 of vendor, 16 of product and 4 of revision, with the padding blanks kept in
    // the decoded strings.
    const std::string text = "VELMORA Quorvane J620M  0B01";
    std::vector<uint8_t> reply(text.begin(), text.end());
    J620_HARDWARE_INFO info;
    EXPECT_FALSE(DecodeHardwareInfo(std::span<const uint8_t>(reply.data(), 27), info));
    EXPECT_STREQ(info.szVendor, "");
    ASSERT_TRUE(DecodeHardwareInfo(reply, info));
    EXPECT_STREQ(info.szVendor, "VELMORA ");
    EXPECT_STREQ(info.szProductID, "Quorvane J620M  ");
    EXPECT_STREQ(info.szRevision, "0B01");
}

TEST(EscapeReplies, AdfInformationWritesOnlyTheBitsItCarries)
{
    J620_ADF_INFO info{};
    // Set beforehand so that a decoder which overwrote the whole structure would be caught.
    info.bfReserved0 = 0x1F;
    info.bfReserved2 = 3;
    ASSERT_TRUE(DecodeAdfInfo(std::vector<uint8_t>{0x20, 0x01, 0xAA, 0x55}, info));
    EXPECT_EQ(info.bfADFCoverOpen, 1);
    EXPECT_EQ(info.bfScanButton, 1);
    EXPECT_EQ(info.bfNoPaper, 0);
    EXPECT_EQ(info.bfTop, 0);
    EXPECT_EQ(info.bfReserved0, 0x1F);
    EXPECT_EQ(info.bfReserved2, 3);
    ASSERT_TRUE(DecodeAdfInfo(std::vector<uint8_t>{0xC0, 0x70, 0, 0}, info));
    EXPECT_EQ(info.bfNoPaper, 1);
    EXPECT_EQ(info.bfTop, 1);
    EXPECT_EQ(info.bfCalibReset1, 1);
    EXPECT_EQ(info.bfCalibReset2, 1);
    EXPECT_EQ(info.bfNoNextSheet, 1);
    EXPECT_FALSE(DecodeAdfInfo(std::vector<uint8_t>{0x20, 0x01, 0}, info));
}

} // namespace
