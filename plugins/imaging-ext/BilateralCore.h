// The Gaussian bilateral filter shared by the primitive and by "DeosNrRGB": each neighbour q
// of p in a k x k window centred on p weighs
//   exp(-(I(q) - I(p))^2 / (2 valSquareSigma)) * exp(-(dx^2 + dy^2) / (2 posSquareSigma))
// and the result is the weighted mean rounded to nearest. Both factors come from tables.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::plugin {

struct BilateralWeights {
    float value[256];
    float position[15 * 15];
    int k = 0;
};

inline bool MakeBilateralWeights(int k, float valSquareSigma, float posSquareSigma, BilateralWeights* w)
{
    if (k < 1 || k > 15 || (k & 1) == 0 || !(valSquareSigma > 0.f) || !(posSquareSigma > 0.f))
        return false;
    w->k = k;
    for (int d = 0; d < 256; ++d)
        w->value[d] = float(std::exp(-double(d) * d / (2.0 * valSquareSigma)));
    const int r = k / 2;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            w->position[(dy + r) * k + dx + r] = float(std::exp(-double(dx * dx + dy * dy) / (2.0 * posSquareSigma)));
    return true;
}

// One channel: pixels `stride` bytes apart, the source pointer at the region's first pixel;
// the window reaches k / 2 pixels around it. Each tap is added to a whole line of sums, so
// the pixels' additions do not wait on one another; every pixel still sums its taps in
// window order.
inline void BilateralChannel(const uint8_t* src, ptrdiff_t srcStep, uint8_t* dst, ptrdiff_t dstStep, int width,
                             int height, int stride, const BilateralWeights& w)
{
    const int r = w.k / 2;
    std::vector<float> num(static_cast<size_t>(width)), den(static_cast<size_t>(width));
    std::vector<uint8_t> centre(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const uint8_t* centreLine = src + y * srcStep;
        for (int x = 0; x < width; ++x)
            centre[size_t(x)] = centreLine[ptrdiff_t(x) * stride];
        std::fill(num.begin(), num.end(), 0.f);
        std::fill(den.begin(), den.end(), 0.f);
        const float* pw = w.position;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx, ++pw) {
                const uint8_t* line = centreLine + dy * srcStep + ptrdiff_t(dx) * stride;
                const float p = *pw;
                float* n = num.data();
                float* d = den.data();
                const uint8_t* c = centre.data();
                for (int x = 0; x < width; ++x) {
                    const int v = line[ptrdiff_t(x) * stride];
                    const float wt = p * w.value[v > c[x] ? v - c[x] : c[x] - v];
                    n[x] += wt * float(v);
                    d[x] += wt;
                }
            }
        uint8_t* out = dst + y * dstStep;
        for (int x = 0; x < width; ++x)
            out[ptrdiff_t(x) * stride] = uint8_t(int(num[size_t(x)] / den[size_t(x)] + 0.5f));
    }
}

} // namespace qv::plugin
