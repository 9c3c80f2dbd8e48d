// The plug-in's primitives against naive references in double precision, on regions with
// guard bytes around them: exact for copies, min, max, median and box; within 1 for the
// float filter, the resize and YUV; the bilateral filter by its formula.
#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "PlugInImages.h"

namespace qv::test {
namespace {

namespace im = qv::ippmini;

// The tests fetch the plug-in's functions by name with dlsym and run them on images filled from a
// seed, so every run sees the same pixels. Reference values are worked out from the source image
// through At, which can also reach into the margin. Where guards are checked, a copy of the
// destination is taken before the call and compared with it afterwards. Wrong arguments are tried
// too, and must give the matching error code or, from the allocators, null.
TEST(IppMiniExports, EveryNameOpensThroughDlopen)
{
    // Stops here on failure: on Linux a null handle is RTLD_DEFAULT, so the lookups below would
    // search the whole process instead of the plug-in.
    ASSERT_NE(PlugIn(), nullptr) << ::dlerror();
    for (const char* name :
         {"IPPMini_ippiResize_8u_C3R", "IPPMini_ippiFilterBox_8u_C3IR", "IPPMini_ippiFilter32f_8u_C3R",
          "IPPMini_ippiMalloc_8u_C3", "IPPMini_ippiFree", "IPPMini_ippiCopy_8u_C3P3R", "IPPMini_ippiCopy_8u_P3C3R",
          "IPPMini_ippiFilterBilateralGetBufSize_8u_C1R", "IPPMini_ippiFilterBilateralInit_8u_C1R",
          "IPPMini_ippiFilterBilateral_8u_C1R", "IPPMini_ippsMalloc_8u", "IPPMini_ippsFree",
          "IPPMini_ippiRGBToYUV_8u_C3P3R", "IPPMini_ippiYUVToRGB_8u_P3C3R", "IPPMini_ippiFilterMedian_8u_C1R",
          "IPPMini_ippiFilterMin_8u_C1R", "IPPMini_ippiFilterMax_8u_C1R", "DeosNrRGB", "Convolution24",
          "Convolution24MonoFilter", "CompressJPEG"})
        EXPECT_NE(::dlsym(PlugIn(), name), nullptr) << name;
}

TEST(IppMiniExports, CopiesSplitAndJoinPlanesExactly)
{
    // Export casts whatever dlsym returns and cannot check the signature, so the function type
    // must match the export; a missing name gives null, which the assertion below catches before
    // any call.
    const auto split = Export<im::CopyC3P3Fn>("IPPMini_ippiCopy_8u_C3P3R");
    const auto join = Export<im::CopyP3C3Fn>("IPPMini_ippiCopy_8u_P3C3R");
    ASSERT_TRUE(split && join);
    // An odd width leaves a remainder for a loop that handles several pixels at once. With 2
    // margin pixels a side, a row here takes (37 + 4) * 3 = 123 bytes, and 41 in the planes.
    const Guarded src(37, 11, 3, 2, 1);
    Guarded p0(37, 11, 1, 2, 2), p1(37, 11, 1, 2, 3), p2(37, 11, 1, 2, 4);
    // Guarded holds its bytes in a vector, so these are full copies that the call cannot touch.
    const Guarded g0 = p0, g1 = p1, g2 = p2;
    uint8_t* const planes[3] = {p0.Roi(), p1.Roi(), p2.Roi()};
    // One step serves all three planes, which holds because they share width, margin and channel
    // count.
    ASSERT_EQ(split(src.Roi(), src.step, planes, p0.step, {37, 11}), 0);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x) {
            ASSERT_EQ(p0.At(x, y), src.At(x, y, 0));
            ASSERT_EQ(p1.At(x, y), src.At(x, y, 1));
            ASSERT_EQ(p2.At(x, y), src.At(x, y, 2));
        }
    ExpectGuardsKept(p0, g0);
    ExpectGuardsKept(p1, g1);
    ExpectGuardsKept(p2, g2);

    // Seeded differently from src, so that pixels the join leaves unwritten do not pass for copied
    // ones.
    Guarded back(37, 11, 3, 2, 5);
    const Guarded guard = back;
    const uint8_t* const in[3] = {p0.Roi(), p1.Roi(), p2.Roi()};
    ASSERT_EQ(join(in, p0.step, back.Roi(), back.step, {37, 11}), 0);
    // The channel argument is used as a plain byte offset here: x runs over the 111 bytes of a
    // row, whichever pixel they belong to.
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37 * 3; ++x)
            ASSERT_EQ(back.At(0, y, x), src.At(0, y, x));
    ExpectGuardsKept(back, guard);
    // A null source and an empty region must each come back with their own code.
    EXPECT_EQ(split(nullptr, src.step, planes, p0.step, {37, 11}), im::kErrNullPtr);
    EXPECT_EQ(split(src.Roi(), src.step, planes, p0.step, {0, 11}), im::kErrSize);
}

TEST(IppMiniExports, AllocationsGiveAlignedWritableBlocks)
{
    const auto mallocC3 = Export<im::MallocC3Fn>("IPPMini_ippiMalloc_8u_C3");
    const auto freeImg = Export<im::FreeFn>("IPPMini_ippiFree");
    const auto mallocS = Export<im::SignalMallocFn>("IPPMini_ippsMalloc_8u");
    const auto freeS = Export<im::FreeFn>("IPPMini_ippsFree");
    ASSERT_TRUE(mallocC3 && freeImg && mallocS && freeS);
    int step = 0;
    uint8_t* img = mallocC3(1001, 7, &step);
    ASSERT_NE(img, nullptr);
    // 1001 pixels of 3 bytes need 3003; the next multiple of 32 is 3008, so rows carry padding.
    EXPECT_GE(step, 3003);
    EXPECT_EQ(step % 32, 0);
    // Fills the padding of each row as well, the last one included: the block must hold step * 7
    // bytes.
    std::fill(img, img + ptrdiff_t(step) * 7, uint8_t(1)); // ASan sees an overrun
    freeImg(img);
    // A zero dimension gives null rather than an empty block.
    EXPECT_EQ(mallocC3(0, 7, &step), nullptr);
    uint8_t* sig = mallocS(100);
    ASSERT_NE(sig, nullptr);
    std::fill(sig, sig + 100, uint8_t(2));
    freeS(sig);
    EXPECT_EQ(mallocS(0), nullptr);
}

// Region size, mask size and the anchor's position inside the mask, counted from its top left.
struct RankCase {
    int w, h, mw, mh, ax, ay;
};

class RankFilters : public ::testing::TestWithParam<RankCase> {};

// Min, max and median: the window of (x, y) starts at (x - ax, y - ay) and may read the
// margin; the output is exact.
TEST_P(RankFilters, MatchTheNaiveWindow)
{
    const RankCase c = GetParam();
    // An anchor inside the mask lets the window reach at most mw - 1 or mh - 1 pixels past the
    // region, so a margin of the larger mask side keeps every At below within the buffer.
    const int m = std::max(c.mw, c.mh);
    for (const std::string which : {"Min", "Max", "Median"}) {
        const auto fn = Export<im::RankFilterFn>(("IPPMini_ippiFilter" + which + "_8u_C1R").c_str());
        ASSERT_NE(fn, nullptr) << which;
        const Guarded src(c.w, c.h, 1, m, 7);
        Guarded dst(c.w, c.h, 1, 1, 8);
        const Guarded guard = dst;
        ASSERT_EQ(fn(src.Roi(), src.step, dst.Roi(), dst.step, {c.w, c.h}, {c.mw, c.mh}, {c.ax, c.ay}), 0);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                std::vector<int> win;
                for (int j = 0; j < c.mh; ++j)
                    for (int i = 0; i < c.mw; ++i)
                        win.push_back(src.At(x - c.ax + i, y - c.ay + j));
                std::sort(win.begin(), win.end());
                // For an even count the median is the lower of the two middle values: a 4x2 mask
                // gives 8 values and index (8 - 1) / 2 = 3, the fourth smallest. A 7x7 mask takes
                // index 24, the true middle.
                const int want = which == "Min" ? win.front()
                                 : which == "Max" ? win.back()
                                                  : win[(win.size() - 1) / 2];
                ASSERT_EQ(dst.At(x, y), want) << which << " at " << x << "," << y;
            }
        ExpectGuardsKept(dst, guard);
    }
}

// Tall one-pixel columns, a centred square, an even mask with its anchor off centre, and a single
// pixel whose window, x from -2 to 0 and y from 0 to 2, lies mostly in the margin.
INSTANTIATE_TEST_SUITE_P(Masks, RankFilters,
                         ::testing::Values(RankCase{31, 9, 1, 9, 0, 4}, RankCase{29, 7, 1, 11, 0, 5},
                                           RankCase{40, 12, 7, 7, 3, 3}, RankCase{17, 5, 4, 2, 0, 1},
                                           RankCase{1, 1, 3, 3, 2, 0}));

TEST(IppMiniExports, RankFiltersRefuseMasksWithoutTheirAnchor)
{
    const auto fn = Export<im::RankFilterFn>("IPPMini_ippiFilterMedian_8u_C1R");
    ASSERT_NE(fn, nullptr);
    uint8_t px[64] = {};
    // px is taken as 8 rows of 8, and offset 20 is row 2, column 4. A mask 3 wide has anchor
    // columns 0 to 2, so 3 is just outside.
    EXPECT_EQ(fn(px + 20, 8, px + 20, 8, {2, 2}, {3, 3}, {3, 1}), im::kErrAnchor);
    EXPECT_EQ(fn(px + 20, 8, px + 20, 8, {2, 2}, {0, 3}, {0, 0}), im::kErrMaskSize);
}

TEST(IppMiniExports, BoxFilterInPlaceIsTheRoundedMeanOfTheOldValues)
{
    const auto fn = Export<im::FilterBoxInPlaceFn>("IPPMini_ippiFilterBox_8u_C3IR");
    ASSERT_NE(fn, nullptr);
    for (const auto& [mw, mh, ax, ay] : {std::tuple{3, 3, 1, 1}, std::tuple{4, 2, 0, 1}, std::tuple{5, 1, 4, 0}}) {
        // The reference reads this untouched copy. Summing from img would mix in pixels already
        // averaged, the very mistake an in-place filter can make. The margin of 4 covers the
        // widest reach, the 5x1 mask anchored at its last column.
        const Guarded before(23, 8, 3, 4, 9);
        Guarded img = before;
        ASSERT_EQ(fn(img.Roi(), img.step, {23, 8}, {mw, mh}, {ax, ay}), 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 23; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    double sum = 0;
                    for (int j = 0; j < mh; ++j)
                        for (int i = 0; i < mw; ++i)
                            sum += before.At(x - ax + i, y - ay + j, ch);
                    // Halves round up: with the 4x2 mask a sum of 1004 is 125.5 and gives 126. The
                    // other masks have 9 and 5 taps, an odd count, so a half cannot occur there.
                    ASSERT_EQ(img.At(x, y, ch), int(std::floor(sum / (mw * mh) + 0.5)))
                        << mw << "x" << mh << " at " << x << "," << y;
                }
        ExpectGuardsKept(img, before);
    }
}

TEST(IppMiniExports, FloatFilterIsTheMirroredConvolutionWithinOne)
{
    const auto fn = Export<im::Filter32fFn>("IPPMini_ippiFilter32f_8u_C3R");
    ASSERT_NE(fn, nullptr);
    // Not symmetric, so a kernel applied unmirrored shows; negative taps reach both clamps.
    const float kernel[15] = {0.05f, -0.3f, 0.1f, 0.2f, 0.0f, -0.1f, 0.4f, 1.2f, 0.3f, -0.2f, 0.0f, -0.25f, 0.1f, 0.1f, -0.4f};
    const IppMiniSize ks{5, 3};
    const IppMiniPoint anchor{2, 1};
    const Guarded src(33, 10, 3, 5, 11);
    Guarded dst(33, 10, 3, 2, 12);
    const Guarded guard = dst;
    ASSERT_EQ(fn(src.Roi(), src.step, dst.Roi(), dst.step, {33, 10}, kernel, ks, anchor), 0);
    // Counts the samples whose reference sits at 0 or 255, so that the check after the loops can
    // tell that the saturation was exercised. The taps add up to 1.2: a flat area of 220 would
    // give 264 and is cut to 255.
    int clamped = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 33; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                double sum = 0;
                for (int j = 0; j < ks.height; ++j)
                    for (int i = 0; i < ks.width; ++i)
                        sum += kernel[j * ks.width + i] * src.At(x + anchor.x - i, y + anchor.y - j, ch);
                const int want = int(std::clamp(std::floor(sum + 0.5), 0.0, 255.0));
                clamped += want == 0 || want == 255;
                ASSERT_NEAR(dst.At(x, y, ch), want, 1) << x << "," << y;
            }
    EXPECT_GT(clamped, 0);
    ExpectGuardsKept(dst, guard);
    EXPECT_EQ(fn(src.Roi(), src.step, dst.Roi(), dst.step, {33, 10}, nullptr, ks, anchor), im::kErrNullPtr);
}

// The resize maps pixel centres: sx = (dx + 0.5) / f - 0.5, clamped to the part resized.
TEST(IppMiniExports, LinearResizeMatchesTheCentreMappingWithinOne)
{
    const auto fn = Export<im::ResizeFn>("IPPMini_ippiResize_8u_C3R");
    ASSERT_NE(fn, nullptr);
    const Guarded src(20, 9, 3, 0, 13);
    // An enlargement of the whole picture, a part with different factors per axis, and a
    // reduction. The part has neighbours on all sides, which must not blend into its edges.
    for (const auto& [roi, fx, fy] : {std::tuple{IppMiniRect{0, 0, 20, 9}, 16.0, 16.0},
                                      std::tuple{IppMiniRect{3, 2, 11, 5}, 2.5, 3.0},
                                      std::tuple{IppMiniRect{0, 0, 20, 9}, 0.5, 0.75}}) {
        // Fractions are dropped: 11 * 2.5 = 27.5 gives 27 columns, and 9 * 0.75 = 6.75 gives 6
        // rows.
        const int dw = int(roi.width * fx), dh = int(roi.height * fy);
        Guarded dst(dw, dh, 3, 1, 14);
        const Guarded guard = dst;
        ASSERT_EQ(fn(src.Roi(), {20, 9}, src.step, roi, dst.Roi(), dst.step, {dw, dh}, fx, fy, im::kInterLinear), 0);
        for (int y = 0; y < dh; ++y) {
            const double sy = std::clamp((y + 0.5) / fy - 0.5, 0.0, roi.height - 1.0);
            // On the last row y0 + 1 would leave the part, so both rows become the same one and
            // the weights no longer matter.
            const int y0 = int(sy), y1 = std::min(y0 + 1, roi.height - 1);
            for (int x = 0; x < dw; ++x) {
                // With fx = 2.5, column 1 maps to 1.5 / 2.5 - 0.5 = 0.1, a tenth of the way from
                // pixel 0 to 1. Column 26 maps to 10.1 and is clamped to 10, the last pixel of the
                // part.
                const double sx = std::clamp((x + 0.5) / fx - 0.5, 0.0, roi.width - 1.0);
                const int x0 = int(sx), x1 = std::min(x0 + 1, roi.width - 1);
                for (int ch = 0; ch < 3; ++ch) {
                    auto p = [&](int xx, int yy) { return double(src.At(roi.x + xx, roi.y + yy, ch)); };
                    const double top = p(x0, y0) * (1 - (sx - x0)) + p(x1, y0) * (sx - x0);
                    const double bot = p(x0, y1) * (1 - (sx - x0)) + p(x1, y1) * (sx - x0);
                    const double want = top * (1 - (sy - y0)) + bot * (sy - y0);
                    // The reference stays unrounded, so the tolerance also has to cover the
                    // export's rounding to a byte.
                    ASSERT_NEAR(dst.At(x, y, ch), want, 1.0) << fx << " at " << x << "," << y;
                }
            }
        }
        ExpectGuardsKept(dst, guard);
    }
    uint8_t px[12] = {};
    // A 2x2 part starting at (1, 1) runs past the 2x2 source.
    EXPECT_EQ(fn(px, {2, 2}, 6, {1, 1, 2, 2}, px, 6, {2, 2}, 1.0, 1.0, im::kInterLinear), im::kErrSize);
    EXPECT_EQ(fn(px, {2, 2}, 6, {0, 0, 2, 2}, px, 6, {2, 2}, 1.0, 1.0, 1), im::kErrInterpolation);
}

TEST(IppMiniExports, YuvFollowsTheAnalogueFormulasWithinOne)
{
    const auto toYuv = Export<im::RgbToYuvFn>("IPPMini_ippiRGBToYUV_8u_C3P3R");
    const auto toRgb = Export<im::YuvToRgbFn>("IPPMini_ippiYUVToRGB_8u_P3C3R");
    ASSERT_TRUE(toYuv && toRgb);
    const Guarded src(41, 6, 3, 1, 15);
    Guarded y(41, 6, 1, 1, 16), u(41, 6, 1, 1, 17), v(41, 6, 1, 1, 18);
    const Guarded gy = y;
    uint8_t* const planes[3] = {y.Roi(), u.Roi(), v.Roi()};
    ASSERT_EQ(toYuv(src.Roi(), src.step, planes, y.step, {41, 6}), 0);
    // Rounds to nearest, halves up, then limits to a byte. The limit matters for chroma: pure red
    // has luma 76.245, and 0.877 * (255 - 76.245) + 128 is about 284.8, so V becomes 255.
    auto sat = [](double d) { return std::clamp(std::floor(d + 0.5), 0.0, 255.0); };
    for (int yy = 0; yy < 6; ++yy)
        for (int x = 0; x < 41; ++x) {
            const double r = src.At(x, yy, 0), g = src.At(x, yy, 1), b = src.At(x, yy, 2);
            const double lum = 0.299 * r + 0.587 * g + 0.114 * b;
            ASSERT_NEAR(y.At(x, yy), sat(lum), 1);
            ASSERT_NEAR(u.At(x, yy), sat(0.492 * (b - lum) + 128), 1);
            ASSERT_NEAR(v.At(x, yy), sat(0.877 * (r - lum) + 128), 1);
        }
    ExpectGuardsKept(y, gy);
    Guarded rgb(41, 6, 3, 1, 19);
    const Guarded grgb = rgb;
    const uint8_t* const in[3] = {y.Roi(), u.Roi(), v.Roi()};
    ASSERT_EQ(toRgb(in, y.step, rgb.Roi(), rgb.step, {41, 6}), 0);
    for (int yy = 0; yy < 6; ++yy)
        for (int x = 0; x < 41; ++x) {
            // Starts from the planes the export wrote, not from the ideal values, so the rounding
            // of the first conversion does not count against the second.
            const double lum = y.At(x, yy), cu = u.At(x, yy) - 128.0, cv = v.At(x, yy) - 128.0;
            ASSERT_NEAR(rgb.At(x, yy, 0), sat(lum + 1.140 * cv), 1);
            ASSERT_NEAR(rgb.At(x, yy, 1), sat(lum - 0.394 * cu - 0.581 * cv), 1);
            ASSERT_NEAR(rgb.At(x, yy, 2), sat(lum + 2.032 * cu), 1);
            // The pair is close to lossless away from the clamps.
            ASSERT_NEAR(rgb.At(x, yy, 1), src.At(x, yy, 1), 3);
        }
    ExpectGuardsKept(rgb, grgb);
}

// sv and sp divide the squared distances as they are, so they act as variances, not as standard
// deviations: with sv = 1 a neighbour 4 levels away weighs exp(-8), about 0.0003. The centre pixel
// weighs 1, so den cannot be zero. The source needs a margin of at least k / 2.
double BilateralAt(const Guarded& src, int x, int y, int ch, int k, double sv, double sp)
{
    const int r = k / 2;
    const int c = src.At(x, y, ch);
    double num = 0, den = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const int v = src.At(x + dx, y + dy, ch);
            const double w = std::exp(-double(v - c) * (v - c) / (2 * sv)) * std::exp(-double(dx * dx + dy * dy) / (2 * sp));
            num += w * v;
            den += w;
        }
    return num / den;
}

TEST(IppMiniExports, BilateralFollowsItsFormulaAndKeepsFlatAreas)
{
    const auto bufSize = Export<im::BilateralBufSizeFn>("IPPMini_ippiFilterBilateralGetBufSize_8u_C1R");
    const auto init = Export<im::BilateralInitFn>("IPPMini_ippiFilterBilateralInit_8u_C1R");
    const auto filter = Export<im::BilateralFn>("IPPMini_ippiFilterBilateral_8u_C1R");
    const auto smalloc = Export<im::SignalMallocFn>("IPPMini_ippsMalloc_8u");
    const auto sfree = Export<im::FreeFn>("IPPMini_ippsFree");
    ASSERT_TRUE(bufSize && init && filter && smalloc && sfree);
    for (const auto& [k, sigma] : {std::tuple{5, 96.f}, std::tuple{3, 1.f}, std::tuple{5, 960.f}}) {
        int size = 0;
        // The calls depend on each other: the size is asked for first, the buffer allocated with
        // it, the state set up inside that buffer, and only then can the filter run.
        ASSERT_EQ(bufSize(im::kBilateralGauss, {30, 9}, {k, k}, &size), 0);
        uint8_t* buffer = smalloc(size);
        ASSERT_NE(buffer, nullptr);
        auto* state = reinterpret_cast<IppMiniBilateralState*>(buffer);
        ASSERT_EQ(init(im::kBilateralGauss, {k, k}, sigma, sigma, 1, state), 0);
        // The margin is exactly the kernel's radius, the farthest the formula looks.
        const Guarded src(30, 9, 1, k / 2, 21);
        Guarded dst(30, 9, 1, 1, 22);
        const Guarded guard = dst;
        ASSERT_EQ(filter(src.Roi(), src.step, dst.Roi(), dst.step, {30, 9}, {k, k}, state), 0);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 30; ++x) {
                ASSERT_NEAR(dst.At(x, y), BilateralAt(src, x, y, 0, k, sigma, sigma), 1.0) << k << " " << sigma;
                int lo = 255, hi = 0;
                // The minus binds before the division, which truncates towards zero, so -5 / 2 is
                // -2 and the window is symmetric.
                for (int dy = -k / 2; dy <= k / 2; ++dy)
                    for (int dx = -k / 2; dx <= k / 2; ++dx)
                        lo = std::min(lo, src.At(x + dx, y + dy)), hi = std::max(hi, src.At(x + dx, y + dy));
                // A weighted mean cannot leave the range of its inputs. This is stricter than the
                // tolerance of 1 above, which would let a result slip just past it.
                ASSERT_GE(dst.At(x, y), lo);
                ASSERT_LE(dst.At(x, y), hi);
            }
        ExpectGuardsKept(dst, guard);
        // A flat plane stays flat; a kernel other than the one set up is refused.
        std::vector<uint8_t> flat(100, 77), out(100, 0);
        // Offset 22 is row 2, column 2 of a 10x10 plane, which leaves 2 pixels around the 6x6
        // region, enough for the radius of the 5x5 kernel.
        ASSERT_EQ(filter(flat.data() + 22, 10, out.data() + 22, 10, {6, 6}, {k, k}, state), 0);
        // The last pixel of the region, at row 7, column 7.
        EXPECT_EQ(out[22 + 5 * 10 + 5], 77);
        EXPECT_EQ(filter(flat.data() + 22, 10, out.data() + 22, 10, {6, 6}, {k + 2, k + 2}, state), im::kErrMaskSize);
        // The state lives inside this buffer, so it ends here too, and the next round sets up its
        // own.
        sfree(buffer);
    }
    int size = 0;
    EXPECT_EQ(bufSize(7, {30, 9}, {5, 5}, &size), im::kErrBadArg);
    // An even kernel has no centre pixel and is refused when the size is asked for.
    EXPECT_EQ(bufSize(im::kBilateralGauss, {30, 9}, {4, 4}, &size), im::kErrMaskSize);
}

} // namespace
} // namespace qv::test
