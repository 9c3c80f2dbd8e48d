// The software median and slice filters.
#include "drivers/overhead/SoftwareRankFilters.h"

#include <algorithm>
#include <cstddef>

namespace qv::overhead {

// Keeps a histogram of the window and slides it along each row. Borders get no special treatment:
// the window reads beyond the region, so the caller must supply readable pixels around it.
int my_ippiFilterMedian_8u_C1R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, IppMiniSize roi,
                               IppMiniSize mask, IppMiniPoint anchor)
{
    if (!src || !dst || roi.width < 1 || roi.height < 1 || mask.width < 1 || mask.height < 1)
        return 0;
    // For a 3x3 mask half is 4, so the search below stops at the fifth smallest value.
    const int half = mask.width * mask.height / 2;
    for (int y = 0; y < roi.height; ++y) {
        const uint8_t* top = src + ptrdiff_t(y - anchor.y) * srcStep - anchor.x;
        int hist[256] = {};
        for (int j = 0; j < mask.height; ++j)
            for (int i = 0; i < mask.width; ++i)
                ++hist[top[ptrdiff_t(j) * srcStep + i]];
        for (int x = 0; x < roi.width; ++x) {
            // One step right drops the column at x - 1 and adds the one at x - 1 + mask.width: for
            // x = 1 and width 3, column 0 leaves and column 3 enters.
            if (x > 0)
                for (int j = 0; j < mask.height; ++j) {
                    const uint8_t* line = top + ptrdiff_t(j) * srcStep;
                    --hist[line[x - 1]];
                    ++hist[line[x - 1 + mask.width]];
                }
            int v = 0, seen = hist[0];
            // Ends by bin 255 at the latest, since the histogram's total is larger than half.
            while (seen <= half)
                seen += hist[++v];
            dst[ptrdiff_t(y) * dstStep + x] = uint8_t(v);
        }
    }
    return 0;
}

void my_ippiFilterSlice_8u_C1R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, IppMiniSize roi,
                               IppMiniSize, IppMiniPoint anchor)
{
    if (!src || !dst)
        return;
    // With a = 250 and b = 10 the band is 240 to 255.
    const int a = anchor.x, lo = std::max(a - anchor.y, 0), hi = std::min(a + anchor.y, 255);
    for (int y = 0; y < roi.height; ++y)
        for (int x = 0; x < roi.width; ++x) {
            const uint8_t v = src[ptrdiff_t(y) * srcStep + x];
            dst[ptrdiff_t(y) * dstStep + x] = v >= lo && v <= hi ? uint8_t(a) : v;
        }
}

} // namespace qv::overhead
