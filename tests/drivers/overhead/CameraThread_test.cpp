// The camera thread and its map, driven pass by pass from the device's side of the map
// against the simulated camera: start-up requests, command groups and their waits, timed
// pause, reopen counting, unknown bits, the camera lost and reopened, and a whole AGC.
#include "drivers/overhead/CameraThread.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "drivers/overhead/CameraTestHosts.h"
#include "platform/clock/VirtualClock.h"

namespace qv::overhead {
namespace {

// Plays the device's side of the camera map against a CameraThread whose passes are run by hand. A
// test posts bits into dwCmdReq, calls Pass() to let virtual time go by and the thread work once,
// then takes the answer bit from dwCmdRes and its code from nErr. The usual opening is
// CMD_CAMERA_REOPENED; OpenAndAgc() adds a finished AGC for tests that need the thread past it.
// The last test instead runs doR470Camera() on a thread of its own, in real time.
class ThreadRun {
public:
    ThreadRun() { thread.Start(); }
    CAMERAMAP_INFO& Map() { return host.map.info; }
    // Adds to the bits already pending; a plain store would drop requests the thread has not taken
    // yet.
    void Post(uint32_t bits) { Map().dwCmdReq.fetch_or(bits); }
    // With several bits this is true as soon as one of them is answered, so a false result proves
    // that none is.
    bool Answered(uint32_t bit) const { return (host.map.info.dwCmdRes.load() & bit) != 0; }
    uint32_t Code(uint32_t bit) const { return static_cast<uint32_t>(host.map.info.nErr[CameraBitNumber(bit)].load()); }
    // Takes the answer as the device side does.
    uint32_t Take(uint32_t bit) {
        const uint32_t code = Code(bit);
        Map().dwCmdRes.fetch_and(~bit);
        return code;
    }
    void Pass() {
        // The sleep comes first, so the pass already sees the time moved on by the period held in
        // the context.
        platform::SleepMs(thread.Context().g_nSleepTime);
        thread.Pass();
    }
    // Passes until done() or n passes; answers whether done() held.
    bool PassUntil(const std::function<bool()>& done, int n = 200) {
        for (int i = 0; i < n && !done(); ++i) Pass();
        return done();
    }
    // Camera opened and reported as the device's camera update does; then an AGC with the position search.
    void OpenAndAgc() {
        Post(CMD_CAMERA_REOPENED);
        Pass();
        // A failed ASSERT_ leaves just this helper; the calling test runs on with the failure
        // recorded.
        ASSERT_EQ(Take(CMD_CAMERA_REOPENED), 0u);
        Post(CMD_CAMERA_POS_AGC);
        Pass();
        ASSERT_TRUE(Answered(CMD_CAMERA_POS_AGC));
        ASSERT_EQ(Take(CMD_CAMERA_POS_AGC), 0u);
        ASSERT_TRUE(PassUntil([&] { return thread.Context().g_nAGC == 100; }));
    }

    platform::ScopedVirtualClock clock;
    test::SimCameraHost host;
    CameraThread thread{host};
};

TEST(CameraThreadTest, StartAsksForAnAgcAndWaitsForIt) {
    ThreadRun r;
    EXPECT_EQ(r.Map().wSendReqAGC.load(), 2);
    EXPECT_EQ(r.thread.Context().g_nAGC, -1);
    r.Post(CMD_CAMERA_REOPENED);
    r.Pass();
    EXPECT_EQ(r.Map().wAGCStatus.load(), 0xFFFF);
    EXPECT_EQ(r.thread.Context().g_psCurrent, 2);
    // Nothing is posted here: the thread has asked for an AGC through wSendReqAGC but does not
    // start one itself.
    for (int i = 0; i < 5; ++i) r.Pass();
    EXPECT_EQ(r.thread.Context().g_nAGC, -1);
    EXPECT_EQ(r.Map().stMoveGetStatus.get.dwRealTimeUpdate, kCameraAGCFailedOrIRLedOff);
}

TEST(CameraThreadTest, AgcCommandsReflectionDuringTheAgcAndTheSecondAgcBit) {
    ThreadRun r;
    r.Post(CMD_CAMERA_REOPENED);
    r.Pass();
    r.Take(CMD_CAMERA_REOPENED);
    r.Post(CMD_CAMERA_POS_AGC);
    r.Pass();
    EXPECT_EQ(r.Take(CMD_CAMERA_POS_AGC), 0u);  // answered as soon as it starts
    // Reflection alone while the AGC runs: refused at once; together with another bit it waits.
    r.Post(CMD_CAMERA_CHECK_REFLECTION);
    r.Pass();
    EXPECT_EQ(r.Take(CMD_CAMERA_CHECK_REFLECTION), kCameraAGCNotFinished);
    r.Post(CMD_CAMERA_REFLECTION_KEEPIMG | CMD_CAMERA_AGC);
    r.Pass();
    EXPECT_FALSE(r.Answered(CMD_CAMERA_REFLECTION_KEEPIMG | CMD_CAMERA_AGC));
    EXPECT_EQ(r.Map().wDoingPosOrAGC.load(), 2);
    // The second AGC bit is answered when the run ends.
    ASSERT_TRUE(r.PassUntil([&] { return r.Answered(CMD_CAMERA_AGC); }));
    EXPECT_EQ(r.Take(CMD_CAMERA_AGC), 0u);
    EXPECT_EQ(r.thread.Context().g_nAGC, 100);
    EXPECT_EQ(r.thread.Context().g_nWPosOK, 1);
    r.Pass();  // the status is published at the top of a pass
    // This is 0x8064: the top bit set, with the 100 of g_nAGC in the low bits.
    EXPECT_EQ(r.Map().wAGCStatus.load(), 0x8000 | 100);
    ASSERT_TRUE(r.PassUntil([&] { return r.Answered(CMD_CAMERA_REFLECTION_KEEPIMG); }));
    EXPECT_EQ(r.Take(CMD_CAMERA_REFLECTION_KEEPIMG), 0u);
}

TEST(CameraThreadTest, TimedPauseResumesUnasked) {
    for (uint32_t pause : {4700u, 0u}) {
        SCOPED_TRACE(pause);
        ThreadRun r;
        r.OpenAndAgc();
        // Set before the bit is posted, so that the thread finds the time when it takes the
        // command.
        r.Map().dwCameraPauseTime = pause;
        r.Post(CMD_CAMERA_CAPTURE_PAUSE_TIMER);
        r.Pass();
        EXPECT_EQ(r.Take(CMD_CAMERA_CAPTURE_PAUSE_TIMER), 0u);
        EXPECT_EQ(r.thread.Context().g_psCurrent, 1);
        EXPECT_EQ(r.host.sim.Tunnel().Register(0x20), 0x12);
        const auto paused = r.clock->Now();
        // With 4700 the passes stop at the resume; with 0 all 1000 run out and the camera must
        // still be paused.
        const bool resumed = r.PassUntil([&] { return r.thread.Context().g_psCurrent == 2; }, 1000);
        if (pause) {
            ASSERT_TRUE(resumed);
            // A resume can only happen in a pass, so it falls a little after the set time: later
            // than 4700 ms but before 5300.
            EXPECT_GT(platform::ElapsedMs(paused, r.clock->Now()), 4700);
            EXPECT_LT(platform::ElapsedMs(paused, r.clock->Now()), 4700 + 600);
            EXPECT_EQ(r.host.sim.Tunnel().Register(0x20), 0x10);
        } else {
            EXPECT_FALSE(resumed);
            r.Post(CMD_CAMERA_CAPTURE_START);
            r.Pass();
            EXPECT_EQ(r.Take(CMD_CAMERA_CAPTURE_START), 0u);
            EXPECT_EQ(r.thread.Context().g_psCurrent, 2);
        }
    }
}

TEST(CameraThreadTest, ThirdReopenAsksForAnAgc) {
    ThreadRun r;
    // Start left a 2 here; it is cleared so that the 1 after the third reopen can come from the
    // reopen count alone.
    r.Map().wSendReqAGC = 0;
    for (int i = 1; i <= 3; ++i) {
        r.Post(CMD_CAMERA_REOPENED);
        r.Pass();
        EXPECT_EQ(r.Take(CMD_CAMERA_REOPENED), 0u);
        EXPECT_EQ(r.Map().wSendReqAGC.load(), i == 3 ? 1 : 0) << i;
    }
    EXPECT_EQ(r.thread.Context().g_nRetryCnt, 0);
}

TEST(CameraThreadTest, UnknownBitsAreAnsweredOnePerPassLowestFirst) {
    ThreadRun r;
    r.Post(CMD_CAMERA_REOPENED);
    r.Pass();
    r.Take(CMD_CAMERA_REOPENED);
    r.thread.Context().g_nAGC = 100;  // no AGC in the way
    r.Post(0x1 | 0x40);
    r.Pass();
    EXPECT_TRUE(r.Answered(0x1));
    EXPECT_FALSE(r.Answered(0x40));
    EXPECT_EQ(r.Take(0x1), kCameraUnknownCommand);
    r.Pass();
    EXPECT_EQ(r.Take(0x40), kCameraUnknownCommand);
}

TEST(CameraThreadTest, DetectionStartWaitsWhilePausedAndHoldsBackTheBitsBehindIt) {
    ThreadRun r;
    r.OpenAndAgc();
    r.Map().dwCameraPauseTime = 0;
    r.Post(CMD_CAMERA_CAPTURE_PAUSE);
    r.Pass();
    r.Take(CMD_CAMERA_CAPTURE_PAUSE);
    r.Post(CMD_CAMERA_CHECK_MOVE_SCAN_AREA_RUN | CMD_CAMERA_CHECK_MOVE_SCAN_AREA_CLEAR);
    for (int i = 0; i < 3; ++i) r.Pass();
    EXPECT_FALSE(r.Answered(CMD_CAMERA_CHECK_MOVE_SCAN_AREA_RUN | CMD_CAMERA_CHECK_MOVE_SCAN_AREA_CLEAR));
    r.Post(CMD_CAMERA_CAPTURE_START);
    // The bit behind is held until the one in front is done, so waiting for it covers both.
    ASSERT_TRUE(r.PassUntil([&] { return r.Answered(CMD_CAMERA_CHECK_MOVE_SCAN_AREA_CLEAR); }, 10));
    EXPECT_EQ(r.Take(CMD_CAMERA_CHECK_MOVE_SCAN_AREA_RUN), 0u);
    EXPECT_TRUE(r.thread.Context().g_bSimilarRun);
    EXPECT_EQ(r.Map().stMoveGetStatus.get.dwRealTimeUpdate, 1u);
}

TEST(CameraThreadTest, CameraLostAndReopenedGetsItsExposureAndGainBack) {
    ThreadRun r;
    r.OpenAndAgc();
    auto& c = r.thread.Context();
    const int exposure = r.host.sim.Exposure();
    const int gain = r.host.sim.Gain();
    // Must be above 0, so that the 0 read after unplugging really shows the registers were lost.
    ASSERT_GT(exposure, 0);
    r.host.sim.Unplug();
    // With a working camera this bit gets kCameraUnknownCommand; with the camera gone,
    // kCameraNotInOrder takes precedence.
    r.Post(0x1);
    r.Pass();
    EXPECT_EQ(c.g_psCurrent, 0);
    EXPECT_FALSE(c.g_bIrLED);
    EXPECT_TRUE(c.g_pCapture_Buffer1.empty());
    EXPECT_EQ(r.Take(0x1), kCameraNotInOrder);
    EXPECT_EQ(r.Map().stMoveGetStatus.get.dwRealTimeUpdate, kCameraNotInOrder);
    EXPECT_EQ(r.host.sim.Exposure(), 0);  // the camera came back with its power-on registers
    r.host.sim.Plug();
    {
        // The block releases the lock before Pass(), whose host calls take the same non-recursive
        // mutex.
        std::lock_guard lock(r.host.cameraLock);
        ASSERT_EQ(r.host.camera.cameraOpen(), 0);
    }
    r.Post(CMD_CAMERA_REOPENED);
    r.Pass();
    EXPECT_EQ(r.Take(CMD_CAMERA_REOPENED), 0u);
    EXPECT_EQ(c.g_psCurrent, 2);
    EXPECT_EQ(r.host.sim.Exposure(), exposure);
    EXPECT_EQ(r.host.sim.Gain(), gain);
}

TEST(CameraThreadTest, StoredPositionsOutsideTheFrameAreNotTaken) {
    ThreadRun r;
    auto& c = r.thread.Context();
    CAMERA_AGC_INFO p{};
    // Columns run from 0 to 639, so 640 is the first value outside the frame.
    p.sAGC_White_X1 = 640;
    p.sAGC_White_Y1 = 31;
    p.sAGC_White_X2 = 470;
    p.sAGC_White_Y2 = 41;
    p.wTime = p.wGain = 0xFFFF;
    r.Map().stAGC.param = p;
    r.Post(CMD_CAMERA_SET_POS_AGC_VALUE);
    r.Pass();
    r.Pass();
    EXPECT_EQ(r.Take(CMD_CAMERA_SET_POS_AGC_VALUE), 0u);
    // Each coordinate is judged alone: X1 keeps its initial 260 while the 31 and 470 beside it are
    // taken.
    EXPECT_EQ(c.g_nAGC_White_X1, 260);
    EXPECT_EQ(c.g_nAGC_White_Y1, 31);
    EXPECT_EQ(c.g_nAGC_White_X2, 470);
    // Stored positions do not count as found ones; after a good position search this is 1.
    EXPECT_EQ(c.g_nWPosOK, -1);
}

TEST(CameraThreadTest, ThreadFunctionEndsWhenTheRunFlagIsCleared) {
    test::SimCameraHost host;
    std::thread t(doR470Camera, &host);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    host.run = false;
    t.join();
    EXPECT_EQ(host.map.info.wSendReqAGC.load(), 2);
    // Called on the test's own thread: with no host it must return at once, or the test hangs
    // here.
    doR470Camera(nullptr);
}

} // namespace
} // namespace qv::overhead
