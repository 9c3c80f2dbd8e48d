// The settings of a scan start, read from the store and the extension application's file.
#include "scan/start/ScanStartSettings.h"

#include <filesystem>

#include "scan/start/ScanStartKeys.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/ExtAppKeys.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/unit/UnitConfig.h"

namespace qv::scan {
namespace {

using settings::NConfigMethods;
using namespace keys;

// The profile value is read even for an extension application, so a key that cannot be read there
// leaves ext empty and get() falls back to the profile. The fallback argument serves the profile
// side only.
QVSettingPair Pair(bool extApp, int extKey, uint32_t profileKey, long fallback = 0)
{
    QVSettingPair p;
    p.profile = ProfileInt(profileKey, fallback);
    if (extApp)
        p.ext = ExtAppInt(extKey);
    return p;
}

// An empty result means either that the target is no extension application or that its key could
// not be read; callers treat both alike and turn to the profile.
std::optional<long> ExtIf(bool extApp, int key)
{
    return extApp ? ExtAppInt(key) : std::nullopt;
}

// Counts code points by skipping continuation bytes, those of the form 10xxxxxx: a letter stored
// as C3 A9 counts once. Malformed text is counted the same way, not rejected.
size_t Utf8Chars(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

} // namespace

// A nonzero result code becomes nullopt, so a stored 0 stays distinct from a setting that could
// not be read.
std::optional<long> ExtAppInt(int key)
{
    long v = 0;
    if (settings::NExtAppConfigMethods::GetConfig(key, &v) != 0)
        return std::nullopt;
    return v;
}

// The result code is not looked at: the variable starts as the fallback, which is what comes back
// whenever the store leaves it unchanged.
long ProfileInt(uint32_t key, long fallback)
{
    long v = fallback;
    NConfigMethods::GetConfig(key, &v);
    return v;
}

// Fills only the settings; the facts about the job and the device, hardwareType included, remain
// the caller's to set. The hw argument serves just the lookup of the custom page size.
void ReadScanPropertySettings(bool extApp, uint8_t hw, QVScanPropertyInput* in)
{
    using namespace settings;
    in->extApp = extApp;
    in->colorMode = Pair(extApp, kExtColorMode, kColorMode, 1);
    in->fileFormat = Pair(extApp, kExtFormat, kFileFormat, 1);
    // The profile's format passes through a second reader that may replace it, starting from the
    // value already read. The extension application's format is not touched and still wins in
    // get().
    long format = in->fileFormat.profile;
    NConfigMethods::GetFileFormatConfig(&format);
    in->fileFormat.profile = format;
    in->resolution = Pair(extApp, kExtScanMode, kResolutions, 1);
    in->extRemoveScanMode = ExtIf(extApp, kExtRemoveScanMode);
    in->darkMode = Pair(extApp, kExtDarkMode, kDarkMode);
    in->extContentCorrection = ExtIf(extApp, kExtContentCorrection);
    in->contentsCorrectionSetting = ProfileInt(kContentsCorrectionSetting);
    in->contentsCorrectionType = ProfileInt(kContentsCorrectionType);
    in->reduceBleedThrough = Pair(extApp, kExtReduceBleed, kReduceBleedThrough);
    in->extBrightness = ExtIf(extApp, kExtBWBrightness);
    in->bwBrightnessSetting = ProfileInt(kBWBrightnessSetting);
    in->mmr2 = ProfileInt(kMMR2);
    in->textOnly = Pair(extApp, kExtTextOnly, kDocumentMode);
    in->blankSkip = Pair(extApp, kExtBlankSkip, kSkipBlankPage);
    in->highQuality = Pair(extApp, kExtHighQuality, kHighQualityImage);
    in->startScanSetting = ProfileInt(kHW400StartScanSetting);
    in->startScanTime = Pair(extApp, kExtStartScanTime, kFirstTimesScanInterval);
    in->continueScan = Pair(extApp, kExtContinueScan, kContinueScan);
    in->extContinueScanMode = ExtIf(extApp, kExtContinueScanMode);
    in->continueScanSetting = ProfileInt(kHW400ContinueScanSetting);
    in->continueScanModeProfile = ProfileInt(kHW400ContinueScanMode);
    in->timerScanTime = Pair(extApp, kExtTimerScanTime, kSecondTimesScanInterval);
    in->deskew = Pair(extApp, kExtDeskew, kKatamukiHosei);
    in->extPagesPerFile = ExtIf(extApp, kExtPDFPageDivide);
    in->fileSplit = ProfileInt(kFileSplit);
    in->splitPageNumber = ProfileInt(kSplitPageNumber, 1);
    in->paperType = Pair(extApp, kExtPaperType, kPaperType);
    in->extPaperSizeW730 = ExtIf(extApp, kExtPaperSizeW730);
    in->paperSize = Pair(extApp, kExtPaperSize, kPageSizeCode);
    // The overhead size has its own profile key and is kept beside the sheet-fed one, so the
    // choice between them is left to the code that builds the array.
    in->overheadPaperSize = ProfileInt(kPageSizeCodeW730);
    in->customSize = ProfileCustomPageSize(hw);
    in->compression = Pair(extApp, kExtCompression, kQTbl, 3);
    in->scanningSide = Pair(extApp, kExtScanningSide, kButtonDefination, 1);
    in->rotation = Pair(extApp, kExtRotation, kMukiHosei);
    in->documentUnite = Pair(extApp, kExtAutoComposite, kDocumentUnite);
    in->extMultiFeed = ExtIf(extApp, kExtMultiFeed);
    in->mixedPaperSize = ProfileInt(kMixedPaperSizeScan);
    in->mixedPaperSizeMultifeed = ProfileInt(kMixedPaperSizeScanMultifeed);
    in->bookDivideType = Pair(extApp, kExtBookDivide, kBookDivideType);
    in->multiCrop = Pair(extApp, kExtMultiCrop, kMultiCrop);
    // This setting and the next share one profile key but have separate extension keys, so they
    // can differ only when an extension application supplies at least one of them.
    in->multiPreCorrection = Pair(extApp, kExtMultiPre, kPreCorrection);
    in->bookPreCorrection = Pair(extApp, kExtBookPre, kPreCorrection);
}

// Extension and profile values are returned side by side without choosing between them. Unset
// profile sizes and mode start at 1, the custom code at 0.
QVCarrierSheetSources ReadCarrierSheetSources(bool extApp)
{
    using namespace settings;
    QVCarrierSheetSources s;
    s.extApp = extApp;
    s.extMode = ExtIf(extApp, kExtCarrierSheetMode);
    s.extSpread = ExtIf(extApp, kExtCarrierSpreadSize);
    s.extSeparate = ExtIf(extApp, kExtCarrierSeparateSize);
    s.profile.processMode = ProfileInt(kCSProcessMode, 1);
    s.profile.spreadSize = ProfileInt(kCSPageSizeCode, 1);
    s.profile.separateSize = ProfileInt(kCSSepaPageSizeCode, 1);
    s.profile.customCode = ProfileInt(kCSCustomPagesizeCode);
    return s;
}

QVOcrSettings ReadOcrSettings(bool extApp)
{
    using namespace settings;
    QVOcrSettings s;
    s.extApp = extApp;
    // Settles extension against profile at once, unlike the property array's input, which carries
    // both values onward.
    auto pick = [&](int extKey, uint32_t profileKey, long fallback = 0) {
        return Pair(extApp, extKey, profileKey, fallback).get();
    };
    // Kept apart from the profile language because ChooseMarkerAndOcrLanguage tests it before
    // letting it replace that language.
    s.extSearchableLang = ExtIf(extApp, kExtSearchableLang);
    s.profileLanguage = ProfileInt(kPDFLagOcr, 10);
    s.markerOcr = pick(kExtMarkerOCR, kDoMarkerOCR);
    s.colorMode = pick(kExtColorMode, kColorMode, 1);
    long format = ProfileInt(kFileFormat, 1);
    NConfigMethods::GetFileFormatConfig(&format);
    s.fileFormat = ExtIf(extApp, kExtFormat).value_or(format);
    s.searchable = pick(kExtSearchable, kPDFSearchable);
    s.rotation = pick(kExtRotation, kMukiHosei);
    s.firstPageOcr = pick(kExtOcrPage, kPDFPageOcr);
    s.markerMode = pick(kExtMarkerMode, kMarkerMode);
    const long split = ProfileInt(kFileSplit);
    // 9999 pages per file means that no split was asked for; the stored page number is then not
    // even read.
    const long splitPages = split ? ProfileInt(kSplitPageNumber, 1) : 9999;
    // A readable extension value replaces both results: 5 gives 5 and 5, 0 gives 9999 and 0.
    // Without it, a profile split setting of 1 with 5 pages gives pagesPerFile 5 and pageSplit 1.
    if (const std::optional<long> divide = ExtIf(extApp, kExtPDFPageDivide)) {
        s.pagesPerFile = *divide == 0 ? 9999 : *divide;
        s.pageSplit = *divide;
    } else {
        s.pagesPerFile = splitPages;
        s.pageSplit = split;
    }
    return s;
}

void ReadSnapshotSettings(bool extApp, uint8_t hw, QVSnapshotInput* in)
{
    in->hardwareType = hw;
    // The five rates lie under consecutive keys, 67 to 71. An unset one becomes -1, which
    // JpegQualityOfCompressLevel takes as out of range and replaces with its default.
    for (int i = 0; i < 5; ++i)
        in->compressRates[i] = ProfileInt(kCompressRate1 + uint32_t(i), -1);
    // FillScanningSettingFromProperties applies the same ranges to decide which field receives
    // this value, so the two tests must change together. Only the profile key depends on the
    // family; the extension key is the same for both.
    const bool portable = (hw >= 30 && hw <= 39) || hw >= 170;
    in->continueScan = Pair(extApp, kExtContinueScan, portable ? kContinueScanForJ2180 : kContinueScan).get();
    // Zeroed first, so the three values are defined even when the unit settings cannot be opened.
    // The close belongs inside the branch, paired with a successful open.
    in->unitProcessMode = in->unitPageSizeCode = in->unitSepaPageSizeCode = 0;
    if (settings::UnitConfig::OpenConfig() == 0) {
        settings::UnitConfig::GetConfig(settings::kUniteProcessMode, &in->unitProcessMode);
        settings::UnitConfig::GetConfig(settings::kUnitePageSizeCode, &in->unitPageSizeCode);
        settings::UnitConfig::GetConfig(settings::kUniteSepaPageSizeCode, &in->unitSepaPageSizeCode);
        settings::UnitConfig::CloseConfig();
    }
}

bool IsSafeConfiguredName(const std::string& name, size_t extensionLength)
{
    // Must come before the next test, since front() on an empty string is undefined.
    if (name.empty())
        return true;
    if (name.front() == '.' || name.find_first_of("/:") != std::string::npos)
        return false;
    // Both limits are needed: 100 characters of three bytes each with an extension of 4 make 104
    // characters, which passes, but 304 bytes, which fails. The extension length enters both sums,
    // so it is taken as one byte per character.
    return Utf8Chars(name) + extensionLength <= 239 && name.size() + extensionLength <= 254;
}

bool IsSafeConfiguredFolder(const std::string& folder)
{
    const std::filesystem::path path(folder);
    if (!path.is_absolute())
        return false;
    // Walking the relative part leaves the root out of the component tests. A trailing slash
    // yields an empty last component, which passes. The check works on the text alone and does not
    // ask whether the folder exists.
    for (const std::filesystem::path& part : path.relative_path()) {
        const std::string name = part.string();
        if (name == "." || name == ".." || name.find(':') != std::string::npos || name.size() > 255)
            return false;
    }
    return true;
}

} // namespace qv::scan
