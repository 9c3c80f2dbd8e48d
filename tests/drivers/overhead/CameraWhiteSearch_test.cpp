// The white-reference search on constructed masks and its threshold.
#include "drivers/overhead/CameraWhiteSearch.h"

#include <gtest/gtest.h>

#include <vector>

#include "drivers/overhead/CameraAgc.h"
#include "drivers/overhead/CameraTestHosts.h"
#include "platform/clock/VirtualClock.h"

namespace qv::overhead {
namespace {

void Fill(std::vector<uint8_t>& f, int x0, int y0, int x1, int y1, uint8_t v) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            for (int k = 0; k < 3; ++k) f[static_cast<size_t>(y * kCamRow + x * 3 + k)] = v;
        }
    }
}

struct Fixture {
    platform::ScopedVirtualClock clock;
    CameraContext c;
    test::LevelCameraHost host;
    CameraAgc agc{c, host};
    CameraWhiteSearch search{c, host, agc};
    std::vector<uint8_t> mask = std::vector<uint8_t>(kCamFrameBytes, 0);
};

TEST(CameraWhiteSearchTest, RightPatchGivesItsCentreAndThePaperTop) {
    Fixture f;
    Fill(f.mask, 450, 40, 470, 60, 255);
    const uint32_t res = f.search.SearchMask(f.mask.data());
    EXPECT_EQ(res & 0x1F, 0x1Fu);
    EXPECT_EQ(f.c.g_nAGC_White_X2, 460);
    EXPECT_EQ(f.c.g_nAGC_White_Y2, 49);
    // No left patch in this mask.
    EXPECT_EQ(res & 0x0E0, 0u);
    EXPECT_NE(f.search.Run(), 0);  // the whole search fails without it
}

TEST(CameraWhiteSearchTest, PaperTopIsOnePatchHeightBelowTheRightPatch) {
    Fixture f;
    Fill(f.mask, 450, 40, 470, 60, 255);
    Fill(f.mask, 250, 20, 270, 60, 255);  // a left patch reaching as low: it lowers nothing
    f.search.SearchMask(f.mask.data());
    EXPECT_EQ(f.c.g_nPaperTop_Y, 85);
}

TEST(CameraWhiteSearchTest, PaperEndTooCloseToThePatchesIsReplaced) {
    Fixture f;
    Fill(f.mask, 450, 40, 470, 60, 255);  // right patch, Y2 49
    Fill(f.mask, 250, 20, 270, 40, 255);  // left patch, Y1 29
    const int ymax = 49;
    Fill(f.mask, 0, ymax + 50, 640, ymax + 51, 255);  // an edge row spanning the mat
    const uint32_t res = f.search.SearchMask(f.mask.data());
    EXPECT_EQ(res, 0xFFFu);
    EXPECT_EQ(f.c.g_nAGC_White_X1, 260);
    EXPECT_EQ(f.c.g_nAGC_White_Y1, 30);
    EXPECT_EQ(f.c.g_nPaperEnd_Y, ymax + 252);

    // Far enough below: kept, without the fallback bit.
    Fixture g;
    Fill(g.mask, 450, 40, 470, 60, 255);
    Fill(g.mask, 250, 20, 270, 40, 255);
    Fill(g.mask, 0, 300, 640, 301, 255);
    EXPECT_EQ(g.search.SearchMask(g.mask.data()), 0x7FFu);
    EXPECT_EQ(g.c.g_nPaperEnd_Y, 300);
}

TEST(CameraWhiteSearchTest, ThresholdFollowsTheDarkerReferenceBox) {
    struct Case {
        uint8_t box, want;
    };
    for (const Case& k : {Case{150, 190}, Case{100, 180}}) {
        std::vector<uint8_t> frame(kCamFrameBytes, 250);
        Fill(frame, 295, 5, 305, 15, k.box);
        EXPECT_EQ(CameraWhiteSearch::Threshold(frame.data(), 0), k.want);
    }
}

} // namespace
} // namespace qv::overhead
