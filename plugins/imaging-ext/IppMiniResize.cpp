// Linear resize of an interleaved RGB image. The source pointer is the image's origin and
// srcRoi the part resized; output pixel (dx, dy) samples the part at
//   sx = (dx + 0.5) / xFactor - 0.5,  sy = (dy + 0.5) / yFactor - 0.5
// (pixel centres kept in place), clamped to the part's first and last pixel, with 11-bit
// weights in each direction, rounded to nearest.
#include <algorithm>
#include <cmath>
#include <vector>

#include "PlugInExport.h"

using namespace qv::ippmini;

namespace {

constexpr int kBits = 11;
constexpr int kOne = 1 << kBits;

struct Tap {
    int first;  // source index
    int second; // its neighbour, clamped
    int weight; // of the neighbour, out of kOne
};

std::vector<Tap> Taps(int outCount, int inFirst, int inCount, double factor)
{
    std::vector<Tap> taps(static_cast<size_t>(outCount));
    for (int d = 0; d < outCount; ++d) {
        double s = (d + 0.5) / factor - 0.5;
        s = std::clamp(s, 0.0, double(inCount - 1));
        const int i0 = int(s);
        const int i1 = std::min(i0 + 1, inCount - 1);
        taps[size_t(d)] = {inFirst + i0, inFirst + i1, int(std::lround((s - i0) * kOne))};
    }
    return taps;
}

void HorizontalLine(const uint8_t* line, const std::vector<Tap>& xs, int32_t* out)
{
    const size_t n = xs.size();
    for (size_t d = 0; d < n; ++d) {
        const uint8_t* a = line + ptrdiff_t(xs[d].first) * 3;
        const uint8_t* b = line + ptrdiff_t(xs[d].second) * 3;
        const int w = xs[d].weight;
        for (int c = 0; c < 3; ++c)
            out[3 * d + size_t(c)] = a[c] * (kOne - w) + b[c] * w;
    }
}

} // namespace

QV_PLUGIN_EXPORT int IPPMini_ippiResize_8u_C3R(const uint8_t* src, IppMiniSize srcSize, int srcStep,
                                               IppMiniRect srcRoi, uint8_t* dst, int dstStep, IppMiniSize dstRoi,
                                               double xFactor, double yFactor, int interpolation)
{
    if (!src || !dst)
        return kErrNullPtr;
    if (!qv::plugin::PositiveSize(srcSize) || !qv::plugin::PositiveSize(dstRoi) || srcRoi.width < 1 ||
        srcRoi.height < 1)
        return kErrSize;
    if (srcRoi.x < 0 || srcRoi.y < 0 || srcRoi.x > srcSize.width - srcRoi.width ||
        srcRoi.y > srcSize.height - srcRoi.height)
        return kErrSize;
    if (srcStep < srcSize.width * 3 || dstStep < dstRoi.width * 3)
        return kErrStep;
    if (!(xFactor > 0.0) || !(yFactor > 0.0) || !std::isfinite(xFactor) || !std::isfinite(yFactor))
        return kErrBadArg;
    if (interpolation != kInterLinear)
        return kErrInterpolation;
    const std::vector<Tap> xs = Taps(dstRoi.width, srcRoi.x, srcRoi.width, xFactor);
    const std::vector<Tap> ys = Taps(dstRoi.height, srcRoi.y, srcRoi.height, yFactor);
    const size_t bytes = size_t(dstRoi.width) * 3;
    std::vector<int32_t> upper(bytes), lower(bytes);
    int upperLine = -1, lowerLine = -1;
    for (int dy = 0; dy < dstRoi.height; ++dy) {
        const Tap& t = ys[size_t(dy)];
        if (t.first != upperLine) {
            if (t.first == lowerLine)
                std::swap(upper, lower), std::swap(upperLine, lowerLine);
            else
                HorizontalLine(src + ptrdiff_t(t.first) * srcStep, xs, upper.data());
            upperLine = t.first;
        }
        if (t.second != lowerLine) {
            HorizontalLine(src + ptrdiff_t(t.second) * srcStep, xs, lower.data());
            lowerLine = t.second;
        }
        uint8_t* out = dst + ptrdiff_t(dy) * dstStep;
        const int32_t wy = t.weight;
        const int32_t* u = upper.data();
        const int32_t* l = lower.data();
        for (size_t x = 0; x < bytes; ++x)
            out[x] = uint8_t((u[x] * (kOne - wy) + l[x] * wy + (1 << (2 * kBits - 1))) >> (2 * kBits));
    }
    return kOk;
}
