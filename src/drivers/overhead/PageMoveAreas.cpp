/*
 * Derives every rectangle of the detection from the two white points and the paper lines, so the
 * layout follows the camera's view of the mat. The grid comes first, because the centre block,
 * lamp and edge rectangles are placed by its column and row positions. Sizes use whole-number
 * division, and clipping may leave a rectangle empty.
 */
#include "drivers/overhead/PageMoveAreas.h"

#include <algorithm>

namespace qv::overhead {
namespace {

void Clip(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
    x0 = std::clamp(x0, 0, kCamW);
    x1 = std::clamp(x1, 0, kCamW);
    y0 = std::clamp(y0, 0, kCamH);
    y1 = std::clamp(y1, 0, kCamH);
}

void SetArea(CameraContext& c, int n, int x0, int y0, int x1, int y1) {
    const auto i = static_cast<size_t>(n);
    c.g_nSXX[i] = x0;
    c.g_nSYY[i] = y0;
    c.g_nEXX[i] = x1;
    c.g_nEYY[i] = y1;
}

void SetRect(std::array<int32_t, 4>& r, int x0, int y0, int x1, int y1) {
    r = {x0, y0, x1, y1};
    Clip(r[0], r[1], r[2], r[3]);
}

} // namespace

void BuildPageMoveAreas(CameraContext& c) {
    const int X1 = c.g_nAGC_White_X1, Y1 = c.g_nAGC_White_Y1, X2 = c.g_nAGC_White_X2, Y2 = c.g_nAGC_White_Y2;
    const int PT = c.g_nPaperTop_Y, PE = c.g_nPaperEnd_Y;

    const int bandTop = std::max(5, std::min(Y1 - (PT - Y1) / 2, Y2 - (PT - Y2) / 2));
    const int T = (Y1 + Y2) / 2 + (PT - Y2) / 2;
    SetArea(c, 0, X1, bandTop, X2, T);
    SetArea(c, 1, std::clamp(X1 - 10, 5, 635), std::clamp(Y1 - 15, 5, 475), std::clamp(X1 + 10, 5, 635),
            std::clamp(Y1 + 15, 5, 475));
    SetArea(c, 2, std::clamp(X2 - 10, 5, 635), std::clamp(Y2 - 15, 5, 475), std::clamp(X2 + 10, 5, 635),
            std::clamp(Y2 + 15, 5, 475));

    // The row height is rounded up, so six rows reach at least to B: T = 300 gives B = 470 and h =
    // 29, ending at 474.
    const int B = std::min(T + 240, 470);
    const int h = (B - T + 5) / 6;
    const int Xc = (X1 + X2) / 2;
    const int M = X1 >= 160 ? X1 - 158 : 2;
    const int Lw = (Xc - M) / 9;
    const int R = std::min(X2 + 120, 630);
    const int Rw = (R + 8 - Xc) / 9;
    // Columns are counted outwards from Xc, so both halves meet there without a gap and rounding
    // falls on the outer edges. With X1 = 200 and X2 = 440, Xc is 320, Lw 30 and Rw 27, and the
    // grid spans 50 to 563.
    auto colStart = [&](int col) { return col < 9 ? Xc - (9 - col) * Lw : Xc + (col - 9) * Rw; };
    auto colEnd = [&](int col) { return col < 9 ? colStart(col) + Lw : colStart(col) + Rw; };
    for (int col = 0; col < 18; ++col) {
        for (int row = 0; row < 6; ++row) {
            const int y0 = T + row * h;
            SetArea(c, GridArea(col, row), colStart(col), y0, colEnd(col), y0 + h);
        }
    }
    const int half = h / 2;
    // Areas 3 to 5 straddle the line between the first two grid rows, half a row to either side.
    SetArea(c, 3, Xc - 2 * Lw, T + h - half, Xc + 2 * Rw, T + h + half);
    SetArea(c, 4, colStart(1) + 2, T + h - half, colEnd(1) - 2, T + h + half);
    SetArea(c, 5, colStart(16) + 2, T + h - half, colEnd(16) - 2, T + h + half);
    SetArea(c, 6, X1 - 60, Y1 + 5, X1 - 30, Y1 + 20);
    SetArea(c, 7, X2 + 25, Y2 + 5, X2 + 50, Y2 + 18);
    // SetArea stores raw coordinates, so this pass must precede the reads of g_nEYY below.
    for (size_t i = 0; i < CameraContext::kAreas; ++i) Clip(c.g_nSXX[i], c.g_nSYY[i], c.g_nEXX[i], c.g_nEYY[i]);

    const int q = h / 4;
    SetRect(c.g_LampRectL, colStart(0), PE + q + 5, colStart(3), PE + 2 * q + 5);
    SetRect(c.g_LampRectR, colStart(15), PE + q + 5, colEnd(17), PE + 2 * q + 5);

    const int row1 = T + h;
    // The strips begin one column outside the grid. In both tables index 0 is the outermost strip
    // and higher indexes run inwards, the left ones towards X2 and the right ones towards X1.
    const int x0 = 2 * colStart(0) - colStart(1);
    const int wL = (X2 - x0) / 30;
    const int x1 = colEnd(17) + Rw;
    const int wR = (x1 - X1) / 30;
    for (int k = 0; k < 30; ++k) {
        SetRect(c.g_MatSideRectL[static_cast<size_t>(k)], x0 + k * wL, row1 + 4, x0 + (k + 1) * wL, row1 + 14);
        SetRect(c.g_MatSideRectR[static_cast<size_t>(k)], x1 - (k + 1) * wR, row1 + 14, x1 - k * wR, row1 + 24);
    }
    const int end1 = c.g_nEYY[1], end2 = c.g_nEYY[2];
    // Seven boxes share the height from the bottom of area 1 to the bottom of the second grid row.
    const int s = (c.g_nEYY[static_cast<size_t>(GridArea(0, 1))] - end1) / 7;
    for (int k = 0; k < 7; ++k) {
        SetRect(c.g_MatSideRectUpL[static_cast<size_t>(k)], X1 - 5, end1 + k * s, X1 + 5, end1 + (k + 1) * s);
        SetRect(c.g_MatSideRectUpR[static_cast<size_t>(k)], X2 - 5, end2 + k * s, X2 + 5, end2 + (k + 1) * s);
    }
}

} // namespace qv::overhead
