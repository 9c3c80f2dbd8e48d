/*
 * Rates how well two frames agree inside a rectangle, as a percentage, once an even change of
 * brightness has been levelled out. The white points give an offset, which is added to the
 * reference pixels, and a table in the context turns each remaining difference into an agreement
 * flag, counted at the end in 2 x 2 blocks. The table is shared through the context, so calls on
 * one context must not overlap.
 */
#include "drivers/overhead/FrameSimilarity.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qv::overhead {

// A point is usable when its two means differ by less than 15, when both lie within 15 of
// g_nAGC_OkLEVEL, or, with debug bit 0x400, when both exceed 39.
int GetCompareHoseiValue(const CameraContext& c, const uint8_t* cur, const uint8_t* ref, int plane, int* values) {
    const int c1 = GetPixelValue_3x3(cur, c.g_nAGC_White_X1, c.g_nAGC_White_Y1, plane);
    const int r1 = GetPixelValue_3x3(ref, c.g_nAGC_White_X1, c.g_nAGC_White_Y1, plane);
    const int c2 = GetPixelValue_3x3(cur, c.g_nAGC_White_X2, c.g_nAGC_White_Y2, plane);
    const int r2 = GetPixelValue_3x3(ref, c.g_nAGC_White_X2, c.g_nAGC_White_Y2, plane);
    if (values) {
        values[0] = c1;
        values[1] = r1;
        values[2] = c2;
        values[3] = r2;
    }
    const int ok = c.g_nAGC_OkLEVEL;
    auto usable = [&](int cv, int rv) {
        return std::abs(cv - rv) < 15 || (std::abs(cv - ok) <= 15 && std::abs(rv - ok) <= 15) ||
               ((c.g_nDebugMode & 0x400) && cv > 39 && rv > 39);
    };
    const bool u1 = usable(c1, r1), u2 = usable(c2, r2);
    const int d1 = c1 - r1, d2 = c2 - r2;
    if (u1 && u2) return (d1 + d2) / 2;
    if (u1) return d1;
    if (u2) return d2;
    // With neither point usable, the smaller change is taken, but only if all four means are above
    // 20.
    if (c1 > 20 && r1 > 20 && c2 > 20 && r2 > 20) return std::abs(d1) <= std::abs(d2) ? d1 : d2;
    return kNoBrightnessOffset;
}

int CheckSimilarImage(CameraContext& c, const uint8_t* cur, const uint8_t* ref, int sx, int sy, int ex, int ey,
                      int threshold, int* offset, int plane, uint8_t* picture, bool pictureDiffering) {
    if (!cur || !ref) return -1;
    int off = offset ? *offset : 0;
    // A caller can start with an out-of-range offset and pass the same variable for area after
    // area; the white points are then measured once.
    if (off < -255 || off > 255) {
        int v[4];
        off = GetCompareHoseiValue(c, cur, ref, plane, v);
        if (off == kNoBrightnessOffset) {
            OutputSimilarLog(c, "CheckSimilarImage : White base is AGC_LEVEL( " + std::to_string(c.g_nAGC_OkLEVEL) +
                                    " ) error:( " + std::to_string(v[0]) + ", " + std::to_string(v[1]) + " ) - ( " +
                                    std::to_string(v[2]) + ", " + std::to_string(v[3]) + " )\n");
            off = 0;
        }
        if (offset) *offset = off;
    }
    if ((c.g_nDebugMode & 0x400) && std::abs(off) > 20) threshold += 5;
    if (c.s_nVal != threshold) {
        // The comparison is strict: with threshold 10 a difference of 9 agrees and 10 does not.
        for (int d = -255; d <= 255; ++d) c.g_Near_TBL[static_cast<size_t>(d + 255)] = std::abs(d) < threshold ? 255 : 0;
        c.s_nVal = threshold;
    }
    if (!ClipRect(sx, sy, ex, ey)) return 100;
    const int w = ex - sx, h = ey - sy;
    // No 2 x 2 block fits here and the final division would be by zero; 100 makes the area count
    // as unchanged.
    if (w <= 1 || h <= 1) return 100;
    // One agreement flag a pixel; the difference is kept within the table.
    thread_local std::vector<uint8_t> near;
    near.resize(static_cast<size_t>(w * h));
    const int po = PlaneOffset(plane);
    for (int y = 0; y < h; ++y) {
        const uint8_t* pc = cur + (sy + y) * kCamRow + sx * 3 + po;
        const uint8_t* pr = ref + (sy + y) * kCamRow + sx * 3 + po;
        uint8_t* out = near.data() + y * w;
        for (int x = 0; x < w; ++x) {
            const int d = std::clamp(pr[3 * x] + off - pc[3 * x], -255, 255);
            out[x] = c.g_Near_TBL[static_cast<size_t>(d + 255)];
        }
        if (picture) {
            const size_t row = static_cast<size_t>((sy + y) * kCamRow + sx * 3);
            for (int x = 0; x < w; ++x) {
                if ((out[x] != 0) != pictureDiffering) std::memcpy(picture + row + 3 * static_cast<size_t>(x), cur + row + 3 * static_cast<size_t>(x), 3);
            }
        }
    }
    int count = 0;
    for (int y = 0; y < h - 1; ++y) {
        const uint8_t* a = near.data() + y * w;
        const uint8_t* b = a + w;
        // A block belongs to its upper-left pixel. In a 3 x 3 area one agreeing centre pixel fills
        // all 4 blocks, 100 percent; one agreeing corner fills a single block, 25 percent.
        for (int x = 0; x < w - 1; ++x) count += (a[x] | a[x + 1] | b[x] | b[x + 1]) != 0;
    }
    return std::min(100, count * 100 / ((w - 1) * (h - 1)));
}

} // namespace qv::overhead
