// The HW400's camera side against a fake camera thread: posting and collecting command
// bits, the parameters written with them, the 30 s wait, the IR LED notices, the
// reflection test and the camera work of a status read between scans.
#include "FakeCameraThread.h"
#include "drivers/cmdblock/CmdBlockFamilies.h"

namespace qv::test {
namespace {

using namespace overhead;
using sim::SimW730Model;

class HW400Camera : public FamilyTest<kHW400, QVDevCtlW730> {
protected:
    void SetUp() override
    {
        FamilyTest::SetUp();
        binding->OpenTransportOnly();
        auto cam = std::make_unique<FakeCamera>();
        camera = cam.get();
        Dev().SetCamera(std::move(cam));
        thread = std::make_unique<FakeCameraThread>(Dev());
    }
    void TearDown() override
    {
        thread.reset();
        FamilyTest::TearDown();
    }
    SimW730Model& Sim() { return dynamic_cast<SimW730Model&>(Model()); }
    CAMERAMAP_INFO& Map() { return Dev().m_CameraMap.info; }
    // Starts the page turn on the device's worker with the detection run left unanswered,
    // and returns once the run is posted; `code` gets the start's result.
    void StartPageTurnAndLeaveTheRunWaiting(std::atomic<int64_t>& code)
    {
        thread->Answer(CMD_CAMERA_IRLED_ON, 0);
        thread->Answer(CMD_CAMERA_CHECK_MOVE_SCAN_AREA_RUN, std::nullopt);
        Dev().Camera_StartPageTurnInBackground([&code](uint32_t rc) { code = rc; });
        while (!(Map().dwCmdReq.load() & CMD_CAMERA_CHECK_MOVE_SCAN_AREA_RUN))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    FakeCamera* camera = nullptr;
    std::unique_ptr<FakeCameraThread> thread;
};

TEST_F(HW400Camera, APostedCommandGetsItsAnswerAndLeavesBothWordsClear)
{
    QVDevCtlW730& dev = Dev();
    thread->Answer(CMD_CAMERA_CHECK_MOVE_SCAN_AREA_GETSTATUS, kCameraDetectionNotRunning);
    EXPECT_EQ(dev.Camera_SendKavikCameraCmd(CMD_CAMERA_CHECK_MOVE_SCAN_AREA_GETSTATUS, true),
              kCameraDetectionNotRunning);
    thread->Answer(CMD_CAMERA_IRLED_ON, 0);
    EXPECT_EQ(dev.Camera_SendKavikCameraCmd(CMD_CAMERA_IRLED_ON, true), 0u);
    EXPECT_EQ(dev.m_nCameraIRState, 1);
    EXPECT_EQ(Map().dwCmdReq.load(), 0u);
    EXPECT_EQ(Map().dwCmdRes.load(), 0u);
    EXPECT_NE(Map().dwCmdTickCount.load(), 0u);
}

TEST_F(HW400Camera, ParametersAreWrittenBeforeTheBit)
{
    QVDevCtlW730& dev = Dev();
    std::vector<std::string> seen;
    thread->Before(CMD_CAMERA_CHECK_REFLECTION, [&](CAMERAMAP_INFO& m) {
        seen.push_back(m.stReflection.sJudgeTh == -1 && m.stReflection.nJudgeCountUpper == -1 ? "defaults" : "?");
    });
    thread->Before(CMD_CAMERA_CHECK_MOVE_SCAN_AREA_RUN, [&](CAMERAMAP_INFO& m) {
        seen.push_back(m.stMoveRun.set.sMoveGreenPercent == -1 && m.stMoveRun.dwReserve[29] == 0 ? "defaults" : "?");
    });
    thread->Before(CMD_CAMERA_CAPTURE_PAUSE_TIMER,
                   [&](CAMERAMAP_INFO& m) { seen.push_back(std::to_string(m.dwCameraPauseTime)); });
    thread->Before(CMD_CAMERA_SET_POS_AGC_VALUE,
                   [&](CAMERAMAP_INFO& m) { seen.push_back(std::to_string(m.stAGC.param.sAGC_White_X1)); });
    for (uint32_t bit : {CMD_CAMERA_CHECK_REFLECTION, CMD_CAMERA_CHECK_MOVE_SCAN_AREA_RUN,
                         CMD_CAMERA_CAPTURE_PAUSE_TIMER, CMD_CAMERA_SET_POS_AGC_VALUE})
        thread->Answer(bit, 0);
    EXPECT_EQ(dev.Camera_SendKavikCameraCmd(CMD_CAMERA_CHECK_REFLECTION, true), 0u);
    EXPECT_EQ(dev.Camera_SendKavikCameraCmd(CMD_CAMERA_CHECK_MOVE_SCAN_AREA_RUN, true), 0u);
    EXPECT_EQ(dev.Camera_SendKavikCameraCmd(CMD_CAMERA_CAPTURE_PAUSE_TIMER, true), 0u);
    dev.m_stProp.SENMEI_HOSEI = 1;
    EXPECT_EQ(dev.Camera_SendKavikCameraCmd(CMD_CAMERA_CAPTURE_PAUSE_TIMER, true), 0u);
    // Without a stored calibration the block goes as 0xFF; with one, as it is.
    EXPECT_EQ(dev.Camera_SendKavikCameraCmd(CMD_CAMERA_SET_POS_AGC_VALUE, true), 0u);
    CAMERA_AGC_INFO clb{};
    clb.sAGC_White_X1 = 123;
    clb.dwPosAGCResult = 1;
    dev.SetClbKavikCameraAGCInfo(&clb);
    EXPECT_EQ(dev.Camera_SendKavikCameraCmd(CMD_CAMERA_SET_POS_AGC_VALUE, true), 0u);
    EXPECT_EQ(seen, (std::vector<std::string>{"defaults", "defaults", "4700", "7700", "-1", "123"}));
}

TEST_F(HW400Camera, AnIRNoticeStillAnsweredStandsForTheNextOne)
{
    QVDevCtlW730& dev = Dev();
    thread->Answer(CMD_CAMERA_IRLED_OFF, 0);
    ASSERT_EQ(dev.Camera_SendKavikCameraCmd(CMD_CAMERA_IRLED_OFF, false), 0u);
    while (!(Map().dwCmdRes.load() & CMD_CAMERA_IRLED_OFF))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(dev.m_nCameraIRState, -1000);
    EXPECT_EQ(dev.Camera_SendKavikCameraCmd(CMD_CAMERA_IRLED_OFF, false), 0u);
    EXPECT_EQ(dev.m_nCameraIRState, 0);
    EXPECT_EQ(thread->Posts(CMD_CAMERA_IRLED_OFF), 1);
    EXPECT_EQ(Map().dwCmdRes.load(), 0u);
}

// The page-turn start's camera part runs on the device's worker: the caller is back while
// the detection run waits for its answer, the IR notice goes first, and the scan job's wait
// returns only once the answer is in.
TEST_F(HW400Camera, APageTurnStartRunsOnTheWorkerAndIsWaitedFor)
{
    QVDevCtlW730& dev = Dev();
    std::atomic<int64_t> code{-1};
    StartPageTurnAndLeaveTheRunWaiting(code);
    // The IR notice was posted before the run.
    EXPECT_NE((Map().dwCmdReq.load() | Map().dwCmdRes.load()) & CMD_CAMERA_IRLED_ON, 0u);
    EXPECT_EQ(code.load(), -1);

    thread->Answer(CMD_CAMERA_CHECK_MOVE_SCAN_AREA_RUN, 0);
    static_cast<QVW730ScanOps&>(dev).WaitPageTurnStart();
    EXPECT_EQ(code.load(), 0);
    EXPECT_EQ(thread->Posts(CMD_CAMERA_CHECK_MOVE_SCAN_AREA_RUN), 1);
    EXPECT_EQ(Map().dwCmdReq.load() & CMD_CAMERA_CHECK_MOVE_SCAN_AREA_RUN, 0u);
}

// A release while the run is unanswered ends the wait at once; the job is told the camera
// is not usable rather than left running against a released device.
TEST_F(HW400Camera, AReleaseEndsAPageTurnStartStillWaiting)
{
    QVDevCtlW730& dev = Dev();
    std::atomic<int64_t> code{-1};
    StartPageTurnAndLeaveTheRunWaiting(code);
    EXPECT_EQ(dev.DoReleaseDevice(), 0u);
    EXPECT_EQ(code.load(), int64_t(kCameraNotUsable));
    EXPECT_EQ(Map().dwCmdReq.load() & CMD_CAMERA_CHECK_MOVE_SCAN_AREA_RUN, 0u);
}

TEST_F(HW400Camera, NoAnswerIn30SecondsGivesUpAndClearsTheBit)
{
    const auto start = platform::Now();
    EXPECT_EQ(Dev().Camera_SendKavikCameraCmd(CMD_CAMERA_AGC, true), kCameraNoAnswer);
    EXPECT_GE(platform::ElapsedMs(start, platform::Now()), 30000);
    EXPECT_EQ(Map().dwCmdReq.load() & CMD_CAMERA_AGC, 0u);
    EXPECT_EQ(Map().dwCmdRes.load() & CMD_CAMERA_AGC, 0u);
    EXPECT_EQ(Map().dwCmdTickCount.load(), 0u);
}

// The application's end does not wait for the camera's next pass: the job ending gives up
// the wait at once, and the reflection test it cuts short finds no reflection.
TEST_F(HW400Camera, TheJobsEndGivesUpTheWaitAtOnce)
{
    QVDevCtlW730& dev = Dev();
    dev.m_bEndingJob = true;
    const auto start = platform::Now();
    EXPECT_EQ(dev.Camera_SendKavikCameraCmd(CMD_CAMERA_AGC, true), kCameraNoAnswer);
    EXPECT_EQ(dev.doReflectionTest(true), kCameraNoAnswer);
    EXPECT_LT(platform::ElapsedMs(start, platform::Now()), 1000);
    EXPECT_EQ(Map().dwCmdReq.load(), 0u);
    dev.m_bEndingJob = false;
}

TEST_F(HW400Camera, TheCameraMustBeInOrderAndHaveDeliveredAFrame)
{
    QVDevCtlW730& dev = Dev();
    thread->Answer(CMD_CAMERA_IRLED_ON, 0);
    thread->Answer(CMD_CAMERA_REOPENED, 0);
    camera->delivered = false;
    EXPECT_EQ(dev.Camera_SendKavikCameraCmd(CMD_CAMERA_IRLED_ON, true), kCameraNotUsable);
    EXPECT_EQ(dev.Camera_SendKavikCameraCmd(CMD_CAMERA_REOPENED, true), 0u);
    camera->delivered = true;
    camera->ok = false;
    EXPECT_EQ(dev.Camera_SendKavikCameraCmd(CMD_CAMERA_IRLED_ON, true), kCameraNotUsable);
    // The update reopens it and tells the thread.
    dev.Camera_Update();
    EXPECT_EQ(camera->opens.load(), 1);
    EXPECT_EQ(dev.Camera_SendKavikCameraCmd(CMD_CAMERA_IRLED_ON, true), 0u);
    dev.m_bCameraThreadRun = false;
    EXPECT_EQ(dev.Camera_SendKavikCameraCmd(CMD_CAMERA_IRLED_ON, true), kCameraNotUsable);
    dev.m_bCameraThreadRun = true;
}

TEST_F(HW400Camera, ReflectionTestOutcomes)
{
    QVDevCtlW730& dev = Dev();
    struct Case {
        uint32_t keep, check, result;
    } cases[] = {
        {0, 0, 0},
        {0, kCameraReflectionFound, kCameraReflectionFound},
        {0, kCameraAGCFailedOrIRLedOff, 0},
        {kCameraAGCFailedOrIRLedOff, 0, 0},
        {0, 0x1234, kCameraNotUsable},
        {0x1234, 0, kCameraNotUsable},
    };
    thread->Answer(CMD_CAMERA_CHECK_MOVE_SCAN_AREA_CLEAR, 0);
    for (const Case& c : cases) {
        thread->Answer(CMD_CAMERA_REFLECTION_KEEPIMG, c.keep);
        thread->Answer(CMD_CAMERA_CHECK_REFLECTION, c.check);
        EXPECT_EQ(dev.doReflectionTest(false), c.result) << std::hex << c.keep << " " << c.check;
        EXPECT_TRUE(Sim().IRLedOn());
    }
    // The AGC not finished: posted again while asked to, for at most 30 s, then not a reflection.
    thread->Answer(CMD_CAMERA_REFLECTION_KEEPIMG, kCameraAGCNotFinished);
    const auto start = platform::Now();
    EXPECT_EQ(dev.doReflectionTest(true), 0u);
    EXPECT_GT(thread->Posts(CMD_CAMERA_REFLECTION_KEEPIMG), 10);
    EXPECT_LE(platform::ElapsedMs(start, platform::Now()), 30100);
}

TEST_F(HW400Camera, AStatusReadBetweenScansDrivesTheCamera)
{
    QVDevCtlW730& dev = Dev();
    thread->Answer(CMD_CAMERA_GET_AGC_STATUS, 0);
    thread->Answer(CMD_CAMERA_IRLED_ON, 0);
    thread->Answer(CMD_CAMERA_POSCHK_AGC, 0);
    dev.m_nIRLEDState = 1;
    W730_HARDWARE_STATUS s;
    // A page turn is raised only when the job asked for page-turn scanning; it is taken
    // from the map either way.
    for (bool wanted : {false, true}) {
        dev.m_bCheckTurnedPage_Kavik = wanted;
        Map().stMoveGetStatus.get.dwDetectPageMoveType = 2;
        ASSERT_EQ(dev.GetHardwareStatus(&s), 0u);
        EXPECT_EQ(s.bScanRequest, wanted);
        EXPECT_EQ(s.bPageTurn, wanted);
        EXPECT_EQ(Map().stMoveGetStatus.get.dwDetectPageMoveType, 0u);
        clock->Advance(std::chrono::seconds(4)); // past the scan-request memory
    }
    EXPECT_EQ(dev.m_nCameraIRState, 1);
    // An AGC request is posted and cleared.
    Map().wSendReqAGC = 3;
    ASSERT_EQ(dev.GetHardwareStatus(&s), 0u);
    EXPECT_EQ(Map().wSendReqAGC.load(), 0);
    // A camera the thread finds unusable: nothing is posted.
    Map().wSendReqAGC = 3;
    Map().stMoveGetStatus.get.dwRealTimeUpdate = kCameraNoAnswer;
    ASSERT_EQ(dev.GetHardwareStatus(&s), 0u);
    EXPECT_EQ(Map().wSendReqAGC.load(), 3);
    // The post went without waiting: its answer comes when the thread gets to it.
    for (int i = 0; i < 2000 && thread->Posts(CMD_CAMERA_POSCHK_AGC) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(thread->Posts(CMD_CAMERA_POSCHK_AGC), 1);
}

// The button poll reports a page turn in page-turn scanning as a page turn, not as a press
// of the scan button: only the overhead scanner's continue-scan window acts on it.
TEST_F(HW400Camera, TheButtonPollReportsAPageTurnAsOne)
{
    QVDevCtlW730& dev = Dev();
    thread->Answer(CMD_CAMERA_GET_AGC_STATUS, 0);
    thread->Answer(CMD_CAMERA_IRLED_ON, 0);
    dev.m_nIRLEDState = 1;
    dev.m_bCheckTurnedPage_Kavik = true;
    Map().stMoveGetStatus.get.dwDetectPageMoveType = 1;
    bool pressed = false;
    ASSERT_EQ(dev.DoButtonDectect(&pressed), 0u);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(binding->services.pageTurnClicks, std::vector<QVDevCtl*>{&dev});
    EXPECT_TRUE(binding->services.clicks.empty());
    // The button itself is still a press.
    Sim().PressScan(1);
    ASSERT_EQ(dev.DoButtonDectect(&pressed), 0u);
    EXPECT_EQ(binding->services.clicks, std::vector<QVDevCtl*>{&dev});
    EXPECT_EQ(binding->services.pageTurnClicks.size(), 1u);
}

} // namespace
} // namespace qv::test
