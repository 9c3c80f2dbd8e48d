// Dust correction of the white reference; see DustCorrection.h.
#include "drivers/escape/DustCorrection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace qv::escape {

namespace {

constexpr uint32_t kPelletsPerChip = 54;

// Spread in percent, low and high level of the local thresholds.
struct SliceRow {
    float a, b, c;
};
// For a window mean m a row gives b + (c - b) * m / 40960. At a mean of 20480 the four levels are
// 1024, 1152, 1408 and 2048. The first row is also the origin of the line fit in
// SetPelletThrshDSweep.
constexpr SliceRow stSlicetbl[] = {{6, 768, 1280}, {12, 768, 1536}, {16, 1024, 1792}, {20, 1536, 2560}};
constexpr int giSliceTbl_Cnt = 4;

struct Geometry {
    uint32_t pellet, chip, halfWindow, firstExamined, lastMargin, downHalf, downListedMax;
};
// Lengths are in pixels. A chip is 54 pellets, hence 54 * 4 = 216 here and 54 * 8 = 432 below; a
// changed pellet width must change the chip too.
constexpr Geometry kLow{4, 216, 18, 25, 18, 32, 10};
constexpr Geometry kHigh{8, 432, 36, 50, 36, 64, 21};
const Geometry& GeometryOf(bool lowRes) { return lowRes ? kLow : kHigh; }

// One face lies sample after sample. With two faces a pixel takes three samples, of which the
// loops here use the first two, one for each face.
uint32_t SampleStep(bool oneFace) { return oneFace ? 1 : 3; }

// W reads the line being corrected, R the copy made before correction. Neither checks its
// position, so callers must know it is inside the line.
int W(const _crrct_dust_info& info, int64_t p) { return info.work[size_t(p) * info.step]; }
int R(const _crrct_dust_info& info, int64_t p) { return info.reference[size_t(p) * info.step]; }
bool Inside(const _crrct_dust_info& info, int64_t p) { return p >= 0 && p < int64_t(info.pixels); }

// Adds 2 rather than setting 1, because 1 means a listed defect. An entry at 0 marked in three
// rows becomes 6 and still does not count as listed. At low resolution a pixel owns two map
// entries and the first is marked.
void Mark(uint8_t* map, uint32_t pixel, bool lowRes)
{
    const uint32_t at = lowRes ? 2 * pixel : pixel;
    if (at < kDefectMapSize)
        map[at] = uint8_t(map[at] + 2);
}

uint16_t ToLevel(float v) { return v <= 0 ? 0 : v >= 65535.0f ? 65535 : uint16_t(v); }

} // namespace

// A pixel counts as listed when its entry is exactly 1. Low-resolution pixel 10 looks at entries
// 20 and 21. A missing map or a position outside it counts as not listed.
bool CheckIbutsuSweepDust(const uint8_t* map, int64_t pixel, bool lowRes)
{
    if (!map || pixel < 0)
        return false;
    const auto listed = [&](int64_t at) { return at < int64_t(kDefectMapSize) && map[at] == 1; };
    return lowRes ? listed(2 * pixel) || listed(2 * pixel + 1) : listed(pixel);
}

// Also looks one pellet to either side, because those two pixels supply the mean that the middle
// one is compared with.
bool CheckIbutsuFandBdotSweepDust(const uint8_t* map, int64_t pixel, bool lowRes)
{
    const int64_t P = GeometryOf(lowRes).pellet;
    return CheckIbutsuSweepDust(map, pixel, lowRes) || CheckIbutsuSweepDust(map, pixel - P, lowRes) ||
           CheckIbutsuSweepDust(map, pixel + P, lowRes);
}

// Turns the place within the chip into the tests that must be left out near its edges. Pellet 54
// has place 0 and gets the chip-first flag, both left flags and kPelletNoDownLow; pellet 53 gets
// the matching ones for the right end.
uint16_t JudgePelletPosiDSweep(uint32_t pellet)
{
    const uint32_t r = pellet % kPelletsPerChip;
    uint16_t f = 0;
    if (r == 0)
        f |= kPelletChipFirst;
    if (r == 53)
        f |= kPelletChipLast;
    if (r <= 1)
        f |= kPelletNoWhiteLeft | kPelletNoNoiseLeft;
    if (r >= 52)
        f |= kPelletNoWhiteRight | kPelletNoNoiseRight;
    if (r <= 7)
        f |= kPelletNoDownLow;
    if (r >= 46)
        f |= kPelletNoDownHigh;
    return f;
}

// Works out the four levels for one pixel from its surroundings in the same chip. It returns
// false, leaving the old levels in info, when fewer than three samples are usable; the caller must
// then skip the pixel.
bool SetPelletThrshDSweep(_crrct_dust_info& info, uint32_t pixel)
{
    const Geometry& g = GeometryOf(info.lowRes);
    const int64_t K = g.chip, h = g.halfWindow, q = pixel % g.chip, chipStart = int64_t(pixel) - q;
    int64_t from = q - h, to = q + h; // places [from, to)
    // The window is cut at the chip's edges. At low resolution pixel 220 has place 4, so the
    // window runs over places 0 to 21, which are pixels 216 to 237.
    if (q < h)
        from = 0;
    else if (q + h > K)
        to = K;
    int64_t sum = 0, count = 0;
    int largest = -1, second = -1, smallest = 65536, secondSmallest = 65536;
    for (int64_t place = from; place < to; ++place) {
        const int64_t p = chipStart + place;
        // The pixel under test is left out, so that its own dust does not shift the level it is
        // measured against.
        if (place == q || !Inside(info, p) || CheckIbutsuSweepDust(info.map, p, info.lowRes))
            continue;
        const int v = W(info, p);
        sum += v;
        ++count;
        // The runners-up are kept as well: the mean drops one extreme at each end, and the spread
        // is taken between the second largest and second smallest, so a single outlier affects
        // neither.
        if (v > largest) {
            second = largest;
            largest = v;
        } else if (v > second) {
            second = v;
        }
        if (v < smallest) {
            secondSmallest = smallest;
            smallest = v;
        } else if (v < secondSmallest) {
            secondSmallest = v;
        }
    }
    const int64_t usable = count - 2;
    if (usable <= 0)
        return false;
    const float mean = float(sum - largest - smallest) / float(usable);
    // A dark window has no spread to speak of; dividing by its zero would carry NaN into the levels.
    const float spread = second > 0 ? float(second - secondSmallest) / float(second) : 0.0f;

    // Least-squares line through the table's four rows at this mean. x is the spread above the
    // first row's 6 percent, and Y is the level above that row's.
    float Sx = 0, Sy = 0, Sxx = 0, Sxy = 0;
    const float y0 = stSlicetbl[0].b + (stSlicetbl[0].c - stSlicetbl[0].b) * mean / 40960.0f;
    for (const SliceRow& row : stSlicetbl) {
        const float y = row.b + (row.c - row.b) * mean / 40960.0f;
        const float x = row.a - stSlicetbl[0].a, Y = y - y0;
        Sx += x;
        Sy += Y;
        Sxx += x * x;
        Sxy += x * Y;
    }
    // The x values 0, 6, 10 and 14 give D = 4 * 332 - 30 * 30 = 428. It does not depend on the
    // image; a changed table must not let it become 0.
    const float N = float(giSliceTbl_Cnt), D = N * Sxx - Sx * Sx;
    const float slope = float(double(N * Sxy - Sx * Sy) / double(D));
    const float intercept = float(double(Sxx * Sy - Sxy * Sx) / double(D));
    const float x = 100.0f * spread - stSlicetbl[0].a;
    float u = float(double(y0) + double(intercept) + double(slope) * double(x));
    // An even window could pull the line below the table, so the level is held at 768 or more.
    u = std::max(u, stSlicetbl[0].b);
    // A slice unit raises the levels by 5 percent: slice 2 multiplies them by 1.1.
    const float v = u * (1.0f + 0.05f * float(info.slice));
    info.dustLevel = ToLevel(v);
    // The other levels are fixed multiples of the dust level. A v of 1400 gives dust 1400, white
    // 2800, noise 2000 and down 2200.
    info.whiteLevel = ToLevel(14.0f * v / 7.0f);
    info.noiseLevel = ToLevel(10.0f * v / 7.0f);
    info.downLevel = ToLevel(11.0f * v / 7.0f);
    return true;
}

// Asks whether the dip at the pixel comes from a bright neighbour instead. True means the pixel
// one pellet away exceeds the mean of the pixels around it by more than whiteLevel. With 10000 at
// both ends, 13000 between and a level of 2800, the difference is -3000 and the answer is true.
bool JudgWhiteDust(const _crrct_dust_info& info, _ibutu_check_info& check, uint16_t flags)
{
    const int64_t p = check.pixel, P = GeometryOf(info.lowRes).pellet;
    const int v = W(info, p), white = info.whiteLevel;
    const auto listed = [&](int64_t at) { return CheckIbutsuSweepDust(check.map, at, check.lowRes); };
    if (!(flags & kPelletNoWhiteLeft) && Inside(info, p - 2 * P)) {
        // A listed pixel makes this side unusable, which is noted as 1. The right side is still
        // tried and may yet return true.
        if (listed(p - 2 * P) || listed(p - P) || listed(p))
            check.defectNote = 1;
        else if ((W(info, p - 2 * P) + v) / 2 - W(info, p - P) < -white)
            return true;
    }
    if (!(flags & kPelletNoWhiteRight) && Inside(info, p + 2 * P)) {
        if (listed(p) || listed(p + P) || listed(p + 2 * P)) {
            check.defectNote = 1;
            return false;
        }
        if ((W(info, p + 2 * P) + v) / 2 - W(info, p + P) < -white)
            return true;
    }
    return false;
}

// Compares the pixel with the mean of the unlisted pixels up to downHalf away on both sides. True
// means it lies below that mean by more than downLevel.
bool CheckDownLevelDstSweep(const _crrct_dust_info& info, _ibutu_check_info& check, uint16_t flags)
{
    if (flags & (kPelletNoDownLow | kPelletNoDownHigh))
        return false;
    const Geometry& g = GeometryOf(info.lowRes);
    const int64_t p = check.pixel, H = g.downHalf;
    int64_t sum = 0, listedAll = 0;
    for (int side = -1; side <= 1; side += 2) {
        int64_t listed = 0;
        for (int64_t k = 1; k <= H; ++k) {
            const int64_t at = p + side * k;
            // Positions outside the line count like listed ones, so the limit below covers both.
            if (!Inside(info, at) || CheckIbutsuSweepDust(check.map, at, check.lowRes)) {
                ++listed;
                continue;
            }
            sum += W(info, at);
        }
        if (listed > int64_t(g.downListedMax)) {
            check.defectNote = 2;
            return false;
        }
        listedAll += listed;
    }
    // Each side has at most 10 of 32 pixels missing at low resolution, so at least 44 values
    // remain for the mean; at high resolution it is 86 of 128.
    const int64_t D = 2 * H - listedAll;
    return D > 0 && sum / D - W(info, p) > info.downLevel;
}

// Confirms a deep dip when two adjoining pixels among the tested one and its neighbours are both
// dark. It reads the reference copy, so corrections already made to the line do not break up a
// run.
bool JudgDustNoise(const _crrct_dust_info& info, const _ibutu_check_info& check, uint16_t flags, uint32_t inPellet)
{
    const int64_t p = check.pixel, P = GeometryOf(info.lowRes).pellet;
    // At the outer edge of a flagged pellet the neighbour beyond it is not looked at.
    const int64_t from = (flags & kPelletNoNoiseLeft) && inPellet == 0 ? p : p - 1;
    const int64_t to = (flags & kPelletNoNoiseRight) && inPellet == P - 1 ? p : p + 1;
    int run = 0;
    for (int64_t k = from; k <= to; ++k) {
        // A place that cannot be judged ends the run, so dark pixels on either side of it do not
        // count as adjoining.
        if (!Inside(info, k - P) || !Inside(info, k + P) || CheckIbutsuFandBdotSweepDust(check.map, k, check.lowRes)) {
            run = 0;
            continue;
        }
        if ((R(info, k - P) + R(info, k + P)) / 2 - R(info, k) > info.noiseLevel) {
            if (++run >= 2)
                return true;
        } else {
            run = 0;
        }
    }
    return false;
}

// Goes through one row of one face from left to right, marks deviating pixels in the map and
// corrects the dark ones in place. Later pixels thus see neighbours that may already be corrected.
void discriminateDust(_crrct_dust_info& info)
{
    const Geometry& g = GeometryOf(info.lowRes);
    const uint32_t P = g.pellet, n = info.pixels / P;
    const int64_t lo = g.firstExamined, hi = int64_t(info.pixels) - int64_t(g.lastMargin);
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t flags = JudgePelletPosiDSweep(i);
        // The first and last pellet of a chip are skipped because their comparison partner would
        // lie on the next chip.
        if (flags & (kPelletChipFirst | kPelletChipLast))
            continue;
        for (uint32_t j = 0; j < P; ++j) {
            const uint32_t p = i * P + j;
            // The margins are wider than a pellet, which keeps p - P and p + P inside the line for
            // the reads below.
            if (int64_t(p) < lo || int64_t(p) >= hi || CheckIbutsuFandBdotSweepDust(info.map, p, info.lowRes))
                continue;
            if (!SetPelletThrshDSweep(info, p))
                continue;
            const int v = W(info, p), mean = (W(info, p - P) + W(info, p + P)) / 2, d = mean - v;
            // Deviations both ways are marked in the map, but a pixel brighter than its neighbours
            // is not corrected.
            if (std::abs(d) > info.dustLevel)
                Mark(info.map, p, info.lowRes);
            if (d <= info.dustLevel)
                continue;
            _ibutu_check_info check{info.map, uint16_t(p), info.lowRes, 0};
            bool correct;
            // With a bright neighbour the wider down test decides, and it needs eight pellets on
            // each side: 32 pixels at low and 64 at high resolution. If a listed defect spoiled
            // the white test, the pixel stays. Otherwise a dip up to noiseLevel is corrected at
            // once, and a deeper one needs JudgDustNoise to confirm it.
            if (JudgWhiteDust(info, check, flags))
                correct = i >= 8 && i + 9 <= n && CheckDownLevelDstSweep(info, check, flags);
            else if (check.defectNote == 1)
                correct = false;
            else if (d <= info.noiseLevel)
                correct = true;
            else
                correct = JudgDustNoise(info, check, flags, j);
            // The pixel takes the mean of its partners one pellet away: 20000 and 20200 give
            // 20100.
            if (correct)
                info.work[size_t(p) * info.step] = uint16_t(mean);
        }
    }
}

// Takes the black level off before the dust search. out must already hold the white samples;
// subtracting the smaller of white and black then cannot go below 0. White 30000 with black 500
// leaves 29500, and white 400 with black 500 leaves 0.
void CalcW_Down_B_forCrrctDust(bool oneFace, uint32_t pixels, uint32_t rowStridePixels, const uint16_t* white,
                               const uint16_t* black, uint16_t* out, uint16_t* minimum)
{
    const uint32_t s = SampleStep(oneFace), faces = oneFace ? 1 : 2;
    for (uint32_t row = 0; row < 3; ++row)
        for (uint32_t face = 0; face < faces; ++face)
            for (uint32_t p = 0; p < pixels; ++p) {
                // Index of row, pixel and face; the stride is counted in pixels, so it is
                // multiplied by the samples per pixel.
                const size_t at = size_t(row) * rowStridePixels * s + size_t(p) * s + face;
                const uint16_t m = std::min(white[at], black[at]);
                minimum[at] = m;
                out[at] = uint16_t(out[at] - m);
            }
}

// Adds back what CalcW_Down_B_forCrrctDust stored in minimum, so a sample that was not corrected
// returns to its white value. Both must get the same geometry.
void CalcW_Plus_B_forCrrctDust(bool oneFace, uint32_t pixels, uint32_t rowStridePixels, uint16_t* out,
                               const uint16_t* minimum)
{
    const uint32_t s = SampleStep(oneFace), faces = oneFace ? 1 : 2;
    for (uint32_t row = 0; row < 3; ++row)
        for (uint32_t face = 0; face < faces; ++face)
            for (uint32_t p = 0; p < pixels; ++p) {
                const size_t at = size_t(row) * rowStridePixels * s + size_t(p) * s + face;
                out[at] = uint16_t(out[at] + minimum[at]);
            }
}

// Writes the white reference with its dust removed to out: copy, take off black, correct each row
// and face, add black again. White and black are only read.
QVResult CrrctDustShdData(bool oneFace, uint32_t firstPixel, uint32_t lastPixel, const uint16_t* white,
                          const uint16_t* black, uint16_t* out, uint32_t rowStridePixels, uint32_t lineBytes,
                          uint32_t resolution, uint16_t frontSlice, uint8_t* frontMap, uint16_t backSlice,
                          uint8_t* backMap)
{
    // lineBytes covers the three rows together in 16-bit samples, as the size check below
    // requires.
    const uint32_t s = SampleStep(oneFace), samples = lineBytes / 2;
    const uint32_t pixels = lastPixel >= firstPixel ? lastPixel - firstPixel + 1 : 0;
    // Nothing outside the line is touched: the rows must hold the pixels asked for.
    if (!white || !black || !out || (size_t(2) * rowStridePixels + firstPixel + pixels) * s > samples)
        return kQVErrArgument;
    // One allocation holds two equal halves: the reference copy and the amounts taken off.
    std::vector<uint16_t> area;
    try {
        area.resize(size_t(samples) * 2);
    } catch (const std::bad_alloc&) {
        return 0xF0000001;
    }
    uint16_t* reference = area.data();
    uint16_t* minimum = area.data() + samples;
    // The whole block is copied, so samples outside the requested pixels come out as plain white.
    // The subtraction below relies on this copy.
    std::memcpy(out, white, size_t(samples) * 2);
    const size_t first = size_t(firstPixel) * s;
    CalcW_Down_B_forCrrctDust(oneFace, pixels, rowStridePixels, white + first, black + first, out + first,
                              minimum + first);
    // The copy must be taken after the black level is off and before the first correction, because
    // JudgDustNoise needs the uncorrected values.
    std::memcpy(reference, out, size_t(samples) * 2);
    const uint32_t faces = oneFace ? 1 : 2;
    for (uint32_t row = 0; row < 3; ++row)
        for (uint32_t face = 0; face < faces; ++face) {
            // A face without a map is skipped and comes out as its white values. The three rows
            // share a face's map, so marks add up over them.
            uint8_t* map = face == 0 ? frontMap : backMap;
            if (!map)
                continue;
            const size_t base = size_t(row) * rowStridePixels * s + first + face;
            _crrct_dust_info info;
            info.map = map;
            info.slice = face == 0 ? frontSlice : backSlice;
            info.reference = reference + base;
            info.work = out + base;
            info.step = s;
            info.pixels = pixels;
            info.lowRes = resolution != 600;
            discriminateDust(info);
        }
    // Must wait until the rows and faces are done, since the levels are worked out on values
    // without black.
    CalcW_Plus_B_forCrrctDust(oneFace, pixels, rowStridePixels, out + first, minimum + first);
    return 0;
}

} // namespace qv::escape
