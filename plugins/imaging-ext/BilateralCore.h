// The Gaussian bilateral filter shared by the primitive and by "DeosNrRGB": each neighbour q
// of p in a k x k window centred on p weighs
//   exp(-(I(q) - I(p))^2 / (2 valSquareSigma)) * exp(-(dx^2 + dy^2) / (2 posSquareSigma))
// and the result is the weighted mean rounded to nearest. Both factors come from tables.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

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
// the window reaches k / 2 pixels around it.
inline void BilateralChannel(const uint8_t* src, ptrdiff_t srcStep, uint8_t* dst, ptrdiff_t dstStep, int width,
                             int height, int stride, const BilateralWeights& w)
{
    const int r = w.k / 2;
    for (int y = 0; y < height; ++y) {
        const uint8_t* centreLine = src + y * srcStep;
        uint8_t* out = dst + y * dstStep;
        for (int x = 0; x < width; ++x) {
            const int c = centreLine[ptrdiff_t(x) * stride];
            float num = 0.f;
            float den = 0.f;
            const float* pw = w.position;
            for (int dy = -r; dy <= r; ++dy) {
                const uint8_t* line = centreLine + dy * srcStep + ptrdiff_t(x - r) * stride;
                for (int i = 0; i < w.k; ++i) {
                    const int v = line[ptrdiff_t(i) * stride];
                    const float wt = pw[i] * w.value[v > c ? v - c : c - v];
                    num += wt * float(v);
                    den += wt;
                }
                pw += w.k;
            }
            out[ptrdiff_t(x) * stride] = uint8_t(int(num / den + 0.5f));
        }
    }
}

} // namespace qv::plugin
