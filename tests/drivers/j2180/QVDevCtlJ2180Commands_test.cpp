// The J2180's command layer on the simulated scanner: the bytes of every command, the
// window blocks, the refusals that send nothing, a refusal with a clean status, the
// request-end bit, the over-scan of the J2180i's multi-scan and the button latch.
#include <gtest/gtest.h>

#include <functional>

#include "drivers/j2180/J2180WindowBlock.h"
#include "tests/drivers/j2180/J2180Fixture.h"

namespace qv::test {
namespace {

using Fault = sim::SimEscapeFault;

// The transcript is cleared last, after opening and the firmware start, so that each test sees
// just the traffic it causes itself.
class J2180Commands : public J2180Test {
protected:
    void SetUp() override
    {
        J2180Test::SetUp();
        Open();
        RunMainFirmwareOnUsbPower();
        Model().ClearTranscript();
    }
};

TEST_F(J2180Commands, GoldenBytes)
{
    const uint8_t agc[28] = {};
    const uint8_t head[14] = {};
    // 8912 words of 16 bits make the 17824 bytes that the table upload at the end of the test
    // sends.
    const std::vector<uint16_t> table(8912);
    uint8_t buffer[256];
    uint32_t got = 0;
    J620_DEVICE_STATUS status;
    J620_HARDWARE_INFO info;
    J2180_ADF_INFO adf;
    J620_ADF_IMAGE_INFO len;
    _J620_THERMISTOR_INFO t;
    struct Case {
        // The script is the expected transcript. Entries with > go to the scanner and those with <
        // come back, in hex; a long transfer is recorded by its length alone, such as >[28]. The
        // reply 06 accepts a step.
        const char* name;
        std::function<QVResult()> call;
        std::vector<std::string> script;
    };
    // Most commands wait for a 06 after the command bytes and another after their parameter, but
    // the status, ADF, identity and image length reads get their data at once. Showing optical
    // error 7 sends 1BE4 with 02 07, while clearing it goes through the power LED command 1BE1
    // with 01. The EEPROM write sends address 30, length 02 and then the data 01 02.
    const std::vector<Case> cases = {
        {"hardware status", [&] { return dev->GetHardwareStatus(&status); }, {">1B03", "<1900"}},
        // The feeder is empty: no paper, and no further sheet at the feed position.
        {"ADF information", [&] { return dev->GetADFInformation(&adf); }, {">1B33", "<40400000"}},
        {"thermistor", [&] { return dev->GetThermistor(&t); }, {">1BB5", "<06", "<1E00"}},
        {"lamp on", [&] { return dev->LampControl(true); }, {">1BD0", "<06", ">01", "<06"}},
        {"paper eject", [&] { return dev->PaperControl(false); }, {">1BD4", "<06", ">00", "<06"}},
        {"power LED", [&] { return dev->PowerLEDCtl(3); }, {">1BE1", "<06", ">03", "<06"}},
        {"optical error 7", [&] { return dev->ShowOpticalErr(7); }, {">1BE4", "<06", ">0207", "<06"}},
        {"optical error cleared", [&] { return dev->ShowOpticalErr(0); }, {">1BE1", "<06", ">01", "<06"}},
        {"paper length on", [&] { return dev->ModeSelectPaperLengthDetec(true); }, {">1BB2", "<06", ">01", "<06"}},
        {"over-scan on", [&] { return dev->ModeSelectOverScan(true); }, {">1BB3", "<06", ">03", "<06"}},
        {"job end", [&] { return dev->JobEnd(); }, {">1B65", "<06"}},
        {"factory write", [&] { return dev->WriteFactoryClb(2); }, {">1B56", "<06", ">02", "<06"}},
        {"bracket start", [&] { return dev->SendAgcShdStartEnd(0); }, {">1BC2", "<06", ">00", "<06"}},
        {"bracket end", [&] { return dev->SendAgcShdStartEnd(1); }, {">1BC2", "<06", ">01", "<06"}},
        {"gain upload", [&] { return dev->SendAGCParameter(agc, 28); }, {">1BC6", "<06", ">[28]", "<06"}},
        {"EEPROM write 2", [&] { return dev->E2TWrite(0x30, 2, "\x01\x02"); }, {">1B14", "<06", ">30020102", "<06"}},
        {"EEPROM commit", [&] { return dev->E2PWrite(); }, {">1B34", "<06"}},
        {"second EEPROM init", [&] { return dev->SecondE2TInitialize(); }, {">1B44", "<06"}},
        {"second EEPROM read", [&] { return dev->SecondE2TRead(buffer, 256, &got); }, {">1B64", "<[256]"}},
        {"cancel", [&] { return dev->CancelScan(); }, {">1B55", "<06"}},
        {"page start", [&] { return dev->StartGetImageDataOfPage(); }, {">1BD6", "<06"}},
        {"identity", [&] { return dev->GetHardwareInfo(&info); }, {">1B13", "<[28]"}},
        {"image length", [&] { return dev->GetImageLenInfo(&len); }, {">1B43", "<00000000000000000000"}},
        {"switch to boot", [&] { return dev->SwitchFirmware(0); }, {">1B17", "<06"}},
    };
    // The cases share one device and run in table order, so the transcript is emptied before each
    // call to keep earlier traffic out of the comparison.
    for (const Case& c : cases) {
        Model().ClearTranscript();
        EXPECT_EQ(c.call(), 0u) << c.name;
        EXPECT_EQ(Trace(), c.script) << c.name;
    }
    // The black table with its header in two transfers (the window names the table's size).
    J2180_WINDOW_INFO w{};
    w.uiXRes = 300;
    w.ulLength = w.uiDMALines = 1;
    ASSERT_EQ(dev->SetWindow(&w, J620_WND_SEND_SHADING_PARAMS, 17824), 0u);
    Model().ClearTranscript();
    // The header and the table go out back to back, with a single 06 after both. A status read
    // between them would break the exchange.
    EXPECT_EQ(dev->SendShdB(head, 14, table.data(), 17824), 0u);
    EXPECT_EQ(Trace(), (std::vector<std::string>{">1BC3", "<06", ">0000000000000000000000000000", ">[17824]", "<06"}));
}

TEST(J2180WindowBlock, Layouts)
{
    // The values are chosen so that the two bytes of most fields differ, which shows a swapped
    // byte order.
    J2180_WINDOW_INFO scan{};
    scan.uiXRes = 301;
    scan.uiYRes = 200;
    scan.ulULX = 0x0102;
    scan.ulULY = 0x0304;
    scan.ulLength = 0x1234;
    scan.uiDMALines = 0x0105;
    const auto b = j2180::BuildWindowBlock(J620_WND_SCAN, scan);
    // The whole 72-byte block is compared, so every byte not set below must be zero. Byte 7 holds
    // 64, the length of what follows the first 8 bytes.
    std::array<uint8_t, 72> expected{};
    expected[7] = 64;
    expected[10] = 0x01, expected[11] = 0x2D; // 301
    expected[12] = 0x00, expected[13] = 0xC8;
    expected[16] = 0x01, expected[17] = 0x02;
    expected[20] = 0x03, expected[21] = 0x04;
    expected[24] = 0x14, expected[25] = 0xF0; // 5360
    expected[28] = 0x12, expected[29] = 0x34;
    expected[33] = 5, expected[34] = 8;
    expected[49] = 0x80, expected[50] = 0x80, expected[51] = 0x01;
    // Byte order changes within the block: resolution, position and size are high byte first, but
    // this count is low byte first. The smaller of 0x1234 and 0x0105 is 0x0105, stored as 05 01.
    expected[52] = 0x05, expected[53] = 0x01; // the smaller of length and DMA lines, low byte first
    EXPECT_EQ(b, expected);

    // A gain window asked for at 200 dpi is built for 300: 01 2C in both resolution fields, and 2C
    // 01, low byte first, at 58. Its length becomes 1 although the input leaves it at zero.
    J2180_WINDOW_INFO agc{};
    agc.uiXRes = 200;
    const auto a = j2180::BuildWindowBlock(J620_WND_AGC, agc);
    EXPECT_EQ((std::array<uint8_t, 4>{a[10], a[11], a[12], a[13]}), (std::array<uint8_t, 4>{0x01, 0x2C, 0x01, 0x2C}));
    EXPECT_EQ(a[24] << 8 | a[25], 3160);
    EXPECT_EQ(a[29], 1);
    EXPECT_EQ(a[34], 16);
    EXPECT_EQ((std::array<uint8_t, 2>{a[58], a[59]}), (std::array<uint8_t, 2>{0x2C, 0x01}));

    // A shading window at 600 dpi has 800 in the vertical resolution field, though the input
    // leaves that at zero. The horizontal 600 is repeated at bytes 58 and 59, low byte first.
    J2180_WINDOW_INFO shd{};
    shd.uiXRes = 600;
    shd.ulLength = 80;
    shd.uiDMALines = 80;
    const auto s = j2180::BuildWindowBlock(J620_WND_SHADING, shd);
    EXPECT_EQ(s[12] << 8 | s[13], 800);
    EXPECT_EQ(s[24] << 8 | s[25], 5360);
    EXPECT_EQ(s[52], 80);
    EXPECT_EQ(s[58] | s[59] << 8, 600);
    // The size is given in bytes but stored in 16-bit words, high byte first over four bytes. An
    // odd size is rounded down, so 9 becomes 4.
    const auto p = j2180::BuildWindowBlock(J620_WND_SEND_SHADING_PARAMS, shd, 9);
    EXPECT_EQ((std::array<uint8_t, 4>{p[22], p[23], p[24], p[25]}), (std::array<uint8_t, 4>{0, 0, 0, 4}));
}

// These arguments must be refused before a single byte is sent, which the empty transcript proves
// after all the calls. A command sent with a bad length could leave the two sides waiting for
// different amounts of data.
TEST_F(J2180Commands, RefusedArgumentsSendNothing)
{
    char data[256] = {};
    // Larger than any length passed below, so the refusals come from the length, type or
    // resolution and not from a small buffer.
    uint8_t buffer[31808];
    J2180_WINDOW_INFO w{};
    w.uiXRes = 300;
    // The EEPROM writes carry their length in one byte, so 256 would not fit. The 27-byte read is
    // one short of the 28 that type 1 takes, and 17824 bytes is the table length for 300 dpi, not
    // for 600.
    const std::vector<std::pair<const char*, std::function<QVResult()>>> cases = {
        {"EEPROM write of 256", [&] { return dev->E2TWrite(0, 256, data); }},
        {"second EEPROM write of 256", [&] { return dev->SecondE2TWrite(0, 256, data); }},
        {"factory type 5", [&] { return dev->WriteFactoryClb(5); }},
        {"bracket phase 2", [&] { return dev->SendAgcShdStartEnd(2); }},
        {"window type 4", [&] { return dev->SetWindow(&w, enmJ620WndDescType(4), 0); }},
        {"switch mode 2", [&] { return dev->SwitchFirmware(2); }},
        {"type 3 at 600 with the 300 length", [&] { return dev->GetFactoryClbData(true, 3, 600, buffer, 17824); }},
        {"type 1 of 27 bytes", [&] { return dev->GetFactoryClbData(true, 1, 300, buffer, 27); }},
        {"resolution 400", [&] { return dev->GetFactoryClbData(true, 1, 400, buffer, 28); }},
        {"empty tone table", [&] { return dev->SendLUT(data, 0); }},
    };
    for (const auto& [name, call] : cases)
        EXPECT_EQ(call(), kQVErrArgument) << name;
    EXPECT_TRUE(Trace().empty());
    // The argument checks come before the device check.
    dev->m_bDeviceCreated = false;
    // With the device marked as not created, a bad argument still gives the argument error. JobEnd
    // takes no argument and so reaches the device check.
    EXPECT_EQ(dev->WriteFactoryClb(5), kQVErrArgument);
    EXPECT_EQ(dev->SendAgcShdStartEnd(2), kQVErrArgument);
    EXPECT_EQ(dev->JobEnd(), kQVErrDeviceNotCreated);
}

// After a refusal, 15, the host asks for the hardware status with 1B03. When that shows no error,
// the command still fails, with 0xD004001A, and the exchange stops there.
TEST_F(J2180Commands, RefusalWithACleanStatusFailsAndSendsNothingMore)
{
    J2180_WINDOW_INFO w{};
    w.uiXRes = 300;
    const uint8_t agc[28] = {};
    uint8_t buffer[28];
    struct Case {
        const char* name;
        uint8_t op;
        Fault::At at;
        std::function<QVResult()> call;
        std::vector<std::string> script;
    };
    // The fault is tied to the second command byte, such as 0xD1 for 1BD1. A first-status fault
    // refuses the command itself, so no parameter follows. A final-status fault refuses what came
    // after it: the 72-byte window block, or the type byte of the factory read, in which case no
    // data is fetched.
    const std::vector<Case> cases = {
        {"window", 0xD1, Fault::At::kFirstStatus, [&] { return dev->SetWindow(&w, J620_WND_AGC, 0); },
         {">1BD1", "<15", ">1B03", "<1900"}},
        {"window after its block", 0xD1, Fault::At::kFinalStatus, [&] { return dev->SetWindow(&w, J620_WND_AGC, 0); },
         {">1BD1", "<06", ">[72]", "<15", ">1B03", "<1900"}},
        {"gain upload", 0xC6, Fault::At::kFirstStatus, [&] { return dev->SendAGCParameter(agc, 28); },
         {">1BC6", "<15", ">1B03", "<1900"}},
        {"factory write", 0x56, Fault::At::kFirstStatus, [&] { return dev->WriteFactoryClb(1); },
         {">1B56", "<15", ">1B03", "<1900"}},
        {"bracket", 0xC2, Fault::At::kFirstStatus, [&] { return dev->SendAgcShdStartEnd(0); },
         {">1BC2", "<15", ">1B03", "<1900"}},
        {"factory read", 0x66, Fault::At::kFinalStatus,
         [&] { return dev->GetFactoryClbData(false, 1, 300, buffer, 28); },
         {">1B66", "<06", ">01", "<15", ">1B03", "<1900"}},
        {"job end", 0x65, Fault::At::kFirstStatus, [&] { return dev->JobEnd(); }, {">1B65", "<15", ">1B03", "<1900"}},
    };
    for (const Case& c : cases) {
        Model().ClearTranscript();
        Model().ScriptFault({Fault::Kind::kNak, c.op, 0, c.at});
        EXPECT_EQ(c.call(), 0xD004001Au) << c.name;
        EXPECT_EQ(Trace(), c.script) << c.name;
    }
    // With an error byte the refusal names the device's condition.
    Model().ScriptFault({Fault::Kind::kNak, 0x65, 0, Fault::At::kFirstStatus, 0x48});
    // The status now reports 0x48, which GetProperError turns into 0xD0040060.
    EXPECT_EQ(dev->JobEnd(), 0xD0040060u);
}

// The reply is one byte short, 17823 instead of 17824, yet the closing 06 is still read before the
// call returns 0xD0020008. Left unread, that status would be taken for the answer to the next
// command.
TEST_F(J2180Commands, FactoryReadChecksItsLengthAfterTheStatus)
{
    SetFactory(Factory::kValid, Factory::kValid);
    std::vector<uint8_t> table(17824);
    J2180_WINDOW_INFO w{};
    w.uiXRes = 300;
    // The reads below that pass false do not send a window, so it has to be set here first.
    ASSERT_EQ(dev->SetWindow(&w, J620_WND_AGC, 0), 0u);
    Model().ClearTranscript();
    Model().ScriptFault({Fault::Kind::kShortReply, 0x66, 0, Fault::At::kReply, 0, 0, 17823});
    EXPECT_EQ(dev->GetFactoryClbData(false, 4, 300, table.data(), 17824), 0xD0020008u);
    EXPECT_EQ(Trace(), (std::vector<std::string>{">1B66", "<06", ">04", "<06", "<[17823]", "<06"}));
    // With the window first, the whole exchange.
    Model().ClearTranscript();
    // Passing true makes the read send its own window first, which adds the 1BD1 exchange in front
    // of 1B66.
    EXPECT_EQ(dev->GetFactoryClbData(true, 1, 600, table.data(), 28), 0u);
    EXPECT_EQ(Trace(), (std::vector<std::string>{">1BD1", "<06", ">[72]", "<06", ">1B66", "<06", ">01", "<06",
                                                 "<[28]", "<06"}));
}

TEST_F(J2180Commands, ImageLengthCarriesTheRequestEnd)
{
    // The second byte carries the request-end bit, and the next two, 01 02, are the first length,
    // high byte first: 0x0102.
    Model().SetImageLenReply({0x00, 0x01, 0x01, 0x02, 0, 0, 0, 0, 0, 0});
    J620_ADF_IMAGE_INFO len;
    ASSERT_EQ(dev->GetImageLenInfo(&len), 0u);
    EXPECT_EQ(len.bfReqEnd, 1);
    // Summing the other flags shows that the bit landed in the request-end field and in none of
    // these.
    EXPECT_EQ(len.bfEmpty + len.bfTop + len.bfADFCoverOpen2 + len.bfHobberEmpty + len.bfEndPaper, 0);
    EXPECT_EQ(len.wImageLength[0], 0x0102);
}

TEST_F(J2180Commands, ProperErrorRows)
{
    // Device codes map to error results, and an unknown one such as 0x99 becomes the general
    // 0xD004001A. Of the transport results, 0xD0020006 is also turned into that code, while
    // 0xD0020004 passes through unchanged. Zero stays zero, so success is not turned into an
    // error.
    const std::pair<uint32_t, uint32_t> rows[] = {
        {0x48, 0xD0040060}, {0x49, 0xD0040070}, {0x42, 0xD0040006}, {0x44, 0xD0040005}, {0x45, 0xD0040007},
        {0x82, 0xD004000F}, {0x11, 0xD004000D}, {0x20, 0xD0040019}, {0xD0020006, 0xD004001A},
        {0xD0020004, 0xD0020004}, {0x99, 0xD004001A}, {0, 0},
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(dev->GetProperError(in), out) << std::hex << in;
}

// The same preparation for product 0x1447. The transcript is not cleared, because the test below
// looks at the scanner's state and not at the bytes sent.
class J2180iCommands : public J2180iTest {
protected:
    void SetUp() override
    {
        J2180iTest::SetUp();
        Open();
        RunMainFirmwareOnUsbPower();
    }
};

TEST_F(J2180iCommands, OverScanOfTheMultiScan)
{
    // The lowest bit follows the on argument and 2 is set in every row. Size code 0x8001, for
    // which isMultiScan is true, adds 4: on gives 7 instead of 3, and off gives 6 instead of 2.
    struct Case {
        uint32_t pageSize;
        bool on;
        int sent;
    } cases[] = {{0x8001, true, 7}, {0x8001, false, 6}, {0x8003, true, 3}, {0x8003, false, 2}};
    for (const Case& c : cases) {
        dev->m_stProp.PAGES_SIZE_CODE = c.pageSize;
        ASSERT_EQ(dev->ModeSelectOverScan(c.on), 0u);
        EXPECT_EQ(Model().OverScan(), c.sent) << std::hex << c.pageSize << c.on;
        EXPECT_EQ(dev->isMultiScan(), c.pageSize == 0x8001);
    }
}

// A press stays visible after the button is let go, so a caller that polls slowly still sees it.
// The mask 0x05 takes in both the press and the long press.
TEST_F(J2180Commands, ButtonLatchLastsThreeSeconds)
{
    const auto read = [&] {
        J2180_ADF_INFO adf{};
        EXPECT_EQ(dev->GetADFInformation(&adf), 0u);
        return adf.byStatus1 & 0x05;
    };
    clock->Advance(std::chrono::seconds(100)); // a clock that has run for a while
    Model().SetAdf(false, false, true);
    Model().WithJ2180([](sim::SimJ2180Part& j, sim::SimEscapeSensor&) { j.longPress = true; });
    EXPECT_EQ(read(), 0x05);
    Model().WithJ2180([](sim::SimJ2180Part& j, sim::SimEscapeSensor&) { j.longPress = false; });
    EXPECT_EQ(read(), 0x05); // the long press stays with the press
    Model().SetAdf(false, false, false);
    // The press is still reported at exactly 3 seconds and gone at 4. The read at 3 seconds does
    // not extend it, or the last read would still show the press.
    clock->Advance(std::chrono::seconds(3));
    EXPECT_EQ(read(), 0x05);
    clock->Advance(std::chrono::seconds(1));
    EXPECT_EQ(read(), 0x00);
    // An expired press leaves the time at 0, not at the UINT64_MAX of a fresh object.
    EXPECT_EQ(dev->m_ulButtonPressTime, 0u);
}

} // namespace
} // namespace qv::test
