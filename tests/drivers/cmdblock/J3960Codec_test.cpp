// The kT900 and kT300 encodings: the hardware status by model and cloud switch, the USB
// page, the serial text, the time-zone bytes, the A3 length test, the kT300 page table and
// the fix-up table.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "drivers/cmdblock/J3960Codec.h"

namespace qv::cmdblock {
namespace {

// Gives the codec hand-built replies, numbers and table text and compares what comes back with
// fixed values, so no device takes part. StatusReply builds one 32-byte reply that the status test
// decodes again under different models and cloud settings; a field that differs between cases
// therefore comes from the options, not from the data. The remaining tests build their own input
// and can run in any order.
std::array<uint8_t, 32> StatusReply()
{
    std::array<uint8_t, 32> r{};
    r[2] = 0x80;  // sheet at the slot
    r[4] = 0x21;  // button, long press
    r[6] = 0x30;  // cloud enabled, asleep
    r[7] = 0xFB;  // detail -5
    r[16] = 0x44; // occupied, by the cloud service
    r[17] = 0xD0; // on battery, charging, off on battery
    r[18] = 0xFE; // level -2
    return r;
}

TEST(J3960Codec, HardwareStatusByModelAndCloudSwitch)
{
    const auto reply = StatusReply();
    struct Case {
        bool kT300;
        int cloud;
        std::optional<bool> occupy;
        bool paperSet, cloudBits, battery, occupied;
    };
    const Case cases[] = {
        {true, 0, std::nullopt, true, true, true, true},
        {false, 0, std::nullopt, false, true, false, true}, // the kT900 leaves the kT300 fields alone
        {true, 1, std::nullopt, true, false, true, true},   // the cloud bits read as clear
        {true, 0, false, true, true, true, false},           // "DeviceOccupy" decides
    };
    for (const Case& c : cases) {
        QV3960_HARDWARE_STATUS s;
        DecodeJ3960HardwareStatus(reply, {c.kT300, c.cloud, c.occupy}, &s);
        EXPECT_EQ(s.bPaperSet, c.paperSet);
        EXPECT_TRUE(s.bScanButton && s.bLongPress && s.bAutoSleep);
        EXPECT_EQ(s.slDetailCode, -5);
        EXPECT_EQ(s.bOccupied, c.occupied);
        EXPECT_EQ(s.bOccupiedByCloud, c.cloudBits);
        EXPECT_EQ(s.bCloudEnabled, c.cloudBits);
        EXPECT_EQ(s.bBatterySleep, c.battery);
        // With the kT900 the battery bytes are not taken over, so the level stays 0 and
        // BatteryState gives 1, while the same reply gives -2 and 4 on the kT300.
        EXPECT_EQ(s.slBatteryLevel, c.battery ? -2 : 0);
        EXPECT_EQ(BatteryState(s), c.battery ? 4u : 1u);
    }
    // Another cloud switch value leaves the caller's values; a short reply only what came.
    QV3960_HARDWARE_STATUS s;
    s.bCloudEnabled = true;
    // Eight bytes end at index 7, so bytes 16 to 18 are missing and the occupied and battery
    // fields must stay as they are in a fresh record.
    DecodeJ3960HardwareStatus(std::span(reply).first(8), {true, 2, std::nullopt}, &s);
    EXPECT_TRUE(s.bCloudEnabled);
    EXPECT_FALSE(s.bOccupied);
    EXPECT_EQ(s.slBatteryLevel, 0);
}

TEST(J3960Codec, UsbInformationPage)
{
    struct Case {
        uint8_t byte98;
        uint16_t version;
        uint8_t power;
    };
    // The low digit of byte 98 selects the version (3 gives 0x0300, 2 gives 0x0200, 7 gives
    // 0x0101) and bit 0x10 gives the power flag, which is why only 0x13 reports power.
    for (const Case& c : {Case{0x13, 0x0300, 1}, Case{0x02, 0x0200, 0}, Case{0x07, 0x0101, 0}}) {
        std::array<uint8_t, 144> page{};
        page[98] = c.byte98;
        page[120] = 0x10;
        J3960_DEVICE_STATUS s;
        bool gmt = false;
        DecodeUsbInfoPage(page, &s, &gmt);
        EXPECT_EQ(s.usUSBVersion, c.version);
        EXPECT_EQ(s.bUSBPower, c.power);
        EXPECT_TRUE(gmt);
    }
}

TEST(J3960Codec, SerialText)
{
    struct Case {
        std::array<uint8_t, 12> reply;
        const char* text;
    };
    // Bytes 0 to 3 hold a big-endian number. Its hundred-thousands become one character and the
    // other five digits follow: 1234567 splits into 12, written C, and 34567. 2999999 is the last
    // value that still converts, with 29 written Y.
    const Case cases[] = {
        {{0x00, 0x12, 0xD6, 0x87}, "C34567"},                          // 1234567
        {{0x00, 0x2D, 0xC6, 0xC0}, "------"},                          // 3000000
        {{0x00, 0x2D, 0xC6, 0xBF, 0, 0, 'K', 0, 0, 0}, "K\0\0\0Y99999"}, // 2999999 with a prefix
    };
    for (const Case& c : cases) {
        char text[11];
        // The fill makes the terminator check meaningful, since a missing NUL would leave an x
        // behind.
        std::memset(text, 'x', sizeof text);
        SerialText(c.reply, text);
        // A nonzero byte 6 puts four prefix bytes before the six characters. Their zeros are kept,
        // so the comparison goes by length and not up to the first NUL.
        const size_t n = c.reply[6] ? 10 : 6;
        EXPECT_EQ(std::string(text, n), std::string(c.text, n));
        EXPECT_EQ(text[n], '\0');
    }
}

TEST(J3960Codec, TimeZoneBytesAndFirmwareLimit)
{
    // The offset is negated and stored low byte first: 9 hours is 32400 seconds, and -32400 is
    // 0xFFFF8170.
    EXPECT_EQ(GmtOffsetBytes(9 * 3600), (std::array<uint8_t, 4>{0x70, 0x81, 0xFF, 0xFF}));
    EXPECT_EQ(GmtOffsetBytes(-5 * 3600), (std::array<uint8_t, 4>{0x50, 0x46, 0x00, 0x00}));
    struct Case {
        const char* revision;
        bool above;
    };
    // The limit itself, 0H00, does not count as above, letter case is ignored, and an earlier
    // character outweighs later ones, so 1000 is above.
    for (const Case& c : {Case{"0H01", true}, Case{"0h01", true}, Case{"0H00", false}, Case{"0G99", false},
                          Case{"1000", true}})
        EXPECT_EQ(FirmwareAboveGmtLimit(std::span<const char, 4>(c.revision, 4)), c.above) << c.revision;
}

TEST(J3960Codec, A3LengthAndKT300PageTable)
{
    EXPECT_TRUE(IsA3CarrierLengthJ3960(9000, 600));  // 381.0 mm
    EXPECT_FALSE(IsA3CarrierLengthJ3960(8500, 600)); // 359.8 mm
    EXPECT_FALSE(IsA3CarrierLengthJ3960(0, 600));
    struct Case {
        uint32_t code;
        uint16_t res;
        bool known;
        uint32_t width, length;
    };
    // Sizes are in 1/1200 inch whatever the resolution, as 8.5 inches at 300 gives 10200. The
    // resolution matters for 0x8001, which is much shorter at 600 than at 300.
    const Case cases[] = {
        {0x8001, 600, true, 10368, 17828}, {0x8001, 300, true, 10368, 42307}, {0x8003, 600, true, 10368, 42307},
        {53, 300, true, 10368, 4724},      {1, 300, true, 9936, 14032},       {6, 300, false, 0, 0},
        {0x8002, 300, true, 10200, 6599}, // 8.5 x 5.4999 inches, truncated
    };
    for (const Case& c : cases) {
        uint32_t w = 0, l = 0;
        EXPECT_EQ(KT300PageSize(c.code, c.res, 8.5, 5.4999, &w, &l), c.known) << c.code;
        if (c.known) {
            EXPECT_EQ(w, c.width) << c.code;
            EXPECT_EQ(l, c.length) << c.code;
        }
    }
}

TEST(J3960Codec, FixupTableLines)
{
    CSVDeviceInfo r;
    std::strcpy(r.szKey, "KT3A012345");
    // The first three lines must be passed over: a comment, a line one value short, and another
    // key. The fourth matches despite its surrounding blanks and carriage return, and it wins over
    // the later line with the same key.
    const char* table = "; KT3A012345,1,2,3,4,5,6,7,8,9\n"
                        "KT3A012345,1,2,3,4,5,6,7,8\n"
                        "KT3B012345,1,2,3,4,5,6,7,8,9\n"
                        "\t KT3A012345,86,4,9,8,88,c,8,1f,119 \r\n"
                        "KT3A012345,0,0,0,0,0,0,0,0,0\n";
    ASSERT_EQ(FixupTableLookup(table, &r), 0);
    // Values are read as hexadecimal and cut to one byte, so 119 becomes 0x19.
    EXPECT_EQ(std::vector<uint8_t>(r.ucValue, r.ucValue + 9),
              (std::vector<uint8_t>{0x86, 0x04, 0x09, 0x08, 0x88, 0x0C, 0x08, 0x1F, 0x19}));
    // The results differ by cause: 1 when no line has the key, -1 when there is no record to fill.
    EXPECT_EQ(FixupTableLookup("KT3B012345,1,2,3,4,5,6,7,8,9", &r), 1);
    EXPECT_EQ(FixupTableLookup(table, nullptr), -1);
}

} // namespace
} // namespace qv::cmdblock
