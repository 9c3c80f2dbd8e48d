// The shading maps' way from the device's decimated form to full-size tables, in place in
// their blocks: padding to the sensor geometry, the first lines evened out, expansion by the
// plug-in's linear resize (or replication and block interpolation without it), and the
// white values turned into 16-bit gains.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "drivers/overhead/FirmImageW730.h"
#include "drivers/overhead/ShadingEvents.h"

namespace qv {

using namespace overhead;

namespace {

// Rounds a quotient of positive numbers up: CeilDiv(10, 4) is 13 / 4 = 3, so a partly filled block
// still counts as one.
int32_t CeilDiv(int32_t a, int32_t b)
{
    return (a + b - 1) / b;
}

// Counts the trailing zero bits: 8 gives 3, 1 gives 0. A shift by the result equals a division by
// n only when n is a power of two; 12 gives 2, which would stand for 4.
int LowestBit(int n)
{
    int s = 0;
    while (n > 1 && (n & 1) == 0)
        n >>= 1, ++s;
    return s;
}

} // namespace

// The flags choose the smoothing: without bit 4, a positive value runs the 3 x 3 mean before
// expansion; with bit 4, bits 1 and 2 choose the directions interpolated after it. So 7
// interpolates both ways and 0 does neither. On failure the sizes are left at zero, which
// ConvertDeviceMaps tests instead of the result.
bool FirmImageW730::W730LoadShadingConvertImg(int /*kind*/, int /*halve*/, int width, int height, int flags,
                                              CLBMAP_W730SHDINFO* info, uint8_t* map, int halfY, size_t capacity)
{
    // The capacity test covers only the map as read. Room for the padded and expanded forms comes
    // from ShadingGeometryFits, so both must pass before the map is written.
    bool ok = info->nSizeX > 0 && info->nSizeY > 0 && ShadingGeometryFits(*info) &&
              size_t(info->nSizeX) * size_t(info->nSizeY) * 3 <= capacity;
    const int32_t aveX = std::max(1, info->nAveX), aveY = std::max(1, info->nAveY);
    if (ok && (info->nSizeX < CeilDiv(width, aveX) || info->nSizeY < CeilDiv(height, aveY)))
        ok = W730LoadShadingAddPixel(width, height, info, map);
    bool resized = false;
    if (ok) {
        // Has to precede the expansion, because it counts in decimated lines.
        if (info->nAveY > 0)
            W730LoadShadingBuryBumpPart(info, map);
        if (flags > 0 && (flags & 4) == 0)
            W730LoadShadingAve3(flags, info, map);
        ok = halfY == 1 ? W730LoadShadingExpandHalf(info, map, &resized) : W730LoadShadingExpand(info, map, &resized);
    }
    // A linear resize has already produced the ramps, so only replicated blocks are interpolated.
    // With halfY at 1 the blocks were replicated nAveY / 2 times, and the block height passed must
    // match that.
    if (ok && flags > 0 && (flags & 4) != 0 && !resized)
        W730LoadShadingHokan(flags, halfY == 1 ? info->nAveY / 2 : info->nAveY, info->nAveX, info, map);
    // All three member geometries are cleared, not just this map's: a failed black map leaves the
    // white size at zero too, so the white conversion that follows fails as well.
    if (!ok) {
        ClearShadingSizes();
        info->nSizeX = info->nSizeY = 0;
    }
    return ok;
}

// Lines are added only at the bottom, columns on both sides. For a width of 640 and nAveX 8, 80
// columns are needed; a map of 75 gets 2 on the left and 3 on the right. The block must already
// have room for the padded size.
bool FirmImageW730::W730LoadShadingAddPixel(int width, int height, CLBMAP_W730SHDINFO* info, uint8_t* map)
{
    const int32_t aveX = std::max(1, info->nAveX), aveY = std::max(1, info->nAveY);
    const int32_t lines = std::max(info->nSizeY, CeilDiv(height, aveY));
    const size_t oldStride = size_t(info->nSizeX) * 3;
    // The new lines still use the old stride, since the widening below expects every line, added
    // ones included, in the old layout.
    for (int32_t y = info->nSizeY; y < lines; ++y)
        std::memcpy(map + size_t(y) * oldStride, map + size_t(info->nSizeY - 1) * oldStride, oldStride);
    info->nSizeY = lines;
    const int32_t columns = CeilDiv(width, aveX);
    if (columns > info->nSizeX) {
        const int32_t missing = columns - info->nSizeX, left = missing / 2;
        const size_t newStride = size_t(columns) * 3;
        // Widened from the last line back, so no line is overwritten before it moved.
        for (int32_t y = lines - 1; y >= 0; --y) {
            uint8_t* to = map + size_t(y) * newStride;
            std::memmove(to + size_t(left) * 3, map + size_t(y) * oldStride, oldStride);
            // The edge pixels are taken from the line's new place, as the move may have
            // overwritten the old one.
            uint8_t first[3], last[3];
            std::memcpy(first, to + size_t(left) * 3, 3);
            std::memcpy(last, to + size_t(left) * 3 + oldStride - 3, 3);
            for (int32_t x = 0; x < left; ++x)
                std::memcpy(to + size_t(x) * 3, first, 3);
            for (int32_t x = left + info->nSizeX; x < columns; ++x)
                std::memcpy(to + size_t(x) * 3, last, 3);
        }
        info->nSizeX = columns;
    }
    return true;
}

// The lines covering the first 256 image lines take the values of the next line.
void FirmImageW730::W730LoadShadingBuryBumpPart(const CLBMAP_W730SHDINFO* info, uint8_t* map)
{
    const int32_t k = (info->nAveY + 255) / info->nAveY;
    // A map this short has no line after the covered ones to copy from, and stays as it is.
    if (k >= info->nSizeY)
        return;
    const size_t stride = size_t(info->nSizeX) * 3;
    for (int32_t y = 0; y < k; ++y)
        std::memcpy(map + size_t(y) * stride, map + size_t(k) * stride, stride);
}

// A 3 x 3 mean of the interior; without the plug-in a 3-tap mean along columns (bit 1) and
// then along lines (bit 2). Borders keep their values.
bool FirmImageW730::W730LoadShadingAve3(int flags, const CLBMAP_W730SHDINFO* info, uint8_t* map)
{
    const int32_t w = info->nSizeX, h = info->nSizeY;
    if (w < 3 || h < 3)
        return true;
    const int step = w * 3;
    // The pointer and the size leave out a border of one pixel, so the 3 x 3 window, anchored at
    // its centre, stays inside the map. A status other than 0 falls through to the plain loops.
    if (mf_ippiFilterBox_8u_C3IR &&
        mf_ippiFilterBox_8u_C3IR(map + step + 3, step, {w - 2, h - 2}, {3, 3}, {1, 1}) == 0)
        return true;
    // The means read from a copy; in place, values already averaged would leak into their
    // neighbours' sums.
    std::vector<uint8_t> copy;
    try {
        copy.assign(map, map + size_t(step) * size_t(h));
    } catch (const std::bad_alloc&) {
        LogShadingEvent(kPlaceShadingLoad, 9, 0xD5, 0xC2);
        return false;
    }
    if (flags & 1) {
        for (int32_t y = 1; y < h - 1; ++y)
            for (int x = 3; x < step - 3; ++x)
                map[y * step + x] = uint8_t((copy[size_t((y - 1) * step + x)] + copy[size_t(y * step + x)] +
                                             copy[size_t((y + 1) * step + x)]) / 3);
        // The second pass has to start from the first one's output, so that both together
        // approximate the 3 x 3 mean.
        copy.assign(map, map + size_t(step) * size_t(h));
    }
    if (flags & 2)
        for (int32_t y = 1; y < h - 1; ++y)
            for (int x = 3; x < step - 3; ++x)
                map[y * step + x] = uint8_t(
                    (copy[size_t(y * step + x - 3)] + copy[size_t(y * step + x)] + copy[size_t(y * step + x + 3)]) /
                    3);
    return true;
}

// Multiplies the sizes by the averaging factors but leaves the factors themselves, which
// W730LoadShadingHokan needs as block sizes: 80 x 60 with factors 8 and 4 becomes 640 x 240. The
// caller must have made sure that the result fits.
bool FirmImageW730::W730LoadShadingExpand(CLBMAP_W730SHDINFO* info, uint8_t* map, bool* resized)
{
    *resized = false;
    const int32_t aveX = std::max(1, info->nAveX), aveY = std::max(1, info->nAveY);
    const int32_t w = info->nSizeX, h = info->nSizeY, nw = w * aveX, nh = h * aveY;
    const size_t stride = size_t(w) * 3, newStride = size_t(nw) * 3;
    if (mf_ippiResize_8u_C3R) {
        // The resize writes over its own source, hence the copy. Lacking memory for it is no
        // failure: the replication below needs only one output line.
        try {
            const std::vector<uint8_t> aside(map, map + stride * size_t(h));
            if (mf_ippiResize_8u_C3R(aside.data(), {w, h}, int(stride), {0, 0, w, h}, map, int(newStride), {nw, nh},
                                     double(aveX), double(aveY), ippmini::kInterLinear) == 0)
                *resized = true;
        } catch (const std::bad_alloc&) {
        }
    }
    if (!*resized) {
        std::vector<uint8_t> line;
        try {
            line.resize(newStride);
        } catch (const std::bad_alloc&) {
            LogShadingEvent(kPlaceShadingLoad, 9, 0xD5, 0xC1);
            return false;
        }
        // From the last line back: line y lands at or after where it was read from.
        for (int32_t y = h - 1; y >= 0; --y) {
            const uint8_t* src = map + size_t(y) * stride;
            for (int32_t x = 0; x < w; ++x)
                for (int32_t i = 0; i < aveX; ++i)
                    std::memcpy(&line[(size_t(x) * size_t(aveX) + size_t(i)) * 3], src + size_t(x) * 3, 3);
            for (int32_t j = 0; j < aveY; ++j)
                std::memcpy(map + (size_t(y) * size_t(aveY) + size_t(j)) * newStride, line.data(), newStride);
        }
    }
    info->nSizeX = nw;
    info->nSizeY = nh;
    return true;
}

// Expands to half the full height: 60 lines with nAveY 8 become 240, and nAveY ends at 8 again. A
// factor of 1 cannot be halved and fails the conversion. An odd factor comes back even, 5 as 4,
// but its half, 2, is still the block height used.
bool FirmImageW730::W730LoadShadingExpandHalf(CLBMAP_W730SHDINFO* info, uint8_t* map, bool* resized)
{
    *resized = false;
    if (info->nAveY <= 1)
        return false;
    info->nAveY /= 2;
    if (!W730LoadShadingExpand(info, map, resized))
        return false;
    info->nAveY *= 2;
    return true;
}

// Replicated blocks become ramps between block centres: vertically (bit 1, block blockY)
// then horizontally (bit 2, block blockX); blocks are powers of two.
void FirmImageW730::W730LoadShadingHokan(int flags, int blockY, int blockX, const CLBMAP_W730SHDINFO* info,
                                         uint8_t* map)
{
    const int32_t w = info->nSizeX, h = info->nSizeY;
    const size_t stride = size_t(w) * 3;
    if ((flags & 1) && blockY > 1) {
        // The shift by s stands for the division by the block height.
        const int s = LowestBit(blockY);
        const int32_t lastBlock = (h - 1) >> s;
        for (int32_t y = 0; y < h; ++y) {
            const int32_t k = y >> s, c = (k << s) + blockY / 2;
            int32_t n;
            // Centre lines are never written and are the only ones read, so the pass can work in
            // place in any order.
            if (y == c || c >= h)
                continue;
            if (y < c) {
                // The half block before the first centre, like the one after the last, has no
                // second centre to lean on and keeps its replicated values.
                if (k == 0)
                    continue;
                n = c - blockY;
            } else {
                if (k == lastBlock || c + blockY >= h)
                    continue;
                n = c + blockY;
            }
            const int32_t dist = y > c ? y - c : c - y;
            const uint8_t* centre = map + size_t(c) * stride;
            const uint8_t* next = map + size_t(n) * stride;
            uint8_t* out = map + size_t(y) * stride;
            for (size_t x = 0; x < stride; ++x) {
                const int d = next[x] - centre[x];
                if (d != 0)
                    out[x] = uint8_t(centre[x] + ((d * dist) >> s));
            }
        }
    }
    if ((flags & 2) && blockX > 1) {
        const int s = LowestBit(blockX);
        const int32_t lastBlock = (w - 1) >> s;
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* line = map + size_t(y) * stride;
            // The same scheme along the line, run on the vertical ramps; centre pixels stay
            // unwritten here too, and each of the three channels is interpolated by itself.
            for (int32_t x = 0; x < w; ++x) {
                const int32_t k = x >> s, c = (k << s) + blockX / 2;
                int32_t n;
                if (x == c || c >= w)
                    continue;
                if (x < c) {
                    if (k == 0)
                        continue;
                    n = c - blockX;
                } else {
                    if (k == lastBlock || c + blockX >= w)
                        continue;
                    n = c + blockX;
                }
                const int32_t dist = x > c ? x - c : c - x;
                for (int ch = 0; ch < 3; ++ch) {
                    const int centre = line[size_t(c) * 3 + size_t(ch)];
                    const int d = line[size_t(n) * 3 + size_t(ch)] - centre;
                    if (d != 0)
                        line[size_t(x) * 3 + size_t(ch)] = uint8_t(centre + ((d * dist) >> s));
                }
            }
        }
    }
}

// Gains with a per-value black map (nBlack < 0) or one black level (nBlack > 0). The 8-bit
// values widen in place to 16 bits, so the walk goes from the last value to the first.
int32_t FirmImageW730::W730CalcSHDvalueFunc(_CALC_KavikSHD_PARAM* p)
{
    // The data needs two bytes of room per value. Value i fills bytes 2i and 2i + 1, which hold
    // only values already read.
    auto* gains = reinterpret_cast<uint16_t*>(p->pData);
    for (int32_t y = p->nLines - 1; y >= 0; --y) {
        const size_t lineStart = size_t(y) * size_t(p->nValuesPerLine);
        // The black map has its own stride, so it may be wider than the white one, but it must
        // cover it in both directions.
        const uint8_t* black = p->nBlack < 0 ? p->pBlack + size_t(y) * size_t(p->nBlackStep) : nullptr;
        for (int32_t x = p->nValuesPerLine - 1; x >= 0; --x) {
            const int w = p->pData[lineStart + size_t(x)];
            const int b = p->nBlack < 0 ? black[x] : p->nBlack;
            // BuildShadingValues must have filled the table first. White 200 over black 12 takes
            // entry 188; white 5 under black 9 is held at entry 0.
            gains[lineStart + size_t(x)] = g_wW730ShadingValue[std::max(0, w - b)];
        }
    }
    return 0;
}

// The variant for a flat black map, or one too small to cover the white: one level is subtracted
// throughout, and a negative nBlack counts as 0 instead of selecting a map.
int32_t FirmImageW730::myConvert_8u16u_C3R_SHD(_CALC_KavikSHD_PARAM* p)
{
    auto* gains = reinterpret_cast<uint16_t*>(p->pData);
    const size_t count = size_t(p->nLines) * size_t(p->nValuesPerLine);
    const int b = std::max(0, p->nBlack);
    // Backwards for the same widening in place; testing before the decrement ends the unsigned
    // count at 0 without wrapping into the loop.
    for (size_t i = count; i-- > 0;)
        gains[i] = g_wW730ShadingValue[std::max(0, p->pData[i] - b)];
    return 0;
}

// The count is in bytes, and a remainder below 4 is left out: 10 bytes sum two words. Adding
// unsigned makes overflow wrap, where signed addition would be undefined.
int32_t FirmImageW730::W730CalcCheckSumValue(const int32_t* words, int count)
{
    uint32_t sum = 0;
    for (int i = 0; i < count / 4; ++i)
        sum += uint32_t(words[i]);
    return int32_t(sum);
}

} // namespace qv
