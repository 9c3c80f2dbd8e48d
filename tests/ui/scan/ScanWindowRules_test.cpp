// The scan window's plain rules: sizes, the off-screen reset, countdown pictures, status
// texts and the settings summary.
#include <gtest/gtest.h>

#include "core/Localization.h"
#include "ui/scan/ScanSummaryRules.h"
#include "ui/scan/ScanWindowRules.h"

namespace qv::ui {
namespace {

TEST(ScanWindowRules, RestoredSizeKeepsTheFixedHeightAndTheMinimumWidth)
{
    struct Case {
        int w, h;
        WindowSize want;
    };
    const Case cases[] = {
        {700, 500, {700, 500}},
        {300, 500, {600, 500}},   // too narrow: the minimum width
        {700, 300, {700, 404}},   // too low: 404, not the minimum
        {-1, -1, {600, 404}},     // absent
    };
    for (const Case& c : cases)
        EXPECT_EQ(RestoredSize(c.w, c.h, 600.7, 450), c.want) << c.w << "x" << c.h;
    // A timer scan below its minimum takes one page view more.
    EXPECT_EQ(RestoredTimerScanSize(100, 900, 600, 404, {130, 172}), (WindowSize{730, 900}));
    EXPECT_EQ(RestoredTimerScanSize(800, 100, 600, 404, {130, 172}), (WindowSize{800, 576}));
}

TEST(ScanWindowRules, AWindowPastTheDisplayIsResetAndCentred)
{
    const WindowSize screen{1280, 800};
    // Right edge past the display.
    EXPECT_EQ(KeepOnScreen(1000.6, 10, 600, 404, screen, false, 600, 404, {130, 172}),
              (WindowFrame{0, 0, 600, 404, true}));
    EXPECT_EQ(KeepOnScreen(-5, 10, 600, 404, screen, true, 600, 404, {130, 172}),
              (WindowFrame{0, 0, 730, 576, true}));
    // Wholly on the display: the origin truncated, the size kept.
    EXPECT_EQ(KeepOnScreen(100.9, 50.2, 640, 420, screen, false, 600, 404, {130, 172}),
              (WindowFrame{100, 50, 640, 420, false}));
    EXPECT_EQ(KeepOnScreen(5000.5, 9, 640, 420, std::nullopt, false, 600, 404, {}), (WindowFrame{5000, 9, 640, 420, false}));
}

TEST(ScanWindowRules, CountdownPictureNames)
{
    EXPECT_EQ(CountdownPictureName(0.0), "Roll_Cnt2-1_0");
    EXPECT_EQ(CountdownPictureName(2.75), "Roll_Cnt2-3_3"); // tenths 7, capped at 3
    EXPECT_EQ(CountdownPictureName(4.1), "Roll_Cnt2-5_1");
    EXPECT_EQ(CountdownPictureName(-1.5), std::nullopt);
}

TEST(ScanWindowRules, StatusTextsByFamilyPaperTypeAndMode)
{
    struct Case {
        StatusFacts f;
        std::string key;
        std::optional<std::string> suffix;
    };
    const Case cases[] = {
        {{.hardwareType = 0}, "StatusScanningImage", std::nullopt},
        {{.hardwareType = 0, .eScanMode = true}, "StatusScanningEScan", std::nullopt},
        {{.hardwareType = 14, .longPageScan = true}, "StatusScanningLong", std::nullopt},
        {{.hardwareType = 2, .longPageScan = true}, "StatusScanningImage", std::nullopt},
        {{.hardwareType = 40, .paperType = 1}, "StatusScanningDocument", std::nullopt},
        // A book in page-turn mode: the suffix follows directly, empty with camera detection.
        {{.hardwareType = 40, .paperType = 2, .continueScanModeSetting = 1, .continueScanMode = 1},
         "StatusScanningBook", "ContinueScanMode_TurnPageMode"},
        {{.hardwareType = 40, .paperType = 2, .continueScanModeSetting = 1, .continueScanMode = 1,
          .cameraDetection = true},
         "StatusScanningBook", ""},
        {{.hardwareType = 40, .paperType = 0, .continueScanModeSetting = 1, .continueScanMode = 0},
         "StatusScanningImage", "ContinueScanMode_TimeMode"},
    };
    for (const Case& c : cases) {
        const StatusText t = ScanningStatusText(c.f);
        EXPECT_EQ(t.key, c.key) << c.f.hardwareType;
        EXPECT_EQ(t.suffixKey, c.suffix) << c.key;
    }
    EXPECT_EQ(CancelTitleKey(0, false), "ScanCancelBtn");
    EXPECT_EQ(CancelTitleKey(40, true), "ContinueScanBtn");
    EXPECT_EQ(CancelTitleKey(40, false), "ScanCancelBtnHW400");
}

std::string L(const char* key) { return LocalizedString(key); }

TEST(ScanSummaryRules, TheSummaryEdges)
{
    SummaryInputs base;
    base.hardwareType = 0;
    base.langId = 1;
    base.resolution = 2;
    base.colour = 2;
    base.fileFormat = 1;
    base.compression = 3;
    base.pageSizeSheetFed = 2;
    base.profileName = "Standard";
    base.applicationName = "Viewer";

    // Blank skip with no rotation: "BlankSkip" alone; both off: "-".
    SummaryInputs in = base;
    in.blankSkip = 1;
    EXPECT_EQ(BuildSummary(in).others, L("BlankSkip"));
    EXPECT_EQ(BuildSummary(base).others, "-");
    in.rotation = 2;
    in.scanType = 1;
    EXPECT_EQ(BuildSummary(in).others, L("BlankSkip") + ", " + L("Duplex_MukiHoseiCW90_UD"));
    in.rotationTextAllowed = false;
    EXPECT_EQ(BuildSummary(in).others, L("BlankSkip"));

    // A JPEG extension application with black and white shows automatic colour.
    in = base;
    in.extensionPath = true;
    in.ext = {{kExtFormat, 2}, {kExtColorMode, 3}};
    EXPECT_EQ(BuildSummary(in).colour, L("ColModeAuto"));
    // Black and white: the format without a compression text.
    in = base;
    in.colour = 3;
    EXPECT_EQ(BuildSummary(in).format, L("FormatPDF"));
    EXPECT_EQ(BuildSummary(base).format, L("FormatPDF") + L("QTbl3"));

    // Overhead: a document keeps codes of 3 and more, other paper types show code 1.
    in = base;
    in.hardwareType = 40;
    in.pageSizeOverhead = 4;
    in.paperType = 1;
    EXPECT_EQ(BuildSummary(in).paperSize, L("PageSzCodeA4W730"));
    in.paperType = 0;
    EXPECT_EQ(BuildSummary(in).paperSize, L("PageSzCodeAutoMaxArea"));
    // A book-mode scan: paper type 2, code 1, no rotation, continue page-turn on.
    in.bookMode = true;
    in.rotation = 3;
    const Summary book = BuildSummary(in);
    EXPECT_EQ(book.paperType, 2);
    EXPECT_EQ(book.paperSize, L("PageSzCodeAutoMaxArea"));
    EXPECT_EQ(book.others, "-");
    EXPECT_EQ(book.continueScanModeSetting, 1);
    EXPECT_EQ(book.continueScanMode, 1);

    // Code 12 on a sheet-fed scanner names nothing; the mode line is the profile's name.
    in = base;
    in.pageSizeSheetFed = 12;
    EXPECT_EQ(BuildSummary(in).paperSize, "");
    EXPECT_EQ(BuildSummary(base).modeLine, "Standard");
    EXPECT_EQ(BuildSummary(base).side, L("ScanTypeSimplex"));
}

TEST(ScanSummaryRules, PaperSizeTablesByLanguage)
{
    EXPECT_EQ(PaperSizeKey(2, 0, false, 1), "PageSzCodeA4");
    EXPECT_EQ(PaperSizeKey(2, 0, false, 0), "PageSzCodeLetter");
    EXPECT_EQ(PaperSizeKey(10, 0, false, 0), "PageSzCodeBusinessCard");
    EXPECT_EQ(PaperSizeKey(8, 1, false, 1), "PageSzCodeBusinessCard");
    EXPECT_EQ(PaperSizeKey(3, 1, false, 1), "PageSzCodeAuto");
    EXPECT_EQ(PaperSizeKey(3, 0, true, 1), "PageSzCodeA3");
    EXPECT_EQ(PaperSizeKey(3, 0, true, 0), "PageSzCodeLetterW730");
    EXPECT_EQ(PaperSizeKey(11, 1, true, 1), "PageSzCodeBusinessCard");
    EXPECT_EQ(PaperSizeKey(5, 1, true, 1), "PageSzCodeAutoMaxArea");
    EXPECT_EQ(PaperSizeKey(5, 1, true, 0), "PageSzCodeLegalW730"); // no card mode with language 0
    EXPECT_EQ(PaperSizeKey(16, 0, true, 1), "");
    EXPECT_EQ(RotationKey(7, false), "MukiHoseiCCW90");
    EXPECT_EQ(RotationKey(8, true), "");
}

} // namespace
} // namespace qv::ui
