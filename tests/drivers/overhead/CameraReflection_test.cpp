// The reflection test: the count bounds on a constructed difference frame, and keep and
// check on the simulated camera with and without glare.
#include "drivers/overhead/CameraReflection.h"

#include <gtest/gtest.h>

#include <vector>

#include "drivers/overhead/CameraTestHosts.h"
#include "platform/clock/VirtualClock.h"

namespace qv::overhead {
namespace {

// Checks the glare detection from its counting rule up to a whole keep-and-check round. The first
// test hands Judge() a difference frame built by hand and varies just the bright count and
// g_nAGC_GainNo_OK. The other two call doReflectionKeepImg() directly, with the request bit set in
// the map as the camera thread would find it, and read the answer from dwCmdRes and nErr[4].
// DetectReflection() then works against the image kept before.
TEST(CameraReflectionTest, CountsBetweenTheBoundsAreAReflection) {
    struct Case {
        int bright, gainNo;
        uint32_t want;
    };
    // Both bounds are exclusive: 101 and 1999 are found, 100 and 2000 are not. With 101 bright
    // pixels the gain number decides: 57 still reports a reflection, 58 a failed AGC.
    const Case cases[] = {{100, 0, 0}, {101, 0, kCameraReflectionFound}, {1999, 0, kCameraReflectionFound},
                          {2000, 0, 0}, {101, 58, kCameraAGCFailedOrIRLedOff}, {101, 57, kCameraReflectionFound}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bright);
        CameraContext c;
        test::LevelCameraHost host;
        CameraAgc agc(c, host);
        CameraReflection refl(c, host, agc);
        c.g_nAGC_GainNo_OK = k.gainNo;
        std::vector<uint8_t> diff(kCamFrameBytes, 0);
        // Bright pixels inside the default judge area (x 250..482, y 70..170), row by row.
        for (int i = 0; i < k.bright; ++i) diff[static_cast<size_t>((80 + i / 200) * kCamRow + (260 + i % 200) * 3 + 1)] = 121;
        c.g_pCapture_BufferCur = diff.data();
        EXPECT_EQ(static_cast<uint32_t>(refl.Judge(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)), k.want);
    }
}

// The clock comes first so that everything after it is built on virtual time.
struct SimFixture {
    platform::ScopedVirtualClock clock;
    test::SimCameraHost host;
    CameraContext c;
    CameraAgc agc{c, host};
    CameraReflection refl{c, host, agc};
    SimFixture() {
        // Exposure that holds the white patches near 65; the AGC has ended.
        host.Camera_SetAddress(0x10, 166);
        c.g_nAGC = 100;
    }
};

TEST(CameraReflectionTest, GlareSeenOnlyWithTheLedOnIsFound) {
    for (bool glare : {false, true}) {
        SCOPED_TRACE(glare);
        SimFixture f;
        auto scene = f.host.sim.World().Scene();
        scene.glare = glare;
        f.host.sim.World().SetScene(scene);
        f.host.map.info.dwCmdReq = CMD_CAMERA_REFLECTION_KEEPIMG;
        f.refl.doReflectionKeepImg();
        ASSERT_EQ(f.host.map.info.dwCmdRes.load(), CMD_CAMERA_REFLECTION_KEEPIMG);
        EXPECT_EQ(f.host.map.info.nErr[4].load(), 0);
        EXPECT_TRUE(f.c.g_bReflection);
        // The LED goes off between keep and check, so glare that depends on it is in the kept
        // image but not in the new one.
        f.host.sim.World().SetIrLed(false);
        EXPECT_EQ(static_cast<uint32_t>(f.refl.DetectReflection(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)),
                  glare ? kCameraReflectionFound : 0u);
    }
}

TEST(CameraReflectionTest, TableNeverAtTheLevelIsAnsweredAfterItsTime) {
    SimFixture f;
    f.host.Camera_SetAddress(0x10, 20);  // far too dark
    f.host.map.info.dwCmdReq = CMD_CAMERA_REFLECTION_KEEPIMG;
    int passes = 0;
    while (f.host.map.info.dwCmdRes.load() == 0 && passes++ < 100) {
        f.refl.doReflectionKeepImg();
        platform::SleepMs(10);
    }
    EXPECT_EQ(static_cast<uint32_t>(f.host.map.info.nErr[4].load()), kCameraAGCFailedOrIRLedOff);
    EXPECT_FALSE(f.c.g_bReflection);
    // The tenth call comes after nine sleeps of 10 ms, so the failure is not reported before 90 ms
    // of virtual time.
    EXPECT_GE(passes, 10);
}

} // namespace
} // namespace qv::overhead
