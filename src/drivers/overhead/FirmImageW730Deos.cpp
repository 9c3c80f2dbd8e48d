// The Noise and Deos stages: a bilateral filter of each colour plane through the plug-in,
// and a sharpening convolution blended into the band with a strength that falls for bright
// pixels and rises towards the page's end (the sharpness table).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "drivers/overhead/DeosKernels.h"
#include "drivers/overhead/DeosPlugInCalls.h"
#include "drivers/overhead/FirmImageW730.h"

namespace qv {

using namespace overhead;

namespace {

// The blend strength table holds 4700 rows of 256 bytes. The ramp over the page ends at row 4463,
// the rows after it hold its end value, and DeosSharpness clamps its row number to this range.
constexpr int kSharpnessRows = 4700;

} // namespace

int FirmImageW730::GetDeosConvKernelValue(int dpiType, int radius, int level, float* kernel)
{
    // A refused dpiType leaves the kernel untouched, so callers must test the result before using
    // it. Otherwise the destination needs room for DeosKernelSize(radius) floats, since no length
    // is passed.
    if (dpiType > 1)
        return 4;
    std::memcpy(kernel, DeosKernel(radius, DeosKernelLevel(level)), size_t(DeosKernelSize(radius)) * sizeof(float));
    return 0;
}

// Fills m_fDeosPara with the built-in kernel for the current settings. With m_nUseDeosPara at 1,
// the values already there stay.
void FirmImageW730::SetFuncDeosSub()
{
    const int type = m_stDeos.convType;
    if ((type < 2 || type > 4) || m_nUseDeosPara == 1 || m_stDeos.RfSize >= 5)
        return;
    if (GetDeosConvKernelValue(m_stDeos.dpiType, m_stDeos.RfSize, m_stDeos.Rlevel, m_fDeosPara) != 0)
        return;
    // Radius 4 gives 9 x 9 = 81 values. The two copies that follow place the same kernel at 81 and
    // 162, so the three together take 243 floats.
    const int n = (2 * m_stDeos.RfSize + 1) * (2 * m_stDeos.RfSize + 1);
    if (n <= 0 || n > 243)
        return;
    std::memcpy(m_fDeosPara + n, m_fDeosPara, size_t(n) * sizeof(float));
    std::memcpy(m_fDeosPara + 2 * n, m_fDeosPara, size_t(n) * sizeof(float));
}

int FirmImageW730::DeosConv(const _R7QIMG* in, _R7QIMG* out, const _DEOS* params, int* /*work*/, bool firstBand,
                            bool lastBand, int margin, const float* kernel, int)
{
    if (!in || !out || !params || !in->pbyImage || !out->pbyImage)
        return -1;
    const int r = params->RfSize;
    const int T = firstBand ? 0 : margin - (r < margin ? r : 0);
    const int U = lastBand ? 0 : margin - (r < margin ? r : 0);
    const int lines = in->nHeight - T - U;
    if (T < 0 || lines <= 0)
        return -1;
    // The output is addressed with the input's line size, and the callee takes 3 * width as the
    // step, so both images need the same layout without padding at the line ends.
    return DeosConvRGB2(in->pbyImage + ptrdiff_t(T) * in->nBytesPerLine,
                        out->pbyImage + ptrdiff_t(T) * in->nBytesPerLine, in->nWidth, lines, params->dpiType, r,
                        params->Rlevel, kernel);
}

// Results tell the causes apart: 3 for a width that is no multiple of 4, 4 for the dpi type, 5 for
// source and destination being the same buffer, -1 for a missing plug-in call or a radius outside
// 0..7. Without a kernel the work goes to DeosConvRGB.
int FirmImageW730::DeosConvRGB2(const uint8_t* src, uint8_t* dst, int width, int height, int dpiType, int radius,
                                int level, const float* kernel)
{
    if (!kernel)
        return DeosConvRGB(src, dst, width, height, dpiType, radius, level);
    if (width % 4 != 0)
        return 3;
    if (dpiType > 1)
        return 4;
    // The filter reads neighbours on lines it would already have overwritten, so it cannot run in
    // place.
    if (src == dst)
        return 5;
    if (!mf_ippiFilter32f_8u_C3R || radius < 0 || radius > 7)
        return -1;
    const int step = 3 * width, k = 2 * radius + 1;
    const ptrdiff_t origin = ptrdiff_t(radius) * step + radius * 3;
    // Every line whose window lies inside the area, the last one included: the blend that
    // follows reads the convolution up to the area's last inner line.
    return mf_ippiFilter32f_8u_C3R(src + origin, step, dst + origin, step, {width - 2 * radius, height - 2 * radius},
                                   kernel, {k, k}, {radius, radius});
}

int FirmImageW730::DeosSharpnessInit()
{
    // Releasing first lets a repeated init replace the table without leaking the old one.
    DeosSharpnessTerm();
    const size_t size = size_t(kSharpnessRows) * 256;
    m_pbyDeosSharpnessPara = static_cast<uint8_t*>(std::malloc(size));
    if (!m_pbyDeosSharpnessPara)
        return 1;
    for (int r = 0; r < kSharpnessRows; ++r) {
        // The row term stays at 100 for the first 47 percent of 4464 rows, then climbs linearly to
        // 200 at row 4463.
        double a = 200;
        if (r < 4464) {
            const double p = double(r + 1) / 4464 * 100;
            a = p < 47 ? 100 : (p - 47) / 53 * 100 + 100;
        }
        for (int v = 0; v < 256; ++v) {
            // The brightness term is 100 below 155, then falls to 0 at 255. Value 205 gives 50,
            // which makes a strength of 64 at the top of the page and 128 at its end; 100 with 200
            // would be 256 and is clamped to 255.
            const double b = v < 155 ? 100 : 255 - v;
            m_pbyDeosSharpnessPara[size_t(r) * 256 + size_t(v)] =
                uint8_t(std::clamp(std::floor(b * a * 128 / 10000), 0.0, 255.0));
        }
    }
    m_dwDeosSharpnessParaSize = uint32_t(size);
    return 0;
}

void FirmImageW730::DeosSharpnessTerm()
{
    std::free(m_pbyDeosSharpnessPara);
    m_pbyDeosSharpnessPara = nullptr;
    m_dwDeosSharpnessParaSize = 0;
}

// out holds the convolution; it becomes the input moved towards it by the table's strength
// (128 the convolution itself, 0 none).
int FirmImageW730::DeosSharpness(const _R7QIMG* in, _R7QIMG* out, int firstLine, bool firstBand, bool lastBand,
                                 int margin)
{
    if (!m_pbyDeosSharpnessPara)
        return 1;
    const int T = firstBand ? 0 : margin, U = lastBand ? 0 : margin;
    const int lines = in->nHeight - T - U;
    if (lines <= 0)
        return 0;
    const int bytes = out->nWidth * 3;
    for (int j = 0; j < lines; ++j) {
        const int row = std::clamp(firstLine + T + j, 0, kSharpnessRows - 1);
        const uint8_t* strength = m_pbyDeosSharpnessPara + size_t(row) * 256;
        const uint8_t* o = in->pbyImage + ptrdiff_t(T + j) * in->nBytesPerLine;
        uint8_t* c = out->pbyImage + ptrdiff_t(T + j) * out->nBytesPerLine;
        // Strengths above 128 overshoot the convolution: input 10, convolution 0 and strength 255
        // give 10 - 20 = -10. g_pbyNormalLUT is therefore indexed below 0 and above 255 and must
        // have entries on both sides.
        for (int x = 0; x < bytes; ++x)
            c[x] = g_pbyNormalLUT[o[x] + (((c[x] - o[x]) * strength[o[x]]) >> 7)];
    }
    return 0;
}

// Splits the input into planes, filters each one and joins them into out. A failure after the
// split leaves planes in out instead of interleaved pixels, so out is no image unless 0 comes
// back.
int FirmImageW730::DeosNrRGBCustum(const _R7QIMG* in, _R7QIMG* out, const _DEOS* params, int* /*work*/)
{
    if (!mf_ippiFilter32f_8u_C3R || !mf_ippiMalloc_8u_C3 || !mf_ippiFree || !mf_ippiCopy_8u_C3P3R ||
        !mf_ippiCopy_8u_P3C3R || !mf_ippiFilterBilateralGetBufSize_8u_C1R || !mf_ippiFilterBilateralInit_8u_C1R ||
        !mf_ippiFilterBilateral_8u_C1R || !mf_ippsMalloc_8u || !mf_ippsFree)
        return -1;
    if (in->nWidth % 4 != 0)
        return 3;
    const int w = in->nWidth, h = in->nHeight;
    int step = 0;
    uint8_t* planes = mf_ippiMalloc_8u_C3(w, h, &step);
    if (!planes || !out->pbyImage) {
        mf_ippiFree(planes);
        return -1;
    }
    uint8_t* p[3];
    uint8_t* s[3];
    for (int k = 0; k < 3; ++k) {
        // The allocation's step is at least 3 * w, so step / 3 is at least w and the three tightly
        // packed planes do not overlap.
        p[k] = planes + size_t(step / 3) * size_t(h) * size_t(k);
        s[k] = out->pbyImage + size_t(w) * size_t(h) * size_t(k); // the source planes borrow out's pixels
    }
    int result = -1;
    if (mf_ippiCopy_8u_C3P3R(in->pbyImage, 3 * w, s, w, {w, h}) == 0) {
        // RfSize 2 selects a 5 x 5 window, other values 3 x 3. A band no larger than the window's
        // two borders gets no buffer and ends with -1.
        const int k = params->RfSize == 2 ? 5 : 3, b = k / 2;
        int size = 0;
        uint8_t* buffer = nullptr;
        if (w > 2 * b && h > 2 * b &&
            mf_ippiFilterBilateralGetBufSize_8u_C1R(ippmini::kBilateralGauss, {w - 2 * b, h - 2 * b}, {k, k}, &size) ==
                0)
            buffer = mf_ippsMalloc_8u(size);
        if (buffer) {
            const float sigma = params->Rlevel == 0 ? 1.f : float(params->Rlevel * 96);
            // The filter state lives inside the buffer and serves all three planes, so the buffer
            // is freed only after the last of them.
            auto* state = reinterpret_cast<IppMiniBilateralState*>(buffer);
            result = mf_ippiFilterBilateralInit_8u_C1R(ippmini::kBilateralGauss, {k, k}, sigma, sigma, 1, state);
            const ptrdiff_t origin = ptrdiff_t(b) * w + b;
            for (int c = 0; c < 3 && result == 0; ++c) {
                // The border keeps its input: the planes start as copies.
                std::memcpy(p[c], s[c], size_t(w) * size_t(h));
                result = mf_ippiFilterBilateral_8u_C1R(s[c] + origin, w, p[c] + origin, w, {w - 2 * b, h - 2 * b},
                                                        {k, k}, state);
            }
            mf_ippsFree(buffer);
            if (result != 0)
                result = -1;
        }
        if (result == 0) {
            // Joining overwrites the source planes kept in out, so it has to wait until all three
            // are filtered.
            const uint8_t* const joined[3] = {p[0], p[1], p[2]};
            if (mf_ippiCopy_8u_P3C3R(joined, w, out->pbyImage, 3 * w, {w, h}) != 0)
                result = -1;
        }
    }
    mf_ippiFree(planes);
    return result;
}

int FirmImageW730::DeosNr(const _R7QIMG* in, _R7QIMG* out, const _DEOS* params, int*)
{
    if (!out->pbyImage)
        return -1;
    return DeosNrRGB(in->pbyImage, out->pbyImage, in->nWidth, in->nHeight, params->RfSize, params->Rlevel);
}

} // namespace qv
