// The Iro stage: colour fringes removed by a median of the chroma planes over a window of
// the band, the luminance kept as it was.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drivers/overhead/FirmImageW730.h"

namespace qv {

bool FirmImageW730::KavikIrozureHosei(const _R7QIMG* in, _R7QIMG* out, int rangeX, int rangeY, bool copyEdges,
                                      bool firstBand, bool lastBand, int margin, int /*side*/)
{
    if (!mf_IrozureRGBToYUV_8u_C3P3R || !mf_IrozureYUVToRGB_8u_P3C3R || !mf_IrozureFilter_8u_C1R || !out ||
        !out->pbyImage || !in || !in->pbyImage || rangeX < 0 || rangeY < 0)
        return false;
    const int T = firstBand ? 0 : margin, U = lastBand ? 0 : margin;
    const int B = in->nBytesPerLine;
    if (copyEdges && rangeY > 0)
        for (int i = 0; i < rangeY; ++i)
            for (int line : {T + i, in->nHeight - 1 - U - i})
                if (line >= 0 && line < in->nHeight)
                    std::memcpy(out->pbyImage + ptrdiff_t(line) * B, in->pbyImage + ptrdiff_t(line) * B,
                                size_t(in->nWidth) * 3);
    const int w = in->nWidth, h = in->nHeight - T - U;
    if (w < 1 || h < 1 || T < 0)
        return false;
    const size_t plane = size_t(w) * size_t(h);
    uint8_t* first = static_cast<uint8_t*>(std::malloc(3 * plane + 8));
    uint8_t* second = static_cast<uint8_t*>(std::malloc(3 * plane + 8));
    bool ok = first && second;
    if (ok) {
        uint8_t* const yuv[3] = {first, first + plane, first + 2 * plane};
        uint8_t* const filtered[3] = {second, second + plane, second + 2 * plane};
        ok = mf_IrozureRGBToYUV_8u_C3P3R(in->pbyImage + ptrdiff_t(T) * B, 3 * w, yuv, w, {w, h}) == 0;
        if (ok) {
            // Both chroma planes start as unfiltered copies, because the filter writes only the
            // inner region and the border pixels would otherwise be uninitialised memory.
            std::memcpy(filtered[1], yuv[1], 2 * plane);
            // The region shrinks so that the window stays inside the plane: with w = 100 and
            // rangeX = 2 the window is 5 wide and columns 2 to 97 are filtered.
            const IppMiniSize roi{w - 2 * rangeX, h - 2 * rangeY};
            if (roi.width > 0 && roi.height > 0) {
                const ptrdiff_t origin = ptrdiff_t(rangeY) * w + rangeX;
                for (int c = 1; c < 3 && ok; ++c)
                    ok = mf_IrozureFilter_8u_C1R(yuv[c] + origin, w, filtered[c] + origin, w, roi,
                                                 {2 * rangeX + 1, 2 * rangeY + 1}, {rangeX, rangeY}) == 0;
            }
        }
        if (ok) {
            const uint8_t* const back[3] = {yuv[0], filtered[1], filtered[2]};
            ok = mf_IrozureYUVToRGB_8u_P3C3R(back, w, out->pbyImage + ptrdiff_t(T) * B, 3 * w, {w, h}) == 0;
        }
    }
    std::free(first);
    std::free(second);
    return ok;
}

} // namespace qv
