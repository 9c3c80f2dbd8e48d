// The simulated J2180's sheet as its sensor reads it: the bright backing around the paper,
// and the shadow the paper's edges cast on it.
#include "sim/escape/SimJ2180Part.h"

#include <gtest/gtest.h>

#include "sim/escape/SimEscapeModel.h"

namespace qv::sim {
namespace {

// At 300 dpi the slot's guide holds the paper 19 pixels in (1.68 mm), and the shadow is
// 9 lines or pixels deep (0.7 mm).
constexpr int kLeft = 19, kShadow = 9;
constexpr int kCols = 100, kRows = 60;

// The blue plane's value at (x, y) of the stream.
uint8_t At(const std::vector<uint8_t>& stream, int x, int y)
{
    constexpr size_t kLineBytes = 8912, kPlane = 3160;
    return stream[size_t(y) * kLineBytes + 0 * kPlane + size_t(x)];
}

TEST(SimJ2180Part, ThePapersEdgesCastTheirShadowOnTheBacking)
{
    SimEscapeWindow w;
    w.xRes = w.yRes = 300;
    w.length = 400;
    const cv::Mat white(kRows, kCols, CV_8UC3, cv::Scalar::all(255));
    for (const bool sides : {true, false}) {
        SCOPED_TRACE(sides ? "every edge" : "the top edge only");
        SimJ2180Part j;
        j.sideShadows = sides;
        j.StartSheet(white, w, {}, {});
        const int top = int(j.SheetLead()), lead = top - kShadow, right = kLeft + kCols;
        const std::vector<uint8_t> s = j.SheetBlock(0, uint32_t(top + kRows + kShadow + 20));
        const uint8_t backing = j.backingLevel, shadow = j.shadowLevel;
        const uint8_t edge = sides ? shadow : backing;
        struct Case {
            const char* where;
            int x, y;
            uint8_t level;
        };
        const Case cases[] = {
            {"backing before the paper", kLeft + 10, lead - 1, backing},
            {"across the top", kLeft + 10, lead, shadow},
            {"the paper", kLeft + 10, top + 10, 255},
            {"beside the left side", kLeft - 1, top + 10, edge},
            {"past the left side's shadow", kLeft - kShadow - 1, top + 10, backing},
            {"beside the right side", right, top + 10, edge},
            {"past the right side's shadow", right + kShadow, top + 10, backing},
            {"the top's corner", kLeft - 1, lead, edge},
            {"past the trailing edge", kLeft + 10, top + kRows, edge},
            {"the bottom's corner", right + kShadow - 1, top + kRows + kShadow - 1, edge},
            {"backing past the shadow", kLeft + 10, top + kRows + kShadow, backing},
        };
        for (const Case& c : cases)
            EXPECT_EQ(At(s, c.x, c.y), c.level) << c.where;
    }
}

} // namespace
} // namespace qv::sim
