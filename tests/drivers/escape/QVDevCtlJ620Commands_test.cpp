// The device commands of the J620 class on the simulated scanner: the memories, the
// identity and ADF replies, argument checks, and the mode, lamp, paper and LED controls.
#include <functional>

#include "EscapeFixture.h"

namespace qv::test {
namespace {

using Fault = sim::SimEscapeFault;

class J620Commands : public EscapeTest {
protected:
    // The model is put into its main firmware before the device is opened, so these tests send
    // their commands without going through a firmware download.
    void SetUp() override
    {
        EscapeTest::SetUp();
        Model().SetMainFirmware(true);
        Open();
    }
};

TEST_F(J620Commands, EepromReadCopiesWhatIsAskedAndLogsTheWholeImage)
{
    std::array<uint8_t, 256> image;
    // The values descend, so all 256 bytes are different and none equals its own index. A copy
    // that starts at the wrong offset therefore cannot match.
    for (int i = 0; i < 256; ++i)
        image[i] = uint8_t(255 - i);
    Model().SetEeprom(image);
    char buffer[512];
    // The filler shows where the copy ends: byte 100 of the image is 155, so if it were still
    // copied the 0x5A at that place would be gone.
    std::memset(buffer, 0x5A, sizeof buffer);
    uint32_t copied = 99;
    ASSERT_EQ(dev->E2TRead(buffer, 100, &copied), 0u);
    EXPECT_EQ(copied, 100u);
    EXPECT_EQ(std::memcmp(buffer, image.data(), 100), 0);
    EXPECT_EQ(uint8_t(buffer[100]), 0x5A);
    // Only 100 bytes were asked for, yet the trace area holds all 256, so the log does not depend
    // on the caller's length.
    EXPECT_EQ(std::memcmp(TraceRingBase() + kTrcHdrEeprom, image.data(), 256), 0);
    // The received trace keeps the count 4 and the first four bytes only.
    const auto received = Ring(0x202);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().data, Bytes({4, 0, 0, 0, 255, 254, 253, 252}));

    // A request larger than the memory is cut to its 256 bytes and still succeeds, and the count
    // tells the caller how much is valid.
    ASSERT_EQ(dev->E2TRead(buffer, 512, &copied), 0u);
    EXPECT_EQ(copied, 256u);
    EXPECT_EQ(dev->E2TRead(nullptr, 512, &copied), 0xD0000001u);
    EXPECT_EQ(dev->E2TRead(buffer, 512, nullptr), 0xD0000001u);
}

TEST_F(J620Commands, MemoryWritesTravelAsBlocksAndLastOnlyOnceStored)
{
    std::vector<char> data(256);
    for (int i = 0; i < 256; ++i)
        data[size_t(i)] = char(i);
    // The length travels in one byte, so 255 is the largest block and 256 is refused. Like the
    // null pointer, it is turned down before anything is sent, which the empty transcript shows.
    EXPECT_EQ(dev->SecondE2TWrite(0, 256, data.data()), 0xD0000001u);
    EXPECT_EQ(dev->E2TWrite(0, 4, nullptr), 0xD0000001u);
    EXPECT_TRUE(Model().Transcript().empty());

    ASSERT_EQ(dev->SecondE2TWrite(0, 255, data.data()), 0u);
    const auto transcript = Model().Transcript();
    // The four entries are the command, its acknowledgement, the data block and its
    // acknowledgement. The block at index 2 is the offset byte, the length byte and 255 data
    // bytes, 257 in all, so its last byte is data[254].
    ASSERT_EQ(transcript.size(), 4u);
    ASSERT_EQ(transcript[2].bytes.size(), 257u);
    EXPECT_EQ(transcript[2].bytes[0], 0);
    EXPECT_EQ(transcript[2].bytes[1], 255);
    EXPECT_EQ(transcript[2].bytes[256], 254);
    // The last byte of the memory needs a write of its own, because a single block cannot cover
    // all 256. Offset 255 with length 1 ends exactly at the end of the memory.
    ASSERT_EQ(dev->SecondE2TWrite(255, 1, data.data() + 255), 0u);
    EXPECT_EQ(Model().SecondEeprom()[255], 255);

    const char date[3] = {27, 1, 15};
    // The three bytes go to 96, 97 and 98. The working copy changes at once while the committed
    // copy still has 0 at 97; E2PWrite is what makes the change last through the power cycle
    // below.
    ASSERT_EQ(dev->E2TWrite(96, 3, date), 0u);
    EXPECT_EQ(Model().Eeprom()[97], 1);
    EXPECT_EQ(Model().CommittedEeprom()[97], 0);
    ASSERT_EQ(dev->E2PWrite(), 0u);
    Model().PowerCycle();
    EXPECT_EQ(Model().Eeprom()[98], 15);
    EXPECT_EQ(Model().SecondEeprom()[200], 200);

    uint8_t second[256];
    uint32_t copied = 0;
    // The main firmware is set again after the power cycle, before further commands are sent.
    Model().SetMainFirmware(true);
    ASSERT_EQ(dev->SecondE2TRead(second, 256, &copied), 0u);
    EXPECT_EQ(copied, 256u);
    EXPECT_EQ(second[17], 17);
    // Byte 17 was just read as 17, so finding 0xFF there shows that the initialisation overwrote
    // the stored data.
    ASSERT_EQ(dev->SecondE2TInitialize(), 0u);
    EXPECT_EQ(Model().SecondEeprom()[17], 0xFF);
}

TEST_F(J620Commands, IdentityNeedsTwentyEightBytesAndKeepsTheRevision)
{
    J620_HARDWARE_INFO info;
    // A reply one byte short is refused as a whole: the kept revision stays empty and is filled
    // only by the 28-byte reply. The vendor and product texts keep their trailing spaces, so
    // comparisons must include the padding.
    Model().SetHardwareInfoLength(27);
    EXPECT_EQ(dev->GetHardwareInfo(&info), 0xD0020004u);
    EXPECT_STREQ(dev->m_szFirmRevision, "");
    Model().SetHardwareInfoLength(28);
    Model().SetRevision("0C07");
    ASSERT_EQ(dev->GetHardwareInfo(&info), 0u);
    EXPECT_STREQ(info.szVendor, "VELMORA ");
    EXPECT_STREQ(info.szProductID, "Quorvane J620   ");
    EXPECT_STREQ(dev->m_szFirmRevision, "0C07");
    EXPECT_EQ(dev->GetHardwareInfo(nullptr), 0xD0000001u);
}

TEST_F(J620Commands, AdfInformationAndItsMissingRecord)
{
    Model().LoadSheets(2);
    Model().SetAdf(true, false, true);
    J620_ADF_INFO info{};
    // The reserved field is set beforehand to show that the call leaves it as the caller had it.
    info.bfReserved2 = 2;
    ASSERT_EQ(dev->GetADFInformation(&info), 0u);
    EXPECT_EQ(info.bfADFCoverOpen, 1);
    EXPECT_EQ(info.bfScanButton, 1);
    EXPECT_EQ(info.bfNoPaper, 0);
    EXPECT_EQ(info.bfReserved2, 2);
    EXPECT_EQ(Trace(), (std::vector<std::string>{">1B33", "<20010000"}));

    Model().ClearTranscript();
    EXPECT_EQ(dev->GetADFInformation(nullptr), 0xD0000001u);
    EXPECT_TRUE(Model().Transcript().empty());
    // The refused null pointer causes no traffic but is still logged. The record starts with the
    // result code in little-endian order, so 0xD0000001 appears as 01 00 00 D0.
    EXPECT_EQ(EventIds(), std::vector<uint32_t>{21000});
    EXPECT_EQ(EventRecords().back(), Bytes({0x01, 0x00, 0x00, 0xD0, 0, 0, 0x8E, 0}));
}

TEST_F(J620Commands, HardwareStatusErrorsBecomeEvents)
{
    struct Case {
        uint8_t error;
        std::vector<uint32_t> events;
    };
    // The last three codes raise no event, but the caller still gets them in the status. Reading
    // the status succeeds in every case, so an error shows only in ucErrorCode.
    const Case cases[] = {{0x42, {301}}, {0x44, {302}}, {0x45, {300}}, {0x15, {1000}}, {0x8D, {1100}},
                          {0x47, {}},    {0x40, {}},    {0x00, {}}};
    for (const Case& c : cases) {
        // Events pile up over the cases, so only the ids added after this count belong to the
        // current one.
        const size_t before = EventIds().size();
        Model().SetDeviceError(c.error);
        J620_DEVICE_STATUS status;
        ASSERT_EQ(dev->GetHardwareStatus(&status), 0u);
        EXPECT_EQ(status.ucErrorCode, c.error);
        const auto ids = EventIds();
        EXPECT_EQ(std::vector<uint32_t>(ids.begin() + long(before), ids.end()), c.events) << std::hex << int(c.error);
        if (!c.events.empty()) {
            EXPECT_EQ(EventRecords().back(), Bytes({0, 0, 0, 0, c.error, 0, 0x88, 0x20}));
        }
    }
}

TEST_F(J620Commands, ControlsReachTheDevice)
{
    struct Case {
        const char* name;
        std::function<QVResult(QVDevCtlJ620&)> run;
        std::function<int()> state;
        int expected;
    };
    // The cases run in this order on one device. Each "off" follows its "on", so it has a state to
    // change, and the eject comes after the feed. Over-scan reads back as 3 or 2, so "off" is not
    // zero.
    const Case cases[] = {
        {"paper length on", [](auto& d) { return d.ModeSelectPaperLengthDetec(true); },
         [&] { return Model().PaperLengthDetect(); }, 1},
        {"paper length off", [](auto& d) { return d.ModeSelectPaperLengthDetec(false); },
         [&] { return Model().PaperLengthDetect(); }, 0},
        {"over-scan on", [](auto& d) { return d.ModeSelectOverScan(true); }, [&] { return Model().OverScan(); }, 3},
        {"over-scan off", [](auto& d) { return d.ModeSelectOverScan(false); }, [&] { return Model().OverScan(); }, 2},
        {"double feed", [](auto& d) { return d.ModeSelectDoubleFeedDetec(0x89); },
         [&] { return Model().DoubleFeed(); }, 0x89},
        {"lamp on", [](auto& d) { return d.LampControl(true); }, [&] { return Model().Lamp(); }, 1},
        {"LED", [](auto& d) { return d.PowerLEDCtl(1); }, [&] { return Model().Led(); }, 1},
        {"optical error 3", [](auto& d) { return d.ShowOpticalErr(3); }, [&] { return Model().OpticalError(); }, 3},
        {"optical error cleared", [](auto& d) { return d.ShowOpticalErr(0); },
         [&] { return Model().OpticalError(); }, 0},
        {"feed a sheet", [](auto& d) { return d.PaperControl(true); }, [&] { return Model().SheetsLeft(); }, 0},
        {"eject", [](auto& d) { return d.PaperControl(false); }, [&] { return Model().SheetsLeft(); }, 0},
    };
    // One sheet is just enough: the feed takes it, the eject leaves the count at 0, and the feed
    // after the loop finds the hopper empty.
    Model().LoadSheets(1);
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(*dev), 0u) << c.name;
        EXPECT_EQ(c.state(), c.expected) << c.name;
    }
    // An empty hopper refuses the feed; the hardware status says why.
    EXPECT_EQ(dev->PaperControl(true), 0xD0040006u);
    EXPECT_EQ(dev->SwitchFirmware(2), 0xD0000001u);
    Model().ClearTranscript();
    ASSERT_EQ(dev->ShowOpticalErr(2), 0u);
    // The value goes out only after the command has been acknowledged, and it is acknowledged
    // separately.
    EXPECT_EQ(Trace(), (std::vector<std::string>{">1BE4", "<06", ">0202", "<06"}));
}

} // namespace
} // namespace qv::test
