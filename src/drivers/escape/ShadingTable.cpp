// The shading table steps; see ShadingTable.h.
#include "drivers/escape/ShadingTable.h"

#include <algorithm>

#include "drivers/escape/WindowDescriptor.h"

namespace qv::escape {

namespace {

uint32_t Get(const uint8_t* line, size_t at) { return uint32_t(line[at] | line[at + 1] << 8); }
void Put(uint8_t* line, size_t at, uint32_t v)
{
    line[at] = uint8_t(v);
    line[at + 1] = uint8_t(v >> 8);
}

// Calls f(byte offset) for the front and back sample of every row and pixel of the range.
template <typename F>
void ForEachSample(uint32_t stride, uint32_t first, uint32_t last, F&& f)
{
    // The range includes last, and the third sample of each pixel, at byte 4, is not visited. With
    // stride 16800, row 1, pixel 2 and the back face land at 16800 + 12 + 2 = 16814.
    for (uint32_t row = 0; row < 3; ++row)
        for (uint32_t i = first; i <= last; ++i)
            for (uint32_t face = 0; face < 2; ++face)
                f(size_t(row) * stride + 6 * size_t(i) + 2 * face, row, face);
}

// Rows: colour 0 takes the third adjust value, 1 the first, 2 the second.
constexpr int kAdjustOfRow[3] = {2, 0, 1};
constexpr uint32_t kFaceGain[2] = {160, 180};

} // namespace

// Divides the 16 bits of an entry: a small black range gives up to 3 of the low 8 bits to the
// white part, while a range above 255 keeps all 8 and is shifted until it fits. A range of 1000
// gives bits 0 and shift 2, as 1000 >> 2 = 250.
void BlackTableBits(uint32_t range, uint8_t* bits, uint8_t* shift)
{
    *bits = 0;
    *shift = 0;
    if (range <= 31)
        *bits = 3;
    else if (range <= 63)
        *bits = 2;
    else if (range <= 127)
        *bits = 1;
    else
        while (*shift < 8 && (range >> *shift) > 255)
            ++*shift;
}

// Finds the smallest shift that brings the range below 2^(8 + bits), the room above the black
// part. With bits 3 the limit is 2048, so a range of 5000 takes shift 2 and becomes 1250.
uint8_t WhiteTableShift(uint32_t range, uint32_t bits)
{
    uint8_t shift = 0;
    while (shift < 8 && range >= (1u << (8 + bits + shift)))
        ++shift;
    return shift;
}

int ResolutionClass(uint32_t xRes) { return xRes <= 150 ? 0 : xRes <= 200 ? 1 : xRes <= 300 ? 2 : 3; }

CalibrationGeometry CalibrationGeometryOf(uint32_t xRes, bool usbPower, uint8_t hardwareType)
{
    // The second limit is 225 here but 200 in ResolutionClass, so the two indexes are not
    // interchangeable.
    const int row = xRes <= 150 ? 0 : xRes <= 225 ? 1 : xRes <= 300 ? 2 : 3;
    // Columns: USB power off on the other types, off on the J2460i, on.
    static constexpr uint32_t kStride[4][3] = {
        {17760, 16320, 35520}, {16800, 16512, 34560}, {16800, 16512, 39840}, {32640, 32640, 32640}};
    const int column = usbPower ? 2 : hardwareType == kHardwareTypeJ2460i ? 1 : 0;
    const uint32_t S = kStride[row][column];
    // The third row ends at its last pixel instead of running a full stride. At 300 dpi without
    // USB power on the other types this is 2 x 16800 + 6 x 2592 = 49152 bytes.
    return {S, 2 * S + 6 * (LastCalibrationPixel(xRes) + 1)};
}

uint32_t LastCalibrationPixel(uint32_t xRes) { return xRes <= 300 ? 2591 : 5183; }

void GetAveLine(const uint8_t* blocks, uint32_t blockSize, uint32_t stride, uint32_t first, uint32_t last,
                uint8_t* line)
{
    ForEachSample(stride, first, last, [&](size_t at, uint32_t, uint32_t) {
        uint32_t sum = 0;
        for (size_t k = 0; k < 16; ++k)
            sum += Get(blocks, k * blockSize + at);
        Put(line, at, sum >> 4);
    });
}

void AdjustShdB(const uint8_t* white, uint8_t* black, uint32_t stride, uint32_t first, uint32_t last)
{
    ForEachSample(stride, first, last, [&](size_t at, uint32_t, uint32_t) {
        const int32_t w = int32_t(Get(white, at)), b = int32_t(Get(black, at));
        // White 41000 over black 1000 lowers black by 400 to 600. The arithmetic is signed because
        // black may exceed white, which raises it instead, and because the result can fall below
        // zero.
        Put(black, at, uint32_t(std::clamp(b - (w - b) / 100, 0, 65535)));
    });
}

// Needs two passes, as the base and shift depend on the extremes of the whole line. Entries are
// assigned, not merged, which clears their white bits, so this must run before CalcShdW on the
// same out.
void CalcShdB(const uint8_t* black, uint32_t stride, uint32_t first, uint32_t last, _SHDPRM& out)
{
    uint32_t lo = 65535, hi = 0;
    ForEachSample(stride, first, last, [&](size_t at, uint32_t, uint32_t) {
        lo = std::min(lo, Get(black, at));
        hi = std::max(hi, Get(black, at));
    });
    const uint16_t base = uint16_t(lo);
    J620_BLACK_SHADING_HEADER& h = out.stBShd;
    h.uiF_BBase = h.uiF_BBaseReserve = h.uiB_BBase = h.uiB_BBaseReserve = h.uiD_BBase = h.uiD_BBaseReserve = base;
    const uint32_t range = hi >= lo ? hi - lo : 0;
    uint8_t bits = 0, shift = 0;
    BlackTableBits(range, &bits, &shift);
    h.ucBTblBitNum = bits;
    h.ucBTblBitShift = shift;
    ForEachSample(stride, first, last, [&](size_t at, uint32_t, uint32_t) {
        const uint32_t b = Get(black, at);
        out.uiShdTbl[at / 2] = uint16_t(b > base ? (b - base) >> shift : 0);
    });
}

void AdjustShdTbl(uint8_t* white, uint32_t stride, uint32_t first, uint32_t last, const uint8_t (&adjust)[2][3])
{
    ForEachSample(stride, first, last, [&](size_t at, uint32_t row, uint32_t face) {
        const uint32_t k = adjust[face][kAdjustOfRow[row]] ? adjust[face][kAdjustOfRow[row]] : 100;
        const uint64_t w = uint64_t(Get(white, at)) * kFaceGain[face] / 100 * k / 100;
        Put(white, at, uint32_t(std::min<uint64_t>(w, 65535)));
    });
}

void CalcShdW(uint8_t* white, const uint8_t* black, uint32_t stride, uint32_t first, uint32_t last,
              const uint8_t (&adjust)[2][3], _SHDPRM& out)
{
    ForEachSample(stride, first, last, [&](size_t at, uint32_t, uint32_t) {
        const uint32_t w = Get(white, at), b = Get(black, at);
        Put(white, at, w > b ? w - b : 0);
    });
    AdjustShdTbl(white, stride, first, last, adjust);
    uint32_t lo = 65535, hi = 0;
    ForEachSample(stride, first, last, [&](size_t at, uint32_t, uint32_t) {
        lo = std::min(lo, Get(white, at));
        hi = std::max(hi, Get(white, at));
    });
    const uint16_t base = uint16_t(lo);
    out.stWShd.uiF_WBase = out.stWShd.uiB_WBase = out.stWShd.uiD_WBase = base;
    const uint32_t n = out.stBShd.ucBTblBitNum, range = hi >= lo ? hi - lo : 0;
    const uint8_t shift = WhiteTableShift(range, n);
    out.stWShd.ucWTblBitShift = shift;
    ForEachSample(stride, first, last, [&](size_t at, uint32_t, uint32_t) {
        const uint32_t w = Get(white, at);
        // The shifted difference has at most 8 + n bits, so moving it up by 8 - n leaves the black
        // part intact. With n = 3 and shift 2, a difference of 5000 gives 1250 << 5 = 40000.
        if (w > base)
            out.uiShdTbl[at / 2] = uint16_t(out.uiShdTbl[at / 2] | (((w - base) >> shift) << (8 - n)));
    });
}

} // namespace qv::escape
