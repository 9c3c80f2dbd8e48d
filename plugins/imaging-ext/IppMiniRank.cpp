// Minimum, maximum and median of a rectangular mask over one 8-bit plane. The window of an
// output pixel (x, y) starts at source pixel (x - anchor.x, y - anchor.y): the caller keeps
// the lines and columns the mask reaches outside the region readable, there is no border
// handling.
#include <algorithm>
#include <cstring>
#include <vector>

#include "PlugInExport.h"

using namespace qv::ippmini;

namespace {

int CheckRank(const uint8_t* src, int srcStep, const uint8_t* dst, int dstStep, IppMiniSize roi, IppMiniSize mask,
              IppMiniPoint anchor)
{
    if (!src || !dst)
        return kErrNullPtr;
    if (!qv::plugin::PositiveSize(roi))
        return kErrSize;
    if (srcStep < 1 || dstStep < roi.width)
        return kErrStep;
    return qv::plugin::CheckMask(mask, anchor);
}

// Min and max are separable: the extreme over the mask's lines per column, then over its
// columns per pixel. Both loops run over whole lines and vectorise.
template <bool kMin>
int Extreme(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, IppMiniSize roi, IppMiniSize mask,
            IppMiniPoint anchor)
{
    if (const int rc = CheckRank(src, srcStep, dst, dstStep, roi, mask, anchor); rc != kOk)
        return rc;
    const int span = roi.width + mask.width - 1;
    std::vector<uint8_t> column(static_cast<size_t>(span));
    for (int y = 0; y < roi.height; ++y) {
        const uint8_t* top = src + ptrdiff_t(y - anchor.y) * srcStep - anchor.x;
        std::memcpy(column.data(), top, size_t(span));
        for (int j = 1; j < mask.height; ++j) {
            const uint8_t* line = top + ptrdiff_t(j) * srcStep;
            uint8_t* c = column.data();
            for (int x = 0; x < span; ++x)
                c[x] = kMin ? std::min(c[x], line[x]) : std::max(c[x], line[x]);
        }
        uint8_t* out = dst + ptrdiff_t(y) * dstStep;
        std::memcpy(out, column.data(), size_t(roi.width));
        for (int i = 1; i < mask.width; ++i) {
            const uint8_t* c = column.data() + i;
            for (int x = 0; x < roi.width; ++x)
                out[x] = kMin ? std::min(out[x], c[x]) : std::max(out[x], c[x]);
        }
    }
    return kOk;
}

} // namespace

QV_PLUGIN_EXPORT int IPPMini_ippiFilterMin_8u_C1R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep,
                                                  IppMiniSize roi, IppMiniSize mask, IppMiniPoint anchor)
{
    return Extreme<true>(src, srcStep, dst, dstStep, roi, mask, anchor);
}

QV_PLUGIN_EXPORT int IPPMini_ippiFilterMax_8u_C1R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep,
                                                  IppMiniSize roi, IppMiniSize mask, IppMiniPoint anchor)
{
    return Extreme<false>(src, srcStep, dst, dstStep, roi, mask, anchor);
}

// Median by a sliding histogram along each line: one column of the mask leaves and one
// enters per pixel, and the median's position moves by the counts that crossed it. For an
// even count the lower middle value is taken.
QV_PLUGIN_EXPORT int IPPMini_ippiFilterMedian_8u_C1R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep,
                                                     IppMiniSize roi, IppMiniSize mask, IppMiniPoint anchor)
{
    if (const int rc = CheckRank(src, srcStep, dst, dstStep, roi, mask, anchor); rc != kOk)
        return rc;
    const int count = mask.width * mask.height;
    const int rank = (count - 1) / 2; // values strictly below the median: at most rank
    for (int y = 0; y < roi.height; ++y) {
        const uint8_t* top = src + ptrdiff_t(y - anchor.y) * srcStep - anchor.x;
        int hist[256] = {};
        for (int j = 0; j < mask.height; ++j)
            for (int i = 0; i < mask.width; ++i)
                ++hist[top[ptrdiff_t(j) * srcStep + i]];
        int med = 0;
        int below = 0; // values below med
        while (below + hist[med] <= rank)
            below += hist[med++];
        uint8_t* out = dst + ptrdiff_t(y) * dstStep;
        out[0] = uint8_t(med);
        for (int x = 1; x < roi.width; ++x) {
            for (int j = 0; j < mask.height; ++j) {
                const uint8_t* line = top + ptrdiff_t(j) * srcStep;
                const uint8_t gone = line[x - 1];
                const uint8_t come = line[x - 1 + mask.width];
                --hist[gone];
                ++hist[come];
                below -= gone < med;
                below += come < med;
            }
            while (below > rank)
                below -= hist[--med];
            while (below + hist[med] <= rank)
                below += hist[med++];
            out[x] = uint8_t(med);
        }
    }
    return kOk;
}
