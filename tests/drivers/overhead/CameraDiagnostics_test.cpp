// The camera's diagnostic switches: with each on, its files appear under the user's Logs
// folder (the reflection test's four frames, the delivered frames, the emptied detection
// log); with it off nothing is written.
#include "drivers/overhead/CameraDiagnostics.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/log/LogPaths.h"
#include "core/services/ShellGlobals.h"
#include "drivers/overhead/CameraReflection.h"
#include "drivers/overhead/CameraTestHosts.h"
#include "drivers/overhead/CameraThread.h"
#include "platform/clock/VirtualClock.h"
#include "support/TempHome.h"

namespace qv::overhead {
namespace {

namespace fs = std::filesystem;

// Width and height of a BMP file; {0, 0} when it is not one.
std::pair<int32_t, int32_t> BmpSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char h[26] = {};
    if (!in.read(h, sizeof h) || h[0] != 'B' || h[1] != 'M') return {0, 0};
    int32_t w = 0, l = 0;
    std::memcpy(&w, h + 18, 4);
    std::memcpy(&l, h + 22, 4);
    return {w, l};
}

size_t FilesIn(const fs::path& folder) {
    if (!fs::is_directory(folder)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class CameraDiagnosticsTest : public ::testing::Test {
protected:
    void TearDown() override { HW400_AGC_DEBUG_LOG = HW400_REFLECTION_DEBUG_LOG = HW400_SIMILAR_DEBUG_LOG = 0; }
    qv::test::TempHome home;
    platform::ScopedVirtualClock clock;
};

TEST_F(CameraDiagnosticsTest, ReflectionFramesFollowTheirSwitch) {
    for (int on : {0, 1}) {
        SCOPED_TRACE(on);
        HW400_REFLECTION_DEBUG_LOG = on;
        fs::remove_all(LogsFolderPath());
        test::SimCameraHost host;
        CameraContext c;
        CameraAgc agc(c, host);
        CameraReflection refl(c, host, agc);
        host.Camera_SetAddress(0x10, 166);
        c.g_nAGC = 100;
        host.map.info.dwCmdReq = CMD_CAMERA_REFLECTION_KEEPIMG;
        refl.doReflectionKeepImg();
        ASSERT_EQ(host.map.info.dwCmdRes.load(), CMD_CAMERA_REFLECTION_KEEPIMG);
        host.sim.World().SetIrLed(false);
        EXPECT_EQ(refl.DetectReflection(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1), 0);
        const std::pair<int32_t, int32_t> want = on ? std::pair{640, 480} : std::pair{0, 0};
        for (const char* name : {"Reflection_点灯.bmp", "Reflection_消灯画像_temp.bmp", "Reflection_消灯画像.bmp",
                                 "Reflection_差分画像.bmp"}) {
            EXPECT_EQ(BmpSize(LogsFolderPath() / name), want) << name;
            EXPECT_FALSE(fs::exists(name)) << name;
        }
        EXPECT_EQ(FilesIn(LogsFolderPath()), on ? 4u : 0u);
    }
}

TEST_F(CameraDiagnosticsTest, EachDeliveredFrameIsWrittenOnceWithTheAgcSwitch) {
    for (int on : {0, 1}) {
        SCOPED_TRACE(on);
        HW400_AGC_DEBUG_LOG = on;
        fs::remove_all(LogsFolderPath());
        test::SimCameraHost host;
        std::vector<uint8_t> frame(kCamFrameBytes);
        // Three frames, each taken twice.
        for (int i = 0; i < 3; ++i) {
            (*clock).Advance(std::chrono::milliseconds(60));
            ASSERT_TRUE(host.Camera_GetCaptureImage(frame.data()));
            ASSERT_TRUE(host.Camera_CaptureHaved());
            ASSERT_TRUE(host.Camera_GetCaptureImage(frame.data()));
        }
        const fs::path folder = LogsFolderPath() / "captureImage";
        EXPECT_EQ(FilesIn(folder), on ? 3u : 0u);
        if (on) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                EXPECT_EQ(entry.path().extension(), ".tiff");
                EXPECT_EQ(entry.path().stem().string().rfind("image_", 0), 0u);
                EXPECT_EQ(BmpSize(entry.path()), (std::pair{640, 480}));
            }
        }
    }
}

TEST_F(CameraDiagnosticsTest, TheDetectionLogSwitchEmptiesTheLogAndSetsItsBits) {
    for (int on : {0, 1}) {
        SCOPED_TRACE(on);
        HW400_SIMILAR_DEBUG_LOG = on;
        fs::create_directories(LogsFolderPath());
        const fs::path log = LogsFolderPath() / "similar_LOG.txt";
        std::ofstream(log) << "an earlier run\n";
        test::SimCameraHost host;
        CameraThread thread(host);
        EXPECT_EQ(thread.Context().g_nDebugMode, on ? 0x322 : 0x100);
        EXPECT_EQ(fs::file_size(log), on ? 0u : 15u);
        OutputSimilarLog(thread.Context(), "UpdateMatImage\n");
        EXPECT_EQ(qv::test::ReadFile(log), on ? "UpdateMatImage\n" : "an earlier run\n");
    }
}

} // namespace
} // namespace qv::overhead
