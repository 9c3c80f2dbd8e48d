// The scan-settings snapshot of a starting scan.
#include "scan/start/ScanningSettingSnapshot.h"

#include "scan/start/PaperSizes.h"
#include "scan/start/ScanPropertyArray.h"

namespace qv::scan {
namespace {

bool InRange(long v, long lo, long hi) { return v >= lo && v <= hi; }

// Tries the preferred language, then the resource language, and ends at 10 without asking whether
// that one is installed. With no packageInstalled callback nothing counts as installed, so the
// answer is 10.
int FallbackLanguage(const QVOcrLanguageFacts& f, int preferred)
{
    if (f.packageInstalled && f.packageInstalled(preferred))
        return preferred;
    if (f.packageInstalled && f.packageInstalled(f.resourceLanguage))
        return f.resourceLanguage;
    return 10;
}

} // namespace

// Turns the compression byte into a rate number from 1 to 5 and looks up the stored quality. Bytes
// not listed, 0 included, use rate 3. For example, 102 selects rate 2: a stored 600 is returned as
// it is, while -1 gives the default 450.
int32_t JpegQualityOfCompressLevel(uint8_t level, const long (&rates)[5])
{
    static constexpr int32_t kDefaults[5] = {788, 450, 389, 286, 0};
    int rate = 3;
    switch (level) {
    case 51: rate = 1; break;
    case 102: rate = 2; break;
    case 204: rate = 4; break;
    case 255: rate = 5; break;
    default: break;
    }
    const long stored = rates[rate - 1];
    // A stored 0 is within range and is kept; only values below 0 or above 1024 fall back.
    return stored < 0 || stored > 1024 ? kDefaults[rate - 1] : static_cast<int32_t>(stored);
}

// Copies the property values first, then derives further fields from what was copied, so the loop
// has to stay ahead of the rest. A property absent from the array leaves its field as the caller
// had it, so out must arrive initialised. With null props the derived fields are still computed.
void FillScanningSettingFromProperties(const QV_PROP* props, uint8_t count, const QVSnapshotInput& in,
                                       QV_SCANNING_SETTING* out)
{
    if (!out)
        return;
    const bool H = IsOverheadType(in.hardwareType);
    for (uint8_t i = 0; props && i < count; ++i) {
        const QV_PROP& p = props[i];
        const int32_t b = PropertyByte(p);
        switch (p.id) {
        case kPropScanFace: out->iScanMode = b == 3 ? 1 : 2; break;
        case kPropPageSizeCode: out->iPageSizeCode = PropertyWord(p); break;
        case kPropMixedPaperSize: out->iMultiFeed = PropertyWord(p); break;
        // The property counts colour modes from 0 and the snapshot from 1, so 0 is stored as 1.
        // The OCR rules below test the setting's own number, not this property.
        case kPropColorMode: out->iColorMode = b + 1; break;
        case kPropMonoLevel: out->iMonoLevel = b; break;
        case kPropGammaConvType: out->iMojikukiri = b; break;
        case kPropBlankSkip: out->iBlankSkip = b; break;
        case kPropDirectionAdjust: out->iKatamukihosei = b; break;
        case kPropSenmeiHosei: out->iSenmeiHosei = b; break;
        case kPropReduceBleedThrough: out->iReduceBleedThrough = b; break;
        case kPropDarkMode: out->iDarkMode = b; break;
        case kPropContentsCorrection: out->iContentsCorrection = b; break;
        case kPropFileFormat: out->iFileFormat = b; break;
        case kPropCompressLevel: out->iCompressQTbl = JpegQualityOfCompressLevel(static_cast<uint8_t>(b), in.compressRates); break;
        // The property only triggers the copy; the number stored is the resolution setting from
        // the input.
        case kPropResoMode: out->iResolution = static_cast<int32_t>(in.resolutionSetting); break;
        case kPropBizCardCompressLevel: out->iCMCompressQTbl = b; break;
        case kPropTallovexApp: out->iCardMode = b; break;
        case kPropMultiCrop: out->iMultiCrop = b; break;
        case kPropPaperType: out->iPaperType = b; break;
        case kPropBookDivideType: out->iBookDivideType = b; break;
        case kPropMultiPreCorrection: out->iMultiPreCorrection = H ? b : 0; break;
        case kPropBookPreCorrection: out->iBookPreCorrection = H ? b : 0; break;
        case kPropStartScanSetting: out->iStartScanSetting = b; break;
        case kPropStartScanTime: out->iStartScanTime = b; break;
        case kPropContinueScanSetting: out->iContinueScanSetting = b; break;
        case kPropContinueScanMode: out->iContinueScanMode = b; break;
        case kPropContinueScanTime: out->iContinueScanTime = b; break;
        case kPropMukihoseiMode: out->iMukihoseiMode = b; break;
        case kPropDocuniteMode: out->iDocuniteMode = b; break;
        default: break;
        }
    }
    // Paper type 2 takes its crop mode from the book division: 2 gives 4, 1 gives 3, anything else
    // 2. Other paper types depend on multi-crop alone and give 1 or 0.
    if (out->iPaperType == 2)
        out->iCropModeForPlist = out->iBookDivideType == 2 ? 4 : out->iBookDivideType == 1 ? 3 : 2;
    else
        out->iCropModeForPlist = out->iMultiCrop == 1 ? 1 : 0;
    out->iDoContentsCorrection = 0;
    out->iConfirmWindowStatus = 0;
    if (H) {
        const int32_t cc = out->iContentsCorrection;
        // Value 1 applies to paper type 1, value 2 to paper type 2, and 3 to both. So paper type 2
        // with correction 1 gives 0, with correction 3 gives 1.
        out->iDoContentsCorrection =
            (out->iPaperType == 1 && (cc == 1 || cc == 3)) || (out->iPaperType == 2 && (cc == 2 || cc == 3)) ? 1 : 0;
        if (out->iPaperType == 0)
            out->iConfirmWindowStatus = 1;
        else if (out->iPaperType == 1 && out->iMultiPreCorrection == 1)
            out->iConfirmWindowStatus = 2;
        else if (out->iPaperType == 2 && out->iBookPreCorrection == 1)
            out->iConfirmWindowStatus = 3;
    }
    out->iSeletedOrganize = in.selectedOrganize ? 1 : 0;
    // Exactly one of the two continue fields receives the setting and the other is zeroed. Outside
    // this family a book-mode scan forces 1 whatever the setting says.
    const bool portableFamily = InRange(in.hardwareType, 30, 39) || in.hardwareType >= 170;
    const int32_t cont = static_cast<int32_t>(in.continueScan);
    out->iContinue4J2180 = portableFamily ? cont : 0;
    out->iContinueScan = portableFamily ? 0 : (in.bookModeScan ? 1 : cont);
    out->iEScanMode = in.eScan ? 1 : 0;
    out->iUintProcessMode = static_cast<int32_t>(in.unitProcessMode);
    out->iUintProcessPageSize = static_cast<int32_t>(in.unitProcessMode == 1 ? in.unitPageSizeCode : in.unitSepaPageSizeCode);
    out->iRename = 0;
}

QVOcrChoice ChooseMarkerAndOcrLanguage(const QVOcrSettings& s, const QVOcrLanguageFacts& facts)
{
    QVOcrChoice c;
    auto installed = [&](long lang) { return facts.packageInstalled && facts.packageInstalled(static_cast<int>(lang)); };
    long lang = s.profileLanguage;
    // An extension language above 16 is taken only if its package is installed; otherwise the
    // profile's stays. One up to 16 is taken unchecked here and meets the general test below: an
    // uninstalled 5 clears languagePackageExist and gives way to the resource language or 10.
    if (s.extApp && s.extSearchableLang && !(*s.extSearchableLang > 16 && !installed(*s.extSearchableLang)))
        lang = *s.extSearchableLang;
    if (!installed(lang)) {
        c.languagePackageExist = false;
        lang = installed(facts.resourceLanguage) ? facts.resourceLanguage : 10;
    }
    c.language = static_cast<int>(lang);
    c.marker = s.markerOcr != 0;
    // Marker support is held against the language only when that language is installed. With no
    // supportsMarker callback, an installed language counts as unsupported.
    const bool noMarkerLanguage = installed(lang) && !(facts.supportsMarker && facts.supportsMarker(c.language));
    if (noMarkerLanguage || s.fileFormat == 2 || s.colorMode == 3 || s.colorMode == 4)
        c.marker = false;
    c.searchable = s.searchable != 0;
    return c;
}

// Narrows the choice made above and writes it out. It reads iCardMode and iPaperType from out, so
// FillScanningSettingFromProperties has to run on the same record first.
QVOcrChoice FillScanningSettingOcr(const QVOcrSettings& s, const QVOcrLanguageFacts& facts, uint8_t hardwareType,
                                   QV_SCANNING_SETTING* out)
{
    QVOcrChoice c = ChooseMarkerAndOcrLanguage(s, facts);
    if (s.fileFormat != 1 || s.colorMode == 3 || s.colorMode == 4 || hardwareType == 20 || hardwareType == 21 ||
        (out && out->iCardMode == 1))
        c.marker = false;
    if (s.fileFormat != 1)
        c.searchable = false;
    // Tested after both switches have their restricted values: once neither needs the chosen
    // language, the system's language is preferred instead.
    if (!c.marker && !c.searchable)
        c.language = FallbackLanguage(facts, facts.osLanguage);
    // Comes last so that it overrides all earlier decisions, the language included.
    if (s.packageErrorShown) {
        c.marker = c.searchable = false;
        c.language = 10;
    }
    // A null record skips only the writing; the caller still gets the full choice.
    if (!out)
        return c;
    out->iSearchablePDFMode = static_cast<int32_t>(s.firstPageOcr);
    out->iOCRMode = static_cast<int32_t>(s.markerMode);
    out->iPageSplitCnt = static_cast<int32_t>(s.pagesPerFile);
    out->iPageCntSplit = static_cast<int32_t>(s.pageSplit);
    out->iResourceID = s.appLanguage;
    out->iIsDoMarkerOCR = c.marker ? 1 : 0;
    out->iIsDoSearchablePDF = c.searchable ? 1 : 0;
    out->iOCRLanguageID = facts.engineId ? facts.engineId(c.language) : c.language;
    // Rotation is dropped for paper type 2 on overhead devices, even when the setting asks for it.
    out->iIsDoMukihosei = s.rotation != 0 && !(IsOverheadType(hardwareType) && out->iPaperType == 2) ? 1 : 0;
    out->bIsEnglishVersion = s.englishVersion ? 1 : 0;
    return c;
}

} // namespace qv::scan
