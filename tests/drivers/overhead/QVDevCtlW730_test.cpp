// The HW400 class on its simulated scanner: creation with the shading load and the camera
// thread, the text commands and what they answer, the status with its scan-request memory,
// the window, the mode pages, and the reads of the shading memory.
#include <dlfcn.h>

#include "core/apps/BundlePaths.h"
#include "core/services/ShellGlobals.h"
#include "drivers/cmdblock/CmdBlockFamilies.h"
#include "platform/syslog/SysLog.h"
#include "sim/camera/SimCameraWorld.h"
#include "W730Connect.h"

namespace qv::test {
namespace {

using namespace overhead;
using sim::SimW730Model;

// Most tests here call OpenTransportOnly(), so that a single command can be tried without the
// exchanges of a full creation. Tests of the creation itself use Create() or CreateDevice(), and
// the test of a device that is not created opens nothing at all. Pick the entry by what the test
// needs, because it decides which traffic the simulator has already recorded.
class HW400 : public FamilyTest<kHW400, QVDevCtlW730> {
protected:
    static void SetUpTestSuite()
    {
        // The handle is a global, so it is loaded only when it is still null, and nothing here
        // closes it.
        if (!gIPPDylib_MiniDriver)
            gIPPDylib_MiniDriver =
                ::dlopen(BundleFile("Contents/PlugIns/libIPP_dlib_ext_v7_0.so").c_str(), RTLD_NOW);
        ASSERT_NE(gIPPDylib_MiniDriver, nullptr);
    }
    // The cast is to a reference, so a model of another type throws std::bad_cast instead of
    // giving a null pointer.
    SimW730Model& Sim() { return dynamic_cast<SimW730Model&>(Model()); }
    // A fatal failure returns from this helper only; the test that called it runs on to its next
    // line.
    void Create() { ASSERT_NO_FATAL_FAILURE(CreateAndAwaitConnect(*binding->dev)); }
    // rfind with position 0 can match only at the start of the text, which makes it a prefix test.
    // The texts keep the order in which the simulator lists them.
    std::vector<std::string> TextsLike(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& t : Sim().Texts())
            if (t.rfind(prefix, 0) == 0)
                out.push_back(t);
        return out;
    }
};

TEST_F(HW400, CreateReadsTheIdentityLoadsTheShadingAndSwitchesTheIRLedOn)
{
    // The replies are set before Create(), since the creation is what reads them.
    Sim().SetDeviceIdReply({0x00, 0x2D, 0xC6, 0xBF, 0, 0, 0, 0, 0, 0, 0, 0});
    Sim().SetDeviceParam(0x85);
    Create();
    QVDevCtlW730& dev = Dev();
    EXPECT_EQ(std::string(dev.m_stProp.DEVICE_SERIAL_NO), "Y99999");
    // The length of 4 limits the comparison to the first four characters, whatever the field holds
    // behind them.
    EXPECT_EQ(std::string(dev.m_stProp.FIRMWARE_REVISION, 4), "1.05");
    EXPECT_EQ(dev.m_byDistortionPara, 0x85);
    EXPECT_EQ(Sim().DateParams().at(2), 1); // the virtual clock's January
    EXPECT_TRUE(Sim().IRLedOn());
    EXPECT_EQ(dev.m_nIRLEDState, 1);
    // The maps' conversion goes on after the connect; the scan start waits for it.
    dev.m_FirmImage.WaitW730Shading();
    // 5856 is 16 times 366, the width that the white header gives in the shading memory test
    // below.
    EXPECT_EQ(dev.m_FirmImage.m_W730ShdW.nSizeX, 5856);
    // The device keeps a camera calibration: it is stored, and the AGC it asks for waits
    // for a camera that is not there.
    CAMERA_AGC_INFO clb;
    dev.GetClbKavikCameraAGCInfo(&clb);
    EXPECT_EQ(clb.sAGC_White_X2, sim::SimCameraWorld::kWhite2X);
    EXPECT_EQ(dev.m_CameraMap.info.wSendReqAGC.load(), 3);
    EXPECT_TRUE(dev.m_bCameraThreadRun);
    // A running camera thread is not enough for a command to be taken: without a usable camera it
    // is refused.
    EXPECT_EQ(dev.Camera_SendKavikCameraCmd(CMD_CAMERA_IRLED_ON, true), kCameraNotUsable);
    binding->dev->ReleaseDevice();
    EXPECT_FALSE(dev.m_bCameraThreadRun);
    // The release has to join the thread and not just clear its flag, because destroying a
    // std::thread that is still joinable ends the process.
    EXPECT_FALSE(dev.m_thCameraThread.joinable());
}

TEST_F(HW400, CreateFailsOnAnotherProductText)
{
    // The rows differ only in the product text and the expected result, so the failure of the
    // second can come from the text alone. That text is padded with blanks to 16 characters.
    static const IdentityCase cases[] = {
        {0x128E, 40, nullptr, 0},
        {0x128E, 40, "Quorvane HW401  ", kQVErrBadProduct},
    };
    ExpectIdentities(cases);
}

TEST_F(HW400, AShortReplyFailsItsExchangeAndKeepsTheNextInStep)
{
    // The device id comes cut short of the serial bytes.
    Model().ScriptShortReply(0x1C, 6);
    binding->OpenTransportOnly();
    EXPECT_EQ(Dev().GetDeviceID(), kQVErrCmdDataIn);
    // The count starts at a value other than the expected one, so a call that reports success
    // without filling it is noticed. Bytes left over from the cut reply would show up here as a
    // wrong count.
    uint32_t count = 1;
    Sim().SetPageCount(10000);
    EXPECT_EQ(Dev().DoGetCount(&count, nullptr, nullptr), 0u);
    EXPECT_EQ(count, 10000u);
}

TEST_F(HW400, UnplugDuringCreationFailsIt)
{
    binding->scanner->ScriptFault({sim::SimDevice::FaultKind::kUnplug, sim::SimDevice::Direction::kIn, 12});
    // Any error code will do; what matters is that a creation broken off halfway leaves no camera
    // thread running.
    EXPECT_NE(binding->dev->CreateDevice(), 0u);
    EXPECT_FALSE(Dev().m_bCameraThreadRun);
}

TEST_F(HW400, SettingTextsAnswerAcceptedOrRefused)
{
    binding->OpenTransportOnly();
    QVDevCtlW730& dev = Dev();
    // The refusal is used up by one text: SetScan(1) fails and SetScan(2) then passes. The refused
    // text was still sent, so it appears in the list below.
    Sim().ScriptRefusal("SET SCAN        ");
    EXPECT_EQ(dev.SetScan(1), kQVErrGeneral);
    EXPECT_EQ(dev.SetScan(2), 0u);
    EXPECT_EQ(dev.SetTimerScan(0), 0u);
    dev.m_stProp.DARK_MODE = 1;
    EXPECT_EQ(dev.SetHighImageQuality(true), 0u);
    EXPECT_EQ(TextsLike("SET S"), (std::vector<std::string>{"SET SCAN        :1", "SET SCAN        :2",
                                                            "SET SCAN MODE   :35"}));
    EXPECT_EQ(TextsLike("SET T"), std::vector<std::string>{"SET TIMER SCAN  :0"});
}

TEST_F(HW400, PowerOffReadsTheCurrentCodeAndSendsTheNewOne)
{
    binding->OpenTransportOnly();
    // Worked through: 1890 minutes gives 126, which is 1890 / 15, and 3 minutes gives 127 with 6,
    // which is 3 x 2. Disabling gives 0xFF. 20 is no multiple of 15 and gives 8, the current 0x88
    // without its top bit. In all rows but the one for 3 minutes, the second byte equals the
    // current 30.
    struct Case {
        bool disable;
        uint32_t minutes;
        std::array<uint8_t, 2> sent;
    } cases[] = {{false, 1890, {126, 30}}, {false, 3, {127, 6}}, {true, 3, {0xFF, 30}}, {false, 20, {8, 30}}};
    for (const Case& c : cases) {
        // Each row starts from the same current code, since the row before has overwritten it.
        Sim().SetPowerOff(0x88, 30);
        EXPECT_EQ(Dev().DoSetPowerOff(c.disable, c.minutes), 0u);
        EXPECT_EQ(Sim().PowerOff(), c.sent) << c.minutes;
    }
}

TEST_F(HW400, LampOffTimeCountsOnTheClock)
{
    binding->OpenTransportOnly();
    QVDevCtlW730& dev = Dev();
    EXPECT_EQ(dev.GetTimeFromLED_OFF(), 60000); // no answer yet
    Sim().SetLampOff(0x01, 50);
    ASSERT_EQ(dev.DoGetTimeFromLampOff(dev.m_byLampOffTime), 0u);
    clock->Advance(std::chrono::milliseconds(1000));
    // The 50 read from the device counts as 5000 ms, and the second that has passed since makes
    // 6000.
    EXPECT_EQ(dev.GetTimeFromLED_OFF(), 6000);
    clock->Advance(std::chrono::seconds(120));
    // 126 s have now passed, but the result stops at 60000, the same value as with no answer.
    EXPECT_EQ(dev.GetTimeFromLED_OFF(), 60000);
    // A failed read leaves nothing behind.
    Model().ScriptShortReply(0x1C, 2);
    EXPECT_EQ(dev.DoGetTimeFromLampOff(dev.m_byLampOffTime), kQVErrCmdDataIn);
    // This check is the telling one: the time was already at 60000 before the failed read, so the
    // next line alone could not show that the old answer is gone.
    EXPECT_EQ(dev.m_byLampOffTime[0], 0);
    EXPECT_EQ(dev.GetTimeFromLED_OFF(), 60000);
}

TEST_F(HW400, BatchSwitchSendsOnlyChangesAndForgetsAFailure)
{
    binding->OpenTransportOnly();
    QVDevCtlW730& dev = Dev();
    EXPECT_EQ(dev.DoBatch(false), 0u); // already off
    EXPECT_EQ(dev.DoBatch(true), 0u);
    Model().ScriptCheckCondition(0x15, {0x05, 0x24, 0x00});
    EXPECT_EQ(dev.DoBatch(false), kQVErrCmdStatusNotGood);
    // The flag goes off even though the switch failed, which is why the next call finds nothing to
    // change.
    EXPECT_FALSE(dev.m_bBatchMode);
    EXPECT_EQ(dev.DoBatch(false), 0u); // the flag reads off: nothing sent
    // Four calls leave a single recorded value, so neither call that found batch mode already off
    // added one.
    EXPECT_EQ(Sim().BatchValues(), (std::vector<uint8_t>{0}));
}

TEST_F(HW400, NothingReachesADeviceThatIsNotCreated)
{
    // The device is deliberately left unopened. The expected codes also fix the order of the
    // checks: a bad argument is reported before the missing device, as Scan(1) and Scan(0) show,
    // and DoBatch(false) succeeds because there is nothing to change.
    QVDevCtlW730& dev = Dev();
    uint8_t code = 0, value = 0;
    EXPECT_EQ(dev.Scan(1), kQVErrArgument);
    EXPECT_EQ(dev.DoGetDevicePowerOffTime(nullptr, &value), kQVErrArgument);
    EXPECT_EQ(dev.DoBatch(false), 0u);
    EXPECT_EQ(dev.DoGetDevicePowerOffTime(&code, &value), kQVErrDeviceNotCreated);
    EXPECT_EQ(dev.SetScan(1), kQVErrDeviceNotCreated);
    EXPECT_EQ(dev.DoBatch(true), kQVErrDeviceNotCreated);
    EXPECT_EQ(dev.Scan(0), kQVErrDeviceNotCreated);
    EXPECT_TRUE(binding->scanner->Received().empty());
}

TEST_F(HW400, AScanRequestIsRememberedForThreeSeconds)
{
    binding->OpenTransportOnly();
    QVDevCtlW730& dev = Dev();
    Sim().PressScan(1);
    W730_HARDWARE_STATUS s;
    ASSERT_EQ(dev.GetHardwareStatus(&s), 0u);
    EXPECT_TRUE(s.bScanRequest);
    clock->Advance(std::chrono::seconds(2));
    ASSERT_EQ(dev.GetHardwareStatus(&s), 0u);
    EXPECT_TRUE(s.bScanRequest);
    // The request is now 4 s old, but the last read was only 2 s ago. The memory therefore has to
    // count from the request; if each read renewed it, the flag would still be set here.
    clock->Advance(std::chrono::seconds(2));
    ASSERT_EQ(dev.GetHardwareStatus(&s), 0u);
    EXPECT_FALSE(s.bScanRequest);
}

TEST_F(HW400, StatusBitsAndAFingerCaught)
{
    binding->OpenTransportOnly();
    QVDevCtlW730& dev = Dev();
    Sim().SetStopButton(true);
    Sim().SetLongPress(true);
    Sim().SetSleep(true);
    Sim().SetIRLedOff(true);
    W730_HARDWARE_STATUS s;
    ASSERT_EQ(dev.GetHardwareStatus(&s), 0u);
    EXPECT_TRUE(s.bStopButton && s.bLongPress && s.bSleep && s.bIRLEDOff);
    EXPECT_FALSE(s.bScanRequest || s.bFingerCaught);
    EXPECT_EQ(dev.m_nIRLEDState, 0);
    // Stop button, long press, sleep and a dark IR LED are all set at this point, and none of them
    // fails the check; only the caught finger does.
    EXPECT_EQ(dev.DoADFCheck(), 0u);
    Sim().SetFingerCaught(true);
    EXPECT_EQ(dev.DoADFCheck(), kW730FingerCaught);
}

TEST_F(HW400, ACheckConditionBecomesTheSenseCode)
{
    binding->OpenTransportOnly();
    QVDevCtlW730& dev = Dev();
    // The answer of the text comes with the check condition.
    Model().ScriptCheckCondition(0x1C, {0x04, 0x00, 0x03});
    const QVResult r = dev.SetScan(1);
    EXPECT_EQ(r, kQVErrCmdStatusNotGood);
    // The call itself says only that the status was not good. DoCheckReturnError turns that into
    // the particular code for the scripted sense bytes.
    EXPECT_EQ(dev.DoCheckReturnError(r), kW730LampFuse);
}

TEST_F(HW400, TheIRLedSwitchRetriesWhileNotReadyForFiveSeconds)
{
    binding->OpenTransportOnly();
    QVDevCtlW730& dev = Dev();
    Sim().ScriptNotReady("CHANGE IRLED    ", 3);
    EXPECT_EQ(dev.DoSendChangeIRLED(true), 0u);
    EXPECT_EQ(dev.m_nIRLEDState, 1);
    const auto start = platform::Now();
    // Far more refusals than five seconds of retries can use up, so the time limit ends the loop
    // and not the script.
    Sim().ScriptNotReady("CHANGE IRLED    ", 100000);
    EXPECT_EQ(dev.DoSendChangeIRLED(false), kQVErrNotReady);
    // After a failed switch the state is neither 1 nor 0, so the earlier "on" is not kept as if it
    // still held.
    EXPECT_EQ(dev.m_nIRLEDState, -1000);
    const int64_t waited = platform::ElapsedMs(start, platform::Now());
    EXPECT_GE(waited, 5000);
    EXPECT_LT(waited, 5100);
}

TEST_F(HW400, WindowAndModePagesReachTheScanner)
{
    binding->OpenTransportOnly();
    QVDevCtlW730& dev = Dev();
    W730_WINDOW_INFO w;
    w.uiXRes = w.uiYRes = 300;
    w.ulWidth = 5832;
    w.ulLength = 4429;
    EXPECT_EQ(dev.SetWindow(&w, 1), kQVErrArgument);
    EXPECT_EQ(dev.SetWindow(nullptr, 0), kQVErrArgument);
    ASSERT_EQ(dev.SetWindow(&w, 0), 0u);
    ASSERT_EQ(Model().Windows().size(), 1u);
    // Lengths go out in 1/1200 inch: 4429 lines at 300 dpi become 4429 x 4 = 17716.
    EXPECT_EQ(Model().Windows()[0].length, 4429u * 4);
    // A window longer than the scanner takes goes out capped, and the cap leaves its event.
    std::vector<std::string> events;
    platform::SetSystemLogSink([&](int, std::string_view line) { events.emplace_back(line); });
    // At 1200 dpi a line is one unit, so the first length sits exactly on the limit and the second
    // is one above it. Both go out as 17856, but only the second may leave an event.
    for (uint32_t length : {17856u, 17857u}) {
        w.uiXRes = w.uiYRes = 1200;
        w.ulWidth = 1000;
        w.ulLength = length;
        ASSERT_EQ(dev.SetWindow(&w, 0), 0u);
        EXPECT_EQ(Model().Windows().back().length, 17856u);
    }
    // The sink captures the local vector by reference, so it has to be taken out before the test
    // returns.
    platform::SetSystemLogSink({});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find(" 21000 "), std::string::npos) << events[0];
    const uint8_t bad[8] = {0x3B, 6};
    EXPECT_EQ(dev.ModeSelect(bad), kQVErrModePage);
    EXPECT_EQ(dev.DoScanAsyncModeSetting(), 0u);
    EXPECT_EQ(dev.ModeSelectOverScan(), 0u);
    EXPECT_EQ(dev.DoSendLUTTable(), 0u);
    EXPECT_EQ(dev.SpecifyFB(), 0u);
    const auto pages = Model().ModePages();
    // Only pages 0x3A and 0x3C arrived: the 0x3B page was refused before it was sent.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], (std::vector<uint8_t>{0x3A, 0x06, 0x80, 0xC0, 0, 0, 0, 0}));
    EXPECT_EQ(pages[1], (std::vector<uint8_t>{0x3C, 0x06, 0x00, 0x00, 0, 0xC0, 0, 0}));
    EXPECT_EQ(Model().LastLut()[77], 77);
}

TEST_F(HW400, ShadingMemoryIsReadByKindInPiecesOfOneKiB)
{
    binding->OpenTransportOnly();
    QVDevCtlW730& dev = Dev();
    const std::vector<uint8_t> memory = Sim().ShadingMemory();
    uint32_t length = 0;
    ASSERT_EQ(dev.GetShadingLenW730(&length), 0u);
    EXPECT_EQ(length, memory.size());

    CLBMAP_W730SHD white{}, e{}, black{};
    ASSERT_EQ(dev.GetShadingDataW730(0, &white, &e, &black, nullptr, 0), 0u);
    EXPECT_EQ(white.stInfo.nSizeX, 366);
    EXPECT_EQ(white.stInfo.nSizeY, 279);
    EXPECT_EQ(white.byLevel, 50);
    // The E header (kind 0 on the device, not 1) reads as an empty map.
    ASSERT_EQ(dev.GetShadingDataW730(1, &white, &e, &black, nullptr, 0), 0u);
    EXPECT_EQ(e.stInfo.nSizeX, 0);
    EXPECT_EQ(e.stInfo.nAveX, 16);
    // The calibration block lies behind three blocks: 327680 + 65536 + 65536.
    uint8_t camera[80];
    ASSERT_EQ(dev.GetShadingDataW730(23, &white, &e, &black, camera, sizeof camera), 0u);
    EXPECT_TRUE(std::equal(camera, camera + 80, memory.begin() + 458752));

    // The reads above may have sent the same text, so only the difference counts.
    const size_t before = TextsLike("GET SHADING DAT").size();
    // 306342 is 366 x 279 x 3, three bytes for each cell of the white map. The map data begins 32
    // bytes into the memory.
    std::vector<uint8_t> map(306342);
    ASSERT_EQ(dev.GetShadingDataW730(10, &white, &e, &black, map.data(), map.size()), 0u);
    EXPECT_EQ(TextsLike("GET SHADING DAT").size() - before, 300u); // 299 x 1024 + 166
    EXPECT_TRUE(std::equal(map.begin(), map.end(), memory.begin() + 32));
    // The map does not fit what the caller has: nothing is read.
    EXPECT_EQ(dev.GetShadingDataW730(10, &white, &e, &black, map.data(), map.size() - 1), kQVErrArgument);
    EXPECT_EQ(dev.GetShadingDataW730(33, &white, &e, &black, map.data(), map.size()), 0u);

    // A piece that comes short fails the read rather than shift what follows.
    Model().ScriptShortReply(0x1C, 1000);
    EXPECT_EQ(dev.GetShadingDataW730(10, &white, &e, &black, map.data(), map.size()), kQVErrCmdDataIn);
    // One byte more than the 1024 a single piece may hold.
    EXPECT_EQ(dev.GetShadingDataW730Cmd(1025, 0, map.data()), kQVErrArgument);
}

TEST_F(HW400, AHeaderWithReservedBytesReadsAsNoMap)
{
    std::vector<uint8_t> memory = SimW730Model::CalibratedShadingMemory();
    // This one byte is the only change to the calibrated memory, so it alone turns the map's width
    // into 0.
    memory[12] = 1;
    Sim().SetShadingMemory(memory);
    binding->OpenTransportOnly();
    CLBMAP_W730SHD white{}, e{}, black{};
    ASSERT_EQ(Dev().GetShadingDataW730(0, &white, &e, &black, nullptr, 0), 0u);
    EXPECT_EQ(white.stInfo.nSizeX, 0);
    EXPECT_EQ(white.wYear, 2026); // the white block keeps its stamp
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

TEST_F(HW400, TheButtonPollReportsAScanRequestOnce)
{
    binding->OpenTransportOnly();
    QVDevCtlW730& dev = Dev();
    Sim().PressScan(1);
    Sim().SetLongPress(true);
    bool pressed = false;
    ASSERT_EQ(dev.DoButtonDectect(&pressed), 0u);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(dev.m_bButtonPressed); // the long press asks for book mode
    ASSERT_EQ(binding->services.clicks.size(), 1u);
    EXPECT_EQ(binding->services.clicks[0], &dev);
    // The poll forgets the request it reported: the next poll sees none.
    ASSERT_EQ(dev.DoButtonDectect(&pressed), 0u);
    EXPECT_FALSE(pressed);
    EXPECT_EQ(binding->services.clicks.size(), 1u);
}

} // namespace
} // namespace qv::test
