// The camera AGC's steps, its capture and the white-base value: the cases as a table on
// flat frames, and whole runs on the simulated camera.
#include "drivers/overhead/CameraAgc.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "drivers/overhead/CameraTestHosts.h"
#include "platform/clock/VirtualClock.h"

namespace qv::overhead {
namespace {

using test::LevelCameraHost;
using test::SimCameraHost;

// Puts the exposure control into a chosen state through its context, lets it run one or more steps
// and reads the outcome from the same context and from the camera registers. Most tests use a host
// that delivers flat frames of one level, so a single number decides the branch taken; the last
// one lets the control converge on the simulated camera. The accepted exposure and gain numbers
// are its starting point and are set before the reset, while the state and the white-position
// marks are set after it. Virtual time stands in for the waits.
struct StepCase {
    const char* name;
    int level, time, gain;
    int wantState;
    int wantTime;          // exposure number afterwards
    bool wantEnded;        // bit 16 of the result word and the level kept
    bool wantWrites;       // a register was written
};

TEST(CameraAgcTest, FirstMeasurementAfterTheSetUp) {
    // The target level is 65. 52 and 82 count as close enough, while 90 moves the exposure number
    // one down, from 10 to 9. At 50 it jumps straight to the last entry, 29, instead of creeping
    // up from 12.
    const StepCase cases[] = {
        {"accepted at once", 70, 10, 0, 100, 10, true, false},
        {"bright but close", 82, 10, 0, 100, 10, true, false},
        {"one step shorter", 90, 10, 0, 4, 9, false, true},
        {"dark but close", 52, 10, 0, 100, 10, false, false},
        {"dark: longest exposure", 50, 12, 0, 2, 29, false, true},
    };
    for (const StepCase& k : cases) {
        SCOPED_TRACE(k.name);
        platform::ScopedVirtualClock clock;
        CameraContext c;
        LevelCameraHost host;
        CameraAgc agc(c, host);
        c.g_nAGC_TimeNo_OK = k.time;
        c.g_nAGC_GainNo_OK = k.gain;
        agc.doResetAGC();
        // These three follow the reset so that it cannot undo them. They say that the white
        // position is already known, so the call goes straight to measuring.
        c.g_nAGC = 2;
        c.g_bOK_etLib2Init = true;
        c.g_nWPosOK = 1;
        host.level = k.level;
        EXPECT_EQ(agc.doCameraAGC(), 0);
        EXPECT_EQ(c.g_nAGC, k.wantState);
        EXPECT_EQ(c.g_nAGC_TimeNo, k.wantTime);
        // Reaching state 100 is not the same as being accepted: the level of 52 ends in that state
        // too, but without the bit, and the stored level stays at 65.
        EXPECT_EQ((c.g_dwPosAGCResult & 0x10000) != 0, k.wantEnded);
        EXPECT_EQ(c.g_nAGC_OkLEVEL, k.wantEnded ? k.level : 65);
        EXPECT_EQ(!host.writes.empty(), k.wantWrites);
        if (k.wantWrites) {
            // The exposure value is split over two registers, the low byte in 0x10 and the rest in
            // 0x08.
            const int t = g_TimeTbl[static_cast<size_t>(k.wantTime)];
            EXPECT_EQ(host.regs[0x10], t & 0xFF);
            EXPECT_EQ(host.regs[0x08], t >> 8);
        }
    }
}

TEST(CameraAgcTest, DarkAtTheLongestExposureRaisesTheGainSkippingGainOne) {
    platform::ScopedVirtualClock clock;
    CameraContext c;
    LevelCameraHost host;
    CameraAgc agc(c, host);
    c.g_nAGC_TimeNo_OK = 5;
    c.g_nAGC_GainNo_OK = 0;
    agc.doResetAGC();
    c.g_nAGC = 2;
    c.g_bOK_etLib2Init = true;
    c.g_nWPosOK = 1;
    // The host's level does not react to the registers, so the picture stays dark after the
    // exposure is raised and the second step has to turn to the gain.
    host.level = 20;
    agc.doCameraAGC();
    EXPECT_EQ(c.g_nAGC_TimeNo, 29);
    // Entry 29 is 0x1FF, seen as 1 in the high register and 0xFF in the low one.
    EXPECT_EQ(host.regs[0x08], 1);
    EXPECT_EQ(host.regs[0x10], 0xFF);
    agc.doCameraAGC();
    EXPECT_EQ(c.g_nAGC, 6);
    EXPECT_GT(c.g_nAGC_GainNo, 1);
    EXPECT_EQ(host.regs[0x00], g_GainTbl[static_cast<size_t>(c.g_nAGC_GainNo)]);
    // The whole list of writes is searched, because the final register value alone would not show
    // a passing use of gain 1.
    for (const auto& [reg, value] : host.writes) EXPECT_FALSE(reg == 0x00 && value == g_GainTbl[1]);
}

TEST(CameraAgcTest, UnknownWhitePositionFailsTheRunWithMinusThree) {
    platform::ScopedVirtualClock clock;
    CameraContext c;
    LevelCameraHost host;
    CameraAgc agc(c, host);
    c.g_bSkipGetWhiteForCameraAGC = false;
    host.level = 0;  // no white anywhere: the search fails after its 7 s
    // The failed search is only recorded in this call, which still returns 0 and moves on to state
    // 2. The next call finds the position marked -1 and ends the run.
    EXPECT_EQ(agc.doCameraAGC(), 0);
    EXPECT_EQ(c.g_nWPosOK, -1);
    EXPECT_EQ(c.g_nPosStart, 2);
    EXPECT_EQ(c.g_nAGC, 2);
    EXPECT_EQ(c.g_dwPosAGCResult & 0x001, 0u);
    EXPECT_EQ(agc.doCameraAGC(), -3);
    EXPECT_EQ(c.g_nAGC, -3);
    EXPECT_FALSE(c.g_bOK_etLib2Init);
}

TEST(CameraAgcTest, AnUnchangedFrameIsCheckedAgainstTheSensor) {
    struct Case {
        bool sensorHolds;
        int want;
    };
    for (const Case& k : {Case{true, 0}, Case{false, 1}}) {
        platform::ScopedVirtualClock clock;
        CameraContext c;
        LevelCameraHost host;
        CameraAgc agc(c, host);
        c.g_nAGC = 100;
        c.g_nAGC_TimeNo_OK = 9;
        c.g_nAGC_GainNo_OK = 3;
        // The host now repeats the same picture, so from the second capture on only the registers
        // can tell a still scene from a sensor that lost its settings.
        host.changing = false;
        host.level = 60;
        host.regs[0x00] = g_GainTbl[3];
        host.regs[0x10] = g_TimeTbl[9] & 0xFF;
        // Only the high exposure byte differs between the cases. A mismatch there is enough for
        // the second capture to return 1.
        host.regs[0x08] = k.sensorHolds ? g_TimeTbl[9] >> 8 : 1;
        EXPECT_EQ(agc.doGetCameraCapture(false), 0);  // the first frame is new
        const auto before = clock->Now();
        EXPECT_EQ(agc.doGetCameraCapture(false), k.want);
        // The repeated frame is not judged at once; the capture first waits more than 200 ms for a
        // new one, even when the sensor turns out to be right.
        EXPECT_GT(platform::ElapsedMs(before, clock->Now()), 200);
    }
}

TEST(CameraAgcTest, WhiteBaseValueNeedsAPointWithinFifteen) {
    platform::ScopedVirtualClock clock;
    CameraContext c;
    LevelCameraHost host;
    CameraAgc agc(c, host);
    // 65 - 49 = 16 is just outside the allowed 15 and gives -1; 50 is exactly 15 away and is
    // returned as the value.
    std::vector<uint8_t> f(kCamFrameBytes, 49);
    EXPECT_EQ(agc.doGetWhiteBaseValue(f.data(), 0), -1);
    std::fill(f.begin(), f.end(), 50);
    EXPECT_EQ(agc.doGetWhiteBaseValue(f.data(), 0), 50);
}

TEST(CameraAgcTest, RunOnTheSimulatedCameraFindsThePatchesAndHoldsTheLevel) {
    platform::ScopedVirtualClock clock;
    CameraContext c;
    SimCameraHost host;
    CameraAgc agc(c, host);
    int steps = 0;
    // As the camera thread runs it: a pause of the step's own choosing before each.
    while (c.g_nAGC >= 0 && c.g_nAGC < 100 && steps++ < 40) {
        // The pause is read anew each time because the step before may have changed it.
        platform::SleepMs(c.g_nSleepTime);
        agc.doCameraAGC();
    }
    ASSERT_EQ(c.g_nAGC, 100);
    EXPECT_EQ(c.g_nWPosOK, 1);
    EXPECT_EQ(c.g_dwPosAGCResult & 0x3FF, 0x3FFu);
    EXPECT_NEAR(c.g_nAGC_White_X1, 260, 3);
    EXPECT_NEAR(c.g_nAGC_White_Y1, 30, 3);
    EXPECT_NEAR(c.g_nAGC_White_X2, 472, 3);
    EXPECT_NEAR(c.g_nAGC_White_Y2, 40, 3);
    // The sensor holds the accepted settings and the patches read near the target.
    EXPECT_EQ(host.sim.Exposure(), g_TimeTbl[static_cast<size_t>(c.g_nAGC_TimeNo_OK)]);
    EXPECT_EQ(host.sim.Tunnel().Register(0x13), 0);
    EXPECT_EQ(host.sim.Tunnel().SequenceErrors(), 0);
    // Time must move on before the next frame is fetched, so that the levels are read from a
    // picture taken with the accepted settings.
    clock->Advance(std::chrono::milliseconds(100));
    std::vector<uint8_t> f(kCamFrameBytes);
    ASSERT_TRUE(host.Camera_GetCaptureImage(f.data()));
    EXPECT_NEAR(GetPixelValue_3x9(f.data(), c.g_nAGC_White_X1, c.g_nAGC_White_Y1, 0), 65, 15);
    EXPECT_NEAR(GetPixelValue_3x9(f.data(), c.g_nAGC_White_X2, c.g_nAGC_White_Y2, 0), 65, 15);
}

} // namespace
} // namespace qv::overhead
