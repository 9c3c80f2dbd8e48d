// The detection's layout for the AGC's initial points, and every cell of the movement state
// table driven by levels built to give each motion pattern.
#include "drivers/overhead/PageMoveStates.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

#include "drivers/overhead/PageMoveAreas.h"

namespace qv::overhead {
namespace {

// Checks the geometry and the decisions of the page-turn detection without a camera or a frame.
// BuildPageMoveAreas() turns the reference points in the context into eight special areas and a
// grid addressed by GridArea(column, row). Levels() then builds one level per area,
// MotionPattern() reduces these to a pattern number, and NextMoveState() takes state, pattern and
// levels to the next state. Its count argument carries over between calls, so it is reset wherever
// a fresh run is meant.
TEST(PageMoveAreasTest, InitialPointsGiveTheDocumentedLayout) {
    CameraContext c;
    BuildPageMoveAreas(c);
    // Each row is {left, top, right, bottom}. Area 1 reaches 10 pixels to each side of X1 = 260,
    // area 2 the same around X2 = 472, and area 0 spans from one point to the other.
    const std::array<std::array<int, 4>, 8> special = {{{260, 8, 472, 52}, {250, 15, 270, 45}, {462, 25, 482, 55},
                                                        {308, 72, 418, 112}, {136, 72, 161, 112}, {550, 72, 572, 112},
                                                        {200, 35, 230, 50}, {497, 45, 522, 58}}};
    for (size_t a = 0; a < special.size(); ++a) {
        SCOPED_TRACE(a);
        EXPECT_EQ((std::array<int, 4>{c.g_nSXX[a], c.g_nSYY[a], c.g_nEXX[a], c.g_nEYY[a]}), special[a]);
    }
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(c.g_nSYY[static_cast<size_t>(GridArea(0, row))], 52 + 40 * row);
        EXPECT_EQ(c.g_nEYY[static_cast<size_t>(GridArea(0, row))], 92 + 40 * row);
    }
    for (int col = 0; col < 18; ++col) {
        const auto a = static_cast<size_t>(GridArea(col, 0));
        // Nine columns of 29 lead from 105 to 366, the middle of 260 and 472; nine of 26 lead on
        // to 600.
        const int sx = col < 9 ? 105 + 29 * col : 366 + 26 * (col - 9);
        EXPECT_EQ(c.g_nSXX[a], sx) << col;
        EXPECT_EQ(c.g_nEXX[a], sx + (col < 9 ? 29 : 26)) << col;
    }
    EXPECT_EQ(c.g_LampRectL, (std::array<int32_t, 4>{105, 415, 192, 425}));
    EXPECT_EQ(c.g_LampRectR, (std::array<int32_t, 4>{522, 415, 600, 425}));
    EXPECT_EQ(c.g_MatSideRectL[0], (std::array<int32_t, 4>{76, 96, 89, 106}));
    EXPECT_EQ(c.g_MatSideRectR[0], (std::array<int32_t, 4>{614, 106, 626, 116}));
    EXPECT_EQ(c.g_MatSideRectUpL[0], (std::array<int32_t, 4>{255, 45, 265, 57}));
    EXPECT_EQ(c.g_MatSideRectUpR[0], (std::array<int32_t, 4>{467, 55, 477, 67}));
}

TEST(PageMoveAreasTest, PointsNearTheBorderKeepEveryRectangleInsideTheFrame) {
    CameraContext c;
    c.g_nAGC_White_X1 = 60;
    c.g_nAGC_White_X2 = 636;
    c.g_nPaperEnd_Y = 470;
    // Xc is (60 + 636) / 2 = 348 here, so the grid starts at 2 + 346 mod 9 = 6, and the 342 pixels
    // left up to Xc divide into nine columns of 38.
    BuildPageMoveAreas(c);
    // X1 below 160: the left grid starts at 2 + ((Xc - 2) mod 9).
    EXPECT_EQ(c.g_nSXX[static_cast<size_t>(GridArea(0, 0))], 2 + ((348 - 2) % 9));
    auto inside = [](int x0, int y0, int x1, int y1) { return x0 >= 0 && y0 >= 0 && x1 <= 640 && y1 <= 480 && x0 <= x1 && y0 <= y1; };
    for (size_t a = 0; a < CameraContext::kAreas; ++a) EXPECT_TRUE(inside(c.g_nSXX[a], c.g_nSYY[a], c.g_nEXX[a], c.g_nEYY[a])) << a;
    for (const auto& r : c.g_MatSideRectR) EXPECT_TRUE(inside(r[0], r[1], r[2], r[3]));
    for (const auto& r : c.g_MatSideRectL) EXPECT_TRUE(inside(r[0], r[1], r[2], r[3]));
    EXPECT_TRUE(inside(c.g_LampRectR[0], c.g_LampRectR[1], c.g_LampRectR[2], c.g_LampRectR[3]));
}

// Levels with the given grid cells (column, row) moved.
std::array<uint8_t, 116> Levels(std::initializer_list<std::pair<int, int>> moved, bool centreBlockStill = false) {
    // One level for each of the 8 special areas and the 18 * 6 grid cells; 100 means still, 50
    // moved.
    std::array<uint8_t, 116> l;
    l.fill(100);
    for (auto [col, row] : moved) l[static_cast<size_t>(GridArea(col, row))] = 50;
    // Area 3, the centre block, counts as moved unless asked otherwise. Alone it makes no pattern,
    // as Levels({}) gives 0, but it parts pattern 11 from 15, whose grid cells are the same.
    if (!centreBlockStill) l[3] = 50;
    return l;
}

TEST(PageMoveStatesTest, EveryStateTableCell) {
    const MotionThresholds t;
    // Levels giving each pattern.
    const std::map<int, std::array<uint8_t, 116>> patterns = {
        {0, Levels({})},
        {5, Levels({{1, 1}})},
        {6, Levels({{16, 1}})},
        {7, Levels({{8, 0}, {8, 1}, {9, 0}, {9, 1}, {7, 0}, {7, 1}, {10, 0}, {10, 1}, {5, 1}, {12, 1}})},
        {8, Levels({{8, 1}}, true)},
        {9, Levels({{5, 1}, {6, 1}})},
        {10, Levels({{12, 1}, {11, 1}})},
        {11, Levels({{4, 1}, {8, 1}, {13, 1}})},
        {13, Levels({{1, 1}, {8, 1}}, true)},
        {14, Levels({{16, 1}, {8, 1}}, true)},
        {15, Levels({{4, 1}, {8, 1}, {13, 1}}, true)},
        {16, Levels({{1, 1}, {16, 1}})},
        {17, Levels({{1, 0}, {8, 0}, {13, 1}})},
        {18, Levels({{4, 1}, {8, 0}, {16, 0}})},
    };
    // Proves the levels first, so that a failure in the table below lies in the transitions and
    // not in the input.
    for (const auto& [p, levels] : patterns) EXPECT_EQ(MotionPattern(levels.data(), t), p) << p;

    constexpr int K = 100;
    // want[i] belongs to ps[i]: from state 1, pattern 6 (third column) leads to -1 and pattern 11
    // (eighth) to 3.
    const std::vector<int> ps = {0, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18};
    struct Row {
        int s;
        std::vector<int> want;
    };
    const Row rows[] = {
        {0, {K, 1, -1, 8, 8, 2, -2, 9, 1, -1, 9, 8, 1, -1}},
        {8, {K, 1, -1, 8, 8, 2, -2, 9, 1, -1, 9, 8, 1, -1}},
        {9, {K, 1, -1, 8, 8, 2, -2, 9, 1, -1, 9, 8, 9, 9}},
        {1, {K, K, -1, 2, K, 2, -1, 3, K, -1, K, K, 2, 2}},
        {2, {K, 1, 4, K, K, K, 4, 3, 1, 4, K, K, K, 4}},
        {3, {3, 1, 4, K, K, K, 4, 3, 1, 4, K, K, K, 4}},  // first unclear frame of state 3 keeps it
        {-1, {K, 1, K, -2, K, 1, -2, -3, 1, K, K, K, -2, -2}},
        {-2, {K, -4, -1, K, K, -4, K, -3, -4, -1, K, K, -4, K}},
        {-3, {K, -4, -1, K, K, -4, K, K, -4, -1, K, K, -4, K}},
        {4, {8, 1, -1, K, 8, 1, -1, 8, 1, -1, 8, 8, 1, -1}},
        {-4, {8, 1, -1, K, 8, 1, -1, 8, 1, -1, 8, 8, 1, -1}},
    };
    for (const Row& r : rows) {
        for (size_t i = 0; i < ps.size(); ++i) {
            // Fresh for each cell: state 3 gives up on the second unclear frame counted here, so a
            // shared count would let one cell change the next.
            int32_t count = 0;
            const int want = r.want[i] == K ? r.s : r.want[i];
            EXPECT_EQ(NextMoveState(r.s, ps[i], patterns.at(ps[i]).data(), t, count), want) << r.s << " p" << ps[i];
        }
    }
}

TEST(PageMoveStatesTest, UnclearFramesInStateThreeAndAWhiteBandDisturbedWhileIdle) {
    const MotionThresholds t;
    const auto levels = Levels({});
    int32_t count = 0;
    EXPECT_EQ(NextMoveState(3, 11, levels.data(), t, count), 3);
    EXPECT_EQ(NextMoveState(3, 0, levels.data(), t, count), 8);
    count = 0;
    EXPECT_EQ(NextMoveState(-3, 11, levels.data(), t, count), -3);
    EXPECT_EQ(NextMoveState(-3, 0, levels.data(), t, count), -3);
    MotionThresholds small = t;
    small.smallBook = true;
    count = 0;
    // The result is not needed: this call raises count, so that the next one is the second unclear
    // frame, which leads to 4 for a small book and not to 8.
    NextMoveState(3, 0, levels.data(), small, count);
    EXPECT_EQ(NextMoveState(3, 0, levels.data(), small, count), 4);

    auto band = Levels({{1, 1}});
    // Disturbs area 0, the band between the reference points: pattern 5 then takes states 0, 8 and
    // 9 to 8, and not to 1 as in the table.
    band[0] = 59;
    for (int s : {0, 8, 9}) EXPECT_EQ(NextMoveState(s, 5, band.data(), t, count), 8);
    // State 1 still takes its step from the table to 2, in spite of the disturbed band.
    EXPECT_EQ(NextMoveState(1, 9, band.data(), t, count), 2);
}

} // namespace
} // namespace qv::overhead
