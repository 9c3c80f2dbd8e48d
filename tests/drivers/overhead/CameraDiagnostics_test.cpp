// The camera's diagnostic switches: with each on, its files appear under the user's Logs
// folder (the reflection test's four frames, the delivered frames, the emptied detection
// log, the detection's drawing of a turn and its frame dumps); with it off nothing is written.
#include "drivers/overhead/CameraDiagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include "support/Regex.h"
#include <set>

#include "core/log/LogPaths.h"
#include "core/services/ShellGlobals.h"
#include "drivers/overhead/CameraReflection.h"
#include "drivers/overhead/CameraTestHosts.h"
#include "drivers/overhead/DetectionRun.h"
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

// The detection's pictures with the drawing bit (0x2) and the frame-dump bit (0x200), each
// 640x480 under the Logs folder: over a book, the drawing of the turn to the left (its lamp
// rectangles outlined in colour 6), the start-still frames, the same-page and edge
// comparisons and the dumps of the judged frames; over the bare mat, the stored mat frame and
// the comparisons with it. Without the bits nothing.
TEST_F(CameraDiagnosticsTest, TheDetectionWritesItsPicturesWithItsBits) {
    const std::map<std::string, std::regex> kinds = {
        {"turn", qv::test::Regex(R"(\[\d{4}\]similarImg_\d{4}-X640-L1440_---\(@\xE2\x86\x92\)\[\d{4}\]_\d{4}_(diff|same)\(\d+\)_\d+\.\d{2}\.raw)")},
        {"dump", qv::test::Regex(R"(\[\d{4}\]capturImg_\d{4}-X640-L480_\d+\.\d{2}\.raw)")},
        {"still", qv::test::Regex(R"(\[\d{4}\]StillImg_\d{4}-X640-L480\.raw)")},
        {"mat", qv::test::Regex(R"(\[\d{4}\]matImg_\d{4}-X640-L480_\d+\.raw)")},
        {"findMat", qv::test::Regex(R"(\[\d{4}\]findMatImg_\d{4}\(Mat_\d{4}\)-X640-L480\.raw)")},
        {"sameBook", qv::test::Regex(R"(\[\d{4}\]Compere2Image_\d{4}-X640-L480-[0-3]\.raw)")},
        {"edges", qv::test::Regex(R"(\[\d{4}\]ChkLRImg_\d{4}-X640-L480\.raw)")},
        {"topEdges", qv::test::Regex(R"(\[\d{4}\]ChkUpLRImg_\d{4}-X640-L480\.raw)")},
        {"edgesNoMat", qv::test::Regex(R"(\[\d{4}\]ChkLRImgNoMat_\d{4}-X640-L480\.raw)")},
    };
    struct Case {
        const char* name;
        int bookDx;
        std::set<std::string> want;
    };
    // Over a book no mat frame is stored: the edges are measured between the frames themselves.
    const Case cases[] = {
        {"book", 0, {"turn", "dump", "still", "sameBook", "edgesNoMat"}},
        {"bare mat", 2000, {"dump", "still", "mat", "findMat", "edges", "topEdges"}},
    };
    for (const Case& k : cases) {
        for (bool on : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (on ? " on" : " off"));
            fs::remove_all(LogsFolderPath());
            test::DetectionRun r;
            r.SetScene([&](sim::SimCameraScene& s) { s.bookDx = k.bookDx; });
            if (on) r.c.g_nDebugMode |= 0x202;
            r.Still(1000);
            r.Sweep(-120, 650, 900);
            r.Still(1000);
            ASSERT_EQ(r.c.g_nDetectPageMove, k.bookDx ? 0 : 1);
            std::map<std::string, std::vector<fs::path>> found;
            if (fs::is_directory(LogsFolderPath())) {
                for (const auto& entry : fs::directory_iterator(LogsFolderPath())) {
                    const std::string name = entry.path().filename().string();
                    const auto kind = std::find_if(kinds.begin(), kinds.end(),
                                                   [&](const auto& p) { return std::regex_match(name, p.second); });
                    if (kind == kinds.end()) {
                        ADD_FAILURE() << name;
                        continue;
                    }
                    EXPECT_EQ(BmpSize(entry.path()), (std::pair{640, 480})) << name;
                    found[kind->first].push_back(entry.path());
                }
            }
            std::set<std::string> kindsFound;
            for (const auto& [kind, files] : found) kindsFound.insert(kind);
            EXPECT_EQ(kindsFound, on ? k.want : std::set<std::string>{}) << ::testing::PrintToString(kindsFound);
            if (!on || !found.count("turn")) continue;
            EXPECT_EQ(found["turn"].size(), 1u);
            // The lamp rectangle's corner in the drawing: colour 6 sets the second and third
            // samples and clears the first (the file keeps rows bottom-up, samples last first).
            const auto& lamp = r.c.g_LampRectL;
            const std::string bmp = qv::test::ReadFile(found["turn"][0]);
            const size_t at = 54 + static_cast<size_t>((kCamH - 1 - lamp[1]) * kCamRow + lamp[0] * 3);
            ASSERT_GT(bmp.size(), at + 2);
            EXPECT_EQ(bmp.substr(at, 3), std::string("\xFF\xFF\x00", 3));
        }
    }
}

} // namespace
} // namespace qv::overhead
