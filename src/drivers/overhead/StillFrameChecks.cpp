/*
 * Compares overhead camera frames with two reference frames kept in the shared CameraContext, one
 * taken as the bare mat and one as the still page, to tell whether the mat shows, the page changed
 * or the book moved. UpdateMatImage and UpdateStillImage store the references, and the latter also
 * records the edge positions from which the two move checks subtract the current ones. The grid
 * areas and side rectangles must be set up in the context beforehand. Without a mat the sideways
 * check looks for the edge by flat dark rectangles, while the downward check gives up.
 */
#include "drivers/overhead/StillFrameChecks.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "drivers/overhead/CameraDiagnostics.h"
#include "drivers/overhead/FrameSimilarity.h"
#include "drivers/overhead/PageMoveAreas.h"

namespace qv::overhead {
namespace {

// n is an index into the context's four edge arrays, from GridArea or a fixed area number; it must
// not be negative, as the cast would turn it into a huge index.
int AreaMean(const CameraContext& c, const uint8_t* f, int n, int plane) {
    const auto i = static_cast<size_t>(n);
    return GetPixelValueAve(f, c.g_nSXX[i], c.g_nSYY[i], c.g_nEXX[i], c.g_nEYY[i], plane);
}

int AreaSimilar(CameraContext& c, const uint8_t* cur, const uint8_t* ref, int n, int th, int* off, int plane,
                uint8_t* picture = nullptr) {
    const auto i = static_cast<size_t>(n);
    return CheckSimilarImage(c, cur, ref, c.g_nSXX[i], c.g_nSYY[i], c.g_nEXX[i], c.g_nEYY[i], th, off, plane, picture, true);
}

int RectSimilar(CameraContext& c, const uint8_t* cur, const uint8_t* ref, const std::array<int32_t, 4>& r, int th, int* off,
                int plane, uint8_t* picture = nullptr) {
    return CheckSimilarImage(c, cur, ref, r[0], r[1], r[2], r[3], th, off, plane, picture, true);
}

int RectMean(const uint8_t* f, const std::array<int32_t, 4>& r, int plane) {
    return GetPixelValueAve(f, r[0], r[1], r[2], r[3], plane);
}

// A percent value of 100 or more means no mat is held, even when the buffer is allocated.
// UpdateMatImage puts the measured variation there when it stores one.
bool HasMat(const CameraContext& c) { return c.g_MatPercentValue < 100 && !c.g_pCapture_MatImage.empty(); }
bool HasStart(const CameraContext& c) { return c.g_nStartStillImageNo >= 0 && !c.g_pCapture_StartStillImage.empty(); }

// With the drawing bit (0x2), the work frame made ready for a diagnostic drawing: a copy of
// the frame, or white without one. Null without the bit.
uint8_t* Drawing(CameraContext& c, const uint8_t* f) {
    if (!(c.g_nDebugMode & 0x2)) return nullptr;
    // All drawings share this one work frame, so a picture has to be written out before the next
    // call starts another.
    c.g_pCapture_TmpImage.resize(kCamFrameBytes);
    if (f) std::memcpy(c.g_pCapture_TmpImage.data(), f, kCamFrameBytes);
    else std::fill(c.g_pCapture_TmpImage.begin(), c.g_pCapture_TmpImage.end(), uint8_t{255});
    return c.g_pCapture_TmpImage.data();
}

void DrawRect(uint8_t* picture, const std::array<int32_t, 4>& r, int colour) {
    doDrawRect(picture, r[0], r[1], r[2] - 1, r[3] - 1, colour);
}

// "[counter]<what>_<frame number><mark>-X640-L480<tail>.raw"
std::string PictureName(const CameraContext& c, const char* what, int number, const std::string& mark,
                        const std::string& tail) {
    char name[96];
    std::snprintf(name, sizeof name, "[%04d]%s_%04d", c.g_debugFlameCnt, what, number);
    return name + mark + "-X" + std::to_string(kCamW) + "-L" + std::to_string(kCamH) + tail + ".raw";
}

// The reference strips of the downward-move check: one left column wide at the left end of
// the centre block, one at its right end, over the block's height.
std::array<int32_t, 4> DownStrip(const CameraContext& c, bool right) {
    // The width is the distance between the left edges of area (0, 0) and the area six indexes
    // later, so it depends on how GridArea numbers the areas.
    const int lw = c.g_nSXX[static_cast<size_t>(GridArea(0, 0)) + 6] - c.g_nSXX[static_cast<size_t>(GridArea(0, 0))];
    return right ? std::array<int32_t, 4>{c.g_nEXX[3] - lw, c.g_nSYY[3], c.g_nEXX[3], c.g_nEYY[3]}
                 : std::array<int32_t, 4>{c.g_nSXX[3], c.g_nSYY[3], c.g_nSXX[3] + lw, c.g_nEYY[3]};
}

} // namespace

// Recognises the mat without a reference, by three tests: the white points have the expected
// level, the two corner areas are dark, and the middle of the picture is flat and about as dark as
// the corners.
bool StillFrameChecks::MatByValue(const uint8_t* f, int plane) {
    const int ok = c.g_nAGC_OkLEVEL;
    const int w1 = GetPixelValue_3x3(f, c.g_nAGC_White_X1, c.g_nAGC_White_Y1, plane);
    const int w2 = GetPixelValue_3x3(f, c.g_nAGC_White_X2, c.g_nAGC_White_Y2, plane);
    auto inside = [&](int v) { return v >= ok - 10 && v <= ok + 15; };
    // One white point in range is enough, so the other may be covered. With an OK level of 200 the
    // range is 190 to 215.
    if (!inside(w1) && !inside(w2)) return false;
    const int l = AreaMean(c, f, 6, plane);
    int v = AreaMean(c, f, 7, plane);
    if (l > 50 || v > 50) return false;
    // A second corner much darker than the first is moved halfway towards it, so that it does not
    // widen the band too far: 50 and 10 become 50 and 30, and the band is 10 to 60 instead of -10
    // to 60.
    if (v < l - 30) v = l - (l - v) / 2;
    const int high = std::max(l, v) + 10, low = std::min(l, v) - 20;
    for (int col = 4; col <= 13; ++col) {
        for (int row = 1; row <= 2; ++row) {
            const auto i = static_cast<size_t>(GridArea(col, row));
            int mean = 0;
            const int var = GetPixelValueAveVariation(f, c.g_nSXX[i], c.g_nSYY[i], c.g_nEXX[i], c.g_nEYY[i], 10, &mean, plane);
            // A single area of the 20 that is uneven or outside the band rejects the frame.
            if (var > 9 || mean < low || mean > high) return false;
        }
    }
    OutputSimilarLog(c, "findMatImg by value\n");
    return true;
}

// Returns 0 when the frame shows the mat and 1 when it does not or is null. A stored mat is
// compared area by area; the test by value serves only while there is none.
int StillFrameChecks::CompereMatImage(const uint8_t* f, int plane) {
    if (!f) return 1;
    if (HasMat(c)) {
        // The drawing shows the frame where it differs from the mat, every area outlined, so
        // all areas are measured for it.
        uint8_t* picture = Drawing(c, nullptr);
        // Shared by all comparisons of this pass, not reset for each area.
        int off = -1000;
        bool mat = true;
        for (int col = 4; col <= 13 && (mat || picture); ++col) {
            for (int row = 0; row <= 1 && (mat || picture); ++row) {
                const int n = GridArea(col, row);
                const int level = AreaSimilar(c, f, c.g_pCapture_MatImage.data(), n, 10, &off, plane, picture);
                // Every area has to score above 90; exactly 90 already counts as different.
                if (level <= 90) mat = false;
                const auto i = static_cast<size_t>(n);
                if (picture) doDrawRect(picture, c.g_nSXX[i], c.g_nSYY[i], c.g_nEXX[i] - 1, c.g_nEYY[i] - 1, level <= 90 ? 1 : 255);
            }
        }
        if (picture) {
            char mark[32];
            std::snprintf(mark, sizeof mark, "(Mat_%04d)", c.g_nMapImageNo);
            WriteCameraDiagnosticPicture(picture, PictureName(c, "findMatImg", c.g_nowFlameNo, mark, ""));
        }
        if (!mat) return 1;
        OutputSimilarLog(c, "findMatImg by img\n");
        return 0;
    }
    return MatByValue(f, plane) ? 0 : 1;
}

// Takes the frame as the new mat only if it passes the test by value, whether or not a mat is
// held. The buffer must already be allocated; an empty one is left empty.
void StillFrameChecks::UpdateMatImage(const uint8_t* f, int plane) {
    if (!f || !MatByValue(f, plane) || c.g_pCapture_MatImage.empty()) return;
    // The variation is measured over one block, from the top left of area (4, 1) to the bottom
    // right of area (13, 4).
    const auto a = static_cast<size_t>(GridArea(4, 1)), b = static_cast<size_t>(GridArea(13, 4));
    int m = 0;
    const int v = GetPixelValueAveVariation(f, c.g_nSXX[a], c.g_nSYY[a], c.g_nEXX[b], c.g_nEYY[b], 20, &m, plane);
    // A flatter frame replaces the mat, and so does any flat, dark one, which keeps the reference
    // recent: with 5 stored, a frame of variation 8 and mean 40 is still taken, and 8 becomes the
    // stored value.
    if (v < c.g_MatPercentValue || (v <= 9 && m <= 49)) {
        std::memcpy(c.g_pCapture_MatImage.data(), f, kCamFrameBytes);
        c.g_MatPercentValue = v;
        c.g_nMapImageNo = c.g_nowFlameNo;
        if (c.g_nDebugMode & 0x2) WriteCameraDiagnosticPicture(f, PictureName(c, "matImg", c.g_nowFlameNo, "", "_" + std::to_string(v)));
        OutputSimilarLog(c, "UpdateMatImage\n");
    }
}

// Returns 0 for no change or nothing to compare with, 1 when the still image is marked as the mat,
// 2 for a change in the left half of the columns, 3 for the right half and 4 for both.
int StillFrameChecks::CompereStillImage(const uint8_t* f, int threshold, int plane) {
    if (!HasStart(c) || !f) return 0;
    // Answered before the same-page setting is looked at, so a mat still image gives 1 even when
    // that setting is zero.
    if (c.g_bMatStillImage) return 1;
    if (c.g_nNotScanSamePage <= 0) return 0;
    const uint8_t* start = c.g_pCapture_StartStillImage.data();
    int off = GetCompareHoseiValue(c, f, start, plane);
    // Without a usable brightness offset the areas cannot be compared, so the answer is the same
    // as for a change in both halves.
    if (off == kNoBrightnessOffset) return 4;
    const int sm = AreaMean(c, start, 6, plane), cm = AreaMean(c, f, 7, plane);
    int margin = 0;
    // Counts up to three outer columns whose top area is about as dark as the corner area in both
    // frames. The count is taken on the left but trims both sides: 0 leaves columns 3 to 14, and 3
    // leaves columns 6 to 11.
    if (sm <= 60 && cm <= 60) {
        for (int col = 1; col <= 3; ++col) {
            if (AreaMean(c, start, GridArea(col, 0), plane) > sm + 10 || AreaMean(c, f, GridArea(col, 0), plane) > cm + 10) break;
            ++margin;
        }
    }
    const int lastRow = margin == 3 ? 3 : 4;
    bool changed[2] = {false, false};
    int sum[2] = {0, 0}, compared = 0;
    uint8_t* picture = Drawing(c, nullptr);
    for (int col = margin + 3; col <= 14 - margin; ++col) {
        for (int row = 0; row <= lastRow; ++row) {
            // The two bottom corners of the compared block are left out.
            if (row == lastRow && (col == margin + 3 || col == 14 - margin)) continue;
            const auto i = static_cast<size_t>(GridArea(col, row));
            // In the top row only the lower half of each area is compared.
            const int sy = row == 0 ? (c.g_nSYY[i] + c.g_nEYY[i]) / 2 : c.g_nSYY[i];
            const int level =
                CheckSimilarImage(c, f, start, c.g_nSXX[i], sy, c.g_nEXX[i], c.g_nEYY[i], threshold, &off, plane, picture, true);
            // Columns 3 to 8 and 9 to 14 form the halves; as the margin is equal on both sides,
            // each half has the same number of areas.
            const int half = col <= 8 ? 0 : 1;
            if (level <= c.g_nNotScanSamePage) changed[half] = true;
            sum[half] += level;
            ++compared;
        }
    }
    // Areas per half, at least 1 to keep the division valid. Without a margin, 12 columns by 5
    // rows less 2 corners make 58, so 29 per half.
    const int div = compared / 2 <= 1 ? 1 : compared / 2;
    // A half has changed if one of its areas scored at or below the same-page limit, or if its
    // mean is at least 5 below the green limit: for a limit of 90, a mean of 85 or less.
    const bool left = changed[0] || sum[0] / div <= c.g_nMoveGreenPercent - 5;
    const bool right = changed[1] || sum[1] / div <= c.g_nMoveGreenPercent - 5;
    const int code = (left ? 1 : 0) + (right ? 2 : 0);
    if (picture) WriteCameraDiagnosticPicture(picture, PictureName(c, "Compere2Image", c.g_nowFlameNo, "", "-" + std::to_string(code)));
    OutputSimilarLog(c, "Compere2Image end = " + std::to_string(code) + "\n");
    // Shifted by one because 1 is taken by the mat answer: left 1 becomes 2, right 2 becomes 3,
    // both 3 becomes 4.
    return code == 0 ? 0 : code + 1;
}

void StillFrameChecks::UpdateStillImage(const uint8_t* f, int plane) {
    if (!f || c.g_pCapture_StartStillImage.empty()) return;
    std::memcpy(c.g_pCapture_StartStillImage.data(), f, kCamFrameBytes);
    c.g_nStartStillImageNo = c.g_nowFlameNo;
    // The edge positions must come from the frame just stored, since the move checks subtract from
    // them. Without a mat all four become -1, and ChkMoveLeftRight may later fill in the left and
    // right ones itself.
    GetLeftRightPosition(f, c.g_byStartStillMatL, c.g_byStartStillMatR, &c.g_nStartStillMatL, &c.g_nStartStillMatR, plane);
    GetUpLeftRightPosition(f, c.g_byStartStillMatUpL, c.g_byStartStillMatUpR, &c.g_nStartStillMatUpL,
                           &c.g_nStartStillMatUpR, plane);
    // The drawing: each row's rectangles outside the book's edge in colour 5, inside in 3.
    if (uint8_t* picture = Drawing(c, f)) {
        auto row = [&](const auto& rects, int edge) {
            for (size_t k = 0; k < rects.size(); ++k) DrawRect(picture, rects[k], static_cast<int>(k) < edge ? 5 : 3);
        };
        row(c.g_MatSideRectL, c.g_nStartStillMatL);
        row(c.g_MatSideRectR, c.g_nStartStillMatR);
        row(c.g_MatSideRectUpL, c.g_nStartStillMatUpL);
        row(c.g_MatSideRectUpR, c.g_nStartStillMatUpR);
        WriteCameraDiagnosticPicture(picture, PictureName(c, "StillImg", c.g_nowFlameNo, "", ""));
    }
    OutputSimilarLog(c, "UpdateStillImage\n");
}

// Gives for each side the index of the first rectangle that no longer looks like the mat, which is
// taken as the book's edge. A side stays at -1 when no such rectangle is found, its scan is
// skipped or there is no mat.
void StillFrameChecks::GetLeftRightPosition(const uint8_t* f, std::array<uint8_t, 30>& simL, std::array<uint8_t, 30>& simR,
                                            int32_t* posL, int32_t* posR, int plane) {
    *posL = *posR = -1;
    if (!HasMat(c)) {
        simL.fill(255);
        simR.fill(255);
        return;
    }
    uint8_t* picture = Drawing(c, nullptr);
    auto scan = [&](const std::array<std::array<int32_t, 4>, 30>& rects, std::array<uint8_t, 30>& sim, int32_t* pos) {
        int off = -1000, found = 0;
        for (size_t k = 0; k < 30; ++k) {
            const int s = RectSimilar(c, f, c.g_pCapture_MatImage.data(), rects[k], 15, &off, plane, picture);
            sim[k] = static_cast<uint8_t>(std::clamp(s, 0, 255));
            if (s < c.g_nMoveRedPercent) {
                // The first rectangle below the red limit fixes the position; the second one found
                // ends the scan. With low scores at 4 and 7 the position is 4, and entries after 7
                // keep what they held before.
                if (found == 0) *pos = static_cast<int32_t>(k);
                if (++found == 2) break;
            }
        }
    };
    // A side is scanned only if its first rectangle keeps clear of the picture's border.
    if (c.g_MatSideRectL[0][0] > 0) scan(c.g_MatSideRectL, simL, posL);
    if (c.g_MatSideRectR[0][2] <= 638) scan(c.g_MatSideRectR, simR, posR);
    if (picture) WriteCameraDiagnosticPicture(picture, PictureName(c, "ChkLRImg", c.g_nowFlameNo, "", ""));
}

// Like GetLeftRightPosition for the seven upper rectangles, but 7 means that all of them look like
// the mat, while -1 means there was no mat to compare with. The scan stops at the first different
// rectangle.
void StillFrameChecks::GetUpLeftRightPosition(const uint8_t* f, std::array<uint8_t, 7>& simL, std::array<uint8_t, 7>& simR,
                                              int32_t* posL, int32_t* posR, int plane) {
    *posL = *posR = -1;
    if (!HasMat(c)) {
        OutputSimilarLog(c, "not matImg\n");
        return;
    }
    uint8_t* picture = Drawing(c, nullptr);
    auto scan = [&](const std::array<std::array<int32_t, 4>, 7>& rects, std::array<uint8_t, 7>& sim, int32_t* pos) {
        int off = -1000;
        *pos = 7;
        for (size_t k = 0; k < 7; ++k) {
            const int s = RectSimilar(c, f, c.g_pCapture_MatImage.data(), rects[k], 15, &off, plane, picture);
            sim[k] = static_cast<uint8_t>(std::clamp(s, 0, 255));
            if (s < c.g_nMoveRedPercent) {
                *pos = static_cast<int32_t>(k);
                break;
            }
        }
    };
    scan(c.g_MatSideRectUpL, simL, posL);
    scan(c.g_MatSideRectUpR, simR, posR);
    if (picture) {
        for (bool right : {false, true}) {
            const std::array<int32_t, 4> strip = DownStrip(c, right);
            DrawRect(picture, strip, RectMean(f, strip, plane) < 80 ? 3 : 5);
        }
        WriteCameraDiagnosticPicture(picture, PictureName(c, "ChkUpLRImg", c.g_nowFlameNo, "", ""));
    }
}

bool StillFrameChecks::FlatDark(const uint8_t* f, const std::array<int32_t, 4>& r, int plane) const {
    int m = 0;
    const int var = GetPixelValueAveVariation(f, r[0], r[1], r[2], r[3], 10, &m, plane);
    // A negative variation is not taken as flat.
    return var >= 0 && var <= 10 && m < 40;
}

// From rectangle `from` inward while each stays flat and within 10 of the one before: the
// first that does not (the book's edge); 30 when the walk reaches the end of the row.
int StillFrameChecks::WalkInward(const uint8_t* f, const std::array<std::array<int32_t, 4>, 30>& rects, int from,
                                 int plane) const {
    // The rectangle before the start gives the first level, so from must be at least 1.
    int prev = RectMean(f, rects[static_cast<size_t>(from - 1)], plane);
    int k = from;
    for (; k < 30; ++k) {
        int m = 0;
        const auto& r = rects[static_cast<size_t>(k)];
        const int var = GetPixelValueAveVariation(f, r[0], r[1], r[2], r[3], 10, &m, plane);
        // Compared with its neighbour, not with the first rectangle, so a slow change of light is
        // followed: means of 20, 28 and 36 all pass, while a jump from 20 to 31 stops the walk.
        if (var < 0 || var > 10 || std::abs(m - prev) > 10) break;
        prev = m;
    }
    return k;
}

// Returns by how many rectangles the left edge's index fell since the still image, negative if it
// rose, and 0 when there is no move or it cannot be judged.
int StillFrameChecks::ChkMoveLeftRight(const uint8_t* f, int plane) {
    if (!f || !HasStart(c)) return 0;
    int32_t i = -1, j = -1;
    // With a mat but no stored edge positions neither branch runs; i and j stay at -1 and the
    // result is 0.
    if (HasMat(c) && c.g_nStartStillMatL >= 0 && c.g_nStartStillMatR >= 0) {
        std::array<uint8_t, 30> sl{}, sr{};
        GetLeftRightPosition(f, sl, sr, &i, &j, plane);
    } else if (!HasMat(c)) {
        const uint8_t* start = c.g_pCapture_StartStillImage.data();
        bool invalid = false, noDiff = false;
        uint8_t* picture = Drawing(c, nullptr);
        // Finds one side's edge in both frames without a mat. The frames first differ where the
        // outer of the two edges lies, so both walks start there: with the edge at 10 before and 7
        // now, b is 7, the start position becomes 10 and the current one 7.
        auto side = [&](const std::array<std::array<int32_t, 4>, 30>& rects, int32_t& startPos, int32_t& cur) {
            int off = -1000, b = -1, found = 0;
            for (int k = 0; k < 30 && found < 2; ++k) {
                if (RectSimilar(c, f, start, rects[static_cast<size_t>(k)], 15, &off, plane, picture) < c.g_nMoveGreenPercent) {
                    if (b < 0) b = k;
                    ++found;
                }
            }
            // One side without any difference is enough to rule out a sideways move.
            if (b < 0) {
                noDiff = true;
                return;
            }
            // No rectangle lies outside the first one to judge the ground by, so the edge is put
            // at 0 and the start position is left alone.
            if (b == 0) {
                cur = 0;
                return;
            }
            const auto& before = rects[static_cast<size_t>(b - 1)];
            // The rectangle just outside the difference has to be flat and dark in both frames;
            // otherwise the walks would have no bare ground to start from.
            if (!FlatDark(start, before, plane)) {
                invalid = true;
                return;
            }
            const int s = WalkInward(start, rects, b, plane);
            if (s >= 30 || !FlatDark(f, before, plane)) {
                invalid = true;
                return;
            }
            startPos = s;
            const int k = WalkInward(f, rects, b, plane);
            if (k >= 30) invalid = true;
            else cur = k;
        };
        side(c.g_MatSideRectL, c.g_nStartStillMatL, i);
        side(c.g_MatSideRectR, c.g_nStartStillMatR, j);
        if (picture) WriteCameraDiagnosticPicture(picture, PictureName(c, "ChkLRImgNoMat", c.g_nowFlameNo, "", ""));
        // Both stored positions are dropped, because one side may already have been overwritten
        // while the other failed.
        if (invalid) {
            c.g_nStartStillMatL = c.g_nStartStillMatR = -1;
            return 0;
        }
        if (noDiff) return 0;
    }
    const int l = c.g_nStartStillMatL, r = c.g_nStartStillMatR;
    if (l < 0 || r < 0 || i < 0 || j < 0) return 0;
    // A move has to exceed one rectangle on at least one side, and the two sides must nearly
    // cancel out, as the book keeps its width. Changes of 3 and -3 add up to 0 and count; 3 and 2
    // add up to 5 and do not.
    if ((std::abs(l - i) > 1 || std::abs(r - j) > 1) && std::abs((l - i) + (r - j)) <= 2) {
        OutputSimilarLog(c, std::string(l - i >= 0 ? "move right" : "move left") + " = " + std::to_string(std::abs(l - i)) + "\n");
        return l - i;
    }
    if (std::abs(l - i) <= 1 && std::abs(r - j) <= 1) OutputSimilarLog(c, "not LR MOVE\n");
    return 0;
}

// Returns 1 when only the left edge moved down, 2 when only the right one did, 3 for both, and 0
// for no move or when it cannot be judged.
int StillFrameChecks::ChkDownMoveLeftRight(const uint8_t* f, int plane) {
    if (!f || c.g_nStartStillMatUpL < 1 || c.g_nStartStillMatUpR < 1 || !HasMat(c)) {
        OutputSimilarLog(c, "not down chk by stillImg err\n");
        return 0;
    }
    std::array<uint8_t, 7> sl{}, sr{};
    int32_t iL = -1, iR = -1;
    GetUpLeftRightPosition(f, sl, sr, &iL, &iR, plane);
    // An edge in the first rectangle leaves none above it, and the LED test below reads index iL -
    // 1 or iR - 1; positions 1 to 7 keep that index within 0 to 6.
    if (iL < 1 || iR < 1) {
        OutputSimilarLog(c, "not down chk by now img\n");
        return 0;
    }
    const int dL = c.g_nStartStillMatUpL - iL, dR = c.g_nStartStillMatUpR - iR;
    // At least one edge must have gone down by more than one rectangle: from 2 to 4 gives -2 and
    // counts, from 2 to 3 does not.
    if (dL >= -1 && dR >= -1) {
        OutputSimilarLog(c, "not down\n");
        return 0;
    }
    // A strip beside the centre block far brighter than the mat above the edge: the IR LED, not the book.
    auto ledLit = [&](const std::array<int32_t, 4>& above, bool right) {
        return RectMean(f, DownStrip(c, right), plane) - RectMean(f, above, plane) >= 40;
    };
    // The left strip is also tested when the right side found no edge at all, and the other way
    // round below. A strip mean of 90 over a mat mean of 45 differs by 45 and counts as lit.
    if ((dL < 0 || iR == 7) && ledLit(c.g_MatSideRectUpL[static_cast<size_t>(iL - 1)], false)) {
        OutputSimilarLog(c, "not down chk by IrLED\n");
        return 0;
    }
    if ((dR < 0 || iL == 7) && ledLit(c.g_MatSideRectUpR[static_cast<size_t>(iR - 1)], true)) {
        OutputSimilarLog(c, "not down chk by IrLED\n");
        return 0;
    }
    OutputSimilarLog(c, "move down\n");
    // One side is at -2 or less here, and for the other -1 is enough to count: -2 and -1 give 3,
    // -2 and 0 give 1, 0 and -2 give 2.
    if (dL < 0 && dR < 0) return 3;
    return dL >= 0 ? 2 : 1;
}

// Refreshes two context values from the frame: the small-book flag and s_nSubStill. A mat outcome
// sets the flag without measuring, and a missing frame or still image clears it.
void StillFrameChecks::UpdateSmallBookAndContrast(const uint8_t* f, bool matOutcome, int plane) {
    if (matOutcome) {
        c.g_bSmallBOOK = true;
    } else if (!f || !HasStart(c)) {
        c.g_bSmallBOOK = false;
    } else {
        const uint8_t* ref = c.g_pCapture_StartStillImage.data();
        bool small = true;
        int m6[2], m7[2];
        const uint8_t* frames[2] = {ref, f};
        for (int k = 0; k < 2; ++k) {
            m6[k] = AreaMean(c, frames[k], 6, plane);
            m7[k] = AreaMean(c, frames[k], 7, plane);
            // Both corner areas must be dark in the still image and in the new frame alike; one
            // bright corner settles it.
            small = small && m6[k] <= 59 && m7[k] <= 59;
        }
        for (int k = 1; k <= 4 && small; ++k) {
            for (int n = 0; n < 2 && small; ++n) {
                // The outer four columns on each side, 1 to 4 and 16 to 13, may be at most 10
                // brighter than the corner on their side of the same frame.
                small = AreaMean(c, frames[n], GridArea(k, 0), plane) <= m6[n] + 10 &&
                        AreaMean(c, frames[n], GridArea(17 - k, 0), plane) <= m7[n] + 10;
            }
        }
        c.g_bSmallBOOK = small;
    }
    int flat = 0;
    if (f) {
        for (int col = 3; col <= 14; ++col) {
            for (int row = 1; row <= 4; ++row) {
                const auto i = static_cast<size_t>(GridArea(col, row));
                const int v = GetPixelValueAveVariation(f, c.g_nSXX[i], c.g_nSYY[i], c.g_nEXX[i], c.g_nEYY[i], 10, nullptr, plane);
                // Counts the areas with a variation of 0 to 30; a negative result is not counted.
                flat += v >= 0 && v < 31;
            }
        }
    }
    // 12 columns by 4 rows give 48 areas. The lower value needs at least 41 flat ones and no mat
    // outcome; a null frame counts none and gets 10.
    c.s_nSubStill = (flat <= 40 || matOutcome) ? 10 : 7;
}

} // namespace qv::overhead
