/*
 * Counts the moved areas of one frame by column, weighs left, centre and right against each other
 * to get a pattern number, then looks that number up in a table row chosen by the current state.
 * Nothing is kept between calls, so the caller must hold the state and allCount for each slot and
 * pass both back with the next frame.
 */
#include "drivers/overhead/PageMoveStates.h"

#include <array>

#include "drivers/overhead/PageMoveAreas.h"

namespace qv::overhead {
namespace {

// These four codes lie outside the range of real states (-4 to 9), so a table cell can hold
// either.
constexpr int K = 100;  // keep the state
constexpr int C = 101;  // state 3's count of unclear frames
constexpr int A = 102;  // 9 in state 9, else 1
constexpr int B = 103;  // 9 in state 9, else -1

constexpr std::array<int, 14> kPatterns = {0, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18};
struct Row {
    int state;
    std::array<int, 14> next;
};
// Cells follow the order of kPatterns. From state 0, patterns 5, 7, 6 give 1, 2, 4; the mirrored
// 6, 7, 5 give -1, -2, -4.
constexpr Row kTable[] = {
    {0, {K, 1, -1, 8, 8, 2, -2, 9, 1, -1, 9, 8, A, B}},
    {1, {K, K, -1, 2, K, 2, -1, 3, K, -1, K, K, 2, 2}},
    {2, {K, 1, 4, K, K, K, 4, 3, 1, 4, K, K, K, 4}},
    {3, {C, 1, 4, K, K, K, 4, C, 1, 4, K, K, K, 4}},
    {-1, {K, 1, K, -2, K, 1, -2, -3, 1, K, K, K, -2, -2}},
    {-2, {K, -4, -1, K, K, -4, K, -3, -4, -1, K, K, -4, K}},
    {-3, {K, -4, -1, K, K, -4, K, K, -4, -1, K, K, -4, K}},
    {4, {8, 1, -1, K, 8, 1, -1, 8, 1, -1, 8, 8, 1, -1}},
};

bool Moved(const uint8_t* levels, int col, int row, int blue) { return levels[GridArea(col, row)] <= blue; }

} // namespace

int MotionPattern(const uint8_t* levels, const MotionThresholds& t) {
    std::array<int, 18> colCount{};
    int row0 = 0;
    for (int col = 0; col < 18; ++col) {
        for (int row = 0; row < t.rows; ++row) {
            if (!Moved(levels, col, row, t.blue)) continue;
            ++colCount[static_cast<size_t>(col)];
            if (row == 0) ++row0;
        }
    }
    const int leftEnd = t.smallBook ? 6 : 5, rightStart = t.smallBook ? 11 : 12;
    int left = 0, right = 0, centre = 0, outerL = 0, outerR = 0;
    for (int col = 0; col < 18; ++col) {
        const int n = colCount[static_cast<size_t>(col)];
        if (col <= leftEnd) left += n;
        else if (col >= rightStart) right += n;
        else centre += n;
        if (col <= 3) outerL += n;
        if (col >= 14) outerR += n;
    }
    bool F = false;
    // Dropping the centre count while setting F keeps this case apart from a centre that never
    // moved, which gives 16 below.
    if (centre > 0 && levels[3] > t.green) {
        centre = 0;
        F = true;
    }
    if (left > 0 && right > 0) {
        if (centre == 0 && !F) return 16;
        if (row0 == 0) {
            if (F) return 15;
            // Integer division: left 1 against right 5 gives 10, but against right 4 the limit is
            // 0 and the result is 11.
            if (left <= right / 5) return 10;
            return right > left / 5 ? 11 : 9;
        }
        if (left <= centre / 4 && right <= centre / 4 && outerL == 0 && outerR == 0) return 7;
        bool markL = false, markR = false;
        // Works inward from both edges; the first step where just one side has moved decides.
        // Marks accumulate, so once both are set no later step can.
        for (int k = 0; k < 4; ++k) {
            for (int row = 0; row < 2; ++row) {
                markL = markL || Moved(levels, k, row, t.blue) || Moved(levels, k + 1, row, t.blue);
                markR = markR || Moved(levels, 17 - k, row, t.blue) || Moved(levels, 16 - k, row, t.blue);
            }
            if (markL != markR) return markL ? 17 : 18;
        }
        return F ? 15 : 11;
    }
    if (left > 0) {
        if (centre > 0) return (outerL == 0 || centre > left / 4) ? 9 : 5;
        return F ? 13 : 5;
    }
    if (right > 0) {
        if (centre > 0) return (outerR == 0 || centre > right / 4) ? 10 : 6;
        return F ? 14 : 6;
    }
    // Movement in the centre alone also ends here as 0.
    return F ? 8 : 0;
}

int NextMoveState(int s, int p, const uint8_t* levels, const MotionThresholds& t, int32_t& allCount) {
    // State 3 is entered with a zero count; its second unclear frame leaves it, even if other
    // frames that keep the state came between.
    if (s != 3 && s != -3) allCount = 0;
    const bool idle = s == 0 || s == 8 || s == 9;
    if (idle && levels[0] < t.red) return 8;
    // -4 shares the row of 4, yet K still returns s itself.
    const int rowState = idle ? 0 : (s == -4 ? 4 : s);
    const Row* row = nullptr;
    for (const Row& r : kTable) {
        if (r.state == rowState) row = &r;
    }
    int col = -1;
    for (size_t i = 0; i < kPatterns.size(); ++i) {
        if (kPatterns[i] == p) col = static_cast<int>(i);
    }
    if (!row || col < 0) return s;
    switch (const int n = row->next[static_cast<size_t>(col)]) {
    case K: return s;
    case C: return ++allCount > 1 ? (t.smallBook ? 4 : 8) : 3;
    case A: return s == 9 ? 9 : 1;
    case B: return s == 9 ? 9 : -1;
    default: return n;
    }
}

} // namespace qv::overhead
