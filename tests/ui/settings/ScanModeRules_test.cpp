// The scanning tab's value rules and the tab strip's geometry, as tables.
#include <gtest/gtest.h>

#include "ui/settings/FileNameRules.h"
#include "ui/settings/ScanModeRules.h"
#include "ui/settings/TabStripGeometry.h"

namespace qv::ui {
namespace {

TEST(ScanModeRules, ImageQualityListsOfRemovalMasks)
{
    struct Case {
        int mask;
        std::vector<int> codes;
    } cases[] = {
        {0, {5, 1, 2, 3, 4}}, {1, {1, 2, 3, 4}}, {16, {5, 1, 2, 3}}, {30, {5}}, {6, {5, 3, 4}}, {31, {}}, {-1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolutionCodesForMask(c.mask), c.codes) << c.mask;

    // A code missing from the list selects the first item; past the end gives the first code.
    EXPECT_EQ(ResolutionIndexForCode(30, 2), 0);
    EXPECT_EQ(ResolutionIndexForCode(6, 4), 2);
    EXPECT_EQ(ResolutionCodeForIndex(6, 2), 4);
    EXPECT_EQ(ResolutionCodeForIndex(6, 9), 5);
    EXPECT_EQ(ResolutionCodeForIndex(1, 0), 1);
    EXPECT_EQ(ResolutionCodeForIndex(31, 0), 5);
}

TEST(ScanModeRules, ColourCodesAndPositions)
{
    // code -> position with four items, with three items (black and white falls back).
    const int four[5] = {0, 0, 1, 3, 2};
    const int three[5] = {0, 0, 1, 0, 2};
    for (int code = 1; code <= 4; ++code) {
        EXPECT_EQ(ColorModeIndexForCode(code, 4), four[code]) << code;
        EXPECT_EQ(ColorModeIndexForCode(code, 3), three[code]) << code;
        EXPECT_EQ(ColorModeIndexForCode(code, 2), 0);
    }
    const int allowed[4] = {1, 2, 4, 3};
    const int refused[4] = {1, 2, 4, 1};
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(ColorModeCodeForIndex(p, true), allowed[p]) << p;
        EXPECT_EQ(ColorModeCodeForIndex(p, false), refused[p]) << p;
    }
    // Black and white needs a PDF: by format, or an application that only takes PDF.
    struct Case {
        int format, supported;
        bool allowed;
    } cases[] = {{1, 0, true}, {2, 0, false}, {1, 2, false}, {2, 1, true}, {1, 1, true}, {2, 2, false}};
    for (const Case& c : cases)
        EXPECT_EQ(BlackAndWhiteAllowed(c.format, c.supported), c.allowed) << c.format << " " << c.supported;
}

TEST(ScanModeRules, RotationPositionsKeepTheVariantOfTheLastCode)
{
    struct Case {
        int code;
        int both, one;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {5, 2, 2}, {2, 3, 2}, {3, 4, 3}, {6, 5, 3}, {7, 6, 4}, {4, 7, 4}, {9, 1, 1}};
    for (const Case& c : cases) {
        bool newType = true;
        EXPECT_EQ(RotationIndexForCode(c.code, false, &newType), c.both) << c.code;
        EXPECT_EQ(newType, !(c.code == 2 || c.code == 4 || c.code == 6)) << c.code;
        EXPECT_EQ(RotationIndexForCode(c.code, true, &newType), c.one) << c.code;
    }
    // Both sides: every position has its own code, and back.
    for (int code : {0, 1, 5, 2, 3, 6, 7, 4}) {
        bool newType = true;
        EXPECT_EQ(RotationCodeForIndex(RotationIndexForCode(code, false, &newType), false, &newType), code);
    }
    // One side: 180 degrees after code 6 stores 6, after code 3 stores 3.
    bool newType = true;
    RotationIndexForCode(6, true, &newType);
    EXPECT_EQ(RotationCodeForIndex(3, true, &newType), 6);
    EXPECT_FALSE(newType);
    RotationIndexForCode(3, true, &newType);
    EXPECT_EQ(RotationCodeForIndex(3, true, &newType), 3);
    newType = false;
    EXPECT_EQ(RotationCodeForIndex(2, true, &newType), 2);
    EXPECT_EQ(RotationCodeForIndex(4, true, &newType), 4);
    EXPECT_EQ(RotationCodeForIndex(1, true, &newType), 1);
}

TEST(ScanModeRules, ContinueScanSwitchByDeviceGroup)
{
    struct Case {
        int w, t, shown;
    } cases[] = {{1, 16, 1}, {2, 16, 0}, {2, 32, 1}, {1, 32, 0}, {1, 170, 1}, {2, 172, 1}, {0, 170, 0}, {1, 40, 1},
                 {2, 156, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ContinueScanSwitch(c.w, c.t), c.shown) << c.w << " " << c.t;
}

TEST(TabStrip, WidthsAndHitTests)
{
    // A narrow title keeps the minimum width; Japanese titles measure 3 points wider.
    EXPECT_EQ(TabItemWidths({40.6, 80.2}, 60, 30, false), (std::vector<int>{90, 110}));
    EXPECT_EQ(TabItemWidths({40.6, 80.2}, 60, 30, true), (std::vector<int>{90, 113}));

    const std::vector<int> w{90, 110, 100};
    struct Case {
        double dx;
        int click, hover;
    } cases[] = {
        {0, 0, -1},     // the left edge: clicked, not hovered
        {1, 0, 0},
        {89.5, 0, 0},
        {90, 1, -1},    // a boundary hovers nothing
        {199.9, 1, 1},
        {200, 2, -1},
        {299, 2, 2},
        {300, -1, -1},  // right of the last tab
        {-3, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TabIndexAtClick(c.dx, w), c.click) << c.dx;
        EXPECT_EQ(TabIndexAtHover(c.dx, w), c.hover) << c.dx;
    }
}

TEST(TabStrip, GlowRisesOnTheHoveredTabAndFadesElsewhere)
{
    float levels[6] = {0, 0, 0.5f, 0, 0, 0};
    int steps = 0;
    while (StepGlowLevels(levels, 6, 1))
        ++steps;
    EXPECT_GE(levels[1], 0.99f);
    EXPECT_LE(levels[2], 0.01f);
    EXPECT_LE(steps, 11);
    // Moving away from full glow: it fades out in ten steps and then nothing changes.
    levels[1] = 1.0f;
    steps = 0;
    while (StepGlowLevels(levels, 6, -1))
        ++steps;
    EXPECT_EQ(steps, 10);
    EXPECT_LE(levels[1], 0.01f);
}

TEST(FileNameRules, CodesTagsHeadsAndSample)
{
    const int tagOf[5] = {0, 1, 3, 4, 2};
    for (int code = 1; code <= 4; ++code) {
        EXPECT_EQ(TagForNamingCode(code), tagOf[code]);
        EXPECT_EQ(NamingCodeForTag(tagOf[code]), code);
    }
    EXPECT_EQ(TagForNamingCode(7), 7);

    struct Case {
        const char* head;
        int digits;
        const char* refusal;
    } cases[] = {{"", 0, "EmptyFileName"}, {"", 3, ""},           {".x", 2, "SysFileCantBeUsed"},
                 {"a/b", 2, "InvalidFileNameHead"}, {"a:b", 0, "InvalidFileNameHead"}, {"a.b", 0, ""},
                 {"Scan", 0, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(FileNameHeadRefusal(c.head, c.digits), c.refusal) << c.head << " " << c.digits;

    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    EXPECT_EQ(FileNameSample("Ex: ", 3, t, "", "", 3, 1), "Ex: 001.pdf");
    EXPECT_EQ(FileNameSample("Ex: ", 3, t, "", "Doc", 0, 2), "Ex: Doc.jpg");
    EXPECT_EQ(FileNameSample("", 2, t, "", "Doc", 4, 1), "20261205070809.pdf");
    EXPECT_EQ(FileNameSample("", 4, t, "", "Doc", 4, 1), "2026-12-05-07-08-09.pdf");
    EXPECT_EQ(FileNameSample("", 1, t, "%d-%.2d-%.2d %.2d.%.2d.%.2d", "", 0, 2), "2026-12-05 07.08.09.jpg");
}

} // namespace
} // namespace qv::ui
