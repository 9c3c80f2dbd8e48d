// RGB and YUV (the analogue definition with U and V centred on 128), interleaved RGB on one
// side and three planes on the other:
//   Y = 0.299 R + 0.587 G + 0.114 B,  U = 0.492 (B - Y) + 128,  V = 0.877 (R - Y) + 128
//   R = Y + 1.140 (V - 128),  G = Y - 0.394 (U - 128) - 0.581 (V - 128),  B = Y + 2.032 (U - 128)
// each rounded to nearest and saturated to 0..255.
#include "PlugInExport.h"

using namespace qv::ippmini;

QV_PLUGIN_EXPORT int IPPMini_ippiRGBToYUV_8u_C3P3R(const uint8_t* src, int srcStep, uint8_t* const dst[3],
                                                   int dstStep, IppMiniSize roi)
{
    if (const int rc = qv::plugin::CheckInterleavedAndPlanes(src, srcStep, dst, dstStep, roi); rc != kOk)
        return rc;
    for (int y = 0; y < roi.height; ++y) {
        const uint8_t* s = src + ptrdiff_t(y) * srcStep;
        uint8_t* py = dst[0] + ptrdiff_t(y) * dstStep;
        uint8_t* pu = dst[1] + ptrdiff_t(y) * dstStep;
        uint8_t* pv = dst[2] + ptrdiff_t(y) * dstStep;
        for (int x = 0; x < roi.width; ++x) {
            const float r = s[3 * x], g = s[3 * x + 1], b = s[3 * x + 2];
            const float lum = 0.299f * r + 0.587f * g + 0.114f * b;
            py[x] = qv::plugin::SaturateRound(lum);
            pu[x] = qv::plugin::SaturateRound(0.492f * (b - lum) + 128.f);
            pv[x] = qv::plugin::SaturateRound(0.877f * (r - lum) + 128.f);
        }
    }
    return kOk;
}

QV_PLUGIN_EXPORT int IPPMini_ippiYUVToRGB_8u_P3C3R(const uint8_t* const src[3], int srcStep, uint8_t* dst,
                                                   int dstStep, IppMiniSize roi)
{
    if (const int rc = qv::plugin::CheckInterleavedAndPlanes(dst, dstStep, src, srcStep, roi); rc != kOk)
        return rc;
    for (int y = 0; y < roi.height; ++y) {
        const uint8_t* py = src[0] + ptrdiff_t(y) * srcStep;
        const uint8_t* pu = src[1] + ptrdiff_t(y) * srcStep;
        const uint8_t* pv = src[2] + ptrdiff_t(y) * srcStep;
        uint8_t* d = dst + ptrdiff_t(y) * dstStep;
        for (int x = 0; x < roi.width; ++x) {
            const float lum = py[x], u = float(pu[x]) - 128.f, v = float(pv[x]) - 128.f;
            d[3 * x] = qv::plugin::SaturateRound(lum + 1.140f * v);
            d[3 * x + 1] = qv::plugin::SaturateRound(lum - 0.394f * u - 0.581f * v);
            d[3 * x + 2] = qv::plugin::SaturateRound(lum + 2.032f * u);
        }
    }
    return kOk;
}
