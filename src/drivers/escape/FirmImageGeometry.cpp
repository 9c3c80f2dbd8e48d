// The geometry steps of the host-side correction: the valid area of the sensor lines, and
// the bilinear resample by per-pixel maps.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "drivers/escape/FirmImage.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace qv {

namespace {

constexpr float kWeightFloor = 1e-6f;

// One axis of a bilinear sample: the two source positions and their weights, clamped to
// the readable part of the source (a position past its end reads the edge pixel alone).
struct Tap {
    int32_t i0, i1;
    float w0, w1;
};

inline Tap MakeTap(float f, int32_t max)
{
    int32_t i = int32_t(f);
    float t = f - float(i);
    if (i < 0 || f < 0.f) {
        i = 0;
        t = 0.f;
    }
    if (i > max) {
        i = max;
        t = 0.f;
    }
    return {i, i < max ? i + 1 : i, 1.f - t, t};
}

// The bilinear kernel for channels bytes per pixel. A neighbour with a negligible row or
// column weight is not read, so an exact position reads one pixel; neighbours past the
// source rectangle's edge are never read (the edge pixel stands in for them). The column
// taps of a map row equal to the one before are reused, as the maps of a band repeat them.
template <int channels>
int Remap(const uint8_t* src, RemapSize srcSize, int32_t srcStep, RemapRect rect, const float* xMap,
          int32_t xMapStep, const float* yMap, int32_t yMapStep, uint8_t* dst, int32_t dstStep, RemapSize dstSize)
{
    if (!src || !xMap || !yMap || !dst || srcSize.width < 1 || srcSize.height < 1 || srcStep < 1 || xMapStep < 1 ||
        yMapStep < 1 || dstStep < 1 || dstSize.width < 1 || dstSize.height < 1 || rect.width < 1 || rect.height < 1)
        return -50;
    // Only the part of the rectangle inside the source is read.
    const int32_t x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
    const int32_t maxX = std::min(rect.x + rect.width, srcSize.width) - 1 - x0;
    const int32_t maxY = std::min(rect.y + rect.height, srcSize.height) - 1 - y0;
    if (maxX < 0 || maxY < 0)
        return -50;
    const uint8_t* origin = src + size_t(y0) * size_t(srcStep) + size_t(x0) * channels;
    std::vector<Tap> columns;
    try {
        columns.resize(size_t(dstSize.width));
    } catch (const std::bad_alloc&) {
        columns.clear();
    }
    const float* columnsOf = nullptr; // the map row the column taps were made from
    for (int32_t r = 0; r < dstSize.height; ++r) {
        const float* xr = xMap + size_t(r) * size_t(xMapStep);
        const float* yr = yMap + size_t(r) * size_t(yMapStep);
        uint8_t* out = dst + size_t(r) * size_t(dstStep);
        const bool cached = !columns.empty();
        if (cached && (!columnsOf || std::memcmp(columnsOf, xr, size_t(dstSize.width) * sizeof(float)) != 0)) {
            for (int32_t c = 0; c < dstSize.width; ++c)
                columns[size_t(c)] = MakeTap(xr[c], maxX);
            columnsOf = xr;
        }
        Tap row = MakeTap(yr[0], maxY);
        for (int32_t c = 0; c < dstSize.width; ++c, out += channels) {
            if (c > 0 && yr[c] != yr[c - 1])
                row = MakeTap(yr[c], maxY);
            const Tap col = cached ? columns[size_t(c)] : MakeTap(xr[c], maxX);
            const uint8_t* row0 = origin + size_t(row.i0) * size_t(srcStep);
            const uint8_t* row1 = origin + size_t(row.i1) * size_t(srcStep);
            float sum[channels] = {};
            const auto add = [&](const uint8_t* px, float weight) {
                for (int k = 0; k < channels; ++k)
                    sum[k] += weight * float(px[k]);
            };
            if (row.w0 > kWeightFloor) {
                if (col.w0 > kWeightFloor)
                    add(row0 + size_t(col.i0) * channels, row.w0 * col.w0);
                if (col.w1 > kWeightFloor)
                    add(row0 + size_t(col.i1) * channels, row.w0 * col.w1);
            }
            if (row.w1 > kWeightFloor) {
                if (col.w0 > kWeightFloor)
                    add(row1 + size_t(col.i0) * channels, row.w1 * col.w0);
                if (col.w1 > kWeightFloor)
                    add(row1 + size_t(col.i1) * channels, row.w1 * col.w1);
            }
            for (int k = 0; k < channels; ++k)
                out[k] = uint8_t(std::min(sum[k], 255.f));
        }
    }
    return 0;
}

// A weight the kernel skips becomes 0: a term of 0 leaves the running sum exactly as it was.
inline float Kept(float w) { return w > kWeightFloor ? w : 0.f; }

// One output row of a band in the kernel's arithmetic: each channel sums the four products
// in the kernel's order and is truncated, so the bytes equal the kernel's.
template <int channels, typename Column>
void ResampleRow(const uint8_t* row0, const uint8_t* row1, float rw0, float rw1, const Column* columns, size_t count,
                 uint8_t* out)
{
    for (size_t c = 0; c < count; ++c, out += channels) {
        const Column& t = columns[c];
        const float w00 = rw0 * t.w[0], w01 = rw0 * t.w[1], w10 = rw1 * t.w[0], w11 = rw1 * t.w[1];
        for (int k = 0; k < channels; ++k) {
            float sum = w00 * float(row0[t.o0 + k]);
            sum += w01 * float(row0[t.o1 + k]);
            sum += w10 * float(row1[t.o0 + k]);
            sum += w11 * float(row1[t.o1 + k]);
            out[k] = uint8_t(std::min(sum, 255.f));
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
// A colour pixel in four lanes; the fourth is the next byte, read and dropped.
__attribute__((target("avx2"), always_inline)) inline __m128 Pixel(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(v)));
}

// The colour row with the channels in vector lanes, each doing the scalar row's operations
// in its order.
template <typename Column>
__attribute__((target("avx2"))) void ResampleColourRow(const uint8_t* row0, const uint8_t* row1, float rw0, float rw1,
                                                       const Column* columns, size_t count, uint8_t* out)
{
    const __m128 rows = _mm_setr_ps(rw0, rw0, rw1, rw1);
    const __m128 top = _mm_set1_ps(255.f);
    for (size_t c = 0; c < count; ++c, out += 3) {
        const Column& t = columns[c];
        const __m128 w = _mm_mul_ps(rows, _mm_load_ps(t.w));
        __m128 sum = _mm_mul_ps(_mm_shuffle_ps(w, w, 0x00), Pixel(row0 + t.o0));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(w, w, 0x55), Pixel(row0 + t.o1)));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(w, w, 0xAA), Pixel(row1 + t.o0)));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(w, w, 0xFF), Pixel(row1 + t.o1)));
        __m128i v = _mm_cvttps_epi32(_mm_min_ps(sum, top));
        v = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
        const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(v));
        // The fourth byte lands where the next pixel goes; the last pixel writes three.
        std::memcpy(out, &bytes, c + 1 < count ? 4 : 3);
    }
}
bool Wide() { return __builtin_cpu_supports("avx2"); }
#else
template <typename Column>
void ResampleColourRow(const uint8_t* row0, const uint8_t* row1, float rw0, float rw1, const Column* columns,
                       size_t count, uint8_t* out)
{
    ResampleRow<3>(row0, row1, rw0, rw1, columns, count, out);
}
bool Wide() { return false; }
#endif

} // namespace

FirmImage::BandColumn FirmImage::ColumnAt(float x, int32_t maxX, int64_t shift, int64_t srcWidth, int channels)
{
    const Tap t = MakeTap(x, maxX);
    const auto offset = [&](int32_t i) { return uint32_t(std::clamp<int64_t>(i + shift, 0, srcWidth - 1) * channels); };
    const float w0 = Kept(t.w0), w1 = Kept(t.w1);
    return {{w0, w1, w0, w1}, offset(t.i0), offset(t.i1)};
}

void FirmImage::ResampleRows(const uint8_t* src, size_t srcStep, int channels, int32_t n, const BandColumn* columns,
                             size_t count, const float* rowPos, size_t rows, uint8_t* dst, size_t dstStep)
{
    const bool wide = Wide();
    for (size_t r = 0; r < rows; ++r) {
        const Tap t = MakeTap(rowPos[r], n - 1);
        const uint8_t* row0 = src + size_t(t.i0) * srcStep;
        const uint8_t* row1 = src + size_t(t.i1) * srcStep;
        uint8_t* out = dst + r * dstStep;
        if (channels == 3 && wide)
            ResampleColourRow(row0, row1, Kept(t.w0), Kept(t.w1), columns, count, out);
        else if (channels == 3)
            ResampleRow<3>(row0, row1, Kept(t.w0), Kept(t.w1), columns, count, out);
        else
            ResampleRow<1>(row0, row1, Kept(t.w0), Kept(t.w1), columns, count, out);
    }
}

int DoRemap_8u_C3R_Linear(const uint8_t* src, RemapSize srcSize, int32_t srcStep, RemapRect srcRect,
                          const float* xMap, int32_t xMapStep, const float* yMap, int32_t yMapStep, uint8_t* dst,
                          int32_t dstStep, RemapSize dstSize)
{
    return Remap<3>(src, srcSize, srcStep, srcRect, xMap, xMapStep, yMap, yMapStep, dst, dstStep, dstSize);
}

int DoRemap_8u_C1R_Linear(const uint8_t* src, RemapSize srcSize, int32_t srcStep, RemapRect srcRect,
                          const float* xMap, int32_t xMapStep, const float* yMap, int32_t yMapStep, uint8_t* dst,
                          int32_t dstStep, RemapSize dstSize)
{
    return Remap<1>(src, srcSize, srcStep, srcRect, xMap, xMapStep, yMap, yMapStep, dst, dstStep, dstSize);
}

void FirmImage::ValidArea(const _larch_image_info& in, const J620_PARA_FROM_EEPROM& eeprom, int side, int64_t* shift,
                          int64_t* width)
{
    const int64_t w = in.dwWidth;
    const int mag = eeprom.s8XMagnification[side];
    *width = int64_t(std::ceil((1.0 + mag / 1000.0) * double(w)));
    const int offset = eeprom.s8XOffset[side];
    int64_t o;
    if (in.wXResolution <= 150)
        o = offset >> 2;
    else if (in.wXResolution <= 225)
        o = offset * 225 / 600;
    else if (in.wXResolution <= 300)
        o = offset >> 1;
    else
        o = offset;
    *shift = o - int64_t(mag) * w / 2000;
}

uint8_t* FirmImage::ExtractValidArea(int side, const uint8_t* lines, _larch_image_info in,
                                     const J620_PARA_FROM_EEPROM* eeprom, _larch_image_info* out)
{
    if (!lines || !eeprom || !out || side < 0 || side > 1 || in.dwWidth == 0)
        return nullptr;
    const int64_t q = in.byImageComposition == 5 ? 3 : 1;
    const int64_t w = in.dwWidth;
    int64_t a = 0, wOut = 0;
    ValidArea(in, *eeprom, side, &a, &wOut);
    *out = in;
    out->dwWidth = uint32_t(wOut);
    out->dwBytePerLine = uint32_t(q * wOut);
    const size_t bytes = size_t(in.dwLength) * size_t(q * wOut);
    // Every byte is written below.
    auto* image = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    if (!image) {
        ImageEvtLog(side, 0x1310, 2, 0xFFFFFFFF, {uint32_t(bytes)});
        return nullptr;
    }
    // Pixels outside the source line repeat its first or last pixel.
    const int64_t inside0 = std::clamp<int64_t>(-a, 0, wOut);
    const int64_t inside1 = std::clamp<int64_t>(w - a, inside0, wOut);
    const size_t srcStep = in.dwBytePerLine;
    for (uint32_t y = 0; y < in.dwLength; ++y) {
        const uint8_t* s = lines + size_t(y) * srcStep;
        uint8_t* d = image + size_t(y) * size_t(q * wOut);
        for (int64_t x = 0; x < inside0; ++x)
            std::memcpy(d + x * q, s, size_t(q));
        if (inside1 > inside0)
            std::memcpy(d + inside0 * q, s + (a + inside0) * q, size_t((inside1 - inside0) * q));
        for (int64_t x = inside1; x < wOut; ++x)
            std::memcpy(d + x * q, s + (w - 1) * q, size_t(q));
    }
    return image;
}

uint8_t* FirmImage::RemapImg(const uint8_t* image, _larch_image_info in, const float* xMap, const float* yMap,
                             _larch_image_info out)
{
    const size_t bytes = size_t(out.dwLength) * size_t(out.dwBytePerLine);
    // The kernel writes every pixel of the output size; only a row's padding is cleared.
    auto* result = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    if (result && out.dwBytePerLine > out.dwWidth * (in.byImageComposition == 2 ? 1u : 3u))
        std::memset(result, 0, bytes);
    if (!result) {
        ImageEvtLog(0, 0x1510, 2, 0xFFFFFFFF, {uint32_t(bytes)});
        return nullptr;
    }
    const RemapSize srcSize{int32_t(in.dwWidth), int32_t(in.dwLength)};
    const RemapRect rect{0, 0, int32_t(in.dwWidth), int32_t(in.dwLength)};
    const RemapSize dstSize{int32_t(out.dwWidth), int32_t(out.dwLength)};
    const auto kernel = in.byImageComposition == 2 ? DoRemap_8u_C1R_Linear : DoRemap_8u_C3R_Linear;
    const int status = kernel(image, srcSize, int32_t(in.dwBytePerLine), rect, xMap, int32_t(out.dwWidth), yMap,
                              int32_t(out.dwWidth), result, int32_t(out.dwBytePerLine), dstSize);
    if (status != 0) {
        std::free(result);
        ImageEvtLog(0, 0x1520, 4, uint32_t(status));
        return nullptr;
    }
    return result;
}

} // namespace qv
