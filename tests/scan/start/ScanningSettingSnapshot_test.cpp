// The scan-settings snapshot of a starting scan.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "scan/start/ScanPropertyArray.h"
#include "scan/start/ScanningSettingSnapshot.h"

namespace qv::scan {
namespace {

// Checks how the snapshot of a starting scan, QV_SCANNING_SETTING, gets its values. Props runs
// MakeScanPropertyArray over a base input that a test may change, and
// FillScanningSettingFromProperties turns the resulting array and a QVSnapshotInput into snapshot
// fields. FillScanningSettingOcr makes the OCR choices separately and also reads a field already
// in the snapshot, so what it holds before a call matters. The array is allocated for
// kScanPropertyCount entries and then cut to the count reported, so its size can be passed on as
// the property count.
std::vector<QV_PROP> Props(uint8_t hw, void (*change)(QVScanPropertyInput&) = nullptr)
{
    QVScanPropertyInput in;
    in.hardwareType = hw;
    in.langId = 11;
    in.colorMode.profile = 1;
    in.fileFormat.profile = 1;
    in.resolution.profile = 2;
    in.compression.profile = 3;
    in.scanningSide.profile = 1;
    in.paperSize.profile = 2;
    in.overheadPaperSize = 1;
    if (change)
        change(in);
    std::vector<QV_PROP> props(kScanPropertyCount);
    uint8_t count = 0;
    QVScanPropertyOutcome out;
    EXPECT_EQ(MakeScanPropertyArray(in, 0, props.data(), &count, &out), 0u);
    props.resize(count);
    return props;
}

// One snapshot is filled twice: the first call shows which old values are replaced and which are
// left alone, the second what changes when only the QVSnapshotInput differs.
TEST(ScanningSettingSnapshot, FieldsFromThePropertiesAndTheirDerivedValues)
{
    const std::vector<QV_PROP> props = Props(1, [](QVScanPropertyInput& in) {
        in.cardCompressValid = true;
        in.cardCompressLevel = 153;
        in.deskew.profile = 1;
        in.bwBrightnessSetting = 1;
        in.mmr2 = 2;
    });
    QVSnapshotInput in;
    in.hardwareType = 1;
    in.resolutionSetting = 2;
    // The profile's compression counts from 1 and this table from 0, so compression 3 picks
    // compressRates[2] and iCompressQTbl becomes 400.
    in.compressRates[2] = 400;
    in.continueScan = 1;
    in.unitProcessMode = 2;
    // The two codes differ so that the result shows which was taken: with unitProcessMode 2,
    // iUintProcessPageSize is 5, not 18.
    in.unitPageSizeCode = 18;
    in.unitSepaPageSizeCode = 5;
    QV_SCANNING_SETTING s;
    s.dPageSizeHeight = 297; // the crop exchange's values survive a start
    s.dPageSizeWidth = 210;
    // Starts at 1 so that the 0 expected below proves the fill resets it.
    s.iRename = 1;
    FillScanningSettingFromProperties(props.data(), uint8_t(props.size()), in, &s);
    EXPECT_EQ(s.iScanMode, 1);
    EXPECT_EQ(s.iColorMode, 1);
    EXPECT_EQ(s.iPageSizeCode, kPageA4);
    EXPECT_EQ(s.iResolution, 2);
    EXPECT_EQ(s.iCompressQTbl, 400);
    // The card level is passed through as the byte 153, while iCompressQTbl above holds a rate
    // looked up in the table.
    EXPECT_EQ(s.iCMCompressQTbl, 153);
    EXPECT_EQ(s.iMonoLevel, 184);
    EXPECT_EQ(s.iKatamukihosei, 1);
    EXPECT_EQ(s.iContinueScan, 1);
    EXPECT_EQ(s.iContinue4J2180, 0);
    EXPECT_EQ(s.iUintProcessMode, 2);
    EXPECT_EQ(s.iUintProcessPageSize, 5);
    EXPECT_EQ(s.iRename, 0);
    EXPECT_EQ(s.iLargeCutMode, 0);
    EXPECT_EQ(s.iEScanMode, 0);
    EXPECT_EQ(s.dPageSizeHeight, 297);
    EXPECT_EQ(s.dPageSizeWidth, 210);

    in.eScan = true;
    in.hardwareType = 30; // the portable family keeps its own continue-scan setting
    // The array was built for hardware type 1, yet the type in the input decides the field: the
    // same continueScan of 1 now lands in iContinue4J2180, and iContinueScan drops from 1 to 0.
    FillScanningSettingFromProperties(props.data(), uint8_t(props.size()), in, &s);
    EXPECT_EQ(s.iEScanMode, 1);
    EXPECT_EQ(s.iContinue4J2180, 1);
    EXPECT_EQ(s.iContinueScan, 0);
}

TEST(ScanningSettingSnapshot, CropModeConfirmationAndContentsCorrection)
{
    // The six values after hw are inputs, the last three the expected results.
    struct Case {
        uint8_t hw;
        int paperType, bookDivide, multiCrop, multiPre, bookPre, contents;
        int cropMode, confirm, doContents;
    };
    // Paper type 2 takes its crop mode from bookDivide: 0, 1 and 2 give 2, 3 and 4. Otherwise
    // multiCrop decides between 0 and 1. On type 40 the confirmation is 3 for paper type 2 with
    // bookPre, 2 for paper type 1 with multiPre, and 1 for paper type 0.
    const Case cases[] = {
        {40, 2, 2, 0, 0, 1, 3, 4, 3, 1}, {40, 2, 1, 0, 0, 0, 2, 3, 0, 1}, {40, 2, 0, 0, 0, 1, 1, 2, 3, 0},
        {40, 1, 0, 1, 1, 0, 1, 1, 2, 1}, {40, 1, 0, 0, 0, 0, 2, 0, 0, 0}, {40, 0, 0, 0, 0, 0, 3, 0, 1, 0},
        {1, 0, 0, 1, 1, 1, 3, 1, 0, 0}, // sheet-fed: no confirmation step, no pre-corrections
    };
    for (const Case& c : cases) {
        std::vector<QV_PROP> props(6);
        // Writes only the first value byte, on a freshly cleared property, so nothing of an
        // earlier entry remains.
        auto put = [&](size_t i, uint16_t id, int v) {
            props[i] = QV_PROP{};
            props[i].id = id;
            props[i].value.bytes[0] = uint8_t(v);
        };
        put(0, kPropPaperType, c.paperType);
        put(1, kPropBookDivideType, c.bookDivide);
        put(2, kPropMultiCrop, c.multiCrop);
        put(3, kPropMultiPreCorrection, c.multiPre);
        put(4, kPropBookPreCorrection, c.bookPre);
        // Contents correction depends on the paper type: 1 switches it on for type 1 but not for
        // type 2, 2 does the reverse, and 3 is on for type 2 but off for type 0.
        put(5, kPropContentsCorrection, c.contents);
        QVSnapshotInput in;
        in.hardwareType = c.hw;
        QV_SCANNING_SETTING s;
        FillScanningSettingFromProperties(props.data(), uint8_t(props.size()), in, &s);
        EXPECT_EQ(s.iCropModeForPlist, c.cropMode) << int(c.hw) << " paper " << c.paperType;
        EXPECT_EQ(s.iConfirmWindowStatus, c.confirm) << int(c.hw) << " paper " << c.paperType;
        EXPECT_EQ(s.iDoContentsCorrection, c.doContents) << int(c.hw) << " paper " << c.paperType;
    }
}

TEST(ScanningSettingSnapshot, JpegQualityOfTheCompressionRates)
{
    // Level bytes are multiples of 51, so 153 / 51 = 3 means the third entry, stored[2]. The
    // entries 2000 and -1 are unusable and make levels 102 and 204 fall back to their own
    // defaults.
    const long stored[5] = {700, 2000, 300, -1, 10};
    EXPECT_EQ(JpegQualityOfCompressLevel(51, stored), 700);
    EXPECT_EQ(JpegQualityOfCompressLevel(102, stored), 450); // above 1024: the default
    EXPECT_EQ(JpegQualityOfCompressLevel(153, stored), 300);
    EXPECT_EQ(JpegQualityOfCompressLevel(0, stored), 300);   // any other byte: rate 3
    EXPECT_EQ(JpegQualityOfCompressLevel(204, stored), 286); // missing: the default
    EXPECT_EQ(JpegQualityOfCompressLevel(255, stored), 10);
}

struct OcrCase {
    const char* what;
    QVOcrSettings settings;
    // Languages whose package counts as installed; the fallback can only be followed by comparing
    // this set with the expected language.
    std::set<int> installed;
    bool marker, searchable;
    int language;
    // False only in the rows where the profile's language 1 has no package and another language
    // replaces it.
    bool packageExist;
};

TEST(ScanningSettingSnapshot, MarkerOcrAndOcrLanguage)
{
    auto base = [] {
        QVOcrSettings s;
        s.fileFormat = 1;
        s.colorMode = 1;
        s.markerOcr = 1;
        s.searchable = 1;
        s.profileLanguage = 1;
        return s;
    };
    // Changes a fresh copy of the base settings, so each row differs from "both on" only in what
    // its lambda sets.
    auto with = [&](auto change) {
        QVOcrSettings s = base();
        change(s);
        return s;
    };
    const OcrCase cases[] = {
        {"both on", base(), {1, 10}, true, true, 1, true},
        {"JPEG file: the system language", with([](QVOcrSettings& s) { s.fileFormat = 2; }), {1, 10, 11}, false, false, 11,
         true},
        {"JPEG file: system language without package", with([](QVOcrSettings& s) { s.fileFormat = 2; }), {1, 10},
         false, false, 10, true},
        {"colour 3", with([](QVOcrSettings& s) { s.colorMode = 3; }), {1, 10}, false, true, 1, true},
        {"no package", base(), {10}, true, true, 10, false},
        {"no package, resource language", base(), {10, 11}, true, true, 11, false},
        {"application language without marker OCR",
         with([](QVOcrSettings& s) { s.extApp = true; s.extSearchableLang = 4; }), {1, 4, 10}, false, true, 4, true},
        {"application language 300 without package",
         with([](QVOcrSettings& s) { s.extApp = true; s.extSearchableLang = 300; }), {1, 10}, true, true, 1, true},
        {"errors shown", with([](QVOcrSettings& s) { s.packageErrorShown = true; }), {1, 10, 11}, false, false, 10,
         true},
    };
    for (const OcrCase& c : cases) {
        // The facts are rebuilt for each row because packageInstalled refers to that row's set.
        QVOcrLanguageFacts facts;
        facts.packageInstalled = [&](int lang) { return c.installed.count(lang) > 0; };
        // Language 4 is the one without marker support, which is why the application language row
        // loses marker OCR but keeps the searchable PDF.
        facts.supportsMarker = [](int lang) { return lang != 4; };
        // The offset of 1000 shows that iOCRLanguageID holds the engine's id and not the plain
        // language: language 11 must be stored as 1011.
        facts.engineId = [](int lang) { return lang + 1000; };
        facts.resourceLanguage = 11;
        facts.osLanguage = 11;
        QV_SCANNING_SETTING s;
        const QVOcrChoice choice = FillScanningSettingOcr(c.settings, facts, 1, &s);
        EXPECT_EQ(s.iIsDoMarkerOCR, c.marker ? 1 : 0) << c.what;
        EXPECT_EQ(s.iIsDoSearchablePDF, c.searchable ? 1 : 0) << c.what;
        EXPECT_EQ(choice.language, c.language) << c.what;
        EXPECT_EQ(s.iOCRLanguageID, c.language + 1000) << c.what;
        EXPECT_EQ(choice.languagePackageExist, c.packageExist) << c.what;
    }
}

// Every language is installed and supports marker OCR here, so a refusal can only come from the
// hardware type or the card mode.
TEST(ScanningSettingSnapshot, CardModeAndPortableModelsScanWithoutMarkerOcr)
{
    QVOcrSettings s;
    s.fileFormat = 1;
    s.markerOcr = 1;
    s.profileLanguage = 10;
    QVOcrLanguageFacts facts;
    facts.packageInstalled = [](int) { return true; };
    facts.supportsMarker = [](int) { return true; };
    QV_SCANNING_SETTING snap;
    EXPECT_TRUE(FillScanningSettingOcr(s, facts, 1, &snap).marker);
    EXPECT_FALSE(FillScanningSettingOcr(s, facts, 20, &snap).marker);
    // Card mode is read from the snapshot itself, so it has to be set there before the OCR choice
    // is made.
    snap.iCardMode = 1;
    EXPECT_FALSE(FillScanningSettingOcr(s, facts, 1, &snap).marker);
}

} // namespace
} // namespace qv::scan
