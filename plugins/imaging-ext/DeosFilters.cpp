// The plug-in's own whole-image filters of interleaved RGB images (3 x width bytes a line):
// "Convolution24" and "Convolution24MonoFilter" sharpen with float kernels, "DeosNrRGB"
// smooths noise with the bilateral filter. The pixels a window would take from outside the
// image keep their source values in the destination.
#include <cstring>
#include <vector>

#include "BilateralCore.h"
#include "PlugInExport.h"

namespace {

bool ImageArgs(const uint8_t* src, const uint8_t* dst, int width, int height)
{
    return src && dst && src != dst && width > 0 && height > 0 && width <= INT32_MAX / 3;
}

// kernels[c] is channel c's (2r + 1)^2 kernel, applied mirrored as a convolution.
void Convolve(const uint8_t* src, uint8_t* dst, int width, int height, int r, const float* const kernels[3])
{
    const ptrdiff_t step = ptrdiff_t(width) * 3;
    std::memcpy(dst, src, size_t(step) * size_t(height));
    if (width <= 2 * r || height <= 2 * r)
        return;
    const int k = 2 * r + 1;
    const int inner = width - 2 * r;
    std::vector<float> acc(size_t(inner) * 3);
    for (int y = r; y < height - r; ++y) {
        std::fill(acc.begin(), acc.end(), 0.f);
        for (int j = 0; j < k; ++j) {
            const uint8_t* line = src + ptrdiff_t(y + r - j) * step;
            for (int i = 0; i < k; ++i) {
                const float k0 = kernels[0][j * k + i], k1 = kernels[1][j * k + i], k2 = kernels[2][j * k + i];
                const uint8_t* s = line + ptrdiff_t(2 * r - i) * 3;
                float* a = acc.data();
                for (int p = 0; p < inner; ++p) {
                    a[3 * p] += k0 * float(s[3 * p]);
                    a[3 * p + 1] += k1 * float(s[3 * p + 1]);
                    a[3 * p + 2] += k2 * float(s[3 * p + 2]);
                }
            }
        }
        uint8_t* out = dst + ptrdiff_t(y) * step + ptrdiff_t(r) * 3;
        for (size_t x = 0; x < acc.size(); ++x)
            out[x] = qv::plugin::SaturateRound(acc[x]);
    }
}

} // namespace

// True when the image was convolved; the three kernels follow one another, R, G, B.
QV_PLUGIN_EXPORT int Convolution24(const uint8_t* src, uint8_t* dst, int width, int height, int radius,
                                   const float* kernels)
{
    if (!ImageArgs(src, dst, width, height) || !kernels || radius < 0 || radius > 7)
        return 0;
    const size_t n = size_t(2 * radius + 1) * size_t(2 * radius + 1);
    const float* const per[3] = {kernels, kernels + n, kernels + 2 * n};
    Convolve(src, dst, width, height, radius, per);
    return 1;
}

// One kernel for all three channels.
QV_PLUGIN_EXPORT void Convolution24MonoFilter(const uint8_t* src, uint8_t* dst, int width, int height, int radius,
                                              const float* kernel)
{
    if (!ImageArgs(src, dst, width, height) || !kernel || radius < 0 || radius > 7)
        return;
    const float* const per[3] = {kernel, kernel, kernel};
    Convolve(src, dst, width, height, radius, per);
}

// Radius 2 takes a 5 x 5 window, any other a 3 x 3; both sigmas squared are level x 96
// (1 for level 0). 0 on success, -1 for unusable arguments.
QV_PLUGIN_EXPORT int DeosNrRGB(const uint8_t* src, uint8_t* dst, int width, int height, int radius, int level)
{
    if (!ImageArgs(src, dst, width, height) || level < 0)
        return -1;
    const int k = radius == 2 ? 5 : 3;
    const int b = k / 2;
    const float sigma = level == 0 ? 1.f : float(level) * 96.f;
    qv::plugin::BilateralWeights w;
    if (!qv::plugin::MakeBilateralWeights(k, sigma, sigma, &w))
        return -1;
    const ptrdiff_t step = ptrdiff_t(width) * 3;
    std::memcpy(dst, src, size_t(step) * size_t(height));
    if (width <= 2 * b || height <= 2 * b)
        return 0;
    for (int c = 0; c < 3; ++c)
        qv::plugin::BilateralChannel(src + b * step + b * 3 + c, step, dst + b * step + b * 3 + c, step,
                                     width - 2 * b, height - 2 * b, 3, w);
    return 0;
}
