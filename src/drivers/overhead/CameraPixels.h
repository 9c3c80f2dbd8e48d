// Measuring primitives over camera frames (640x480, 3 bytes a pixel, 1920 bytes a row).
// A plane number selects the sample: 1 the first, 3 the third, any other the second.
// Every rectangle is clipped to the frame, so nothing reads outside it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::overhead {

inline constexpr int kCamW = 640, kCamH = 480, kCamRow = 1920, kCamFrameBytes = kCamRow * kCamH;

inline int PlaneOffset(int plane) { return plane == 1 ? 0 : plane == 3 ? 2 : 1; }
inline int Sample(const uint8_t* f, int x, int y, int plane) {
    return f[y * kCamRow + x * 3 + PlaneOffset(plane)];
}

// A rectangle with exclusive ends, clipped to the frame; false when nothing is left.
bool ClipRect(int& x0, int& y0, int& x1, int& y1);

// Mean over x0 <= x < x1, y0 <= y < y1; 0 for an empty rectangle.
int GetPixelValueAve(const uint8_t* f, int x0, int y0, int x1, int y1, int plane);
// Percent of pixels differing from the mean by more than th; -1 for an empty rectangle.
int GetPixelValueAveVariation(const uint8_t* f, int x0, int y0, int x1, int y1, int th, int* mean, int plane);

// Pattern means around (x, y); pixels outside the frame are taken from the nearest edge.
int GetPixelValue_3x3(const uint8_t* f, int x, int y, int plane);
int GetPixelValue_9x3(const uint8_t* f, int x, int y, int plane);
int GetPixelValue_3x9(const uint8_t* f, int x, int y, int plane);
int GetPixelValue_13x13X(const uint8_t* f, int x, int y, int plane);
int GetPixelValue_7v7(const uint8_t* f, int x, int y, int plane);

// dst[i] = |a[i] - b[i]| over n bytes (the reflection's difference frame); dst may be a.
void AbsDiffFrames(uint8_t* dst, const uint8_t* a, const uint8_t* b, size_t n);

// Pixels of the rectangle (both bounds included) whose sample is at least level.
int GetBigDiffCount(const uint8_t* f, int sx, int sy, int ex, int ey, int level, int plane);

} // namespace qv::overhead
