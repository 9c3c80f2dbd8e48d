// A general 2-D filter with float coefficients over an interleaved RGB image, the same
// kernel for each channel. As a convolution the kernel is applied mirrored:
// dst(x, y) = sum K[j][i] * src(x + anchor.x - i, y + anchor.y - j), rounded to nearest and
// saturated. Accumulation runs a whole line per coefficient, so the inner loop vectorises.
#include <vector>

#include "PlugInExport.h"

using namespace qv::ippmini;

QV_PLUGIN_EXPORT int IPPMini_ippiFilter32f_8u_C3R(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep,
                                                  IppMiniSize roi, const float* kernel, IppMiniSize kernelSize,
                                                  IppMiniPoint anchor)
{
    if (!src || !dst || !kernel)
        return kErrNullPtr;
    if (!qv::plugin::PositiveSize(roi))
        return kErrSize;
    if (srcStep < 1 || dstStep < roi.width * 3)
        return kErrStep;
    if (const int rc = qv::plugin::CheckMask(kernelSize, anchor); rc != kOk)
        return rc;
    const int bytes = roi.width * 3;
    std::vector<float> acc(static_cast<size_t>(bytes));
    for (int y = 0; y < roi.height; ++y) {
        std::fill(acc.begin(), acc.end(), 0.f);
        for (int j = 0; j < kernelSize.height; ++j) {
            const uint8_t* line = src + ptrdiff_t(y + anchor.y - j) * srcStep;
            for (int i = 0; i < kernelSize.width; ++i) {
                const float k = kernel[j * kernelSize.width + i];
                const uint8_t* s = line + ptrdiff_t(anchor.x - i) * 3;
                float* a = acc.data();
                for (int x = 0; x < bytes; ++x)
                    a[x] += k * float(s[x]);
            }
        }
        uint8_t* out = dst + ptrdiff_t(y) * dstStep;
        for (int x = 0; x < bytes; ++x)
            out[x] = qv::plugin::SaturateRound(acc[size_t(x)]);
    }
    return kOk;
}
