// The overhead scanner's distortion values: the built-in table, the device's horizontal
// magnification, the text forms of a value file and the fixed-point result.
#include <cmath>
#include <fstream>

#include "drivers/overhead/FirmImageW730.h"
#include "drivers/overhead/W730DistortionTable.h"
#include "support/TempHome.h"

// Checks how distortion values get from their source, the built-in table or a text file, into the
// fixed-point arrays used by the correction. Each FirmImageW730 must allocate its arrays before
// MakeHorizonDistortionValue fills them and sets the height and the offset limits. The file path
// travels through this global buffer and not through an argument, so the file test sets it before
// a call and empties it afterwards to keep it from reaching other tests.
extern char g_czImgCorrectionFile[1024];

namespace qv::test {
namespace {

using namespace overhead;

TEST(W730Distortion, TheTablePassesItsMeasuredRowsAndPeaksAtRow365)
{
    const auto& t = ImgCorrectionTable();
    // Each row is the table line, then the red, green and blue line offsets, then the three
    // horizontal scales.
    const double given[6][7] = {{0, 0.702237, 0, -0.710246, 0.947287, 0.946667, 0.946048},
                                {1000, 1.422326, 0, -1.414427, 0.939134, 0.938525, 0.937917},
                                {2000, 3.802490, 0, -3.786098, 0.877615, 0.877083, 0.876552},
                                {3000, 7.927169, 0, -7.919522, 0.788110, 0.787681, 0.787252},
                                {4000, 13.858106, 0, -13.887272, 0.694816, 0.694482, 0.694149},
                                {4699, 19.097364, 0, -19.174913, 0.634484, 0.634206, 0.633928}};
    for (const auto& g : given)
        for (int c = 0; c < 6; ++c)
            EXPECT_NEAR(t[int(g[0])][c], g[c + 1], 2.5e-6) << "row " << g[0] << " column " << c;
    float peak = 0;
    int peakRow = -1;
    for (int r = 0; r < kDistortionRows; ++r) {
        EXPECT_EQ(t[r][1], 0.f);
        if (r > 0) { // offsets grow smoothly, red down and blue up
            EXPECT_GE(t[r][0], t[r - 1][0]);
            EXPECT_LE(t[r][2], t[r - 1][2]);
            // Red's offset grows by about 18.4 over 4699 steps, some 0.004 each, so a jump of 0.02
            // points to a damaged row.
            EXPECT_LT(std::fabs(t[r][0] - t[r - 1][0]), 0.02f);
        }
        // The strict comparison keeps the first row of a tie; row 366 reaches the same peak within
        // the tolerance.
        if (t[r][3] > peak)
            peak = t[r][3], peakRow = r;
        EXPECT_GT(t[r][3], t[r][4]); // red widest, blue narrowest
        EXPECT_GT(t[r][4], t[r][5]);
    }
    EXPECT_NEAR(peak, 0.951419, 5e-7);
    EXPECT_EQ(peakRow, 365);
    EXPECT_NEAR(t[366][3], 0.951419, 5e-7);
}

// The byte holds tenths of a percent with the top bit as the sign: 0x85 is -0.5 and 0x7F is 12.7.
struct MagnificationCase {
    uint8_t byte;
    double percent;
};

TEST(W730Distortion, MagnificationDividesTheScalesAndTheResultIsFixedPoint)
{
    const auto& t = ImgCorrectionTable();
    for (const MagnificationCase c : {MagnificationCase{0x00, 0}, {0x85, -0.5}, {0x7F, 12.7}}) {
        SCOPED_TRACE(int(c.byte));
        FirmImageW730 img;
        ASSERT_TRUE(img.AllocateDistortionArrays());
        EXPECT_EQ(img.m_pfAngleAndLineOffset[1][1], nullptr);
        img.m_byDistortionPara = c.byte;
        img.MakeHorizonDistortionValue(0, 0);
        EXPECT_EQ(img.m_nAngleImgHight, 4700);
        // Limits are whole lines rounded outwards: 19.10 gives 20 and -19.17 gives -20.
        EXPECT_EQ(img.m_nImgCorrectionLineOffsetMin, -20);
        EXPECT_EQ(img.m_nImgCorrectionLineOffsetMax, 20);
        EXPECT_EQ(img.m_nImgCorrectionLineOffsetABSMax, 20);
        EXPECT_DOUBLE_EQ(img.m_dXMagnificationValue, c.percent);
        const double f = 1 + c.percent / 100;
        EXPECT_NEAR(img.m_fImgCorrectionHorizontalMax, 0.951419 / f, 1e-6);
        for (int r : {0, 365, 4699})
            for (int col = 0; col < 3; ++col) {
                // The division is done in double and then rounded to float before the fixed-point
                // step. The exact comparison below needs the same order of rounding.
                const float scaled = c.percent == 0 ? t[r][3 + col] : float(double(t[r][3 + col]) / f);
                EXPECT_EQ(img.m_pfAngleAndLineOffset[0][col][r], int32_t(std::trunc(double(scaled) * 524288)));
            }
        // Line offsets are not divided by the magnification; only the scales are.
        EXPECT_EQ(img.m_pfAngleAndLineOffset[1][0][4699], int32_t(std::trunc(double(t[4699][0]) * 4096)));
        EXPECT_NEAR(img.m_pfAngleAndLineOffset[1][0][4699], std::trunc(19.097364 * 4096), 1);
        EXPECT_NEAR(img.m_pfAngleAndLineOffset[1][2][4699], std::trunc(-19.174913 * 4096), 1);
    }
    FirmImageW730 img;
    ASSERT_TRUE(img.AllocateDistortionArrays());
    img.MakeHorizonDistortionValue(0, 0);
    EXPECT_NEAR(img.m_pfAngleAndLineOffset[0][0][4699], std::trunc(0.634484 * 524288), 1);
}

// A value file in every accepted form; the extremes round away from zero.
TEST(W730Distortion, AValueFileIsReadInItsFourForms)
{
    TempHome home;
    const std::string file = (home.path() / "values.txt").string();
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before it is read. Rows come with or without braces, and with three scales or a single one
    // that serves all three colours.
    std::ofstream(file) << "// header\n"
                        << "0 2.0 0 -1.5 0.9 0.8 0.7\n"
                        << "/* 1,*/ { 2.01,0,-2.01,0.91,0.81,0.71 },\n"
                        << "2 0.5 0 -0.5 0.95\n"
                        << "/* 3,*/ { 0.25,0,-0.25,0.85 },\n"
                        << "not a row\n"
                        << "5 9 9 9 9 9 9\n";
    std::snprintf(g_czImgCorrectionFile, sizeof g_czImgCorrectionFile, "%s", file.c_str());
    FirmImageW730 img;
    ASSERT_TRUE(img.AllocateDistortionArrays());
    img.m_sImgCorrectionInOut = 1;
    img.MakeHorizonDistortionValue(0, 0);
    g_czImgCorrectionFile[0] = 0;
    // Reading yields four rows: the line that is not a row and the row after it do not count, and
    // that row's offsets of 9 do not reach the limits below.
    EXPECT_EQ(img.m_nAngleImgHight, 4);
    // 2.01 rounds up to 3, and -2.01 rounds down to -3.
    EXPECT_EQ(img.m_nImgCorrectionLineOffsetMax, 3);
    EXPECT_EQ(img.m_nImgCorrectionLineOffsetMin, -3);
    EXPECT_EQ(img.m_pfAngleAndLineOffset[1][0][0], 8192); // 2.0 counts as 2
    EXPECT_EQ(img.m_pfAngleAndLineOffset[0][2][2], int32_t(std::trunc(double(0.95f) * 524288)));
    EXPECT_EQ(img.m_pfAngleAndLineOffset[0][1][3], int32_t(std::trunc(double(0.85f) * 524288)));
    // A file that cannot be opened falls back to the table.
    std::snprintf(g_czImgCorrectionFile, sizeof g_czImgCorrectionFile, "%s", "/nonexistent/values.txt");
    img.m_sImgCorrectionInOut = 3;
    img.MakeHorizonDistortionValue(0, 0);
    g_czImgCorrectionFile[0] = 0;
    // The failed open also changes the mode from 3 to 5, besides bringing back the table's height.
    EXPECT_EQ(img.m_sImgCorrectionInOut, 5);
    EXPECT_EQ(img.m_nAngleImgHight, 4700);
}

} // namespace
} // namespace qv::test
