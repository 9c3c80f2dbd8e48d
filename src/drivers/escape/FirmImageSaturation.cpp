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

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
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

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels of the limit at once where the processor has AVX2, for a line without the
// second pass. Every value is a whole number below 2^24, so single precision holds it
// exactly; each shift is an exact scaling truncated, and each quotient is under 512 and at
// least 1/510 from the next whole number where it is not whole, so its correctly rounded
// value truncates as the integer division does. The bytes equal the scalar pixel's.
#define QV_WIDE inline __attribute__((target("avx2"), always_inline))
constexpr size_t kLanes = 8;
using Floats = float __attribute__((vector_size(kLanes * sizeof(float))));
using Ints = int32_t __attribute__((vector_size(kLanes * sizeof(int32_t))));

QV_WIDE Floats Trunc(Floats v) { return __builtin_convertvector(__builtin_convertvector(v, Ints), Floats); }
QV_WIDE Floats Max(Floats a, Floats b) { return a > b ? a : b; }
QV_WIDE Floats Min(Floats a, Floats b) { return a < b ? a : b; }

// Lane k of a channel is byte 3k + c of 24 bytes: bytes 0..15 in first, 16..23 in rest.
QV_WIDE Floats Plane(__m128i first, __m128i rest, __m128i fromFirst, __m128i fromRest)
{
    const __m128i bytes = _mm_or_si128(_mm_shuffle_epi8(first, fromFirst), _mm_shuffle_epi8(rest, fromRest));
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
}

// The three channels of the lanes' pixels at p (24 bytes), lane k holding pixel k.
QV_WIDE void Planes(const uint8_t* p, Floats* r, Floats* g, Floats* b)
{
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i rest = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
    constexpr char x = -1; // a byte left 0
    *r = Plane(first, rest, _mm_setr_epi8(0, 3, 6, 9, 12, 15, x, x, x, x, x, x, x, x, x, x),
               _mm_setr_epi8(x, x, x, x, x, x, 2, 5, x, x, x, x, x, x, x, x));
    *g = Plane(first, rest, _mm_setr_epi8(1, 4, 7, 10, 13, x, x, x, x, x, x, x, x, x, x, x),
               _mm_setr_epi8(x, x, x, x, x, 0, 3, 6, x, x, x, x, x, x, x, x));
    *b = Plane(first, rest, _mm_setr_epi8(2, 5, 8, 11, 14, x, x, x, x, x, x, x, x, x, x, x),
               _mm_setr_epi8(x, x, x, x, x, 1, 4, 7, x, x, x, x, x, x, x, x));
}

QV_WIDE __m128i Words(Floats v)
{
    const __m256i i = _mm256_cvttps_epi32(v);
    return _mm_packus_epi32(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1));
}

// The lanes' channels (whole numbers 0..255) back to 24 bytes of pixels at p.
QV_WIDE void Interleave(Floats r, Floats g, Floats b, uint8_t* p)
{
    const __m128i rg = _mm_packus_epi16(Words(r), Words(g)); // r0..r7 g0..g7
    const __m128i bb = _mm_packus_epi16(Words(b), Words(b)); // b0..b7 twice
    // Output byte j is channel j % 3 of pixel j / 3.
    constexpr char x = -1;
    const __m128i head =
        _mm_or_si128(_mm_shuffle_epi8(rg, _mm_setr_epi8(0, 8, x, 1, 9, x, 2, 10, x, 3, 11, x, 4, 12, x, 5)),
                     _mm_shuffle_epi8(bb, _mm_setr_epi8(x, x, 0, x, x, 1, x, x, 2, x, x, 3, x, x, 4, x)));
    const __m128i tail =
        _mm_or_si128(_mm_shuffle_epi8(rg, _mm_setr_epi8(13, x, 6, 14, x, 7, 15, x, x, x, x, x, x, x, x, x)),
                     _mm_shuffle_epi8(bb, _mm_setr_epi8(x, 5, x, x, 6, x, x, 7, x, x, x, x, x, x, x, x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), head);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), tail);
}

// The lightness span a saturation divides by (at least 1).
QV_WIDE Floats Span(Floats sum) { return Max(sum <= 257.f ? sum : 510.f - sum, Floats{} + 1.f); }

// A channel: m1, rising to m2 over hue 0..256, m2 to 768, falling to m1 at 1024.
QV_WIDE Floats Channel(Floats m1, Floats m2, Floats hue)
{
    const Floats f = Max(Min(Min(hue, 1024.f - hue), Floats{} + 256.f), Floats{});
    return Min(Trunc((m1 + Trunc((m2 - m1) * f * (1.f / 256.f))) * (1.f / 256.f)), Floats{} + 255.f);
}

QV_WIDE void LimitLanes(const uint8_t* up, uint8_t* mid, const uint8_t* down)
{
    Floats r, g, b, u0, u1, u2, d0, d1, d2;
    Planes(mid, &r, &g, &b);
    Planes(up, &u0, &u1, &u2);
    Planes(down, &d0, &d1, &d2);
    const Floats e0 = Trunc(((u0 + d0) * 32.f + r * 192.f) * (1.f / 256.f));
    const Floats e1 = Trunc((u1 * 85.f + g * 171.f) * (1.f / 256.f));
    const Floats e2 = Trunc((d2 * 85.f + b * 171.f) * (1.f / 256.f));
    const Floats mx = Max(Max(r, g), b), mn = Min(Min(r, g), b);
    const Floats mxe = Max(Max(e0, e1), e2), mne = Min(Min(e0, e1), e2);
    const Floats a = mx - mn;
    const Floats span = Span(mx + mn), spanE = Span(mxe + mne);
    // Lanes that all keep their bytes (grey or evenly coloured areas) are left untouched:
    // where the neighbours' colour is at least as saturated (exact products below 2^24), its
    // truncated saturation cannot be the lower one.
    const Ints lower = (mxe - mne) * span < a * spanE;
    if (_mm256_testz_si256(__m256i(lower), __m256i(lower)))
        return;
    const Floats s = Trunc(a * 256.f / span);
    const Floats sr = Trunc((mxe - mne) * 256.f / spanE); // 0 where the neighbours are grey
    const Ints change = sr < s;

    // The pixel's hue and lightness at the neighbours' saturation.
    const Ints isR = mx == r, isG = mx == g;
    const Floats num = isR ? g - b : isG ? b - r : r - g;
    const Floats base = isR ? Floats{} : isG ? Floats{} + 512.f : Floats{} + 1024.f;
    Floats h = Trunc(num * 256.f / Max(a, Floats{} + 1.f)) + base;
    h = h < 0.f ? h + 1536.f : h;
    const Floats l = Trunc((mx + mn) * 0.5f);
    const Floats m2 = l <= 128.f ? (sr + 256.f) * l : sr * 256.f + (256.f - sr) * l;
    const Floats m1 = 512.f * l - m2;
    const Floats h0 = h + 512.f;
    Interleave(change ? Channel(m1, m2, h0 >= 1536.f ? h0 - 1536.f : h0) : r, change ? Channel(m1, m2, h) : g,
               change ? Channel(m1, m2, h >= 512.f ? h - 512.f : h + 1024.f) : b, mid);
}
#undef QV_WIDE

__attribute__((target("avx2"))) void LimitLineWide(const uint8_t* up, uint8_t* mid, const uint8_t* down,
                                                   size_t groups)
{
    for (size_t i = 0; i < groups; ++i)
        LimitLanes(up + i * 3 * kLanes, mid + i * 3 * kLanes, down + i * 3 * kLanes);
}

// How many pixels of a line the wide loop takes: none without AVX2.
size_t WideGroups(size_t pixels) { return __builtin_cpu_supports("avx2") ? pixels / kLanes : 0; }
#else
constexpr size_t kLanes = 8;
void LimitLineWide(const uint8_t*, uint8_t*, const uint8_t*, size_t) {}
size_t WideGroups(size_t) { return 0; }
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
    const size_t wideGroups = WideGroups(pixels);
    const uint8_t* up = lines;
    for (size_t y = 1; y + 1 < rows; ++y) {
        uint8_t* mid = lines + y * stride;
        const uint8_t* down = mid + stride;
        std::memcpy(spare, mid, bytes);
        int16_t* wk = hls ? hls + y * pixels * 3 : nullptr;
        size_t x = 0;
        if (!secondPass) {
            LimitLineWide(up, mid, down, wideGroups);
            x = wideGroups * kLanes;
        }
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
