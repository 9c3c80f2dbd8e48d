// Page-turn detection on rendered frames of the simulated camera: a hand sweeping across
// the book turns a page and is reported once the view is still; a hand that only comes and
// goes on one side, a lamp over the table, the bare mat and a pushed book give nothing.
#include "drivers/overhead/PageMoveDetector.h"

#include <gtest/gtest.h>

#include "drivers/overhead/DetectionRun.h"

namespace qv::overhead {
namespace {

using test::DetectionRun;

TEST(PageMoveDetectorTest, SweepsAcrossTheBookAreReportedAsTurns) {
    struct Case {
        const char* name;
        int from, to, want;
        uint32_t type;
    };
    for (const Case& k : {Case{"left to right", -120, 650, 1, 2}, Case{"right to left", 650, -120, 2, 1}}) {
        SCOPED_TRACE(k.name);
        DetectionRun r;
        r.Still(1000);
        ASSERT_EQ(r.c.g_nDetectPageMove, 0);
        const int page = r.host.sim.World().Page();
        r.Sweep(k.from, k.to, 900);
        EXPECT_EQ(r.host.sim.World().Page(), page + 1);
        EXPECT_GE(r.c.g_moveFlameCnt, 3);
        // The turn waits for the view to stay still for 500 ms.
        r.Still(300);
        EXPECT_EQ(r.c.g_nDetectPageMove, 0);
        r.Still(700);
        EXPECT_EQ(r.c.g_nDetectPageMove, k.want);
        EXPECT_EQ(r.MapType(), k.type);
        EXPECT_EQ(r.host.map.info.stMoveGetStatus.get.dwRealTimeUpdate, 1u);
    }
}

TEST(PageMoveDetectorTest, MovementsThatTurnNoPageGiveNothing) {
    struct Case {
        const char* name;
        std::function<void(DetectionRun&)> act;
    };
    const Case cases[] = {
        {"hand in and out on the left", [](DetectionRun& r) {
             r.Sweep(-120, 120, 400);
             r.Sweep(120, -120, 400);
         }},
        {"lamp over the table", [](DetectionRun& r) {
             r.SetScene([](sim::SimCameraScene& s) { s.lamp = true; });
             r.Sweep(-120, 650, 900);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DetectionRun r;
        r.Still(1000);
        k.act(r);
        r.Still(1000);
        EXPECT_EQ(r.c.g_nDetectPageMove, 0);
        EXPECT_EQ(r.MapType(), 0u);
    }
}

TEST(PageMoveDetectorTest, ABookPushedDuringTheSweepIsNoTurn) {
    for (int push : {0, 39}) {
        SCOPED_TRACE(push);
        DetectionRun r;
        // The bare mat first, so that the book's edges are measured against it.
        r.SetScene([](sim::SimCameraScene& s) { s.bookDx = 2000; });
        r.Still(1000);
        r.SetScene([](sim::SimCameraScene& s) { s.bookDx = 0; });
        r.Still(1000);
        r.Sweep(-120, 250, 450);
        r.SetScene([&](sim::SimCameraScene& s) { s.bookDx = push; });
        r.Sweep(250, 650, 450);
        r.Still(1000);
        EXPECT_EQ(r.c.g_nDetectPageMove, push ? 0 : 1);
    }
}

TEST(PageMoveDetectorTest, BareMatGivesNothing) {
    DetectionRun r;
    r.SetScene([](sim::SimCameraScene& s) { s.bookDx = 2000; });
    r.Still(1000);
    r.Sweep(-120, 650, 900);
    r.Still(1000);
    EXPECT_EQ(r.c.g_nDetectPageMove, 0);
    EXPECT_LT(r.c.g_MatPercentValue, 100);  // the mat frame was stored
}

TEST(PageMoveDetectorTest, FramesCloserThanSeventyMillisecondsAreSkipped) {
    DetectionRun r;
    r.Still(300);
    const int frameNo = r.c.g_nowFlameNo;
    r.host.sim.World().MoveHand(200);
    platform::SleepMs(70);
    r.step.doSimilarAndChkAGC();
    const int after = r.c.g_nowFlameNo;
    platform::SleepMs(40);
    uint32_t flag = 7;
    r.agc.doGetCameraCapture(false);
    r.detector.DetectSimilarImage(&flag, 0);
    EXPECT_EQ(flag, 0u);
    EXPECT_EQ(r.c.g_nowFlameNo, after);
    EXPECT_NE(after, frameNo);
}

TEST(PageMoveDetectorTest, WhiteLevelErrorBounds) {
    DetectionRun r;
    struct Case {
        int w1, w2;
        bool error;
    };
    for (const Case& k : {Case{35, 38, true}, Case{151, 160, true}, Case{150, 160, false}, Case{41, 30, false}})
        EXPECT_EQ(r.step.WhiteLevelError(k.w1, k.w2), k.error) << k.w1 << "," << k.w2;
}

} // namespace
} // namespace qv::overhead
