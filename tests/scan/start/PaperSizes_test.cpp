// Page-size codes: the settings that select them and their sizes in millimetres.
#include <gtest/gtest.h>

#include "scan/start/PaperSizes.h"

namespace qv::scan {
namespace {

// Type 40 reports a sheet turned by a quarter against the sheet-fed types: A4 is 210 by 297 on
// type 1 and 297 by 210 on type 40. The custom size argument is null because none of these codes
// is the custom one.
TEST(PaperSizes, SizesOfCodesBySheetFedAndOverheadTypes)
{
    struct Case {
        uint32_t code;
        uint8_t hw;
        double width, height;
    };
    const Case cases[] = {
        {kPageA4, 1, 210, 297},          {kPageA4, 40, 297, 210},
        {kPageLetter, 22, 216, 279},     {kPageLetter, 40, 279.4, 216}, // the sheet-fed length is cut
        {kPageLegal, 1, 216, 355},       {kPageDoubleLetter, 40, 432, 279.4},
        {kPageBusinessCardSwapped, 40, 55, 90}, {kPageA3, 30, 297, 420},
        {kPageAuto, 1, 0, 0},            {kPageOverheadAuto2, 40, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting at -1 proves that the automatic codes really write 0 for both sides and do not
        // just leave the variables alone.
        double w = -1, h = -1;
        EXPECT_EQ(PaperSizeOfCode(c.code, c.hw, nullptr, &w, &h), 0u) << c.code;
        EXPECT_DOUBLE_EQ(w, c.width) << std::hex << c.code << " on " << std::dec << int(c.hw);
        EXPECT_DOUBLE_EQ(h, c.height) << std::hex << c.code << " on " << std::dec << int(c.hw);
    }
}

TEST(PaperSizes, CodesWithoutASizeAnswerTheSettingErrorAndZero)
{
    // The custom code is refused here because no custom size comes with it. The 7s show that both
    // outputs are cleared on failure.
    for (uint32_t code : {uint32_t(kPageLong), 0u, 8u, 0x8039u, uint32_t(kPageCustom)}) {
        double w = 7, h = 7;
        EXPECT_EQ(PaperSizeOfCode(code, 1, nullptr, &w, &h), kQVErrScanSetting) << std::hex << code;
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
    }
}

TEST(PaperSizes, CustomSizesInInchesAndMillimetres)
{
    // The third field is the unit, 0 for inches and 1 for millimetres. On type 1 the width keeps
    // its fraction, 8.5 * 25.4 = 215.9, and only the length loses it.
    const QVCustomPageSize letterInches{8.5, 11, 0};
    double w = 0, h = 0;
    ASSERT_EQ(PaperSizeOfCode(kPageCustom, 1, &letterInches, &w, &h), 0u);
    EXPECT_DOUBLE_EQ(w, 215.9);
    EXPECT_DOUBLE_EQ(h, 279); // 279.4 cut to whole millimetres
    const QVCustomPageSize mm{100.5, 150.7, 1};
    // Type 40 also swaps the two values, so the stored 150.7 comes back as the width.
    ASSERT_EQ(PaperSizeOfCode(kPageCustom, 40, &mm, &w, &h), 0u);
    EXPECT_DOUBLE_EQ(w, 150.7); // the overhead scanner keeps the stored values as they are
    EXPECT_DOUBLE_EQ(h, 100.5);
}

TEST(PaperSizes, SettingPositionsToCodesInBothLanguageColumns)
{
    struct Case {
        long p;
        int lang;
        uint32_t sheetFed, overhead;
    };
    // The language picks the column: position 2 on a sheet-fed scanner is A4 for 11 and Letter for
    // 0. Code 0 means that the position has no size: the sheet-fed list ends at 11, the overhead
    // one at 15.
    const Case cases[] = {
        {1, 11, kPageAuto, kPageOverheadAuto1},   {1, 0, kPageAuto, kPageOverheadAuto1},
        {2, 11, kPageA4, kPageOverheadAuto2},     {2, 0, kPageLetter, kPageOverheadAuto2},
        {3, 11, kPageA5, kPageA3},                {3, 0, kPageLegal, kPageLetter},
        {8, 11, kPageBusinessCard, kPageB5},      {8, 0, kPageB6, kPageA5},
        {10, 0, kPageBusinessCard, kPageB4},      {11, 11, kPageCustom, kPageBusinessCard},
        {11, 0, kPageCustom, kPageB5},            {12, 11, 0, kPageLetter},
        {13, 11, 0, kPageDoubleLetter},           {15, 0, 0, kPageCustom},
        {0, 11, 0, 0},                            {16, 0, 0, 0},
        {-1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SheetFedPageSizeCode(c.p, c.lang), c.sheetFed) << c.p << " lang " << c.lang;
        EXPECT_EQ(OverheadPageSizeCode(c.p, c.lang), c.overhead) << c.p << " lang " << c.lang;
    }
}

} // namespace
} // namespace qv::scan
