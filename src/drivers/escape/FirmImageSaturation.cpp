// The colour-fringe limit: a pixel more saturated than the colour its column shows when
// its channels come from the neighbouring lines (first channel from above and below, second
// leaning on the line above, third on the line below) keeps its hue and lightness at that
// lower saturation. Below 300 dpi a second pass limits it to the vertical three-line average.
// Whole-number arithmetic throughout; hue 0..1535, lightness 0..255, saturation 0..256.
#include "drivers/escape/FirmImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

namespace {

struct WeightTables {
    int32_t mul85[256];
    int32_t mul192[256];
    int32_t mul171[256];
};

constexpr WeightTables MakeWeights()
{
    WeightTables w{};
    for (int i = 0; i < 256; ++i) {
        w.mul85[i] = 85 * i;
        w.mul192[i] = 192 * i;
        w.mul171[i] = 171 * i;
    }
    return w;
}
constexpr WeightTables kW = MakeWeights();

// Exact x / d for 0 <= x < 2^17 and 1 <= d <= 510 by a multiply: ceil(2^32 / d) errs by less
// than d / 2^32 per unit of x, too little to move a quotient over a whole number.
struct Reciprocals {
    uint64_t r[511];
};
constexpr Reciprocals MakeReciprocals()
{
    Reciprocals t{};
    for (uint64_t d = 1; d <= 510; ++d)
        t.r[d] = ((uint64_t(1) << 32) + d - 1) / d;
    return t;
}
constexpr Reciprocals kRecip = MakeReciprocals();

inline int Div(int x, int d) { return int((uint64_t(x) * kRecip.r[d]) >> 32); }
// The same for a numerator of either sign, truncating toward zero.
inline int DivSigned(int x, int d) { return x < 0 ? -Div(-x, d) : Div(x, d); }

inline int Max3(int a, int b, int c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }
inline int Min3(int a, int b, int c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }

inline int Saturation(int mx, int mn)
{
    if (mx == mn)
        return 0;
    const int sum = mx + mn;
    return Div((mx - mn) * 256, sum <= 257 ? sum : 510 - sum);
}

inline int Clamp8(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Saturation by the brightest and darkest channel, looked up: the limit asks it twice per pixel.
struct SaturationTable {
    uint16_t s[256][256];
    SaturationTable()
    {
        for (int mx = 0; mx < 256; ++mx)
            for (int mn = 0; mn <= mx; ++mn)
                s[mx][mn] = uint16_t(Saturation(mx, mn));
    }
};
const SaturationTable& Saturations()
{
    static const SaturationTable table;
    return table;
}

inline int SatOf(int r, int g, int b) { return Saturations().s[Max3(r, g, b)][Min3(r, g, b)]; }

inline void ToHls(int r, int g, int b, int* h, int* l, int* s)
{
    const int mx = Max3(r, g, b);
    const int mn = Min3(r, g, b);
    *l = (mx + mn) >> 1;
    if (mx == mn) {
        *s = 0;
        *h = 0;
        return;
    }
    *s = Saturation(mx, mn);
    const int d = mx - mn;
    int hue;
    if (mx == r)
        hue = DivSigned((g - b) * 256, d);
    else if (mx == g)
        hue = DivSigned((b - r) * 256, d) + 512;
    else
        hue = DivSigned((r - g) * 256, d) + 1024;
    if (hue < 0)
        hue += 1536;
    *h = hue;
}

inline int Channel(int m1, int m2, int hue)
{
    if (hue < 256)
        return m1 + (((m2 - m1) * hue) >> 8);
    if (hue < 768)
        return m2;
    if (hue < 1024)
        return m1 + (((m2 - m1) * (1024 - hue)) >> 8);
    return m1;
}

inline void FromHls(int h, int l, int s, uint8_t* rgb)
{
    if (s == 0) {
        const uint8_t v = uint8_t(Clamp8((l * 256) >> 8));
        rgb[0] = rgb[1] = rgb[2] = v;
        return;
    }
    const int m2 = l <= 128 ? (s + 256) * l : s * 256 + (256 - s) * l;
    const int m1 = 512 * l - m2;
    const int h0 = h + 512 < 1536 ? h + 512 : h + 512 - 1536;
    const int h2 = h >= 512 ? h - 512 : h + 1024;
    rgb[0] = uint8_t(Clamp8(Channel(m1, m2, h0) >> 8));
    rgb[1] = uint8_t(Clamp8(Channel(m1, m2, h) >> 8));
    rgb[2] = uint8_t(Clamp8(Channel(m1, m2, h2) >> 8));
}

#if defined(__SSE2__)
// Four pixels of the limit at once, for a line without the second pass. Every value is a
// whole number below 2^24, so single precision holds it exactly; each shift is an exact
// scaling truncated, and each quotient is under 512 and at least 1/510 from the next whole
// number where it is not whole, so its correctly rounded value truncates as the integer
// division does. The result equals the scalar pixel's.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline __m128 Trunc(__m128 v) { return _mm_cvtepi32_ps(_mm_cvttps_epi32(v)); }
inline __m128 Lanes(int a, int b, int c, int d) { return _mm_cvtepi32_ps(_mm_setr_epi32(a, b, c, d)); }

void LimitFour(const uint8_t* up, uint8_t* mid, const uint8_t* down)
{
    const __m128 r = Lanes(mid[0], mid[3], mid[6], mid[9]);
    const __m128 g = Lanes(mid[1], mid[4], mid[7], mid[10]);
    const __m128 b = Lanes(mid[2], mid[5], mid[8], mid[11]);
    const __m128 vertical = Lanes(up[0] + down[0], up[3] + down[3], up[6] + down[6], up[9] + down[9]);
    const __m128 above = Lanes(up[1], up[4], up[7], up[10]);
    const __m128 below = Lanes(down[2], down[5], down[8], down[11]);
    const __m128 k256 = _mm_set1_ps(256.f), k510 = _mm_set1_ps(510.f), k257 = _mm_set1_ps(257.f);
    const __m128 eighth = _mm_set1_ps(1.f / 256.f), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.f);
    const auto span = [&](__m128 sum) { return Select(_mm_cmple_ps(sum, k257), sum, _mm_sub_ps(k510, sum)); };

    const __m128 mx = _mm_max_ps(_mm_max_ps(r, g), b), mn = _mm_min_ps(_mm_min_ps(r, g), b);
    const __m128 e0 = Trunc(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(vertical, _mm_set1_ps(32.f)),
                                                  _mm_mul_ps(r, _mm_set1_ps(192.f))), eighth));
    const __m128 e1 = Trunc(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(above, _mm_set1_ps(85.f)),
                                                  _mm_mul_ps(g, _mm_set1_ps(171.f))), eighth));
    const __m128 e2 = Trunc(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(below, _mm_set1_ps(85.f)),
                                                  _mm_mul_ps(b, _mm_set1_ps(171.f))), eighth));
    const __m128 mxe = _mm_max_ps(_mm_max_ps(e0, e1), e2), mne = _mm_min_ps(_mm_min_ps(e0, e1), e2);
    const __m128 a = _mm_sub_ps(mx, mn), c = _mm_sub_ps(mxe, mne);
    const __m128 den = _mm_max_ps(span(_mm_add_ps(mx, mn)), one);
    const __m128 denE = _mm_max_ps(span(_mm_add_ps(mxe, mne)), one);
    const __m128 s = Trunc(_mm_div_ps(_mm_mul_ps(a, k256), den));
    const __m128 sr = Trunc(_mm_div_ps(_mm_mul_ps(c, k256), denE)); // 0 where c is 0
    const __m128 change = _mm_cmplt_ps(sr, s);
    if (_mm_movemask_ps(change) == 0)
        return;

    // The pixel's hue and lightness at the neighbours' saturation.
    const __m128 isR = _mm_cmpeq_ps(mx, r), isG = _mm_cmpeq_ps(mx, g);
    const __m128 num = Select(isR, _mm_sub_ps(g, b), Select(isG, _mm_sub_ps(b, r), _mm_sub_ps(r, g)));
    const __m128 base = Select(isR, zero, Select(isG, _mm_set1_ps(512.f), _mm_set1_ps(1024.f)));
    __m128 h = _mm_add_ps(Trunc(_mm_div_ps(_mm_mul_ps(num, k256), _mm_max_ps(a, one))), base);
    h = _mm_add_ps(h, _mm_and_ps(_mm_cmplt_ps(h, zero), _mm_set1_ps(1536.f)));
    const __m128 l = Trunc(_mm_mul_ps(_mm_add_ps(mx, mn), _mm_set1_ps(0.5f)));
    const __m128 m2 = Select(_mm_cmple_ps(l, _mm_set1_ps(128.f)), _mm_mul_ps(_mm_add_ps(sr, k256), l),
                             _mm_add_ps(_mm_mul_ps(sr, k256), _mm_mul_ps(_mm_sub_ps(k256, sr), l)));
    const __m128 m1 = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(512.f), l), m2);
    const __m128 k1024 = _mm_set1_ps(1024.f), k1536 = _mm_set1_ps(1536.f), k512 = _mm_set1_ps(512.f);
    // A channel: m1, rising to m2 over hue 0..256, m2 to 768, falling to m1 at 1024.
    const auto channel = [&](__m128 hue) {
        const __m128 f = _mm_max_ps(_mm_min_ps(_mm_min_ps(hue, _mm_sub_ps(k1024, hue)), k256), zero);
        const __m128 v = _mm_add_ps(m1, Trunc(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(m2, m1), f), eighth)));
        return _mm_min_ps(Trunc(_mm_mul_ps(v, eighth)), _mm_set1_ps(255.f));
    };
    const __m128 h0 = _mm_add_ps(h, k512);
    const __m128 hue0 = _mm_sub_ps(h0, _mm_and_ps(_mm_cmpge_ps(h0, k1536), k1536));
    const __m128 hue2 = Select(_mm_cmpge_ps(h, k512), _mm_sub_ps(h, k512), _mm_add_ps(h, k1024));
    alignas(16) int32_t out[3][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(out[0]), _mm_cvttps_epi32(Select(change, channel(hue0), r)));
    _mm_store_si128(reinterpret_cast<__m128i*>(out[1]), _mm_cvttps_epi32(Select(change, channel(h), g)));
    _mm_store_si128(reinterpret_cast<__m128i*>(out[2]), _mm_cvttps_epi32(Select(change, channel(hue2), b)));
    for (int k = 0; k < 4; ++k)
        for (int ch = 0; ch < 3; ++ch)
            mid[3 * k + ch] = uint8_t(out[ch][k]);
}
#endif

} // namespace

int FirmImage::RGB2HLS_S_INT(int r, int g, int b) { return SatOf(r, g, b); }

void FirmImage::RGB2HLS_INT(int r, int g, int b, int* h, int* l, int* s) { ToHls(r, g, b, h, l, s); }

void FirmImage::HLS2RGB_INT(int h, int l, int s, uint8_t* rgb) { FromHls(h, l, s, rgb); }

void FirmImage::LimitFringes(uint8_t* lines, size_t stride, size_t x0, size_t pixels, size_t rows, bool secondPass,
                             SideWork& work)
{
    if (rows < 3 || pixels == 0)
        return;
    const size_t bytes = pixels * 3;
    lines += x0 * 3;
    // The line above as it was before this pass changed it; the line below is still untouched.
    work.fringeRow.resize(2 * bytes);
    uint8_t* saved = work.fringeRow.data();
    uint8_t* spare = saved + bytes;
    // The hue, lightness and saturation of every pixel, read only by the second pass.
    int16_t* hls = nullptr;
    if (secondPass) {
        work.fringeHls.resize(rows * pixels * 3);
        hls = work.fringeHls.data();
    }
    const uint8_t* up = lines;
    for (size_t y = 1; y + 1 < rows; ++y) {
        uint8_t* mid = lines + y * stride;
        const uint8_t* down = mid + stride;
        std::memcpy(spare, mid, bytes);
        int16_t* wk = hls ? hls + y * pixels * 3 : nullptr;
        size_t x = 0;
#if defined(__SSE2__)
        if (!secondPass)
            for (; x + 4 <= pixels; x += 4)
                LimitFour(up + x * 3, mid + x * 3, down + x * 3);
#endif
        for (; x < pixels; ++x) {
            const size_t i = x * 3;
            const int r = mid[i], g = mid[i + 1], b = mid[i + 2];
            const int mx = Max3(r, g, b), mn = Min3(r, g, b);
            if (mx == mn && !secondPass) // grey: nothing can lower it
                continue;
            const int e0 = ((up[i] + down[i]) * 32 + kW.mul192[r]) >> 8;
            const int e1 = (kW.mul85[up[i + 1]] + kW.mul171[g]) >> 8;
            const int e2 = (kW.mul85[down[i + 2]] + kW.mul171[b]) >> 8;
            const int mxe = Max3(e0, e1, e2), mne = Min3(e0, e1, e2);
            if (!secondPass && mxe != mne) {
                // Both saturations are whole parts of 256 (max - min) / (lightness span);
                // the one of the neighbours' colour at least the pixel's cannot lower it.
                const int den = mx + mn <= 257 ? mx + mn : 510 - (mx + mn);
                const int denE = mxe + mne <= 257 ? mxe + mne : 510 - (mxe + mne);
                if ((mxe - mne) * den >= (mx - mn) * denE)
                    continue;
            }
            const int sr = Saturation(mxe, mne);
            int hh = 0, ll = 0, ss = Saturation(mx, mn);
            if (sr < ss || secondPass)
                ToHls(r, g, b, &hh, &ll, &ss);
            if (sr < ss) {
                FromHls(hh, ll, sr, mid + i);
                ss = sr;
            }
            if (wk) {
                wk[i] = int16_t(hh);
                wk[i + 1] = int16_t(ll);
                wk[i + 2] = int16_t(ss);
            }
        }
        std::swap(saved, spare);
        up = saved;
    }
    if (!secondPass)
        return;
    for (size_t y = 1; y + 1 < rows; ++y) {
        const uint8_t* up2 = lines + (y - 1) * stride;
        uint8_t* mid = lines + y * stride;
        const uint8_t* down = mid + stride;
        const int16_t* wk = hls + y * pixels * 3;
        for (size_t x = 0; x < pixels; ++x) {
            const size_t i = x * 3;
            const int a0 = (up2[i] + mid[i] + down[i]) / 3;
            const int a1 = (up2[i + 1] + mid[i + 1] + down[i + 1]) / 3;
            const int a2 = (up2[i + 2] + mid[i + 2] + down[i + 2]) / 3;
            const int sa = Saturation(Max3(a0, a1, a2), Min3(a0, a1, a2));
            if (sa < wk[i + 2])
                FromHls(wk[i], wk[i + 1], sa, mid + i);
        }
    }
}

bool FirmImage::AdjustSAT_2(uint8_t** image, const _larch_image_info* info, int side)
{
    (void)side;
    if (!image || !*image || !info)
        return false;
    const size_t w = info->dwWidth;
    const size_t hgt = info->dwLength;
    const size_t row = w * 3;
    const size_t bytes = row * hgt;
    auto* out = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    if (!out) {
        ImageEvtLog(0, 0x2D10, 2, 0, {uint32_t(bytes)});
        return false;
    }
    std::memcpy(out, *image, bytes);
    try {
        SideWork work;
        LimitFringes(out, row, 0, w, hgt, info->wXResolution < 300, work);
    } catch (const std::bad_alloc&) {
        ImageEvtLog(0, 0x2D20, 2, 0, {uint32_t(bytes * 4)});
        std::free(out);
        return false;
    }
    std::free(*image);
    *image = out;
    return true;
}

} // namespace qv
