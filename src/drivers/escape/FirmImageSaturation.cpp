// The colour-fringe limit: a pixel more saturated than the colour its column shows when
// its channels come from the neighbouring lines (first channel from above and below, second
// leaning on the line above, third on the line below) keeps its hue and lightness at that
// lower saturation. Below 300 dpi a second pass limits it to the vertical three-line average.
// Integer arithmetic only; hue 0..1535, lightness 0..255, saturation 0..256.
#include "drivers/escape/FirmImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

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

} // namespace

int FirmImage::RGB2HLS_S_INT(int r, int g, int b) { return SatOf(r, g, b); }

void FirmImage::RGB2HLS_INT(int r, int g, int b, int* h, int* l, int* s) { ToHls(r, g, b, h, l, s); }

void FirmImage::HLS2RGB_INT(int h, int l, int s, uint8_t* rgb) { FromHls(h, l, s, rgb); }

bool FirmImage::AdjustSAT_2(uint8_t** image, const _larch_image_info* info, int side)
{
    (void)side;
    if (!image || !*image || !info)
        return false;
    const int64_t w = info->dwWidth;
    const int64_t hgt = info->dwLength;
    const size_t row = size_t(w) * 3;
    const size_t bytes = row * size_t(hgt);
    auto* out = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    if (!out) {
        ImageEvtLog(0, 0x2D10, 2, 0, {uint32_t(bytes)});
        return false;
    }
    // The work array (hue, lightness, saturation per pixel) is read only by the second pass.
    const bool secondPass = info->wXResolution < 300 && hgt >= 3;
    std::vector<int32_t> work;
    if (secondPass) {
        try {
            work.resize(size_t(w) * size_t(hgt) * 3);
        } catch (const std::bad_alloc&) {
            ImageEvtLog(0, 0x2D20, 2, 0, {uint32_t(bytes * 4)});
            std::free(out);
            return false;
        }
    }
    const SaturationTable& sat = Saturations();
    const auto satOf = [&sat](int r, int g, int b) { return int(sat.s[Max3(r, g, b)][Min3(r, g, b)]); };
    const uint8_t* p = *image;
    if (hgt <= 2) {
        std::memcpy(out, p, bytes);
    } else {
        std::memcpy(out, p, row);
        std::memcpy(out + row * size_t(hgt - 1), p + row * size_t(hgt - 1), row);
    }
    for (int64_t y = 1; y + 1 < hgt; ++y) {
        const uint8_t* up = p + row * size_t(y - 1);
        const uint8_t* mid = up + row;
        const uint8_t* down = mid + row;
        uint8_t* o = out + row * size_t(y);
        int32_t* wk = secondPass ? work.data() + size_t(y) * size_t(w) * 3 : nullptr;
        for (int64_t x = 0; x < w; ++x, up += 3, mid += 3, down += 3, o += 3) {
            const int r = mid[0], g = mid[1], b = mid[2];
            const int s = satOf(r, g, b);
            if (s == 0 && !secondPass) { // grey: nothing can lower it
                o[0] = mid[0], o[1] = mid[1], o[2] = mid[2];
                continue;
            }
            const int e0 = ((up[0] + down[0]) * 32 + kW.mul192[r]) >> 8;
            const int e1 = (kW.mul85[up[1]] + kW.mul171[g]) >> 8;
            const int e2 = (kW.mul85[down[2]] + kW.mul171[b]) >> 8;
            const int sr = satOf(e0, e1, e2);
            int hh = 0, ll = 0, ss = s;
            if (sr < s || secondPass)
                ToHls(r, g, b, &hh, &ll, &ss);
            if (sr < ss) {
                FromHls(hh, ll, sr, o);
                ss = sr;
            } else {
                o[0] = mid[0], o[1] = mid[1], o[2] = mid[2];
            }
            if (wk) {
                wk[3 * x] = hh;
                wk[3 * x + 1] = ll;
                wk[3 * x + 2] = ss;
            }
        }
    }
    if (secondPass) {
        for (int64_t y = 1; y + 1 < hgt; ++y) {
            const uint8_t* up = out + row * size_t(y - 1);
            uint8_t* mid = out + row * size_t(y);
            const uint8_t* down = mid + row;
            const int32_t* wk = work.data() + size_t(y) * size_t(w) * 3;
            for (int64_t x = 0; x < w; ++x) {
                const size_t i = size_t(x) * 3;
                const int a0 = (up[i] + mid[i] + down[i]) / 3;
                const int a1 = (up[i + 1] + mid[i + 1] + down[i + 1]) / 3;
                const int a2 = (up[i + 2] + mid[i + 2] + down[i + 2]) / 3;
                const int sa = satOf(a0, a1, a2);
                if (sa < wk[3 * x + 2])
                    FromHls(wk[3 * x], wk[3 * x + 1], sa, mid + i);
            }
        }
    }
    std::free(*image);
    *image = out;
    return true;
}

} // namespace qv
