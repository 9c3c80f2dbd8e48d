// The device properties of a scan built from plain settings records.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scan/start/ScanPropertyArray.h"

namespace qv::scan {
namespace {

// The settings of a new profile (sheet-fed family, language other than English).
QVScanPropertyInput DefaultInput(uint8_t hw = 1)
{
    // Many settings carry a profile value and an optional application value, ext. Only the profile
    // side is filled here, so a test that sets ext and extApp shows the application's value taking
    // over. The numbers are setting positions, not device values: compression 3 becomes 153 in the
    // array.
    QVScanPropertyInput in;
    in.hardwareType = hw;
    in.langId = 11;
    in.colorMode.profile = 1;
    in.fileFormat.profile = 1;
    in.resolution.profile = 1;
    in.blankSkip.profile = 1;
    in.rotation.profile = 1;
    in.compression.profile = 3;
    in.scanningSide.profile = 1;
    in.paperSize.profile = 1;
    // The overhead scanner reads its size from a field of its own, so a test for type 40 has to
    // set this one.
    in.overheadPaperSize = 1;
    in.multiCrop.profile = 1;
    in.multiPreCorrection.profile = 1;
    in.bookPreCorrection.profile = 1;
    in.documentUnite.profile = 1;
    in.mixedPaperSizeMultifeed = 2;
    in.startScanTime.profile = 4;
    in.timerScanTime.profile = 4;
    return in;
}

struct Built {
    QVResult result = 0;
    // Sized in full beforehand because MakeScanPropertyArray writes through a plain pointer and
    // cannot grow the vector; count tells how much of it is valid.
    std::vector<QV_PROP> props = std::vector<QV_PROP>(kScanPropertyCount);
    uint8_t count = 0;
    QVScanPropertyOutcome outcome;

    // Looks only at the first count entries. A missing property marks the test as failed and
    // yields a zeroed one, so later reads stay valid; a fatal ASSERT is not possible in a function
    // that returns a value. The static keeps the returned reference alive.
    const QV_PROP& Prop(uint16_t id) const
    {
        const QV_PROP* p = FindProperty(props.data(), count, id);
        EXPECT_NE(p, nullptr) << "property " << id;
        static QV_PROP none{};
        return p ? *p : none;
    }
    int Byte(uint16_t id) const { return PropertyByte(Prop(id)); }
    int Word(uint16_t id) const { return PropertyWord(Prop(id)); }
    double Double(uint16_t id) const { return PropertyDouble(Prop(id)); }
};

Built Build(const QVScanPropertyInput& in, int scanType = 0)
{
    Built b;
    b.result = MakeScanPropertyArray(in, scanType, b.props.data(), &b.count, &b.outcome);
    return b;
}

TEST(ScanPropertyArray, ThirtyNineEntriesInTheDevicesOrder)
{
    const Built b = Build(DefaultInput());
    ASSERT_EQ(b.result, 0u);
    ASSERT_EQ(b.count, kScanPropertyCount);
    // The ids are not sorted; the position counts. Entries named by number in other tests are
    // counted from 1 in this list: entry 21 is id 5, and entries 13 to 15 are ids 49 to 51.
    const uint16_t order[] = {11, 2, 3, 19, 20, 18, 12, 13, 14, 17, 47, 48, 49, 50, 51, 15, 21, 22, 43, 4,
                              5,  6, 23, 24, 40, 1,  16, 53, 54, 8,  37, 38, 41, 44, 42, 45, 46, 55, 56};
    for (int i = 0; i < kScanPropertyCount; ++i)
        EXPECT_EQ(b.props[size_t(i)].id, order[i]) << "entry " << i + 1;
}

TEST(ScanPropertyArray, BrightnessGivesTheThreshold)
{
    // The levels follow (b + 6) * 23: brightness 0 gives 138 and 4 gives 230. At 5 the product
    // would be 253, but the top level is 255.
    const int expected[] = {23, 46, 69, 92, 115, 138, 161, 184, 207, 230, 255};
    for (long b = -5; b <= 5; ++b) {
        QVScanPropertyInput in = DefaultInput();
        in.bwBrightnessSetting = 1;
        in.mmr2 = b;
        EXPECT_EQ(Build(in).Byte(kPropMonoLevel), expected[b + 5]) << b;
    }
    QVScanPropertyInput off = DefaultInput();
    off.bwBrightnessSetting = 0;
    off.mmr2 = -5;
    EXPECT_EQ(Build(off).Byte(kPropMonoLevel), 138); // brightness not set: 0
    QVScanPropertyInput ext = DefaultInput();
    ext.extApp = true;
    ext.extBrightness = 5;
    EXPECT_EQ(Build(ext).Byte(kPropMonoLevel), 255);
}

TEST(ScanPropertyArray, CustomSizesAreClampedByModel)
{
    struct Case {
        uint8_t hw;
        long p;
        QVCustomPageSize size;
        double width, length; // entries 21 and 22
        // 0 when the size is used as it is, 1 when it is raised to the minimum, 2 when it is cut
        // to the maximum.
        int supportCustSize;
    };
    // Millimetres become inches cut to hundredths: 500 / 25.4 = 19.685 gives 19.68 on type 40,
    // which has no limit, while type 10 brings it down to 14.17. Position 11 is the custom size of
    // the sheet-fed list and 15 that of the overhead list.
    const Case cases[] = {
        {10, 11, {300, 500, 1}, 8.5, 14.17, 2},     // J840-type: cut to the maximum
        {30, 11, {30, 40, 1}, 1.18, 1.57, 0},       // the J2180 takes small sizes as they are
        {30, 11, {300, 500, 1}, 8.5, 14.17, 2},
        {1, 11, {1, 1.5, 0}, 2.0, 2.0, 1},          // raised to the minimum
        {1, 11, {8.26, 11.69, 0}, 8.26, 11.69, 0},
        {40, 15, {500, 600, 1}, 23.62, 19.68, 0},   // overhead: length first, no limits
    };
    for (const Case& c : cases) {
        QVScanPropertyInput in = DefaultInput(c.hw);
        in.paperSize.profile = c.p;
        in.overheadPaperSize = c.p;
        in.paperType.profile = 1; // several documents: the overhead sizes count
        in.customSize = c.size;
        const Built b = Build(in);
        ASSERT_EQ(b.result, 0u) << int(c.hw);
        EXPECT_EQ(b.Word(kPropPageSizeCode), kPageCustom);
        EXPECT_NEAR(b.Double(kPropCustPageWidth), c.width, 1e-9) << int(c.hw);
        EXPECT_NEAR(b.Double(kPropCustPageLength), c.length, 1e-9) << int(c.hw);
        EXPECT_EQ(b.outcome.supportCustSize, c.supportCustSize) << int(c.hw);
    }
    const Built a4 = Build(DefaultInput());
    EXPECT_EQ(a4.Double(kPropCustPageWidth), 0);
    EXPECT_EQ(a4.Double(kPropCustPageLength), 0);
}

TEST(ScanPropertyArray, SettingsOutOfRangeFailTheWholeArray)
{
    struct Case {
        const char* what;
        void (*change)(QVScanPropertyInput&);
        int scanType;
    };
    // The values lie just past the ends of what is accepted: sheet-fed positions run from 1 to 11,
    // overhead ones up to 15, scan types from 0 to 2. An application's compression is checked as
    // the profile's is.
    const Case cases[] = {
        {"sheet-fed size 12", [](QVScanPropertyInput& in) { in.paperSize.profile = 12; }, 0},
        {"sheet-fed size 0", [](QVScanPropertyInput& in) { in.paperSize.profile = 0; }, 0},
        {"overhead size 16", [](QVScanPropertyInput& in) { in.hardwareType = 40; in.overheadPaperSize = 16; }, 0},
        {"compression 0", [](QVScanPropertyInput& in) { in.compression.profile = 0; }, 0},
        {"compression 6", [](QVScanPropertyInput& in) { in.compression.ext = 6; in.extApp = true; }, 0},
        {"scan type 3", [](QVScanPropertyInput&) {}, 3},
        {"scan type -1", [](QVScanPropertyInput&) {}, -1},
    };
    for (const Case& c : cases) {
        QVScanPropertyInput in = DefaultInput();
        c.change(in);
        const Built b = Build(in, c.scanType);
        EXPECT_EQ(b.result, kQVErrScanSetting) << c.what;
        // A count of 0 keeps a caller from using a half-built array.
        EXPECT_EQ(b.count, 0) << c.what;
    }
}

TEST(ScanPropertyArray, ColourRulesOfDarkModeAndJpegFiles)
{
    // Dark mode on type 40 wins over bleed-through reduction and text-only, which are both
    // switched on here and must come out as 0.
    QVScanPropertyInput dark = DefaultInput(40);
    dark.colorMode.profile = 2;
    dark.darkMode.profile = 1;
    dark.reduceBleedThrough.profile = 1;
    dark.textOnly.profile = 1;
    Built b = Build(dark);
    EXPECT_EQ(b.Byte(kPropDarkMode), 1);
    EXPECT_EQ(b.Byte(kPropReduceBleedThrough), 0);
    EXPECT_EQ(b.Byte(kPropGammaConvType), 0);
    dark.hardwareType = 1; // dark mode belongs to the overhead scanner
    b = Build(dark);
    EXPECT_EQ(b.Byte(kPropDarkMode), 0);
    EXPECT_EQ(b.Byte(kPropReduceBleedThrough), 1);
    EXPECT_EQ(b.Byte(kPropGammaConvType), 1);

    // Colour 3 is normally written as 3 - 1 = 2. Only when it comes from an application together
    // with format 2, JPEG, does it drop to 0.
    for (long format : {1L, 2L}) {
        QVScanPropertyInput in = DefaultInput();
        in.extApp = true;
        in.colorMode.ext = 3;
        in.fileFormat.ext = format;
        EXPECT_EQ(Build(in).Byte(kPropColorMode), format == 2 ? 0 : 2) << format;
        in.extApp = false; // the profile's own colour 3 stays with JPEG files
        in.colorMode = {std::nullopt, 3};
        in.fileFormat = {std::nullopt, format};
        EXPECT_EQ(Build(in).Byte(kPropColorMode), 2) << format;
    }
}

TEST(ScanPropertyArray, ScanningSideByScanTypeAndModel)
{
    struct Case {
        uint8_t hw;
        int scanType;
        long setting;
        int face;
    };
    // On type 1, scan type 0 follows the setting, 1 forces both sides (3) and 2 forces one side
    // (1), even against the setting. The other four models give 1 although their setting asks for
    // both sides.
    const Case cases[] = {{1, 0, 1, 3}, {1, 0, 2, 1}, {1, 1, 2, 3}, {1, 2, 1, 1},
                          {32, 1, 1, 1}, {30, 0, 1, 1}, {170, 1, 1, 1}, {40, 1, 1, 1}};
    for (const Case& c : cases) {
        QVScanPropertyInput in = DefaultInput(c.hw);
        in.scanningSide.profile = c.setting;
        const Built b = Build(in, c.scanType);
        ASSERT_EQ(b.result, 0u);
        EXPECT_EQ(b.Byte(kPropScanFace), c.face) << int(c.hw) << "/" << c.scanType;
        EXPECT_EQ(b.outcome.scanSide, c.face);
    }
}

TEST(ScanPropertyArray, CardModeMakesOneFilePerCard)
{
    QVScanPropertyInput in = DefaultInput(22);
    in.extApp = true;
    in.cardMode = true;
    in.linked = true;
    in.cardCompressValid = true;
    in.cardCompressLevel = 102;
    in.scanningSide.ext = 1; // both sides
    in.paperSize.ext = 8;    // business card in the non-English column
    in.resolution.ext = 4;
    const Built b = Build(in);
    ASSERT_EQ(b.result, 0u);
    EXPECT_EQ(b.Byte(kPropScanFace), 3);
    EXPECT_EQ(b.Word(kPropPageSizeCode), kPageBusinessCard);
    EXPECT_EQ(b.Byte(kPropDocumentMode), 1);
    EXPECT_EQ(b.Byte(kPropTallovexApp), 1);
    EXPECT_EQ(b.Byte(kPropBizCardCompressLevel), 102);
    EXPECT_EQ(b.Byte(kPropPaperType), 1);
    EXPECT_EQ(b.Word(kPropScanResX), 300); // 600 dpi becomes the automatic resolution
    EXPECT_EQ(b.Byte(kPropResoMode), 1);
    EXPECT_TRUE(b.outcome.cardSplitPages);
    EXPECT_EQ(b.outcome.cardSplitPageNumber, 2);
    // Both sides of a card go into one file, so the file is full after 2 pages.
    EXPECT_EQ(b.Word(kPropPagesPerFile), 2);
    // Position 2 is no card size; card mode then scans with the automatic size and not with the A4
    // that the position names.
    in.paperSize.ext = 2;
    EXPECT_EQ(Build(in).Word(kPropPageSizeCode), kPageAuto);
}

TEST(ScanPropertyArray, LongPagesAndMixedSizes)
{
    QVScanPropertyInput in = DefaultInput(22);
    in.longPress = true;
    Built b = Build(in);
    EXPECT_EQ(b.Word(kPropPageSizeCode), kPageLong);
    EXPECT_TRUE(b.outcome.longPageSizeScan);
    EXPECT_EQ(b.Word(kPropMixedPaperSize), 1);
    in.longPress = false;
    in.resumed = true;
    in.longPageSizeScan = true;
    EXPECT_EQ(Build(in).Word(kPropPageSizeCode), kPageLong); // a resumed long-page job stays long
    in.hardwareType = 1;
    EXPECT_EQ(Build(in).Word(kPropPageSizeCode), kPageAuto); // not on a model without long pages

    struct Case {
        uint8_t hw;
        std::optional<long> ext;
        long mixed, mixedMultifeed;
        bool window;
        int entry;
    };
    // Type 16 gives 2 only if the multi-feed window is wanted, otherwise 1. Type 22 does not take
    // a 2 from the application and falls back to the profile's mixed setting. In the last row the
    // application's 1 wins over the profile's multi-feed 2.
    const Case cases[] = {
        {16, std::nullopt, 0, 2, true, 2},  // the multi-feed choice of the J3960 family
        {16, std::nullopt, 0, 2, false, 1}, // no multi-feed window wanted
        {22, std::nullopt, 0, 2, true, 0},
        {22, 2L, 1, 0, true, 1},            // 2 from an application on another model: the profile's mixed size
        {22, 2L, 0, 0, true, 0},
        {32, std::nullopt, 0, 0, true, 1},  // portable models always mix
        {16, 1L, 0, 2, true, 1},
    };
    for (const Case& c : cases) {
        QVScanPropertyInput m = DefaultInput(c.hw);
        m.extApp = c.ext.has_value();
        m.extMultiFeed = c.ext;
        m.mixedPaperSize = c.mixed;
        m.mixedPaperSizeMultifeed = c.mixedMultifeed;
        m.needMultiFeedWindow = c.window;
        EXPECT_EQ(Build(m).Word(kPropMixedPaperSize), c.entry) << int(c.hw);
    }
}

TEST(ScanPropertyArray, OverheadTimedAndPageTurnScanning)
{
    struct Case {
        long continueScan, setting, mode;
        bool book, camera;
        // Entries 13 to 15 of the array, then the scan mode of the outcome: 1 for a timer scan, 2
        // for page turn, 0 for neither.
        int e13, e14, e15, scanMode;
        bool turnCheck;
    };
    // With continued scanning on, mode selects the kind: 0 is the timer, 1 is page turn. The timer
    // row takes its 4 from the time settings of DefaultInput. Book mode gives the page-turn values
    // even with continueScan and setting at 0.
    const Case cases[] = {
        {0, 1, 1, false, false, 0, 0, 0, 0, false},
        {1, 1, 0, false, false, 1, 0, 4, 1, false}, // timer scan
        {1, 1, 1, false, false, 1, 1, 0, 2, true},  // page-turn scan
        {1, 1, 1, false, true, 0, 1, 0, 0, false},  // page turn while the camera is detected
        {0, 0, 0, true, false, 1, 1, 0, 2, true},   // book mode
    };
    for (const Case& c : cases) {
        QVScanPropertyInput in = DefaultInput(40);
        in.continueScan.profile = c.continueScan;
        in.continueScanSetting = c.setting;
        in.continueScanModeProfile = c.mode;
        in.bookModeScan = c.book;
        in.cameraDetect = c.camera;
        const Built b = Build(in);
        ASSERT_EQ(b.result, 0u);
        EXPECT_EQ(b.Byte(kPropContinueScanSetting), c.e13);
        EXPECT_EQ(b.Byte(kPropContinueScanMode), c.e14);
        EXPECT_EQ(b.Byte(kPropContinueScanTime), c.e15);
        // Must stop the test if empty, because the next line dereferences the optional.
        ASSERT_TRUE(b.outcome.scanMode.has_value());
        EXPECT_EQ(*b.outcome.scanMode, c.scanMode);
        EXPECT_EQ(b.outcome.checkTurnedPage, c.turnCheck);
        EXPECT_EQ(b.outcome.prepareTurnCamera, c.turnCheck);
    }
    QVScanPropertyInput resumed = DefaultInput(40);
    resumed.resumed = true;
    EXPECT_FALSE(Build(resumed).outcome.scanMode.has_value()); // a resumed job keeps its mode
}

TEST(ScanPropertyArray, EScanArrayDifferences)
{
    QVScanPropertyInput in = DefaultInput(32);
    in.eScan = true;
    // Brightness, bleed-through, text-only and the card compression get values that would show in
    // a normal array; the eScan array must ignore them. Brightness -5 would give 23, but the
    // threshold stays 138.
    in.colorMode.profile = 2;
    in.reduceBleedThrough.profile = 1;
    in.textOnly.profile = 1;
    in.bwBrightnessSetting = 1;
    in.mmr2 = -5;
    in.cardCompressValid = true;
    in.cardCompressLevel = 51;
    in.compression.profile = 4;
    in.quickMenu = true;
    in.deviceSupportsEScan = true;
    struct Res {
        long setting;
        int dpi;
    };
    // Only setting 3 gives 300 dpi; even 5, automatic, becomes a fixed 200 with the resolution
    // mode at 0. The last round leaves 5 in place for the build below.
    for (Res r : {Res{1, 200}, Res{2, 200}, Res{3, 300}, Res{4, 200}, Res{5, 200}}) {
        in.resolution.profile = r.setting;
        const Built b = Build(in);
        ASSERT_EQ(b.result, 0u);
        EXPECT_EQ(b.Word(kPropScanResX), r.dpi) << r.setting;
        EXPECT_EQ(b.Byte(kPropResoMode), 0);
    }
    const Built b = Build(in);
    EXPECT_EQ(b.Byte(kPropMonoLevel), 138);
    EXPECT_EQ(b.Byte(kPropReduceBleedThrough), 0);
    EXPECT_EQ(b.Byte(kPropGammaConvType), 0);
    EXPECT_EQ(b.Byte(kPropCompressLevel), 204);
    EXPECT_EQ(b.Byte(kPropBizCardCompressLevel), 0);
    EXPECT_EQ(b.Byte(kPropDocumentMode), 2);
    EXPECT_EQ(b.Byte(kPropDeviceInformation), 1);
    EXPECT_EQ(b.Byte(kPropEScanMode), 1);
    // eScan accepts level 4, which gave 204 above, but refuses 5.
    in.compression.profile = 5;
    EXPECT_EQ(Build(in).result, kQVErrScanSetting);

    // The removal mask of the application is applied by the eScan rule.
    QVScanPropertyInput ext = DefaultInput(32);
    ext.eScan = true;
    ext.extApp = true;
    ext.resolution.profile = 2;
    ext.extRemoveScanMode = 6;
    // Setting 2 alone gives 200 dpi in eScan; the mask takes that choice away and the result moves
    // up to 300.
    EXPECT_EQ(Build(ext).Word(kPropScanResX), 300);
}

TEST(ScanPropertyArray, FirstConnectOfOlderModelsScansLinkedQuickMenuJobsAutomatically)
{
    QVScanPropertyInput in = DefaultInput(22);
    in.resolution.profile = 2;
    in.quickMenu = true;
    in.linked = true;
    // The first-connect type decides whether a linked quick-menu job keeps its resolution: with
    // 22, setting 2 becomes automatic at 300 dpi; with 16 it stays at 200 dpi with a resolution
    // mode of 0.
    in.firstConnectType = 22;
    Built b = Build(in);
    EXPECT_EQ(b.Word(kPropScanResX), 300);
    EXPECT_EQ(b.Byte(kPropResoMode), 1);
    in.firstConnectType = 16;
    b = Build(in);
    EXPECT_EQ(b.Word(kPropScanResX), 200);
    EXPECT_EQ(b.Byte(kPropResoMode), 0);
}

} // namespace
} // namespace qv::scan
