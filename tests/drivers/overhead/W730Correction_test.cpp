// The ImageCorrect stage against an integer reference of its fixed-point rule and a double
// bilinear resample, on full 5856-pixel lines (past column 4096, where 32-bit positions
// wrap), and its edge rules.
#include <cmath>
#include <vector>

#include "drivers/overhead/FirmImageW730.h"
#include "drivers/overhead/W730DistortionTable.h"
#include "support/TempHome.h"

namespace qv::test {
namespace {

// Runs synthetic bands through ImageCorrection6 and checks which pixels it writes and with what
// values. Band holds a patterned input and an output prefilled with a marker byte; the Correction
// fixture allocates the distortion arrays and lets a test set single table lines in fixed point.
// Reference repeats the stage's integer arithmetic for one pixel, and the main test adds a
// floating-point resample so that a mistake common to both integer versions would still show. The
// arrays must be allocated before a line is set, and the table height limits which lines are
// corrected.
constexpr int kW = 5856;

struct Band {
    std::vector<uint8_t> in, out;
    _R7QIMG im, om;
    Band(int height, int dpi = 300, uint8_t fill = 0xEE)
        : in(size_t(kW) * 3 * size_t(height)), out(in.size(), fill)
    {
        // The pattern stays between 28 and 228, so a blend of its pixels can't equal the marker
        // 0xEE (238). A marker in the output therefore means that the pixel was not written.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < 3; ++c)
                    in[(size_t(y) * kW + size_t(x)) * 3 + size_t(c)] =
                        uint8_t(128 + 100 * std::sin(x * 0.013 + y * 0.7 + c) * std::cos(x * 0.0021));
        for (_R7QIMG* r : {&im, &om}) {
            r->nWidth = kW;
            r->nHeight = height;
            r->nBytesPerLine = kW * 3;
            r->nImageSize = uint32_t(in.size());
            r->nXResolution = r->nYResolution = dpi;
        }
        im.pbyImage = in.data();
        om.pbyImage = out.data();
    }
    int In(int x, int y, int c) const { return in[(size_t(y) * kW + size_t(x)) * 3 + size_t(c)]; }
    int Out(int x, int y, int c) const { return out[(size_t(y) * kW + size_t(x)) * 3 + size_t(c)]; }
};

struct Correction : ::testing::Test {
    FirmImageW730 img;
    void SetUp() override
    {
        ASSERT_TRUE(img.AllocateDistortionArrays());
        img.m_nAngleImgHight = 4700;
    }
    void Set(int row, int c, double scale, double offset)
    {
        // Scales carry 19 fraction bits and line offsets 12, both cut towards zero. A column
        // position of 4096 is already 4096 x 524288 = 2^31, which is why positions need 64 bits.
        img.m_pfAngleAndLineOffset[0][c][row] = int32_t(std::trunc(scale * 524288));
        // Green has no offset array, so an offset passed for it is dropped.
        if (img.m_pfAngleAndLineOffset[1][c])
            img.m_pfAngleAndLineOffset[1][c][row] = int32_t(std::trunc(offset * 4096));
    }
};

// The fixed-point rule written out on its own.
int Reference(const Band& b, int y, int c, int i, int64_t S, int64_t O)
{
    const int64_t h = kW / 2, Y = O + (int64_t(y) << 12);
    // Scaling is about the line's centre and between pixel centres: the last two terms add half a
    // scaled pixel and take off half a whole one. With S = 524288 they cancel and X is exactly i
    // << 19.
    const int64_t X = (int64_t(i) - h) * S + h * 524288 + S / 2 - 262144;
    const int64_t x0 = X >> 19, x1 = std::min<int64_t>(x0 + 1, kW - 1), y0 = Y >> 12;
    // With no line fraction, or on the band's last line where there is no line below, one line is
    // read and the column keeps all 19 fraction bits.
    if ((Y & 0xFFF) == 0 || y0 == b.im.nHeight - 1)
        return int((b.In(int(x0), int(y0), c) * (524288 - (X & 0x7FFFF)) + b.In(int(x1), int(y0), c) * (X & 0x7FFFF)) >> 19);
    // A two-line blend cuts the column fraction to 12 bits; two 12-bit weights multiply to 24
    // bits, hence the final shift.
    const int64_t fx = (X >> 7) & 0xFFF, fy = Y & 0xFFF;
    return int(((4096 - fx) * (b.In(int(x0), int(y0), c) * (4096 - fy) + b.In(int(x0), int(y0) + 1, c) * fy) +
                fx * (b.In(int(x1), int(y0), c) * (4096 - fy) + b.In(int(x1), int(y0) + 1, c) * fy)) >> 24);
}

TEST_F(Correction, MatchesTheIntegerRuleAndABilinearResamplePastColumn4096)
{
    const int L0 = 1000, H = 16;
    const double scale[3] = {0.9391, 0.9385, 0.9379}, offset[3] = {1.4223, 0, -1.4144};
    for (int y = 0; y < H; ++y)
        for (int c = 0; c < 3; ++c)
            Set(L0 + y, c, scale[c] + y * 1e-4, offset[c] + y * 0.01);
    Band b(H);
    ASSERT_TRUE(img.ImageCorrection6(&b.im, &b.om, 1, L0, 0, 0, true, true, 0, nullptr));
    int checked = 0;
    for (int y = 0; y < H; ++y)
        for (int c = 0; c < 3; ++c) {
            const int64_t S = img.m_pfAngleAndLineOffset[0][c][L0 + y];
            const int64_t O = img.m_pfAngleAndLineOffset[1][c] ? img.m_pfAngleAndLineOffset[1][c][L0 + y] : 0;
            const double ys = y + O / 4096.0;
            // Red's last line (15 + 1.57) and blue's first two (-1.41 and -0.40) have their source
            // outside the band and must keep the marker.
            if (ys < 0 || ys >= H) {
                for (int i = 0; i < kW; i += 97)
                    ASSERT_EQ(b.Out(i, y, c), 0xEE);
                continue;
            }
            for (int i = 0; i < kW; ++i) {
                ASSERT_EQ(b.Out(i, y, c), Reference(b, y, c, i, S, O)) << y << "," << i << "," << c;
                // The exact source position, (i + 0.5 - h) x scale + h - 0.5, read at the stage's
                // fractions: 12 bits each way when it blends two lines.
                const double xs = (i + 0.5 - kW / 2) * (S / 524288.0) + kW / 2 - 0.5;
                const int x0 = int(xs), y0 = int(ys), x1 = std::min(x0 + 1, kW - 1), y1 = std::min(y0 + 1, H - 1);
                const bool twoLines = ys != y0 && y0 != H - 1;
                const double fx = twoLines ? std::floor((xs - x0) * 4096) / 4096 : xs - x0, fy = ys - y0;
                const double want = (b.In(x0, y0, c) * (1 - fx) + b.In(x1, y0, c) * fx) * (1 - fy) +
                                    (b.In(x0, y1, c) * (1 - fx) + b.In(x1, y1, c) * fx) * fy;
                // The stage rounds down while this value keeps its fraction, so they may differ by
                // up to one.
                ASSERT_NEAR(b.Out(i, y, c), want, 1.0) << y << "," << i << "," << c;
                checked += i > 4096;
            }
        }
    // One colour of one line has 1759 columns past 4096, so this fails if no line was compared
    // there.
    EXPECT_GT(checked, 1000);
}

TEST_F(Correction, EdgeRulesLeaveLinesAndColoursUnchanged)
{
    // Identity: the output equals the input.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 3; ++c)
            Set(r, c, 1.0, 0);
    Band id(8);
    ASSERT_TRUE(img.ImageCorrection6(&id.im, &id.om, 1, 0, 0, 0, true, true, 0, nullptr));
    EXPECT_EQ(id.out, id.in);

    // A source above the band (red), a scale above 1 (blue): those colours stay.
    Set(0, 0, 0.95, -0.5);
    Set(0, 1, 0.95, 0);
    Set(0, 2, 1.01, 0.5);
    Band b(8);
    ASSERT_TRUE(img.ImageCorrection6(&b.im, &b.om, 1, 0, 0, 0, true, true, 0, nullptr));
    EXPECT_EQ(b.Out(10, 0, 0), 0xEE);
    EXPECT_NE(b.Out(10, 0, 1), 0xEE);
    // Column 5000 would read from about 5020, well inside the line, yet it stays: the scale above
    // 1 stops more than the columns that would run off the edge.
    EXPECT_EQ(b.Out(5000, 0, 2), 0xEE);

    // Lines past the table's last line stay.
    img.m_nAngleImgHight = 4;
    Band tail(8);
    ASSERT_TRUE(img.ImageCorrection6(&tail.im, &tail.om, 1, 0, 0, 0, true, true, 0, nullptr));
    EXPECT_NE(tail.Out(100, 3, 1), 0xEE);
    EXPECT_EQ(tail.Out(100, 4, 1), 0xEE);

    // Without a scale array nothing is written.
    img.FreeDistortionArrays();
    Band none(4);
    EXPECT_FALSE(img.ImageCorrection6(&none.im, &none.om, 1, 0, 0, 0, true, true, 0, nullptr));
    EXPECT_EQ(none.Out(0, 0, 0), 0xEE);
}

TEST_F(Correction, At150DpiAPageLineUsesTwoTableLinesAndHalfTheOffset)
{
    for (int c = 0; c < 3; ++c) {
        Set(10, c, 0.80, 4.0);
        for (int row = 20; row <= 26; row += 2)
            Set(row, c, 0.95, 2.0);
    }
    Band b(4, 150);
    ASSERT_TRUE(img.ImageCorrection6(&b.im, &b.om, 1, 10, 0, 0, true, true, 0, nullptr));
    // Offsets are in 300 dpi lines, so 2.0 (8192) is halved to 4096 here.
    const int64_t S = img.m_pfAngleAndLineOffset[0][0][20], O = img.m_pfAngleAndLineOffset[1][0][20] >> 1;
    EXPECT_EQ(O, 4096); // one line
    for (int i : {0, 3000, 5855})
        EXPECT_EQ(b.Out(i, 0, 0), Reference(b, 0, 0, i, S, O));
    EXPECT_EQ(b.Out(0, 3, 0), 0xEE); // its source, line 4, is past the band
}

TEST_F(Correction, MarginsAreCutOffTheBandsThatCarryThem)
{
    // Twenty margin lines of 10 bytes are 200 bytes at each end: 1000 - 400 leaves 600, starting
    // 200 bytes in.
    img.m_nMidMaxImgPlus[0] = 20;
    std::vector<char> buffer(1000);
    char* data = buffer.data();
    int size = 1000;
    img.GetMakeLineMidImg(&data, &size, 10, false, false, 1, 0, false);
    EXPECT_EQ(size, 600);
    EXPECT_EQ(data, buffer.data() + 200);
    data = buffer.data();
    size = 300; // smaller than the two margins
    img.GetMakeLineMidImg(&data, &size, 10, false, false, 1, 0, false);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(data, buffer.data());
    size = 1000;
    // With the first flag set the front margin stays: only the last 200 bytes go and the pointer
    // does not move.
    img.GetMakeLineMidImg(&data, &size, 10, true, false, 1, 0, false);
    EXPECT_EQ(size, 800);
    EXPECT_EQ(data, buffer.data());
}

} // namespace
} // namespace qv::test
