// The J2180's setting of the image correction, on a page side fed through a real line ring:
// where the samples fall (and the J620's for contrast), the fixed margin, bands of any height
// against one remap of the whole page, exact heights in every JPEG stream (djpeg), the
// shared page height, and the user's magnification on every model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/support/FakeCoreServices.h"
#include "drivers/escape/FirmImageJ2180.h"
#include "EscapeJpegSupport.h"
#include "FirmImageSideRun.h"

namespace qv {
namespace {

using test::Geometry;
using test::RunSide;
using test::SideResult;

// Ramps of 10 levels per source pixel: an output value tells the position it was sampled at.
uint8_t RampX(int, double x, double) { return uint8_t(std::min(10.0 * x, 255.0)); }
uint8_t RampY(int, double, double y) { return uint8_t(std::min(10.0 * y, 255.0)); }

// A grey page with structure in both directions, so any shift of a line or column shows.
uint8_t Texture(int, double x, double y)
{
    return uint8_t(int(x * 7 + y * 13 + (int(x) ^ int(y)) * 5 + 40 * std::sin(x / 9.0) * std::cos(y / 5.0)) & 0xFF);
}

// Colour that changes from column to column only, in each channel its own way: the
// fringe limit, which compares a pixel with its lines' neighbours, leaves it as it is.
uint8_t ColumnColour(int c, double x, double)
{
    return uint8_t(int(x * (7 + 4 * c) + 60 * c + (int(x) ^ (37 * c)) * 3 + 40 * std::sin(x / (9.0 + c))) & 0xFF);
}

// A 300 dpi grey side without EEPROM corrections, written raw.
Geometry Grey300(uint16_t dstRes)
{
    Geometry g;
    g.srcRes = 300;
    g.dstRes = dstRes;
    g.composition = 2;
    g.jpeg = false;
    g.xOffset = 0;
    g.xMag = 0;
    g.yMag = 0;
    g.dstULX = 0;
    return g;
}

class FirmImageJ2180Side : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(test::LoadImagingPlugIn()) << ::dlerror(); }
};

TEST_F(FirmImageJ2180Side, SamplesKeepPixelCentres)
{
    struct Case {
        const char* name;
        bool j2180;
        uint16_t dstRes;
        bool overScan;
        double columns[3]; // source positions of the first three columns written
        double lines[3];   // and of the first three lines
    } cases[] = {
        {"150 dpi, over-scan", true, 150, true, {0.5, 2.5, 4.5}, {0.5, 2.5, 4.5}},
        {"200 dpi, over-scan", true, 200, true, {0.7, 2.2, 3.7}, {0.7, 2.2, 3.7}},
        {"150 dpi, 1.68 mm margin", true, 150, false, {18.5, 20.5, 22.5}, {0.5, 2.5, 4.5}}, // 9 columns in
        {"200 dpi, 1.68 mm margin", true, 200, false, {20.2, 21.7, 23.2}, {0.7, 2.2, 3.7}}, // 13 columns in
        {"the J620 at 200 dpi", false, 200, true, {0, 1.5, 3}, {0, 1.5, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Geometry g = Grey300(c.dstRes);
        g.srcWidth = 64;
        g.dstWidth = 16;
        g.paperWidth = 10368; // the J620 centres nothing
        g.windowLines = 16;
        g.overScan = c.overScan;
        for (const bool vertical : {false, true}) {
            g.pixel = vertical ? RampY : RampX;
            FirmImageJ2180 j2180;
            FirmImage j620;
            const SideResult r = RunSide(c.j2180 ? static_cast<FirmImage&>(j2180) : j620, 0, g, 60);
            ASSERT_EQ(r.lastResult, 3);
            ASSERT_GE(r.stream.size(), size_t(g.dstWidth) * 16);
            for (uint32_t i = 0; i < 3; ++i) {
                const double value = vertical ? r.stream[size_t(i) * g.dstWidth] : r.stream[i];
                EXPECT_NEAR(value, 10 * (vertical ? c.lines[i] : c.columns[i]), 1)
                    << (vertical ? "line " : "column ") << i;
            }
        }
    }
}

// The reference: one bilinear remap of the whole page at the J2180's sample positions.
std::vector<uint8_t> WholePageRemap(const Geometry& g, uint32_t srcLines, uint32_t rows, uint32_t margin)
{
    const std::vector<uint8_t> src = test::SourceLines(g, srcLines);
    const uint32_t q = test::Channels(g);
    const double step = double(g.srcRes) / g.dstRes;
    const double phase = g.dstRes == 150 ? 0.5 : 0.7;
    const uint32_t w = uint32_t(g.srcWidth / step);
    std::vector<float> xMap(size_t(w) * rows), yMap(size_t(w) * rows);
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            xMap[size_t(y) * w + x] = std::clamp(float(x * step + phase), 0.f, float(g.srcWidth - 1));
            yMap[size_t(y) * w + x] = std::clamp(float(y * step + phase), 0.f, float(srcLines - 1));
        }
    std::vector<uint8_t> all(size_t(w) * q * rows);
    const auto kernel = q == 3 ? DoRemap_8u_C3R_Linear : DoRemap_8u_C1R_Linear;
    EXPECT_EQ(kernel(src.data(), {int32_t(g.srcWidth), int32_t(srcLines)}, int32_t(g.srcWidth * q),
                     {0, 0, int32_t(g.srcWidth), int32_t(srcLines)}, xMap.data(), int32_t(w), yMap.data(), int32_t(w),
                     all.data(), int32_t(w * q), {int32_t(w), int32_t(rows)}),
              0);
    std::vector<uint8_t> window;
    for (uint32_t y = 0; y < rows; ++y)
        window.insert(window.end(), all.begin() + (size_t(y) * w + g.dstULX + margin) * q,
                      all.begin() + (size_t(y) * w + g.dstULX + margin + g.dstWidth) * q);
    return window;
}

TEST_F(FirmImageJ2180Side, BandsOfAnyHeightEqualOneRemapOfTheWholePage)
{
    struct Case {
        uint16_t dstRes;
        uint32_t srcLines;
        uint32_t windowLines;
        // The window; or, where the source ends first, what the source gives less the lines
        // the end leaves without their lower neighbours (it depends on where the bands fall).
        uint32_t fewest, most;
        bool colour = false;
    } cases[] = {{200, 600, 301, 301, 301},        {150, 600, 257, 257, 257}, {200, 400, 400, 263, 266},
                 {150, 331, 400, 162, 165},        {200, 600, 301, 301, 301, true},
                 {150, 331, 400, 162, 165, true}};
    for (const Case& c : cases)
        for (const uint32_t bandLines : {29u, 59u, 1000u}) {
            SCOPED_TRACE(testing::Message() << c.dstRes << " dpi, " << c.srcLines << " lines, bands of " << bandLines
                                            << (c.colour ? ", colour" : ""));
            Geometry g = Grey300(c.dstRes);
            g.pixel = Texture;
            if (c.colour) {
                g.composition = 5;
                g.pixel = ColumnColour;
            }
            g.srcWidth = 700; // wide enough for the window at 150 dpi
            g.dstWidth = 300;
            g.dstULX = 3;
            g.windowLines = c.windowLines;
            g.bandLines = bandLines;
            FirmImageJ2180 fi;
            const SideResult r = RunSide(fi, 0, g, c.srcLines);
            ASSERT_EQ(r.lastResult, 3);
            EXPECT_GE(r.lines, c.fewest);
            EXPECT_LE(r.lines, c.most);
            EXPECT_EQ(r.pageLength, r.lines);
            ASSERT_GE(r.stream.size(), size_t(r.lines) * g.dstWidth * test::Channels(g));
            const uint32_t margin = uint32_t(c.dstRes * 1.68 / 25.4);
            const std::vector<uint8_t> whole = WholePageRemap(g, c.srcLines, r.lines, margin);
            const std::vector<uint8_t> bands(r.stream.begin(), r.stream.begin() + ptrdiff_t(whole.size()));
            size_t firstDiff = 0;
            while (firstDiff < whole.size() && whole[firstDiff] == bands[firstDiff])
                ++firstDiff;
            const size_t lineBytes = size_t(g.dstWidth) * test::Channels(g);
            EXPECT_EQ(firstDiff, whole.size()) << "first difference at line " << firstDiff / lineBytes << ", byte "
                                               << firstDiff % lineBytes;
        }
}

// The restart markers of a JPEG stream: a page of one strip has none.
int RestartMarkers(const std::vector<uint8_t>& s)
{
    int n = 0;
    for (size_t i = 0; i + 1 < s.size(); ++i)
        n += s[i] == 0xFF && s[i + 1] >= 0xD0 && s[i + 1] <= 0xD7;
    return n;
}

TEST_F(FirmImageJ2180Side, EveryJpegStreamDecodesAtItsExactLength)
{
    struct Case {
        const char* name;
        uint32_t srcLines;
        uint32_t windowLines;
        uint32_t bandLines;
        uint32_t endLength; // the other side's height, 0 none
        uint32_t expected;
        bool oneStrip;
    } cases[] = {
        {"a first band that is also the last", 600, 203, 400, 0, 203, true},
        {"bands of 32, a short last one", 600, 205, 32, 0, 205, false},
        // at 192 the band finds 16 source lines: 8 output lines, 5 of them with both neighbours
        {"the source ends in a band", 398, 400, 32, 0, 197, false},
        {"the source ends right after a band", 196, 400, 32, 0, 96, false},
        {"padded to the other side", 300, 400, 32, 203, 203, false},
        {"cut in a band at the other side's height", 600, 400, 32, 203, 203, false},
        {"ended at a band's edge at the other side's height", 600, 400, 32, 64, 64, false},
        {"cut within the first band", 600, 400, 400, 203, 203, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Geometry g;
        g.yMag = 0;
        g.windowLines = c.windowLines;
        g.bandLines = c.bandLines;
        FirmImageJ2180 fi;
        fi.m_dwEndLength = c.endLength;
        const SideResult r = RunSide(fi, 1, g, c.srcLines);
        ASSERT_EQ(r.lastResult, 3);
        EXPECT_EQ(r.lines, c.expected);
        EXPECT_EQ(r.pageLength, c.expected);
        const test::Decoded d = test::Djpeg(r.stream);
        ASSERT_EQ(d.exitCode, 0) << d.stderrText;
        EXPECT_EQ(d.stderrText, "");
        EXPECT_EQ(d.width, g.dstWidth);
        EXPECT_EQ(d.height, c.expected);
        if (c.oneStrip)
            EXPECT_EQ(RestartMarkers(r.stream), 0);
        else
            EXPECT_GT(RestartMarkers(r.stream), 0);
    }
}

TEST_F(FirmImageJ2180Side, RawSidesReportTheLinesTheyWrite)
{
    struct Case {
        const char* name;
        uint32_t srcLines;
        uint32_t endLength;
    } cases[] = {{"cut at the other side's height", 600, 203}, {"padded to it", 300, 203}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Geometry g;
        g.yMag = 0;
        g.jpeg = false;
        g.windowLines = 400;
        FirmImageJ2180 fi;
        fi.m_dwEndLength = c.endLength;
        const SideResult r = RunSide(fi, 0, g, c.srcLines);
        ASSERT_EQ(r.lastResult, 3);
        EXPECT_EQ(r.lines, c.endLength);
        EXPECT_EQ(r.pageLength, c.endLength);
        EXPECT_EQ(r.stream.size() / (g.dstWidth * 3), c.endLength);
    }
}

TEST_F(FirmImageJ2180Side, UserYMagnificationOnEveryModel)
{
    // 400 source lines at a Y step of 2.2 (the user's 10 %) on a J620-type job: the raw page
    // ends with the source.
    test::FakeScanController controller;
    controller.type = 20;
    Geometry g;
    g.jpeg = false;
    g.yMag = 0;
    g.yUserMag = 100;
    g.windowLines = 1000;
    FirmImageJ2180 fi;
    const SideResult r = RunSide(fi, 0, g, 400);
    ASSERT_EQ(r.lastResult, 3);
    EXPECT_NEAR(double(r.stream.size() / (g.dstWidth * 3)), 400 / 2.2, 4);
}

} // namespace
} // namespace qv
