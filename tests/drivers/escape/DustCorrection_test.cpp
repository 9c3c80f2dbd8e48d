// Dust correction of the white reference: the local thresholds, and which dips are replaced,
// only marked or left alone, on flat lines with one speck.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drivers/escape/DustCorrection.h"

namespace qv::escape {
namespace {

constexpr uint16_t kBlack = 1000;
constexpr uint16_t kWhite = 41960; // white minus black: 40960

struct Levels {
    uint16_t dust, white, noise, down;
};

// Runs the threshold step alone, for the window around one pixel. The map is all zero, so no pixel
// counts as a listed defect, and reference and work point at the same line, which therefore serves
// as both.
Levels ThresholdsOf(const std::vector<uint16_t>& line, uint16_t slice, uint32_t pixel, bool* ok)
{
    std::vector<uint8_t> map(kDefectMapSize);
    _crrct_dust_info info;
    info.map = map.data();
    info.slice = slice;
    info.reference = line.data();
    info.work = const_cast<uint16_t*>(line.data());
    info.pixels = uint32_t(line.size());
    *ok = SetPelletThrshDSweep(info, pixel);
    return {info.dustLevel, info.whiteLevel, info.noiseLevel, info.downLevel};
}

TEST(DustCorrection, ThresholdsFollowLevelSpreadAndSlice)
{
    struct Case {
        const char* name;
        uint16_t level, slice;
        Levels want;
    };
    // The levels keep their fraction until the end: 768 * 1.1 = 844.8 is cut to 844, yet the last
    // level is 1327, while 1.1 times the already cut 1206 would give only 1326.
    const Case cases[] = {
        {"flat at 40960", 40960, 0, {768, 1536, 1097, 1206}},
        {"slice 2 adds 10 %", 40960, 2, {844, 1689, 1206, 1327}},
        // A dark window has no spread; its zero largest value must not turn the levels into NaN.
        {"dark window", 0, 0, {768, 1536, 1097, 1206}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        const Levels l = ThresholdsOf(std::vector<uint16_t>(600, c.level), c.slice, 100, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(l.dust, c.want.dust);
        EXPECT_EQ(l.white, c.want.white);
        EXPECT_EQ(l.noise, c.want.noise);
        EXPECT_EQ(l.down, c.want.down);
    }
    // A spread of values raises the levels.
    std::vector<uint16_t> uneven(600, 40960);
    // Alternating the two values puts both of them into a window wherever it starts, so the result
    // does not hang on the window's exact bounds.
    for (size_t i = 0; i < uneven.size(); i += 2)
        uneven[i] = 34000;
    bool ok = false;
    EXPECT_GT(ThresholdsOf(uneven, 0, 100, &ok).dust, 768);
}

TEST(DustCorrection, PelletPositionFlags)
{
    // The flags repeat every 54 pellets: 55 is position 1 and 107 is position 53. The low end sets
    // 0x10 for positions up to 7, the high end 0x20 from 46 on; 0x01 and 0x02 appear only at the
    // outermost positions 0 and 53.
    EXPECT_EQ(JudgePelletPosiDSweep(0), 0x01 | 0x04 | 0x10 | 0x40);
    EXPECT_EQ(JudgePelletPosiDSweep(54 + 1), 0x04 | 0x10 | 0x40);
    EXPECT_EQ(JudgePelletPosiDSweep(7), 0x10);
    EXPECT_EQ(JudgePelletPosiDSweep(8), 0);
    EXPECT_EQ(JudgePelletPosiDSweep(46), 0x20);
    EXPECT_EQ(JudgePelletPosiDSweep(52), 0x08 | 0x20 | 0x80);
    EXPECT_EQ(JudgePelletPosiDSweep(107), 0x02 | 0x08 | 0x20 | 0x80);
}

// One speck on row 0 of a flat one-face line (three rows of N pixels).
struct Speck {
    const char* name;
    uint32_t resolution;
    std::vector<std::pair<uint32_t, int>> dips; // pixel, depth
    std::vector<uint32_t> listed;                // pixels listed as defects
    uint16_t slice;
    uint32_t pixel;                              // the pixel looked at
    bool corrected, marked;
};

TEST(DustCorrection, WhichSpecksAreReplacedMarkedOrLeft)
{
    // On the flat line the dust level is 768, so a dip of 800 counts, until slice 2 lifts the
    // level to 844. A dip of 1200 lies between the noise level 1097 and the down level 1206. The
    // positions fit pellets of four pixels and chips of 54 pellets: 217 / 4 is pellet 54, the
    // first of its chip, and 214 / 4 is pellet 53, the last of the one before.
    const Speck cases[] = {
        {"800 below is replaced and marked", 300, {{100, 800}}, {}, 0, 100, true, true},
        {"1200 below alone is marked only", 300, {{100, 1200}}, {}, 0, 100, false, true},
        {"1200 below beside another dip is replaced", 300, {{100, 1200}, {101, 1200}}, {}, 0, 100, true, true},
        {"its neighbour too", 300, {{100, 1200}, {101, 1200}}, {}, 0, 101, true, true},
        {"listed neighbour one pellet away", 300, {{100, 800}}, {104}, 0, 100, false, false},
        {"listed pixel itself", 300, {{100, 800}}, {100}, 0, 100, false, false},
        {"slice 2 lifts the dust level over 800", 300, {{100, 800}}, {}, 2, 100, false, false},
        {"first pellet of a chip", 300, {{217, 800}}, {}, 0, 217, false, false},
        {"last pellet of a chip", 300, {{214, 800}}, {}, 0, 214, false, false},
        {"first 25 pixels", 300, {{24, 800}}, {}, 0, 24, false, false},
        {"last 18 pixels", 300, {{602 - 18, 800}}, {}, 0, 602 - 18, false, false},
        {"600 dpi, 800 below", 600, {{300, 800}}, {}, 0, 300, true, true},
        {"600 dpi, first 50 pixels", 600, {{49, 800}}, {}, 0, 49, false, false},
        {"beyond the last whole pellet", 300, {{601, 800}}, {}, 0, 601, false, false},
    };
    // 602 is not a multiple of four, which leaves pixels 600 and 601 outside a whole pellet. The
    // stride is wider than the line, so mixing up the two would shift rows 1 and 2.
    const uint32_t N = 602, stride = 610;
    for (const Speck& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> white(3 * stride, kWhite), black(3 * stride, kBlack), out(3 * stride, 0);
        for (auto [p, depth] : c.dips)
            white[p] = uint16_t(kWhite - depth);
        std::vector<uint8_t> map(kDefectMapSize);
        // The map is indexed in 600 dpi pixels, so pixel 100 at 300 dpi is entry 200. A listed
        // defect is 1 and a speck marked by the correction becomes 2, which is how the last check
        // tells them apart.
        for (uint32_t p : c.listed)
            map[c.resolution == 600 ? p : 2 * p] = 1;
        ASSERT_EQ(CrrctDustShdData(true, 0, N - 1, white.data(), black.data(), out.data(), stride,
                                   uint32_t(white.size() * 2), c.resolution, c.slice, map.data(), 0, nullptr),
                  0u);
        // Replaced specks take their neighbours' level; nothing else moves.
        std::vector<uint16_t> expected = white;
        if (c.corrected)
            for (auto [p, depth] : c.dips)
                expected[p] = kWhite;
        // The output began as zeros, so equality also shows that the untouched rows and the eight
        // values past the last pixel of each row are copied through.
        EXPECT_EQ(out, expected);
        EXPECT_EQ(map[c.resolution == 600 ? c.pixel : 2 * c.pixel] == 2, c.marked);
    }
}

TEST(DustCorrection, TwoFaceLayoutKeepsTheFacesApartAndRestoresTheLevels)
{
    const uint32_t N = 400, stride = 400;
    // Three values belong to each pixel, the front at offset 0 and the back at offset 1, so a row
    // takes stride * 3 values.
    std::vector<uint16_t> white(3 * stride * 3, kWhite), black(3 * stride * 3, kBlack), out(white.size());
    // A speck on the back of row 2, and a pixel whose white lies below its black on the front.
    white[2 * stride * 3 + 150 * 3 + 1] = kWhite - 800;
    // 500 is less than the black level of 1000, so white minus black is negative here. The pixel
    // must still come out as 500, not as a wrapped or clamped value.
    white[1 * stride * 3 + 10 * 3 + 0] = 500;
    std::vector<uint8_t> front(kDefectMapSize), back(kDefectMapSize);
    ASSERT_EQ(CrrctDustShdData(false, 0, N - 1, white.data(), black.data(), out.data(), stride,
                               uint32_t(white.size() * 2), 300, 0, front.data(), 0, back.data()),
              0u);
    EXPECT_EQ(out[2 * stride * 3 + 150 * 3 + 1], kWhite);
    EXPECT_EQ(back[300], 2);
    EXPECT_EQ(std::count(front.begin(), front.end(), 0), long(kDefectMapSize));
    EXPECT_EQ(out[1 * stride * 3 + 10 * 3], 500);
    // Undoing the speck turns the input into the expected output; the 500 stays in it on purpose.
    white[2 * stride * 3 + 150 * 3 + 1] = kWhite;
    EXPECT_EQ(out, white);
}

TEST(DustCorrection, ALineTooShortForItsRowsIsRefused)
{
    // Three rows of 100 pixels need 600 bytes, but only 200 are given. The sevens show that the
    // refusal comes before anything is written.
    std::vector<uint16_t> white(100, kWhite), black(100, kBlack), out(100, 7);
    std::vector<uint8_t> map(kDefectMapSize);
    EXPECT_NE(CrrctDustShdData(true, 0, 99, white.data(), black.data(), out.data(), 100, 200, 300, 0, map.data(), 0,
                               nullptr),
              0u);
    EXPECT_EQ(out, std::vector<uint16_t>(100, 7));
}

} // namespace
} // namespace qv::escape
