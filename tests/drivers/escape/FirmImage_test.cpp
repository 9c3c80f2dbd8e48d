// Host-side correction of a page side fed through a real line ring: page heights by the
// rounding rules, content against an independent box resample, early ends, the shared page
// height (padding and cutting), every JPEG page through djpeg; the fringe limit and the
// geometry kernels on small fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "drivers/escape/FirmImage.h"
#include "core/support/FakeCoreServices.h"
#include "platform/imaging/QvJpeg.h"
#include "EscapeJpegSupport.h"
#include "FirmImageSideRun.h"

namespace qv {
namespace {

using test::Field;
using test::Geometry;
using test::RunSide;
using test::SideResult;

class FirmImageSide : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(test::LoadImagingPlugIn()) << ::dlerror(); }
};

TEST_F(FirmImageSide, PageHeightsFollowTheRoundingRules)
{
    struct Case {
        bool exact;
        uint32_t windowLines;
        uint32_t expected;
    } cases[] = {{false, 205, 200}, {true, 205, 205}, {false, 192, 192}, {true, 64, 64},
                 // a last band of one line: no whole block left, or one exact line
                 {false, 193, 192}, {true, 193, 193}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "exact " << c.exact << " window " << c.windowLines);
        Geometry g;
        g.exact = c.exact;
        g.windowLines = c.windowLines;
        FirmImage fi;
        const SideResult r = RunSide(fi, 0, g, uint32_t(c.windowLines * 2.02) + 40);
        ASSERT_EQ(r.lastResult, 3);
        EXPECT_EQ(r.lines, c.expected);
        EXPECT_EQ(r.pageLength, c.expected);
        const test::Decoded d = test::Djpeg(r.stream);
        ASSERT_EQ(d.exitCode, 0) << d.stderrText;
        EXPECT_EQ(d.stderrText, "");
        EXPECT_EQ(d.height, c.expected);
        EXPECT_EQ(d.width, g.dstWidth);
    }
}

TEST_F(FirmImageSide, ContentMatchesABoxResampleOfTheSource)
{
    Geometry g;
    g.jpeg = false; // raw lines: only the correction is measured
    FirmImage fi;
    const SideResult r = RunSide(fi, 0, g, 500);
    ASSERT_EQ(r.lastResult, 3);
    ASSERT_EQ(r.stream.size() % (g.dstWidth * 3), 0u);
    const uint32_t rows = uint32_t(r.stream.size() / (g.dstWidth * 3));
    EXPECT_EQ(rows, g.windowLines);
    // The first band makes room for the whole window: the side is never copied as it grows.
    EXPECT_EQ(r.laterMoves, 0u);
    // Source position of output pixel (x, y): X step 2 x 1.02, Y step 2 x 1.005; the valid
    // area starts at the offset 6 less half the widening (20 pixels); the window starts
    // dstULX plus the centring of 8.5 in on the 8.64 in path (21 pixels) in.
    const double xs = 2.0 * 1.02, ys = 2.0 * 1.005;
    const double start = 6 - 20;
    const uint32_t left = g.dstULX + (10368 - g.paperWidth) / 2 * 300 / 1200;
    double worst = 0, total = 0;
    size_t count = 0;
    for (uint32_t y = 2; y + 2 < rows; ++y)
        for (uint32_t x = 2; x + 2 < g.dstWidth; ++x) {
            const double sx = (x + left) * xs + start, sy = y * ys;
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                int n = 0;
                for (int yy = int(std::floor(sy - ys / 2)) + 1; yy <= int(std::floor(sy + ys / 2)); ++yy)
                    for (int xx = int(std::floor(sx - xs / 2)) + 1; xx <= int(std::floor(sx + xs / 2)); ++xx) {
                        sum += Field(c, std::clamp(xx, 0, int(g.srcWidth) - 1), yy);
                        ++n;
                    }
                const double diff = std::abs(sum / n - r.stream[(size_t(y) * g.dstWidth + x) * 3 + c]);
                worst = std::max(worst, diff);
                total += diff;
                ++count;
            }
        }
    // The field changes by under one level per source pixel: a box and a bilinear sample
    // a pixel apart stay within a few levels.
    EXPECT_LE(worst, 6.0);
    EXPECT_LE(total / double(count), 1.5);
}

TEST_F(FirmImageSide, EarlyEndsCloseThePage)
{
    // Y step 2 (no magnification): the band at line 96 finds 6 source lines (3 output lines)
    // and closes the page at its top with a bare EOI; with 10 lines more it ends as a short
    // last band.
    struct Case {
        uint32_t srcLines;
        uint32_t lines;
    } cases[] = {{196, 96}, {206, 96}, {260, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.srcLines);
        Geometry g;
        g.yMag = 0;
        FirmImage fi;
        const SideResult r = RunSide(fi, 0, g, c.srcLines);
        ASSERT_EQ(r.lastResult, 3);
        EXPECT_EQ(r.pageLength, c.lines);
        ASSERT_GE(r.stream.size(), 2u);
        const test::Decoded d = test::Djpeg(r.stream);
        ASSERT_EQ(d.exitCode, 0) << d.stderrText;
        EXPECT_EQ(d.stderrText, "");
        EXPECT_EQ(d.height, c.lines);
    }
    // The closing strip of the first case is the bare end marker.
    Geometry g;
    g.yMag = 0;
    FirmImage fi;
    const SideResult r = RunSide(fi, 0, g, 196);
    std::vector<uint8_t> s = r.stream;
    if (s.size() % 4096 == 1)
        s.pop_back(); // the page buffer's closing zero byte
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s[s.size() - 1], 0xD9);
    EXPECT_EQ(s[s.size() - 2], 0xFF);
    EXPECT_FALSE(s[s.size() - 4] == 0xFF && (s[s.size() - 3] & 0xF8) == 0xD0); // no restart marker before it
}

TEST_F(FirmImageSide, SecondSideIsPaddedOrCutToTheFirstSidesHeight)
{
    struct Case {
        const char* name;
        uint32_t backSrcLines;
        uint32_t backWindow;
        uint32_t endLength;
    } cases[] = {
        {"shorter back padded", 150, 205, 200},
        {"much shorter back padded over several strips", 100, 205, 200},
        {"longer back cut in a middle band", 600, 280, 200},
        {"longer back cut in a middle band, exact heights", 600, 280, 203},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Geometry g;
        g.yMag = 0;
        g.exact = c.endLength % 8 != 0;
        FirmImage fi;
        fi.m_dwEndLength = c.endLength;
        g.windowLines = c.backWindow;
        const SideResult back = RunSide(fi, 1, g, c.backSrcLines);
        ASSERT_EQ(back.lastResult, 3);
        EXPECT_EQ(back.lines, c.endLength);
        EXPECT_EQ(back.pageLength, c.endLength);
        const test::Decoded d = test::Djpeg(back.stream);
        ASSERT_EQ(d.exitCode, 0) << d.stderrText;
        EXPECT_EQ(d.stderrText, "");
        EXPECT_EQ(d.height, c.endLength);
    }
}

TEST_F(FirmImageSide, BothSidesAtOnceWithTheCompressorSerialised)
{
    const uint8_t wasSafe = gQTThreadSafe;
    for (const uint8_t safe : {uint8_t(0), uint8_t(1)}) {
        gQTThreadSafe = safe;
        Geometry g;
        FirmImage fi;
        SideResult sides[2];
        std::thread back([&] { sides[1] = RunSide(fi, 1, g, 460); });
        sides[0] = RunSide(fi, 0, g, 460);
        back.join();
        for (const SideResult& s : sides) {
            ASSERT_EQ(s.lastResult, 3);
            EXPECT_EQ(test::Djpeg(s.stream).stderrText, "");
        }
    }
    gQTThreadSafe = wasSafe;
}

TEST_F(FirmImageSide, UserYMagnificationOnlyForTheLaterModels)
{
    // 400 source lines at a Y step of 2, or 2.2 with the user's 10 %: the raw page ends
    // with the source.
    const auto rows = [](uint8_t hardwareType) {
        test::FakeScanController controller;
        controller.type = hardwareType;
        Geometry g;
        g.jpeg = false;
        g.yMag = 0;
        g.yUserMag = 100;
        g.windowLines = 1000;
        FirmImage fi;
        const SideResult r = RunSide(fi, 0, g, 400);
        EXPECT_EQ(r.lastResult, 3);
        return r.stream.size() / (g.dstWidth * 3);
    };
    const size_t j620 = rows(20), j2460 = rows(22), j2460i = rows(23);
    EXPECT_NEAR(double(j620), 400 / 2.0, 4);
    EXPECT_NEAR(double(j2460), 400 / 2.2, 4);
    EXPECT_EQ(j2460i, j2460);
}

// --- the fringe limit ---

std::vector<uint8_t> Column(std::initializer_list<std::array<uint8_t, 3>> rows)
{
    std::vector<uint8_t> v;
    for (const auto& r : rows)
        v.insert(v.end(), r.begin(), r.end());
    return v;
}

std::vector<uint8_t> Limit(std::vector<uint8_t> px, uint32_t width, uint16_t res)
{
    _larch_image_info info;
    info.byImageComposition = 5;
    info.wXResolution = res;
    info.dwWidth = width;
    info.dwLength = uint32_t(px.size() / (size_t(width) * 3));
    info.dwBytePerLine = width * 3;
    auto* image = static_cast<uint8_t*>(std::malloc(px.size()));
    std::memcpy(image, px.data(), px.size());
    FirmImage fi;
    EXPECT_TRUE(fi.AdjustSAT_2(&image, &info, 0));
    std::vector<uint8_t> out(image, image + px.size());
    std::free(image);
    return out;
}

TEST(FirmImageFringe, TheWorkedExampleAndWhatStaysUnchanged)
{
    // White, (255, 200, 100), black: the shifted colour (223, 218, 66) has S 181.
    const auto out = Limit(Column({{255, 255, 255}, {255, 200, 100}, {0, 0, 0}}), 1, 300);
    int h, l, s, h2, l2, s2;
    FirmImage::RGB2HLS_INT(255, 200, 100, &h, &l, &s);
    EXPECT_EQ(s, 256);
    EXPECT_EQ(FirmImage::RGB2HLS_S_INT(223, 218, 66), 181);
    uint8_t expected[3];
    FirmImage::HLS2RGB_INT(h, l, 181, expected);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 3, out.begin() + 6), std::vector<uint8_t>(expected, expected + 3));
    FirmImage::RGB2HLS_INT(out[3], out[4], out[5], &h2, &l2, &s2);
    EXPECT_NEAR(h2, h, 4);
    EXPECT_NEAR(l2, l, 1);
    EXPECT_NEAR(s2, 181, 2);

    struct Case {
        const char* name;
        std::vector<uint8_t> px;
        uint32_t width;
        uint16_t res;
    } unchanged[] = {
        {"grey between colours", Column({{250, 10, 10}, {90, 90, 90}, {10, 10, 250}}), 1, 200},
        {"same colour above and below", Column({{30, 160, 220}, {30, 160, 220}, {30, 160, 220}}), 1, 200},
        {"one line", Column({{255, 0, 0}}), 1, 200},
        {"two lines", Column({{255, 0, 0}, {0, 0, 255}}), 1, 200},
    };
    for (const Case& c : unchanged) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Limit(c.px, c.width, c.res), c.px);
    }
    // The outer lines never change; the inner ones may.
    const auto band = Column({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}});
    const auto limited = Limit(band, 1, 200);
    EXPECT_EQ(std::vector<uint8_t>(limited.begin(), limited.begin() + 3), std::vector<uint8_t>(band.begin(), band.begin() + 3));
    EXPECT_EQ(std::vector<uint8_t>(limited.end() - 3, limited.end()), std::vector<uint8_t>(band.end() - 3, band.end()));
    EXPECT_NE(limited, band);
}

TEST(FirmImageFringe, SecondPassOnlyBelow300Dpi)
{
    // A saturated line between two weaker ones whose shifted colour keeps it saturated
    // enough: only the three-line average lowers it, below 300 dpi.
    const auto px = Column({{200, 60, 60}, {230, 30, 30}, {200, 60, 60}});
    const auto at300 = Limit(px, 1, 300);
    const auto at200 = Limit(px, 1, 200);
    EXPECT_NE(at200, at300);
    EXPECT_LT(FirmImage::RGB2HLS_S_INT(at200[3], at200[4], at200[5]),
              FirmImage::RGB2HLS_S_INT(at300[3], at300[4], at300[5]));
}

TEST(FirmImageFringe, EveryPixelOfAWideBandFollowsTheRule)
{
    // Lines wide enough for the many-pixel path and an odd tail, in colours from every corner
    // of the model: each inner pixel keeps its bytes or takes its own hue and lightness at
    // the saturation of the colour its column shows from the unchanged neighbour lines.
    constexpr uint32_t kWidth = 1027;
    constexpr uint32_t kLines = 6;
    std::mt19937 rng(11);
    const uint8_t corners[] = {0, 1, 127, 128, 129, 254, 255};
    std::vector<uint8_t> px(size_t(kWidth) * 3 * kLines);
    for (uint8_t& v : px)
        v = rng() % 3 ? uint8_t(rng()) : corners[rng() % 7];
    const std::vector<uint8_t> out = Limit(px, kWidth, 300);
    const size_t row = size_t(kWidth) * 3;
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + long(row), px.begin()));
    EXPECT_TRUE(std::equal(out.end() - long(row), out.end(), px.end() - long(row)));
    size_t wrong = 0, changed = 0;
    for (uint32_t y = 1; y + 1 < kLines; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint8_t* mid = px.data() + y * row + x * 3;
            const uint8_t* up = mid - row;
            const uint8_t* down = mid + row;
            const int e0 = ((up[0] + down[0]) * 32 + 192 * mid[0]) >> 8;
            const int e1 = (85 * up[1] + 171 * mid[1]) >> 8;
            const int e2 = (85 * down[2] + 171 * mid[2]) >> 8;
            const int shown = FirmImage::RGB2HLS_S_INT(e0, e1, e2);
            int h, l, s;
            FirmImage::RGB2HLS_INT(mid[0], mid[1], mid[2], &h, &l, &s);
            uint8_t expected[3] = {mid[0], mid[1], mid[2]};
            if (shown < s) {
                FirmImage::HLS2RGB_INT(h, l, shown, expected);
                ++changed;
            }
            const uint8_t* got = out.data() + y * row + x * 3;
            if (!std::equal(expected, expected + 3, got) && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " (" << int(mid[0]) << "," << int(mid[1]) << ","
                              << int(mid[2]) << ") became (" << int(got[0]) << "," << int(got[1]) << ","
                              << int(got[2]) << "), expected (" << int(expected[0]) << "," << int(expected[1])
                              << "," << int(expected[2]) << ")";
        }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(changed, size_t(kWidth)); // the rule lowered many pixels, in every lane
}

// --- the geometry steps ---

TEST(FirmImageGeometry, ValidAreaShiftsWidensAndRepeatsTheEdges)
{
    _larch_image_info in;
    in.byImageComposition = 5;
    in.dwWidth = 8;
    in.dwLength = 1;
    in.dwBytePerLine = 24;
    std::vector<uint8_t> line(24);
    for (int i = 0; i < 24; ++i)
        line[i] = uint8_t(i / 3 * 10 + i % 3);
    struct Case {
        uint16_t res;
        int8_t offset;
        int8_t mag;
        std::vector<int> pixels; // source pixel of each output pixel
    } cases[] = {
        {300, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {300, 4, 0, {2, 3, 4, 5, 6, 7, 7, 7}},  // 4 / 2
        {600, -2, 0, {0, 0, 0, 1, 2, 3, 4, 5}}, // above 300: as it stands
        {150, 8, 0, {2, 3, 4, 5, 6, 7, 7, 7}},  // 8 / 4
        {200, 8, 0, {3, 4, 5, 6, 7, 7, 7, 7}},  // 8 x 225 / 600
        {150, -5, 0, {0, 0, 0, 1, 2, 3, 4, 5}}, // -5 >> 2 = -2
        {300, 0, 125, {0, 1, 2, 3, 4, 5, 6, 7, 7}}, // width ceil(1.125 x 8) = 9, shift 8 x 125 / 2000 = 0
        {300, 0, -125, {0, 1, 2, 3, 4, 5, 6}},  // ceil(0.875 x 8) = 7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.res << " dpi, offset " << int(c.offset) << ", mag " << int(c.mag));
        in.wXResolution = c.res;
        J620_PARA_FROM_EEPROM e{};
        e.s8XOffset[1] = c.offset;
        e.s8XMagnification[1] = c.mag;
        _larch_image_info out;
        FirmImage fi;
        uint8_t* image = fi.ExtractValidArea(1, line.data(), in, &e, &out);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(out.dwWidth, c.pixels.size());
        EXPECT_EQ(out.dwBytePerLine, out.dwWidth * 3);
        std::vector<int> got;
        for (uint32_t x = 0; x < out.dwWidth; ++x)
            got.push_back(image[x * 3] / 10);
        EXPECT_EQ(got, c.pixels);
        std::free(image);
    }
}

TEST(FirmImageGeometry, BilinearKernelsReadOnlyInsideTheSource)
{
    // 3 x 2 grey source; positions exact, halfway, and at the far edge (where the kernel
    // would reach past the last column and row).
    const uint8_t src[6] = {0, 100, 200, 50, 150, 250};
    const float xm[4] = {1.0f, 0.5f, 2.0f, 2.5f};
    const float ym[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    uint8_t dst[4] = {};
    ASSERT_EQ(DoRemap_8u_C1R_Linear(src, {3, 2}, 3, {0, 0, 3, 2}, xm, 4, ym, 4, dst, 4, {4, 1}), 0);
    EXPECT_EQ(dst[0], 100);
    EXPECT_EQ(dst[1], 75); // (0 + 100 + 50 + 150) / 4
    EXPECT_EQ(dst[2], 250);
    EXPECT_EQ(dst[3], 250);
    uint8_t rgb[18];
    for (int i = 0; i < 18; ++i)
        rgb[i] = uint8_t(i * 10);
    uint8_t out3[3] = {};
    const float x1 = 2.0f, y1 = 1.0f;
    ASSERT_EQ(DoRemap_8u_C3R_Linear(rgb, {3, 2}, 9, {0, 0, 3, 2}, &x1, 1, &y1, 1, out3, 3, {1, 1}), 0);
    EXPECT_EQ(std::vector<uint8_t>(out3, out3 + 3), (std::vector<uint8_t>{150, 160, 170}));
    // Bad arguments.
    EXPECT_EQ(DoRemap_8u_C3R_Linear(nullptr, {3, 2}, 9, {0, 0, 3, 2}, &x1, 1, &y1, 1, out3, 3, {1, 1}), -50);
    EXPECT_EQ(DoRemap_8u_C3R_Linear(rgb, {0, 2}, 9, {0, 0, 3, 2}, &x1, 1, &y1, 1, out3, 3, {1, 1}), -50);
    EXPECT_EQ(DoRemap_8u_C1R_Linear(src, {3, 2}, 0, {0, 0, 3, 2}, xm, 4, ym, 4, dst, 4, {4, 1}), -50);
    EXPECT_EQ(DoRemap_8u_C1R_Linear(src, {3, 2}, 3, {0, 0, 3, 2}, xm, 4, ym, 4, dst, 4, {0, 1}), -50);
}

TEST(FirmImageRecords, MissingRecordsAreRefused)
{
    FirmImage fi;
    QVDevCtlJ620_LoopBuffer ring;
    QVDevCtlJ620_AutoBuffer page;
    _larch_image_info src, dst, pageInfo;
    const J620_CONTROL_PARA control{false, 0x81, 5};
    const J620_PARA_FROM_EEPROM e{};
    EXPECT_EQ(fi.ExecImageProc(0, &ring, nullptr, &e, &page, 0, &dst, &control, 0, &pageInfo, nullptr, false), -3);
    EXPECT_EQ(fi.ExecImageProc(0, &ring, &src, nullptr, &page, 0, &dst, &control, 0, &pageInfo, nullptr, false), -3);
    EXPECT_EQ(fi.ExecImageProc(0, &ring, &src, &e, &page, 0, nullptr, &control, 0, &pageInfo, nullptr, false), -3);
    // Records that would divide by zero.
    EXPECT_EQ(fi.ExecImageProc(0, &ring, &src, &e, &page, 0, &dst, &control, 0, &pageInfo, nullptr, false), -99);
}

} // namespace
} // namespace qv
