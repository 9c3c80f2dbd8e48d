// The command transaction against the simulated scanner: creation, identification,
// failures of each step, status handling, sense mapping through the device, the button
// poll and the device command log.
#include <ctime>
#include <functional>
#include <fstream>
#include <sstream>

#include "CmdBlockFixture.h"
#include "core/services/LogMode.h"
#include "devicectl/QVDevCtlCommandLog.h"

namespace qv::test {
namespace {

using sim::SimDevice;
using sim::SimSense;

// Packs the serial number big-endian into bytes 100 to 102, so 1234567 (0x12D687) is stored as 12
// D6 87 and bits above the 24th are lost. The creation test reads it back as "C34567": the 12
// hundred-thousands shrink to the letter C and 34567 follows. Bit 0x10 of byte 127 comes back as
// DEVICEINFOMATION 1.
std::vector<uint8_t> EepromWithSerial(uint32_t n, bool infoBit)
{
    std::vector<uint8_t> image(512, 0);
    image[100] = uint8_t(n >> 16);
    image[101] = uint8_t(n >> 8);
    image[102] = uint8_t(n);
    image[127] = infoBit ? 0x10 : 0;
    return image;
}

// Returns the whole log as one string. A log file that does not exist gives an empty string just
// as an empty file does, so a test that expects "" need not care which of the two it meets.
std::string ReadLog()
{
    std::ifstream in(QVDevCtlCommandLog::GetLogFilePath());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Switches the process-wide LOG_MODE on for one scope. The destructor sets it back to 0 even when
// an ASSERT leaves the test early, so that later tests do not log.
class LogModeOn {
public:
    LogModeOn() { LOG_MODE = 1; }
    ~LogModeOn() { LOG_MODE = 0; }
};

using QVDevCtl7342Create = CmdBlockTest;

TEST_F(QVDevCtl7342Create, ReadsIdentityCorrectionsSerialAndSetsTheFirstReadDate)
{
    Model().SetEeprom(EepromWithSerial(1234567, true));
    // Fourteen values of four bytes make the 56-byte reply. Bit 0x80 of the first byte is the sign
    // and the last two bytes are pairs of decimal digits: 80 01 25 00 gives -(1 * 10000 + 25 * 100
    // + 0) = -12500.
    std::vector<uint8_t> hosei;
    for (int i = 0; i < 14; ++i)
        hosei.insert(hosei.end(), {0x80, 0x01, 0x25, 0x00});
    Model().SetHoseiReply(hosei);
    // The first two bytes are sign and magnitude, not two's complement: 0x85 is -5 and 0x05 is 5.
    // The two positions follow as big-endian words, 0x0010 and 0x0100.
    Model().SetOffsetReply({0x85, 0x05, 0x00, 0x10, 0x01, 0x00});

    ASSERT_EQ(dev.CreateDevice(), 0u);
    EXPECT_EQ(std::string(dev.m_stProp.FIRMWARE_REVISION, 4), "1.05");
    EXPECT_STREQ(dev.m_stProp.DEVICE_SERIAL_NO, "C34567");
    EXPECT_EQ(dev.m_stProp.DEVICEINFOMATION, 1);
    EXPECT_EQ(dev.m_stHoseiParams.slFrontA, -12500);
    EXPECT_EQ(dev.m_stHoseiParams.slBackG, -12500);
    EXPECT_EQ(dev.m_stOffset.scOffsetFront, -5);
    EXPECT_EQ(dev.m_stOffset.scOffsetBack, 5);
    EXPECT_EQ(dev.m_stOffset.uiPositionOffsetFront, 0x10);
    EXPECT_EQ(dev.m_stOffset.uiPositionOffsetBack, 0x100);

    // The expected date is taken from the fixture's clock in local time, since a UTC date could be
    // a day off near midnight. tm_year counts from 1900 and tm_mon from 0, hence the % 100 and the
    // + 1 below.
    const std::time_t now = std::chrono::system_clock::to_time_t(clock->WallNow());
    std::tm local{};
    localtime_r(&now, &local);
    const auto date = Model().FirstReadDate();
    EXPECT_EQ(date[0], local.tm_year % 100);
    EXPECT_EQ(date[1], local.tm_mon + 1);
    EXPECT_EQ(date[2], local.tm_mday);

    uint8_t a = 0, b = 0, c = 0;
    ASSERT_EQ(dev.GetSelfTestDate(&a, &b, &c), 0u);
    EXPECT_EQ((std::array<uint8_t, 3>{a, b, c}), date);
}

TEST_F(QVDevCtl7342Create, RefusesAForeignDeviceAndClosesIt)
{
    struct Case {
        const char* vendor;
        const char* product;
        QVResult code;
    };
    // A wrong vendor gives code 1 and a wrong product code 2. The last row differs from the
    // accepted product only in its sixteenth character, so a comparison that stopped at the
    // visible name would let it through.
    const Case cases[] = {
        {"VELMORB ", "zk-7342RTW3     ", 0xD0040001},
        {"VELMORA ", "zk-7342RTW      ", 0xD0040002},
        {"VELMORA ", "zk-7342RTW3    X", 0xD0040002},
    };
    for (const Case& c : cases) {
        Model().SetVendor(c.vendor);
        Model().SetProduct(c.product);
        EXPECT_EQ(dev.CreateDevice(), c.code) << c.vendor << c.product;
        EXPECT_FALSE(dev.m_bDeviceCreated);
        EXPECT_FALSE(driver->bValid);
    }
}

TEST_F(QVDevCtl7342Create, WaitsWhileBusyOrNotReady)
{
    // Three busy answers and one not-ready sense (02/04/01) stand in the way of a good TEST UNIT
    // READY, so creation has to retry after both kinds of refusal. The slept time shows that it
    // pauses between the tries.
    Model().ScriptBusy(0x00, 3);
    Model().ScriptCheckCondition(0x00, SimSense{0x02, 0x04, 0x01});
    ASSERT_EQ(dev.CreateDevice(), 0u);
    EXPECT_GE(clock->Slept(), std::chrono::milliseconds(12));
}

TEST_F(QVDevCtl7342Create, GivesUpWhenTheDeviceStaysBusy)
{
    // Far more busy answers than the wait can use up, so that the time limit ends it and not the
    // end of the script.
    Model().ScriptBusy(0x00, 1000000);
    EXPECT_EQ(dev.CreateDevice(), 0xD0020005u);
    EXPECT_FALSE(dev.m_bDeviceCreated);
    EXPECT_GT(clock->Slept(), std::chrono::seconds(120));
}

using QVDevCtl7342Commands = CmdBlockTest;

// This test opens no device, yet the calls give argument codes and not the 0xD0010003 of an
// unopened one, so the arguments are judged first of all. The empty Received() at the end shows
// that no refused call sent even a command block.
TEST_F(QVDevCtl7342Commands, ArgumentChecksComeBeforeTheDevice)
{
    uint8_t buf[16];
    uint32_t got = 0;
    QV_IMAGEDATA_INFO info{};
    uint16_t length = 0;
    EXPECT_EQ(dev.Scan(0x40), 0xD0000001u);
    EXPECT_EQ(dev.GetImageData(0x01, buf, sizeof buf, &got), 0xD0000001u);
    EXPECT_EQ(dev.SendLUT(9, std::vector<uint8_t>(256)), 0xD0000001u);
    EXPECT_EQ(dev.SetWindow(nullptr, nullptr), 0xD0000001u);
    EXPECT_EQ(dev.GetImageDataInfo(0x40, &info), 0xD0000001u);
    EXPECT_EQ(dev.GetPaperLength(0x01, &length), 0xD0000001u);
    EXPECT_EQ(dev.DoClearCount(3), 0xD0000001u);
    const uint8_t page[8] = {0x40, 6, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(dev.ModeSelect(page), 0xD0030001u);
    EXPECT_TRUE(scanner->Received().empty());
}

TEST_F(QVDevCtl7342Commands, ADeviceNotOpenAnswers0003AndLogsNothing)
{
    LogModeOn logOn;
    // Opening the driver alone does not make the class usable. Logging is on, because an empty log
    // would prove nothing otherwise.
    ASSERT_EQ(driver->OpenDevice(), 0u);
    QV7342_SENSE sense;
    uint32_t c1, c2, c3;
    EXPECT_EQ(dev.TestUnitReady(), 0xD0010003u);
    EXPECT_EQ(dev.RequestSense(&sense), 0xD0010003u);
    EXPECT_EQ(dev.DoGetCount(&c1, &c2, &c3), 0xD0010003u);
    EXPECT_TRUE(scanner->Received().empty());
    EXPECT_EQ(ReadLog(), "");
}

struct TransferFaultCase {
    const char* name;
    // The number after the direction picks the transfer: with kOut, 0 hits the command block and 1
    // the data that follows it.
    SimDevice::Fault fault;
    QVResult code;
};

class QVDevCtl7342TransferFault : public CmdBlockTest, public ::testing::WithParamInterface<TransferFaultCase> {};

using K = SimDevice::FaultKind;
using D = SimDevice::Direction;

// Scan suits this test because it passes through all three steps: command block out, data out,
// status in. The fault is scripted after the transport is open, so that it is in place just before
// the scan's own transfers.
TEST_P(QVDevCtl7342TransferFault, MapsToItsStep)
{
    OpenTransportOnly();
    scanner->ScriptFault(GetParam().fault);
    EXPECT_EQ(dev.Scan(0x00), GetParam().code);
    // A transfer that failed leaves the transport's code; a cut status block is no transfer failure.
    EXPECT_EQ(dev.m_ulLastUSBError != 0, GetParam().fault.kind != K::kShortReply);
}

INSTANTIATE_TEST_SUITE_P(Steps, QVDevCtl7342TransferFault,
                         ::testing::Values(TransferFaultCase{"CommandBlock", {K::kStall, D::kOut, 0}, 0xD0020001},
                                           TransferFaultCase{"DataOut", {K::kStall, D::kOut, 1}, 0xD0020003},
                                           TransferFaultCase{"StatusStalls", {K::kStall, D::kIn, 0}, 0xD0020002},
                                           TransferFaultCase{"StatusCutShort", {K::kShortReply, D::kIn, 0, 12},
                                                             0xD0020002},
                                           TransferFaultCase{"Unplugged", {K::kUnplug, D::kIn, 0}, 0xD0020002}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QVDevCtl7342Commands, ShortRepliesAreReadFailuresAndNeverAButtonPress)
{
    OpenTransportOnly();
    Model().PressButton(5);
    Model().ScriptShortReply(0xC2, 4);
    // Starts as true so that the check below proves the failed poll cleared it.
    bool pressed = true;
    EXPECT_EQ(dev.DoButtonDectect(&pressed), 0xD0020004u);
    EXPECT_FALSE(pressed);
    EXPECT_TRUE(services.clicks.empty());

    // The exchange stays in step: the next poll sees the press.
    ASSERT_EQ(dev.DoButtonDectect(&pressed), 0u);
    EXPECT_TRUE(pressed);

    // Twenty bytes already hold the vendor, at 8 to 15, but not the revision at 32 to 35. The read
    // fails as a whole instead of passing on a partly filled record.
    Model().ScriptShortReply(0x12, 20);
    QV7342_HARDWARE_INFO info;
    EXPECT_EQ(dev.GetHardwareInfo(&info), 0xD0020004u);
    ASSERT_EQ(dev.GetHardwareInfo(&info), 0u);
    EXPECT_STREQ(info.szVendor, "VELMORA ");
}

// A reply that holds every byte its record reads is whole, however much was asked for;
// one byte less fails the read, and the exchange stays in step.
TEST_F(QVDevCtl7342Commands, RepliesNeedOnlyTheBytesTheirRecordReads)
{
    OpenTransportOnly();
    QV7342_SENSE sense;
    QV7342_HARDWARE_INFO info;
    QV7342_HARDWARE_STATUS status;
    struct Case {
        uint8_t opcode;
        // Bytes up to the last one the record takes: sense data is read up to its qualifier in
        // byte 13, which makes 14, and the inquiry up to the revision in bytes 32 to 35, which
        // makes 36.
        uint32_t used;
        std::function<QVResult()> run;
    };
    const Case cases[] = {
        {0x03, 14, [&] { return dev.RequestSense(&sense); }},
        {0x12, 36, [&] { return dev.GetHardwareInfo(&info); }},
        {0xC2, 7, [&] { return dev.GetHardwareStatus(&status); }},
    };
    // Each command runs three times: with just enough bytes, with one too few, and unscripted,
    // where success shows that the failed read left nothing behind for the next exchange.
    for (const Case& c : cases) {
        Model().ScriptShortReply(c.opcode, c.used);
        EXPECT_EQ(c.run(), 0u) << int(c.opcode);
        Model().ScriptShortReply(c.opcode, c.used - 1);
        EXPECT_EQ(c.run(), 0xD0020004u) << int(c.opcode);
        EXPECT_EQ(c.run(), 0u) << int(c.opcode);
    }
    Model().ScriptShortReply(0x12, 36);
    ASSERT_EQ(dev.GetHardwareInfo(&info), 0u);
    EXPECT_STREQ(info.szVendor, "VELMORA ");
    EXPECT_STREQ(info.szRevision, "1.05");

    // Compact sense data still carries the condition.
    Model().ScriptCheckCondition(0x31, SimSense{0x03, 0x80, 0x01});
    EXPECT_EQ(dev.PaperControl(true), 0xD0020005u);
    // GetProperError sends the REQUEST SENSE, so the cut must be scripted before that call. The
    // qualifier in byte 13 is the last byte kept, and it alone tells 03/80/01 from 03/80/02.
    Model().ScriptShortReply(0x03, 14);
    EXPECT_EQ(dev.GetProperError(), 0xD0040004u);
}

// A short reply that ends in CHECK CONDITION is the device's condition, not a read
// failure: its sense is still read and mapped.
TEST_F(QVDevCtl7342Commands, ShortReplyWithCheckConditionKeepsTheSense)
{
    OpenTransportOnly();
    // Both scripts act on the same INQUIRY: four bytes of data, then status 0x02. The status
    // decides, giving 0xD0020005 where the cut alone would give 0xD0020004.
    Model().ScriptCheckCondition(0x12, SimSense{0x03, 0x80, 0x02});
    Model().ScriptShortReply(0x12, 4);
    QV7342_HARDWARE_INFO info;
    EXPECT_EQ(dev.GetHardwareInfo(&info), 0xD0020005u);
    EXPECT_EQ(dev.m_ucLastStatus, 0x02);
    EXPECT_EQ(dev.DoCheckReturnError(0xD0020005), 0xD0040005u);
}

TEST_F(QVDevCtl7342Commands, CheckConditionStillDecodesTheReply)
{
    OpenTransportOnly();
    Model().ScriptCheckCondition(0x12, SimSense{0x05, 0x24, 0x00});
    QV7342_HARDWARE_INFO info;
    Model().SetVendor("VELMORA ");
    EXPECT_EQ(dev.GetHardwareInfo(&info), 0xD0020005u);
    EXPECT_EQ(dev.m_ucLastStatus, 0x02);
    EXPECT_EQ(dev.DoCheckReturnError(0xD0020005), 0xD0040012u);

    // With every byte 1, the first two form 0x0101 = 257 and each value is 257 * 10000 + 1 * 100 +
    // 1 = 2570101. The structure starts zeroed, so that figure can only come from the reply.
    Model().SetHoseiReply(std::vector<uint8_t>(56, 0x01));
    Model().ScriptCheckCondition(0x1C, SimSense{0x04, 0x00, 0x06});
    QV7342_HOSEI_PARAMS hosei{};
    EXPECT_EQ(dev.GetHoseiParams(&hosei), 0xD0020005u);
    EXPECT_EQ(hosei.slBackG, 2570101);
    EXPECT_EQ(dev.DoCheckReturnError(0xD0020005), 0xD004000Fu);
}

TEST_F(QVDevCtl7342Commands, CheckReturnErrorFollowsTheLastStatus)
{
    OpenTransportOnly();
    Model().ScriptBusy(0x00, 1);
    EXPECT_EQ(dev.TestUnitReady(), 0xD0020005u);
    // A busy status has no sense to fetch, so the code comes back unchanged.
    EXPECT_EQ(dev.DoCheckReturnError(0xD0020005), 0xD0020005u);

    Model().ScriptCheckCondition(0x00, SimSense{0x03, 0x80, 0x02});
    EXPECT_EQ(dev.TestUnitReady(), 0xD0020005u);
    EXPECT_EQ(dev.DoCheckReturnError(0xD0020005), 0xD0040005u);
    // The REQUEST SENSE replaced the status: asking again no longer finds the condition.
    EXPECT_EQ(dev.DoCheckReturnError(0xD0020005), 0xD0020005u);
    EXPECT_EQ(dev.DoCheckReturnError(0xD0040006), 0xD0040006u);
    EXPECT_EQ(dev.DoCheckReturnError(0), 0u);

    // Of the five DoCheckReturnError calls above, only the one right after the CHECK CONDITION may
    // send opcode 03.
    int senses = 0;
    for (const auto& op : Model().CommandTrace())
        senses += op == "03";
    EXPECT_EQ(senses, 1);
}

TEST_F(QVDevCtl7342Commands, SenseCombinationsReachTheUserCodes)
{
    OpenTransportOnly();
    struct Case {
        SimSense sense;
        QVResult code;
    };
    // Each triple is sense key, code and qualifier. The qualifier matters: 03/80/01 and 03/80/07
    // differ in nothing else. An all-zero sense still maps to an error, because the command itself
    // did fail.
    const Case cases[] = {
        {{0x03, 0x80, 0x01}, 0xD0040004}, {{0x03, 0x00, 0x03}, 0xD0040006}, {{0x03, 0x80, 0x07}, 0xD0040007},
        {{0x05, 0x2C, 0x01}, 0xD004001A}, {{0x00, 0x00, 0x00}, 0xD004000B}, {{0x0B, 0x45, 0x11}, 0xD0040017},
    };
    for (const Case& c : cases) {
        Model().ScriptCheckCondition(0x31, c.sense);
        EXPECT_EQ(dev.PaperControl(false), 0xD0020005u);
        EXPECT_EQ(dev.GetProperError(), c.code);
    }
}

TEST_F(QVDevCtl7342Commands, ButtonPressesReachTheScanJobController)
{
    OpenTransportOnly();
    // The press shows in two status replies, so two of the four polls report it, and each of those
    // hands the device over once.
    Model().PressButton(2);
    int pressedPolls = 0;
    for (int i = 0; i < 4; ++i) {
        bool pressed = false;
        ASSERT_EQ(dev.DoButtonDectect(&pressed), 0u);
        pressedPolls += pressed;
    }
    EXPECT_EQ(pressedPolls, 2);
    ASSERT_EQ(services.clicks.size(), 2u);
    EXPECT_EQ(services.clicks[0], &dev);
}

TEST_F(QVDevCtl7342Commands, CommandLogHoldsTheExchangeButNotTheIdlePolls)
{
    LogModeOn logOn;
    OpenTransportOnly();
    bool pressed;
    ASSERT_EQ(dev.DoButtonDectect(&pressed), 0u);
    EXPECT_EQ(ReadLog(), "");

    ASSERT_EQ(dev.TestUnitReady(), 0u);
    // Set by hand, with no job running: this flag alone turns the poll from an idle one into one
    // that is logged.
    dev.m_bScanning = true;
    ASSERT_EQ(dev.DoButtonDectect(&pressed), 0u);
    dev.m_bScanning = false;
    const std::string log = ReadLog();
    EXPECT_NE(log.find("[Command] :  Test Unit Ready\n"), std::string::npos) << log;
    EXPECT_NE(log.find("CDB       :  00 00 00 00 00 00 \n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Command] :  Get Hardware Status\n"), std::string::npos) << log;
    // Byte 8 asks for 0x0C = 12 bytes, more than the 7 that the status record needs.
    EXPECT_NE(log.find("CDB       :  C2 00 00 00 00 00 00 00 0C 00 \n"), std::string::npos) << log;
    EXPECT_NE(log.find("Status    :  0\n"), std::string::npos) << log;
}

TEST_F(QVDevCtl7342Commands, CommandLogKeepsTheCommandBlockOfAnExchangeThatFailsLater)
{
    LogModeOn logOn;
    OpenTransportOnly();
    // The command block goes out; the text after it does not.
    scanner->ScriptFault({K::kStall, D::kOut, 1});
    // The command block announces 0x10 = 16 bytes of data. Their transfer stalls, so the log has
    // neither a sent-data line nor a status line, only what was written before the failure.
    EXPECT_EQ(dev.DoClearCount(1), 0xD0020003u);
    const std::string log = ReadLog();
    EXPECT_NE(log.find("[Command] :  Do Clear Count\n"), std::string::npos) << log;
    EXPECT_NE(log.find("CDB       :  1D 00 00 00 10 00 \n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Data [Send]"), std::string::npos) << log;
    EXPECT_EQ(log.find("Status    :"), std::string::npos) << log;
}

} // namespace
} // namespace qv::test
