// The Deos, Noise, Iro and Flicker stages' filters around the plug-in: kernel choice,
// sharpness table and blend, the refusal of widths the plug-in path cannot take, chroma
// median with the luminance kept, and the flicker filter's decisions on constructed columns.
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "ShadingFixture.h"
#include "drivers/overhead/DeosKernels.h"
#include "drivers/overhead/DeosPlugInCalls.h"
#include "drivers/overhead/SoftwareRankFilters.h"

namespace qv::test {
namespace {

using namespace overhead;

// Runs small synthetic bands through the sharpening, noise, colour-shift and flicker filters and
// compares single pixels with values worked out beside them. Image owns the pixels and the
// descriptor the filters take, and Noisy fills one with repeatable stripes and noise. Tests on the
// shading fixture get their filter object from Make(), set its parameters, call a stage and check
// the return code as well as the output. Several then clear one plug-in function pointer to check
// that the stage reports failure. The kernel and rank-filter tests need no such object.
struct Image {
    std::vector<uint8_t> px;
    _R7QIMG im;
    Image(int w, int h, uint8_t fill = 0) : px(size_t(w) * size_t(h) * 3, fill)
    {
        // The descriptor points into px. Moving an Image keeps that buffer, so returning one by
        // value works, but a copy's descriptor would still point at the original's pixels.
        im.pbyImage = px.data();
        im.nWidth = w;
        im.nHeight = h;
        im.nBytesPerLine = w * 3;
        im.nImageSize = uint32_t(px.size());
        im.nXResolution = im.nYResolution = 300;
    }
    uint8_t* At(int x, int y) { return px.data() + (size_t(y) * size_t(im.nWidth) + size_t(x)) * 3; }
};

// Stripes 8 pixels wide alternate between 60 and 180, each colour is 20 above the one before, and
// the noise is within 10 either way. Values run from 50 to 230, so clamping does not flatten the
// noise. The seeded generator gives the same sequence on every platform.
Image Noisy(int w, int h, uint32_t seed)
{
    Image img(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                img.At(x, y)[c] = uint8_t(std::clamp(60 + (x / 8 % 2) * 120 + c * 20 + int(rng() % 21) - 10, 0, 255));
    return img;
}

class Filters : public ShadingTest {};

TEST(DeosKernels, LevelRuleAndKernelStructure)
{
    // Negative levels are raised to 0 and large ones held at 6, but 20 is an exception and picks
    // kernel 1.
    for (const auto& [level, kernel] : {std::pair{45, 6}, {6, 6}, {20, 1}, {100, 6}, {14, 6}, {-3, 0}, {3, 3}})
        EXPECT_EQ(DeosKernelLevel(level), kernel) << level;
    const float centres[4][2] = {{0.704784f, 1.857910f}, {0.680268f, 1.899760f}, {0.637307f, 1.729751f},
                                 {0.646258f, 1.762941f}};
    const int radii[4] = {2, 3, 4, 7};
    for (int t = 0; t < 4; ++t)
        for (int level : {0, 6}) {
            const int r = radii[t], n = 2 * r + 1;
            const float* k = DeosKernel(r, level);
            EXPECT_FLOAT_EQ(k[r * n + r], centres[t][level ? 1 : 0]);
            // Weights that add up to 1 leave a flat area's brightness unchanged.
            double sum = 0;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    sum += k[y * n + x];
                    EXPECT_FLOAT_EQ(k[y * n + x], k[x * n + y]);           // transposed
                    EXPECT_FLOAT_EQ(k[y * n + x], k[(n - 1 - y) * n + x]); // mirrored
                }
            EXPECT_NEAR(sum, 1.0, 1e-5) << r << " " << level;
        }
    EXPECT_FLOAT_EQ(DeosKernel(2, 3)[1 * 5 + 4], -0.133448f); // offset (1, 2)
}

TEST_F(Filters, SharpnessTableFollowsBrightnessAndPageLine)
{
    auto img = Make();
    ASSERT_EQ(img->DeosSharpnessInit(), 0);
    const uint8_t* t = img->m_pbyDeosSharpnessPara;
    auto at = [t](int row, int v) { return int(t[size_t(row) * 256 + size_t(v)]); };
    // On this line the strength is 230 up to brightness 155 and then falls by 2.3 a step to 0 at
    // white: 200 gives 55 x 2.3 = 126.5, rounded to 127. In the blend below, 128 stands for the
    // convolved pixel taken in full.
    const int line4000[6][2] = {{0, 230}, {155, 230}, {156, 228}, {200, 127}, {254, 2}, {255, 0}};
    for (const auto& [v, want] : line4000)
        EXPECT_EQ(at(4000, v), want) << v;
    EXPECT_EQ(at(0, 154), 128);
    EXPECT_EQ(at(2115, 100), 128);
    EXPECT_EQ(at(2116, 100), 129);
    EXPECT_EQ(at(4463, 0), 255);
    EXPECT_EQ(img->m_dwDeosSharpnessParaSize, 4700u * 256);

    // The blend: out = o + (c - o) x strength >> 7.
    Image in(8, 3, 100), conv(8, 3, 180);
    in.At(1, 1)[0] = 200;
    conv.At(1, 1)[0] = 90;
    ASSERT_EQ(img->DeosSharpness(&in.im, &conv.im, 3999, false, true, 1), 0);
    EXPECT_EQ(conv.At(0, 0)[0], 180); // the margin line is not blended
    EXPECT_EQ(conv.At(0, 1)[0], 100 + ((80 * 230) >> 7));
    // The strength is looked up with the original value, 200, and not the convolved 90, which
    // would give 230. The shift rounds down: -13970 >> 7 is -110, so the result is 90.
    EXPECT_EQ(conv.At(1, 1)[0], std::clamp(200 + ((-110 * 127) >> 7), 0, 255));
    img->DeosSharpnessTerm();
    EXPECT_EQ(img->DeosSharpness(&in.im, &conv.im, 0, true, true, 0), 1);
}

TEST_F(Filters, SharpeningConvolvesThroughThePlugInAndRefusesOddWidths)
{
    auto img = Make();
    img->m_stDeos = {2, 0, 2, 45, 2, 45, 2, 45, 3};
    img->SetFuncDeosSub();
    // The three colours' 5 x 5 kernels lie one after another, 25 floats each, and index 12 is the
    // centre of the first.
    EXPECT_FLOAT_EQ(img->m_fDeosPara[12], 1.857910f);
    EXPECT_FLOAT_EQ(img->m_fDeosPara[25 + 12], 1.857910f);
    EXPECT_FLOAT_EQ(img->m_fDeosPara[50 + 0], -0.163592f);

    Image in = Noisy(64, 20, 3), out(64, 20, 7);
    ASSERT_EQ(img->DeosConv(&in.im, &out.im, &img->m_stDeos, nullptr, true, true, 0, img->m_fDeosPara, 0), 0);
    // Interior: the plug-in's convolution with the level-6 kernel; outside its region: kept.
    const float* k = img->m_fDeosPara;
    // The sum is worked out directly from the kernel, without the plug-in, with the image offsets
    // running against the kernel's as a convolution requires.
    double sum = 0;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i)
            sum += k[j * 5 + i] * in.At(10 + 2 - i, 8 + 2 - j)[1];
    EXPECT_NEAR(out.At(10, 8)[1], std::clamp(std::floor(sum + 0.5), 0.0, 255.0), 1);
    EXPECT_EQ(out.At(0, 0)[0], 7);
    EXPECT_NE(out.At(10, 17)[0], 7); // every line whose window fits, the last inner one too
    EXPECT_EQ(out.At(10, 18)[0], 7);

    // Rows of 1002 pixels take 3006 bytes, which is not a multiple of four; both stages return 3
    // for this band.
    Image wide = Noisy(1002, 12, 4), wideOut(1002, 12);
    EXPECT_EQ(img->DeosConv(&wide.im, &wideOut.im, &img->m_stDeos, nullptr, true, true, 0, img->m_fDeosPara, 0), 3);
    img->m_stDeosNr = {2, 0, 2, 1, 2, 1, 2, 1, 1};
    EXPECT_EQ(img->DeosNrRGBCustum(&wide.im, &wideOut.im, &img->m_stDeosNr, nullptr), 3);
    // The bad resolution goes into a copy, so the next call still has valid parameters and its
    // code 5 comes from using one image as both input and output.
    _DEOS badDpi = img->m_stDeos;
    badDpi.dpiType = 2;
    EXPECT_EQ(img->DeosConv(&in.im, &out.im, &badDpi, nullptr, true, true, 0, img->m_fDeosPara, 0), 4);
    EXPECT_EQ(img->DeosConv(&in.im, &in.im, &img->m_stDeos, nullptr, true, true, 0, img->m_fDeosPara, 0), 5);

    // Without a kernel the built-in tables go through "Convolution24".
    EXPECT_EQ(DeosConvRGB(in.px.data(), out.px.data(), 64, 20, 0, 5, 45), 1);
    // With 1 in place of 5 the call succeeds and copies the input, replacing what earlier calls
    // left in out.
    EXPECT_EQ(DeosConvRGB(in.px.data(), out.px.data(), 64, 20, 0, 1, 45), 0);
    EXPECT_EQ(out.px, in.px);
}

TEST_F(Filters, NoiseReductionIsTheBilateralOfEachPlaneWithItsBorderKept)
{
    auto img = Make();
    img->m_stDeosNr = {2, 0, 2, 1, 2, 1, 2, 1, 1};
    Image in = Noisy(32, 12, 5), out(32, 12);
    ASSERT_EQ(img->DeosNrRGBCustum(&in.im, &out.im, &img->m_stDeosNr, nullptr), 0);
    // The plug-in's own "DeosNrRGB" computes the same filter.
    Image ref(32, 12);
    ASSERT_EQ(DeosNrRGB(in.px.data(), ref.px.data(), 32, 12, 2, 1), 0);
    EXPECT_EQ(out.px, ref.px);
    // Column 1 lies inside the two-pixel border that the filter copies through.
    EXPECT_EQ(out.At(1, 5)[2], in.At(1, 5)[2]);
    // Guards against a filter that merely copies its input.
    EXPECT_NE(out.px, in.px);
    // A missing export: refused, the stage leaves its band.
    img->mf_ippiFilterBilateral_8u_C1R = nullptr;
    EXPECT_EQ(img->DeosNrRGBCustum(&in.im, &out.im, &img->m_stDeosNr, nullptr), -1);
}

TEST_F(Filters, ColourShiftFiltersChromaAndKeepsLuminance)
{
    auto img = Make();
    Image in = Noisy(40, 16, 6), out(40, 16, 0);
    // A red fringe on a grey edge.
    for (int y = 0; y < 16; ++y)
        in.At(20, y)[0] = 250;
    ASSERT_TRUE(img->KavikIrozureHosei(&in.im, &out.im, 3, 3, true, true, true, 0, 0));
    int fringe = 0;
    for (int y = 3; y < 13; ++y) {
        // Three pixels are left out on every side, matching the filter size of 3 passed above.
        for (int x = 3; x < 37; ++x) {
            const uint8_t* a = in.At(x, y);
            const uint8_t* b = out.At(x, y);
            const double ya = 0.299 * a[0] + 0.587 * a[1] + 0.114 * a[2], yb = 0.299 * b[0] + 0.587 * b[1] + 0.114 * b[2];
            ASSERT_NEAR(ya, yb, 2.5) << x << "," << y;
        }
        // Counts the lines on which red and green moved closer together at the fringe; all ten
        // lines from 3 to 12 must improve.
        fringe += std::abs(out.At(20, y)[0] - out.At(20, y)[1]) < std::abs(in.At(20, y)[0] - in.At(20, y)[1]);
    }
    EXPECT_EQ(fringe, 10);
    img->mf_IrozureFilter_8u_C1R = nullptr;
    EXPECT_FALSE(img->KavikIrozureHosei(&in.im, &out.im, 3, 3, true, true, true, 0, 0));
}

// The whole band is built from this one column, repeated across its width and in all three
// colours, so the result depends on the vertical neighbours alone.
struct FlickerCase {
    const char* name;
    int column[11]; // grey levels of lines -5 .. 5 around the centre
    int want;       // the centre's result
};

// One 11-line column per case, the centre line c = 5.
TEST_F(Filters, FlickerFilterDecidesOnConstructedColumns)
{
    auto img = Make();
    _Flicker params{5, 20, 0, {210, 1, 25, 30, 35, 20, 23}, 3};
    // In the 5-line case the middle nine lines span 100 to 125, a contrast of 25, and the result
    // is weighted 1, 2, 2, 2, 1: 880 >> 3 = 110. The 60s at both ends lift the 11-line contrast to
    // 65, out of reach of the two rules before it. In the last case the nine lines span 40, so the
    // centre stays at 120.
    const FlickerCase cases[] = {
        {"a bright line on white paper", {230, 230, 230, 230, 230, 250, 230, 230, 230, 230, 230}, 230},
        {"a line in a dark area", {10, 12, 10, 12, 10, 20, 10, 12, 10, 12, 10}, 11},
        {"equals the line above", {100, 100, 100, 100, 140, 140, 100, 100, 100, 100, 100}, 140},
        {"low 11-line contrast: 8 lines", {100, 104, 100, 104, 100, 110, 104, 100, 104, 100, 104}, 102},
        {"11-line contrast 20..29: 7 lines", {100, 124, 100, 124, 100, 110, 100, 124, 100, 124, 100}, 108},
        {"9-line contrast 23..34: 5 lines",
         {60, 100, 110, 100, 110, 125, 100, 110, 100, 110, 60}, (100 + 2 * 110 + 2 * 125 + 2 * 100 + 110) >> 3},
        {"9-line contrast from 35: kept", {60, 100, 140, 100, 140, 120, 100, 140, 100, 140, 60}, 120},
    };
    for (const FlickerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image in(4, 11), out(4, 11, 0);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 4; ++x)
                std::fill(in.At(x, y), in.At(x, y) + 3, uint8_t(c.column[y]));
        ASSERT_TRUE(img->FlickerFilter7(&in.im, &params, &out.im, false, nullptr, true, true, 0));
        EXPECT_EQ(out.At(2, 5)[1], c.want);
        for (int y = 0; y < 11; ++y) { // only the middle line of an 11-line band can change
            if (y != 5) {
                EXPECT_EQ(out.At(2, y)[1], c.column[y]);
            }
        }
        // The older filters take the same decisions on these columns.
        Image old(4, 11, 0);
        ASSERT_TRUE(img->FlickerFilter6(&in.im, &params, &old.im, true, nullptr, true, true, 0));
        EXPECT_EQ(old.At(2, 5)[1], c.want);
    }
    // Another window: the band is handed on as it is.
    params.nRange = 4;
    Image in = Noisy(8, 11, 9), out(8, 11, 0);
    ASSERT_TRUE(img->FlickerFilter7(&in.im, &params, &out.im, false, nullptr, true, true, 0));
    EXPECT_EQ(out.px, in.px);
    img->mf_ippiFilterMax_8u_C1R = nullptr;
    // The parameters still hold the window that was just passed through with success, so a missing
    // filter makes the call fail even when no filtering would be done.
    EXPECT_FALSE(img->FlickerFilter7(&in.im, &params, &out.im, false, nullptr, true, true, 0));
}

TEST(SoftwareRankFilters, MedianTakesTheUpperMiddleAndSliceSnapsARange)
{
    const uint8_t src[8] = {9, 1, 5, 3, 7, 2, 8, 4};
    uint8_t dst[8] = {};
    // The anchor at 0 makes each window start at its own pixel and run to the right. Five results
    // is the most that 8 values allow with a window of 4 (8 - 4 + 1) without reading past the
    // source.
    my_ippiFilterMedian_8u_C1R(src, 8, dst, 8, {5, 1}, {4, 1}, {0, 0});
    EXPECT_EQ(dst[0], 5); // 9 1 5 3: more than 2 values at most 5
    EXPECT_EQ(dst[1], 5); // 1 5 3 7
    my_ippiFilterMedian_8u_C1R(src, 8, dst, 8, {6, 1}, {3, 1}, {0, 0});
    EXPECT_EQ(dst[0], 5);
    EXPECT_EQ(dst[3], 3); // 3 7 2
    // Values within 2 of 5 become 5, both ends included: 3, 4 and 7 change, while 2 and 8 stay.
    my_ippiFilterSlice_8u_C1R(src, 8, dst, 8, {8, 1}, {1, 1}, {5, 2});
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 8), (std::vector<uint8_t>{9, 1, 5, 5, 5, 2, 8, 5}));
}

} // namespace
} // namespace qv::test
