// The device conditions behind a refusal, the error records, and the decoding of the
// status, identity and ADF replies.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/escape/EscapeProtocol.h"
#include "drivers/escape/EscapeReplies.h"

namespace {

using namespace qv::escape;

TEST(EscapeProtocol, ProperErrorCoversEveryErrorByteAndCode)
{
    struct Case {
        std::vector<uint32_t> inputs;
        uint32_t result;
    };
    const Case cases[] = {
        {{0}, 0},
        {{0xD0000001, 0xD0010003, 0xD0020001, 0xD0020003, 0xD0020004}, 0}, // unchanged
        {{0xD0040004, 0xD0040005, 0xD0040006, 0xD0040007, 0xD004000D, 0xD004000F, 0xD0040010, 0xD0040019,
          0xD004001A},
         0}, // unchanged
        {{0x41, 0x43}, 0xD0040004},
        {{0x42}, 0xD0040006},
        {{0x44}, 0xD0040005},
        {{0x45}, 0xD0040007},
        {{0x46}, 0xD0040010},
        {{0x47}, 0xD0040041},
        {{0x11, 0x16, 0x17, 0x81, 0x84, 0x85, 0x8A}, 0xD004000D},
        {{0x82, 0x8C}, 0xD004000F},
        {{0x18, 0x20, 0x21, 0x22, 0x83, 0x8B, 0x8D}, 0xD0040019},
        {{0x01, 0x12, 0x40, 0x48, 0x49, 0x80, 0xFF, 0xD0020002, 0xD0020005, 0xD0020006, 0xD0020007, 0xD0020008,
          0xD0040041, 0x100},
         0xD004001A},
    };
    for (const Case& c : cases)
        for (uint32_t in : c.inputs)
            EXPECT_EQ(ProperError(in), c.result ? c.result : in) << std::hex << in;
}

TEST(EscapeProtocol, ErrorRecordsHaveTheirLayouts)
{
    const auto t = TransferRecord(0xE000404F, true, 0x24, 0x98, 0x13);
    EXPECT_EQ(std::vector<uint8_t>(t.begin(), t.end()),
              (std::vector<uint8_t>{0x4F, 0x40, 0x00, 0xE0, 0x1B, 0x24, 0x98, 0x13}));
    const auto bare = LengthRecord(0xD0020008, false, 0, 0x84, 0x12, 100);
    EXPECT_EQ(std::vector<uint8_t>(bare.begin(), bare.end()),
              (std::vector<uint8_t>{0x08, 0x00, 0x02, 0xD0, 0, 0, 0x84, 0x12, 0, 0, 0, 0, 100, 0, 0, 0}));
    const auto s = StatusRecord(0x55, 0x00);
    EXPECT_EQ(std::vector<uint8_t>(s.begin(), s.end()),
              (std::vector<uint8_t>{0x07, 0x00, 0x02, 0xD0, 0x1B, 0x55, 0x9F, 0x10, 0x00, 0, 0, 0}));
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
    ASSERT_TRUE(DecodeDeviceStatus(std::vector<uint8_t>{0x10, 0x42}, s));
    EXPECT_EQ(s.bErrorFlag, 0);
    EXPECT_EQ(s.ucErrorCode, 0);
    EXPECT_EQ(s.bMainFirmware, 1);
    ASSERT_TRUE(DecodeDeviceStatus(std::vector<uint8_t>{0x49, 0}, s));
    EXPECT_EQ(s.bStatusBit6, 1);
    EXPECT_EQ(s.bUSBSpeedBit, 1);
    EXPECT_EQ(s.bUSBPowerBit, 1);
    EXPECT_FALSE(DecodeDeviceStatus(std::vector<uint8_t>{0x80}, s));
}

TEST(EscapeReplies, IdentityNeedsTwentyEightBytes)
{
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
