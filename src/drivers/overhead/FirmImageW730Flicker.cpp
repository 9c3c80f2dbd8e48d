// The Flicker stage: a pixel whose colour differs from the line above and the line below is
// a flickering scan line; it becomes a vertical average whose width follows the brightness
// and contrast of the 9 and 11 lines around it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "drivers/overhead/FirmImageW730.h"

namespace qv {

namespace {

// Five lines on either side of the centre make up the 11-line window, so a band needs at least 11
// working lines before any pixel can change.
constexpr int kWindow = 5; // the filter acts only with this half-height

// The distance stays squared and is compared with the square of nSlice[1], which avoids a root.
// Its largest value, 3 * 255 * 255 = 195075, fits an int.
int Distance2(const uint8_t* a, const uint8_t* b)
{
    const int d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

// The names give the number of lines that enter the average. Eight leaves out the centre line, and
// None keeps the pixel.
enum class Average { None, Eight, Seven, Five };

// The decision on the window extremes; thresholds in the luminance's own scale.
template <typename Lum>
Average Decide(Lum mn9, Lum mx9, Lum mn11, Lum mx11, const int64_t* slice)
{
    // When even the darkest of the 11 lines is above slice[0], or even the brightest is below
    // slice[2], the surroundings are uniformly bright or dark and get the widest average, whatever
    // their contrast.
    if (mn11 > slice[0] || mx11 < slice[2])
        return Average::Eight;
    // From here the order of the tests matters: low contrast gets the wide averages, and the
    // 9-line contrast is looked at only when the 11-line one reaches slice[3]. With slice[5] = 10
    // and slice[3] = 20, a contrast of 15 gives Seven.
    const int64_t d11 = int64_t(mx11) - mn11;
    if (d11 < slice[5])
        return Average::Eight;
    if (d11 < slice[3])
        return Average::Seven;
    const int64_t d9 = int64_t(mx9) - mn9;
    if (d9 < slice[6])
        return Average::Seven;
    if (d9 >= slice[4])
        return Average::None;
    return Average::Five;
}

// Channel by channel, P(d) the input line c + d.
void Apply(Average kind, const uint8_t* centre, ptrdiff_t B, uint8_t* out)
{
    // The weights of each average add up to 8, hence the shift by 3. With neighbours of 10 and a
    // centre of 90, Eight gives 10 while Seven and Five give 240 >> 3 = 30. The lines are read
    // from the input, so corrected lines do not feed into later ones. None writes nothing, so out
    // must already hold the pixel.
    for (int ch = 0; ch < 3; ++ch) {
        auto P = [&](int d) { return int(centre[d * B + ch]); };
        switch (kind) {
        case Average::Eight:
            out[ch] = uint8_t((P(-4) + P(-3) + P(-2) + P(-1) + P(1) + P(2) + P(3) + P(4)) >> 3);
            break;
        case Average::Seven:
            out[ch] = uint8_t((P(-3) + P(-2) + P(-1) + 2 * P(0) + P(1) + P(2) + P(3)) >> 3);
            break;
        case Average::Five:
            out[ch] = uint8_t((P(-2) + 2 * P(-1) + 2 * P(0) + 2 * P(1) + P(2)) >> 3);
            break;
        case Average::None:
            break;
        }
    }
}

int64_t Luminance32(const uint8_t* p)
{
    // The weights add up to 65535, so the result is the luminance times about 65536. Thresholds
    // compared with it need the same factor.
    return 19589 * int64_t(p[0]) + 38444 * int64_t(p[1]) + 7502 * int64_t(p[2]);
}

// T and U are the margin lines left out above and below, L the lines between them, w the width in
// pixels and B the bytes per line.
struct Working {
    int T, U, L, w;
    ptrdiff_t B;
};

Working Area(const _R7QIMG* in, bool firstBand, bool lastBand, int margin)
{
    // A middle band of 120 lines with margin 10 gives T = 10, U = 10 and L = 100. L can be zero or
    // negative for a short band, so callers test it before they filter.
    const int T = firstBand ? 0 : margin, U = lastBand ? 0 : margin;
    return {T, U, in->nHeight - T - U, in->nWidth, in->nBytesPerLine};
}

} // namespace

// Works on 8-bit luminance planes and takes the window extremes from the plug-in. It returns false
// for missing calls or buffers, for an empty working area or when a filter fails; a band too short
// to filter is copied and counts as success.
bool FirmImageW730::FlickerFilter7(const _R7QIMG* in, const _Flicker* params, _R7QIMG* out, bool /*copyEdges*/,
                                   int* /*work*/, bool firstBand, bool lastBand, int margin)
{
    if (!mf_ippiRGBToYUV_8u_C3P3R || !mf_ippiFilterMin_8u_C1R || !mf_ippiFilterMax_8u_C1R || !out ||
        !out->pbyImage || !in || !in->pbyImage || !params)
        return false;
    const Working a = Area(in, firstBand, lastBand, margin);
    const int n = params->nRange;
    if (a.L < 1 || a.T < 0 || a.w < 1)
        return false;
    // The working lines are copied first, so the early returns and the pixels skipped later leave
    // the input in out. The margin lines are not written.
    for (int j = 0; j < a.L; ++j)
        std::memcpy(out->pbyImage + (a.T + j) * a.B, in->pbyImage + (a.T + j) * a.B, size_t(a.w) * 3);
    // One allocation holds the luminance and the four extreme planes, each L * w bytes without
    // padding.
    const size_t plane = size_t(a.L) * size_t(a.w);
    std::unique_ptr<uint8_t[]> planes(new (std::nothrow) uint8_t[5 * plane]);
    if (!planes)
        return false;
    uint8_t* lum = planes.get();
    uint8_t* mn9 = lum + plane;
    uint8_t* mn11 = lum + 2 * plane;
    uint8_t* mx9 = lum + 3 * plane;
    uint8_t* mx11 = lum + 4 * plane;
    for (int j = 0; j < a.L; ++j) {
        const uint8_t* line = in->pbyImage + (a.T + j) * a.B;
        for (int x = 0; x < a.w; ++x) {
            const uint8_t* p = line + x * 3;
            // Adding 32768 rounds to the nearest value; white gives 16744193 >> 16 = 255.
            lum[size_t(j) * size_t(a.w) + size_t(x)] =
                uint8_t((19589 * p[0] + 38444 * p[1] + 7502 * p[2] + 32768) >> 16);
        }
    }
    if (n < 0 || a.L - 2 * n < 1)
        return true;
    // The extreme planes are filled only from row n to row L - 1 - n. The rows outside stay
    // uninitialised and must not be read.
    const ptrdiff_t origin = ptrdiff_t(n) * a.w;
    const IppMiniSize roi{a.w, a.L - 2 * n};
    // The 11-line window reaches 5 lines: where n is smaller the caller's margin lines are
    // not in the planes, so the window is cut to the planes.
    if (n >= 5) {
        // Anchors 4 and 5 centre the windows on the pixel. With n = 5 the first centre is row 5,
        // and its 11-line window covers rows 0 to 10 exactly.
        if (mf_ippiFilterMin_8u_C1R(lum + origin, a.w, mn9 + origin, a.w, roi, {1, 9}, {0, 4}) != 0 ||
            mf_ippiFilterMax_8u_C1R(lum + origin, a.w, mx9 + origin, a.w, roi, {1, 9}, {0, 4}) != 0 ||
            mf_ippiFilterMin_8u_C1R(lum + origin, a.w, mn11 + origin, a.w, roi, {1, 11}, {0, 5}) != 0 ||
            mf_ippiFilterMax_8u_C1R(lum + origin, a.w, mx11 + origin, a.w, roi, {1, 11}, {0, 5}) != 0)
            return false;
    }
    if (n != kWindow)
        return true;
    // Change flags over the luminance plane, which is no longer needed.
    const int64_t equal = int64_t(params->nSlice[1]) * params->nSlice[1];
    // This overwrites the luminance, so it must come after the four filter calls.
    uint8_t* flag = lum;
    // Row j tells whether working line j + 5 differs from line j + 4. The last row, L - 10, is the
    // one the last centre line needs for its lower neighbour.
    for (int j = 0; j <= a.L - 10; ++j) {
        const uint8_t* below = in->pbyImage + (a.T + j + 5) * a.B;
        const uint8_t* above = in->pbyImage + (a.T + j + 4) * a.B;
        for (int x = 0; x < a.w; ++x)
            flag[size_t(j) * size_t(a.w) + size_t(x)] = Distance2(below + x * 3, above + x * 3) > equal;
    }
    // The luminance here has 8 bits, so the thresholds are used as they are.
    int64_t slice[7];
    for (int i = 0; i < 7; ++i)
        slice[i] = params->nSlice[i];
    // Centre lines run from 5 to L - 6, which keeps each window inside the working area; 100 lines
    // give centres 5 to 94.
    for (int k = 0; k <= a.L - 11; ++k) {
        const int c = a.T + 5 + k;
        const uint8_t* centre = in->pbyImage + c * a.B;
        uint8_t* outLine = out->pbyImage + c * a.B;
        const size_t at = size_t(5 + k) * size_t(a.w);
        for (int x = 0; x < a.w; ++x) {
            // Flag row k compares the centre line with the one above and row k + 1 with the one
            // below. A pixel that matches either neighbour is no single-line flicker and stays.
            if (!flag[size_t(k) * size_t(a.w) + size_t(x)] || !flag[size_t(k + 1) * size_t(a.w) + size_t(x)])
                continue;
            const size_t i = at + size_t(x);
            Apply(Decide(mn9[i], mx9[i], mn11[i], mx11[i], slice), centre + x * 3, a.B, outLine + x * 3);
        }
    }
    return true;
}

namespace {

// The first and last n working lines handed on as they are.
void CopyEdges(const _R7QIMG* in, _R7QIMG* out, const Working& a, int n)
{
    // With n = 5 these are the lines WalkOlder does not reach, so the two together write each
    // working line. On a very short band the two ends overlap and some lines are copied twice.
    for (int i = 0; i < n && i < a.L; ++i)
        for (int line : {a.T + i, a.T + a.L - 1 - i})
            std::memcpy(out->pbyImage + line * a.B, in->pbyImage + line * a.B, size_t(a.w) * 3);
}

// The older filters' walk: every centre line's pixel that differs from both neighbours is
// decided on the 9- and 11-line extremes of lum(k, d, x, pixel), thresholds x 65536.
template <typename Lum, typename Choose>
void WalkOlder(const _R7QIMG* in, const _Flicker* params, _R7QIMG* out, const Working& a, Lum lum, Choose choose)
{
    const int64_t equal = int64_t(params->nSlice[1]) * params->nSlice[1];
    int64_t slice[7];
    // The factor brings the thresholds to the scale of Luminance32.
    for (int i = 0; i < 7; ++i)
        slice[i] = int64_t(params->nSlice[i]) * 65536;
    for (int k = 0; k <= a.L - 11; ++k) {
        const int c = a.T + 5 + k;
        const uint8_t* centre = in->pbyImage + c * a.B;
        uint8_t* outLine = out->pbyImage + c * a.B;
        for (int x = 0; x < a.w; ++x) {
            const uint8_t* p = centre + x * 3;
            // The copy comes before the tests, because both the skip below and Average::None rely
            // on it.
            std::memcpy(outLine + x * 3, p, 3);
            if (Distance2(p, p - a.B) <= equal || Distance2(p, p + a.B) <= equal)
                continue;
            int64_t mn9 = INT64_MAX, mx9 = INT64_MIN, mn11 = INT64_MAX, mx11 = INT64_MIN;
            // One pass finds both pairs of extremes; the lines at -5 and 5 count only towards the
            // 11-line pair.
            for (int d = -5; d <= 5; ++d) {
                const int64_t y = lum(k, d, x, p);
                mn11 = std::min(mn11, y), mx11 = std::max(mx11, y);
                if (d >= -4 && d <= 4)
                    mn9 = std::min(mn9, y), mx9 = std::max(mx9, y);
            }
            Apply(choose(mn9, mx9, mn11, mx11, slice), p, a.B, outLine + x * 3);
        }
    }
}

} // namespace

// The older filter: per pixel, the window extremes found by scanning the lines.
bool FirmImageW730::FlickerFilter5(const _R7QIMG* in, const _Flicker* params, _R7QIMG* out, bool copyEdges,
                                   int* /*work*/, bool firstBand, bool lastBand, int margin)
{
    if (!out || !out->pbyImage || !in || !in->pbyImage || !params)
        return false;
    const Working a = Area(in, firstBand, lastBand, margin);
    const int n = params->nRange;
    if (copyEdges && n > 0)
        CopyEdges(in, out, a, n);
    if (n != kWindow || a.L < 11)
        return true;
    const ptrdiff_t B = a.B;
    // The luminance is computed from the image each time it is asked for, 11 times per candidate
    // pixel, which needs no extra memory.
    WalkOlder(
        in, params, out, a, [B](int, int d, int, const uint8_t* p) { return Luminance32(p + d * B); },
        [](int64_t mn9, int64_t mx9, int64_t mn11, int64_t mx11, const int64_t* slice) {
            // Unlike Decide, this version does not use slice[5] and slice[6], so results can
            // differ from FlickerFilter6 where those thresholds apply.
            if (mn11 > slice[0] || mx11 < slice[2])
                return Average::Eight;
            return mx11 - mn11 < slice[3] ? Average::Seven : mx9 - mn9 >= slice[4] ? Average::None : Average::Five;
        });
    return true;
}

// FlickerFilter7's decision with the 32-bit luminance of a plane made first.
bool FirmImageW730::FlickerFilter6(const _R7QIMG* in, const _Flicker* params, _R7QIMG* out, bool copyEdges,
                                   int* work, bool firstBand, bool lastBand, int margin)
{
    if (!out || !out->pbyImage || !in || !in->pbyImage || !params)
        return false;
    const Working a = Area(in, firstBand, lastBand, margin);
    std::vector<int64_t> lum;
    try {
        lum.resize(size_t(in->nHeight + 5) * size_t(std::max(a.w, 1)));
    } catch (const std::bad_alloc&) {
        // Without memory for the plane the band still gets filtered, though by FlickerFilter5's
        // shorter decision.
        return FlickerFilter5(in, params, out, copyEdges, work, firstBand, lastBand, margin);
    }
    const int n = params->nRange;
    if (copyEdges && n > 0)
        CopyEdges(in, out, a, n);
    if (n != kWindow || a.L < 11)
        return true;
    // Row j of the plane is working line j. The walk asks for row 5 + k + d, which runs from 0 to
    // L - 1 and stays inside what is filled here.
    for (int j = 0; j < a.L; ++j)
        for (int x = 0; x < a.w; ++x)
            lum[size_t(j) * size_t(a.w) + size_t(x)] = Luminance32(in->pbyImage + (a.T + j) * a.B + x * 3);
    const size_t w = size_t(a.w);
    WalkOlder(
        in, params, out, a,
        [&lum, w](int k, int d, int x, const uint8_t*) { return lum[size_t(5 + k + d) * w + size_t(x)]; },
        [](int64_t mn9, int64_t mx9, int64_t mn11, int64_t mx11, const int64_t* slice) {
            return Decide(mn9, mx9, mn11, mx11, slice);
        });
    return true;
}

} // namespace qv
