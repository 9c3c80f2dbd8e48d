/*
 * Computes means, variation, differences and bright-pixel counts on raw camera frames. Rectangle
 * measures first cut their bounds to the frame and then walk the rows with the plane offset added
 * once, while the pattern means read through a clamping accessor and so keep a fixed divisor at
 * the borders. Divisions are integer and drop the fraction. Nothing is kept between calls, and
 * frame pointers are not checked for null.
 */
#include "drivers/overhead/CameraPixels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qv::overhead {
namespace {

// Clamping repeats border pixels instead of skipping them: a 3x3 mean at x = 0 takes column 0 for
// six of its nine samples.
int At(const uint8_t* f, int x, int y, int plane) {
    return Sample(f, std::clamp(x, 0, kCamW - 1), std::clamp(y, 0, kCamH - 1), plane);
}

int BoxMean(const uint8_t* f, int x, int y, int rx, int ry, int plane) {
    int sum = 0;
    for (int dy = -ry; dy <= ry; ++dy) {
        for (int dx = -rx; dx <= rx; ++dx) sum += At(f, x + dx, y + dy, plane);
    }
    return sum / ((2 * rx + 1) * (2 * ry + 1));
}

} // namespace

// The bounds are changed in place even when the result is false. For example, x 630..700 becomes
// 630..640, ten columns.
bool ClipRect(int& x0, int& y0, int& x1, int& y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, kCamW);
    y1 = std::min(y1, kCamH);
    return x0 < x1 && y0 < y1;
}

int GetPixelValueAve(const uint8_t* f, int x0, int y0, int x1, int y1, int plane) {
    if (!ClipRect(x0, y0, x1, y1)) return 0;
    const int off = PlaneOffset(plane);
    int64_t sum = 0;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* p = f + y * kCamRow + off;
        for (int x = x0; x < x1; ++x) sum += p[3 * x];
    }
    return static_cast<int>(sum / ((x1 - x0) * (y1 - y0)));
}

// Makes two passes, as the mean must be known before deviations are counted. A difference equal to
// th does not count, and *mean stays untouched when the rectangle is empty.
int GetPixelValueAveVariation(const uint8_t* f, int x0, int y0, int x1, int y1, int th, int* mean, int plane) {
    if (!ClipRect(x0, y0, x1, y1)) return -1;
    const int m = GetPixelValueAve(f, x0, y0, x1, y1, plane);
    if (mean) *mean = m;
    const int off = PlaneOffset(plane);
    int over = 0;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* p = f + y * kCamRow + off;
        for (int x = x0; x < x1; ++x) over += std::abs(p[3 * x] - m) > th;
    }
    return over * 100 / ((x1 - x0) * (y1 - y0));
}

int GetPixelValue_3x3(const uint8_t* f, int x, int y, int plane) { return BoxMean(f, x, y, 1, 1, plane); }
int GetPixelValue_9x3(const uint8_t* f, int x, int y, int plane) { return BoxMean(f, x, y, 4, 1, plane); }
int GetPixelValue_3x9(const uint8_t* f, int x, int y, int plane) { return BoxMean(f, x, y, 1, 4, plane); }

// Samples a diagonal cross: the centre plus six steps on four arms, 1 + 4 * 6 = 25 samples.
int GetPixelValue_13x13X(const uint8_t* f, int x, int y, int plane) {
    int sum = At(f, x, y, plane);
    for (int k = 1; k <= 6; ++k) {
        sum += At(f, x + k, y + k, plane) + At(f, x - k, y - k, plane) + At(f, x + k, y - k, plane) +
               At(f, x - k, y + k, plane);
    }
    return sum / 25;
}

// Samples a V with its tip at (x, y) and both arms running towards smaller row numbers: 1 + 2 * 6
// = 13 samples.
int GetPixelValue_7v7(const uint8_t* f, int x, int y, int plane) {
    int sum = At(f, x, y, plane);
    for (int k = -6; k <= -1; ++k) sum += At(f, x + k, y + k, plane) + At(f, x - k, y + k, plane);
    return sum / 13;
}

void AbsDiffFrames(uint8_t* dst, const uint8_t* a, const uint8_t* b, size_t n) {
    // Fixed blocks through a local copy, so that the compiler vectorises them at -O2 too
    // (dst may be a).
    constexpr size_t kBlock = 32;
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        uint8_t x[kBlock], y[kBlock], d[kBlock];
        std::memcpy(x, a + i, kBlock);
        std::memcpy(y, b + i, kBlock);
        // The larger value comes first because a negative result would wrap in a byte: 10 and 200
        // must give 190, not 66.
        for (size_t k = 0; k < kBlock; ++k) d[k] = static_cast<uint8_t>(x[k] > y[k] ? x[k] - y[k] : y[k] - x[k]);
        std::memcpy(dst + i, d, kBlock);
    }
    // Handles the tail shorter than a block: with n = 70, two blocks cover 64 bytes and this loop
    // the last 6.
    for (; i < n; ++i) dst[i] = static_cast<uint8_t>(a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
}

int GetBigDiffCount(const uint8_t* f, int sx, int sy, int ex, int ey, int level, int plane) {
    // Adding 1 turns the inclusive ends into the exclusive ones ClipRect expects, so sx = ex = 5
    // still covers one column.
    int x0 = sx, y0 = sy, x1 = ex + 1, y1 = ey + 1;
    if (!ClipRect(x0, y0, x1, y1)) return 0;
    const int off = PlaneOffset(plane);
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* p = f + y * kCamRow + off;
        for (int x = x0; x < x1; ++x) count += p[3 * x] >= level;
    }
    return count;
}

} // namespace qv::overhead
