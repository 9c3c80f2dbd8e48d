// The 39 device properties of a scan, in the order the devices expect them.
#include "scan/start/ScanPropertyArray.h"

#include <algorithm>
#include <cstring>

#include "core/util/Units.h"
#include "scan/start/EScanRules.h"

namespace qv::scan {
namespace {

// Both ends are inclusive, so InRange(hw, 30, 39) accepts 30 and 39.
bool InRange(long v, long lo, long hi) { return v >= lo && v <= hi; }

// Types that always scan the front side only.
bool FrontOnlyType(unsigned hw) { return InRange(hw, 30, 39) || InRange(hw, 40, 149) || hw >= 170; }
// Types that feed mixed sizes with their own multi-feed choice.
bool MultiFeedChoiceType(unsigned hw) { return InRange(hw, 14, 19) || InRange(hw, 154, 161); }

// Fills the caller's array from the front, one entry per call, so the order of the calls is the
// order the device sees. No bound is checked here: the array needs room for the 39 entries that
// MakeScanPropertyArray writes.
class PropWriter {
public:
    explicit PropWriter(QV_PROP* props) : m_props(props) {}
    void Byte(uint16_t id, long v) { Put(id, static_cast<uint8_t>(v)); }
    void Word(uint16_t id, long v) { Put(id, static_cast<uint16_t>(v)); }
    void Double(uint16_t id, double v) { Put(id, v); }
    uint8_t Count() const { return m_count; }

private:
    template <typename T>
    void Put(uint16_t id, T v)
    {
        QV_PROP& p = m_props[m_count++];
        // A byte or word covers just the start of the value field, so the whole entry is cleared
        // first to keep old memory out of the rest.
        std::memset(&p, 0, sizeof p);
        p.id = id;
        // The size of T decides how many bytes are stored, in the machine's own byte order. A
        // reader has to use the same width as the Byte, Word or Double call that wrote the entry.
        std::memcpy(p.value.bytes, &v, sizeof v);
    }
    QV_PROP* m_props;
    uint8_t m_count = 0;
};

// The resolution setting r.
long ResolutionSetting(const QVScanPropertyInput& in, bool card)
{
    long r = in.resolution.get();
    // An outside application that gave a scan mode but no resolution of its own gets the code
    // recalculated from that mode, with a separate rule for eScan.
    if (in.extApp && !in.resolution.ext && in.extRemoveScanMode)
        r = in.eScan ? UseResolutionCodeForEScan(*in.extRemoveScanMode, r) : UseResolutionCode(*in.extRemoveScanMode, r);
    // Leaves before the two rules below, so neither of them can turn an eScan resolution into 5.
    if (in.eScan)
        return r;
    // Card mode does not keep setting 4 (600 dpi). It becomes 5, which is written as 300 dpi with
    // the automatic resolution entry set to 1.
    if (card && r == 4)
        r = 5;
    const long first = in.firstConnectType;
    if ((InRange(first, 0, 13) || InRange(first, 20, 29)) && in.quickMenu && in.linked)
        r = 5;
    return r;
}

// Entry 20; 0 when the paper-size setting is out of range.
uint32_t PageSizeCode(const QVScanPropertyInput& in, bool card, long paperType, QVScanPropertyOutcome* out, long* p)
{
    uint32_t code = 0;
    // Types below 40 and the overhead types number their paper sizes differently, so the raw
    // setting also goes back through p. The caller needs it to recognise the custom size.
    if (in.hardwareType < 40) {
        *p = in.paperSize.get();
        if (card)
            code = (*p == 8 && in.langId != 0) || (*p == 10 && in.langId == 0) ? kPageBusinessCard : kPageAuto;
        else
            code = SheetFedPageSizeCode(*p, in.langId);
    } else {
        *p = in.overheadPaperSize;
        // The outside size replaces the stored one unless it is 3 or more and the paper type is
        // not 1. With paper type 2, a value of 2 is taken but a value of 5 is ignored.
        if (in.extApp && in.extPaperSizeW730 && !(*in.extPaperSizeW730 >= 3 && paperType != 1))
            *p = *in.extPaperSizeW730;
        if (card) {
            code = *p == 2 ? kPageOverheadAuto2 : kPageOverheadAuto1;
            if ((*p == 11 && in.langId != 0) || (*p == 14 && in.langId == 0))
                code = kPageBusinessCard;
        } else {
            code = OverheadPageSizeCode(*p, in.langId);
            // Fixed sizes, those above 2, hold for paper type 1; other types fall back to
            // automatic. The test for 0 keeps an unknown size from being turned into a valid code.
            if (code != 0 && paperType != 1 && *p > 2)
                code = kPageOverheadAuto1;
        }
    }
    // Has to come before the book and long-page overrides, which would otherwise hide an
    // out-of-range setting behind a valid code.
    if (code == 0)
        return 0;
    if (in.bookModeScan)
        code = kPageOverheadAuto1;
    // A fresh scan takes long-page mode from the long press and records it in the outcome. A
    // resumed scan relies on the flag carried in from before, and applies it for the listed types
    // alone. Either way the long code replaces the book code set above.
    if (!in.resumed) {
        if (in.longPress) {
            out->longPageSizeScan = true;
            code = kPageLong;
        }
    } else if (in.longPageSizeScan && (InRange(in.hardwareType, 14, 19) || InRange(in.hardwareType, 22, 30))) {
        code = kPageLong;
    }
    return code;
}

} // namespace

uint8_t MonoLevelOfBrightness(long b)
{
    // Clamping keeps the result within a byte. Steps of 23 around 138 give 23 for -5, 138 for 0
    // and 230 for 4; 5 would give 253 and is raised to the full 255.
    b = std::clamp(b, -5L, 5L);
    return b == 5 ? 255 : static_cast<uint8_t>(138 + 23 * b);
}

uint16_t DpiOfResolution(long setting)
{
    switch (setting) {
    case 1: return 150;
    case 2: return 200;
    case 4: return 600;
    default: return 300; // 3, 5 and anything the rules leave open
    }
}

uint8_t CompressLevelOfSetting(long setting)
{
    // Spreads 1..5 evenly over the byte: 1 gives 51, 3 gives 153 and 5 gives 255. Any other
    // setting gives 0.
    return InRange(setting, 1, 5) ? static_cast<uint8_t>(51 * setting) : 0;
}

// Works in two stages: the settings are first resolved and checked, then the entries are written
// in order. Returns 0 on success. On an error the count is 0, if count was given, while props and
// outcome stay untouched.
QVResult MakeScanPropertyArray(const QVScanPropertyInput& in, int scanType, QV_PROP* props, uint8_t* count,
                               QVScanPropertyOutcome* outcome)
{
    if (count)
        *count = 0;
    if (!props || !count || !outcome)
        return kQVErrScanSetting;
    // Results collect in a local copy, because PageSizeCode may already change it before its code
    // is found acceptable.
    QVScanPropertyOutcome out;
    out.longPageSizeScan = in.longPageSizeScan;
    const unsigned hw = in.hardwareType;
    const bool H = IsOverheadType(hw);
    const bool card = in.cardMode && !in.eScan; // the eScan array knows no card mode

    // Checks first, so that a refused array changes nothing.
    const long compression = in.compression.get();
    if (in.eScan ? !InRange(compression, 1, 4) : !InRange(compression, 1, 5))
        return kQVErrScanSetting;
    // 3 stands for both sides and 1 for the front. Scan types 1 and 2 force one of them, and type
    // 0 follows the scanning-side setting.
    int side = 0;
    if (scanType == 1)
        side = 3;
    else if (scanType == 2)
        side = 1;
    else if (scanType == 0)
        side = in.scanningSide.get() == 2 ? 1 : 3;
    else
        return kQVErrScanSetting;
    // Comes after the scan type is resolved, so these devices get the front side even when both
    // sides were requested.
    if (FrontOnlyType(hw))
        side = 1;

    long colour = in.colorMode.get();
    const long format = in.fileFormat.get();
    if (!in.eScan && in.extApp && colour == 3 && format == 2)
        colour = 1;
    const long r = ResolutionSetting(in, card);
    // eScan knows two resolutions here: setting 3 gives 300 dpi and everything else 200.
    const uint16_t dpi = in.eScan ? (r == 3 ? 300 : 200) : DpiOfResolution(r);

    // Later rules win: the profile value, then the outside application's, then card mode, then
    // book mode. The outside paper type counts from one lower, so its 0 becomes 1. PageSizeCode
    // depends on the result, so this has to be settled first.
    long paperType = in.paperType.profile;
    if (in.extApp && in.paperType.ext)
        paperType = *in.paperType.ext + 1;
    else if (in.extApp && in.extPaperSizeW730 && *in.extPaperSizeW730 >= 3)
        paperType = 1;
    if (card)
        paperType = 1;
    if (in.bookModeScan)
        paperType = 2;

    long p = 0;
    const uint32_t code = PageSizeCode(in, card, paperType, &out, &p);
    if (code == 0)
        return kQVErrScanSetting;

    PropWriter w(props);
    // 1..3: colour and resolution.
    w.Byte(kPropColorMode, colour - 1);
    w.Word(kPropScanResX, dpi);
    w.Word(kPropScanResY, dpi);
    // 4..8: overhead image options and the black-and-white threshold.
    const long dark = !in.eScan && H && colour == 2 ? in.darkMode.get() : 0;
    w.Byte(kPropDarkMode, dark);
    // 0 means no correction. The stored type is shifted up by one to leave room for that, so type
    // 0 is written as 1, while the outside application's value is used unshifted.
    long contents = 0;
    if (H) {
        if (in.extApp && in.extContentCorrection)
            contents = *in.extContentCorrection;
        else if (in.contentsCorrectionSetting == 1)
            contents = in.contentsCorrectionType + 1;
    }
    w.Byte(kPropContentsCorrection, contents);
    w.Byte(kPropReduceBleedThrough, in.eScan || dark == 1 ? 0 : in.reduceBleedThrough.get());
    long brightness = 0;
    if (in.extApp && in.extBrightness)
        brightness = *in.extBrightness;
    else if (in.bwBrightnessSetting == 1)
        brightness = in.mmr2;
    // eScan gets the fixed level 138, the same as brightness 0 gives.
    w.Byte(kPropMonoLevel, in.eScan ? 138 : MonoLevelOfBrightness(brightness));
    w.Byte(kPropGammaConvType, in.eScan || dark == 1 ? 0 : in.textOnly.get());
    // 9..15: blank pages, image quality, timed and continued scanning of the overhead scanner.
    w.Byte(kPropBlankSkip, H ? 0 : in.blankSkip.get());
    w.Byte(kPropSenmeiHosei, H ? in.highQuality.get() : 0);
    long startSetting = 0;
    if (H)
        startSetting = in.extApp && in.startScanTime.ext ? (*in.startScanTime.ext != 0 ? 1 : 0) : in.startScanSetting;
    w.Byte(kPropStartScanSetting, startSetting);
    w.Byte(kPropStartScanTime, H && startSetting == 1 ? in.startScanTime.get() : 0);
    // The outside mode packs switch and mode into one number: 0 is off, 1 is on with mode 0, 2 is
    // on with mode 1. Book mode overrides both and forces mode 1.
    long contSetting = 0, contMode = 0;
    if (H) {
        if (in.continueScan.get() == 1)
            contSetting = in.extApp && in.extContinueScanMode ? (*in.extContinueScanMode != 0 ? 1 : 0)
                                                             : in.continueScanSetting;
        if (in.bookModeScan)
            contSetting = 1;
        if (contSetting == 1) {
            contMode = in.extApp && in.extContinueScanMode && *in.extContinueScanMode != 0 ? *in.extContinueScanMode - 1
                                                                                           : in.continueScanModeProfile;
            if (in.bookModeScan)
                contMode = 1;
        }
        // Camera detection switches the setting off but leaves contMode at 1, so the mode entry
        // still says 1 while out.scanMode becomes 0.
        if (contMode == 1 && in.cameraDetect)
            contSetting = 0;
    }
    w.Byte(kPropContinueScanSetting, contSetting);
    w.Byte(kPropContinueScanMode, contMode);
    w.Byte(kPropContinueScanTime, H && contSetting == 1 && contMode == 0 ? in.timerScanTime.get() : 0);
    // Sums up the two values as 0 for off, 1 for the timer mode and 2 for the other mode. A
    // resumed scan does not assign these three fields.
    if (!in.resumed) {
        out.scanMode = contSetting == 0 ? 0 : contMode == 0 ? 1 : 2;
        out.checkTurnedPage = *out.scanMode == 2;
        out.prepareTurnCamera = *out.scanMode == 2;
    }
    // 16..19: skew, file format and split, paper type.
    w.Byte(kPropDirectionAdjust, in.deskew.get());
    w.Byte(kPropFileFormat, format);
    long fileSplit = in.fileSplit, splitPages = in.splitPageNumber;
    if (card) {
        // Each card is one file: both sides or the front alone.
        out.cardSplitPages = true;
        out.cardSplitPageNumber = side == 3 ? 2 : 1;
        fileSplit = 1;
        splitPages = out.cardSplitPageNumber;
    }
    // 9999 is the value for an unsplit file. The outside application's count comes first, with 0
    // also meaning unsplit; then the split setting, which card mode has replaced with 1 or 2
    // pages.
    long pagesPerFile = 9999;
    if (in.extApp && in.extPagesPerFile)
        pagesPerFile = *in.extPagesPerFile == 0 ? 9999 : *in.extPagesPerFile;
    else if (fileSplit)
        pagesPerFile = splitPages;
    w.Word(kPropPagesPerFile, pagesPerFile);
    w.Byte(kPropPaperType, paperType);
    // 20..22: page size and the custom size in inches.
    w.Word(kPropPageSizeCode, code);
    double width = 0, length = 0;
    // The raw setting for a custom size is 15 on overhead types and 11 on the others. For every
    // other size, width and length are written as 0.
    const bool customPosition = H ? p == 15 : p == 11;
    if (code == kPageCustom && customPosition) {
        if (in.customSize) {
            width = in.customSize->first;
            length = in.customSize->second;
            // The conversion must precede the limits below, which are in inches.
            if (in.customSize->unit == 1) {
                width = GetInch(width);
                length = GetInch(length);
            }
        }
        // Raises small custom sizes to 2 inches, except on the types listed. A missing custom size
        // counts as 0 by 0 and is raised too.
        if (!(InRange(hw, 30, 39) || H || hw >= 170) && (width < 2.0 || length < 2.0)) {
            width = std::max(width, 2.0);
            length = std::max(length, 2.0);
            out.supportCustSize = 1;
        }
        // If both limits apply, the 2 set here replaces the 1 from above: 1.5 by 15 inches becomes
        // 2.0 by 14.17 with supportCustSize 2.
        if (!H && (width > 8.5 || length > 14.17)) {
            width = std::min(width, 8.5);
            length = std::min(length, 14.17);
            out.supportCustSize = 2;
        }
    }
    // Overhead types take the two sides swapped, so the length goes into the width entry and the
    // width into the length entry.
    w.Double(kPropCustPageWidth, H ? length : width);
    w.Double(kPropCustPageLength, H ? width : length);
    // 23..25: compression.
    w.Byte(kPropCompressType, 1);
    w.Byte(kPropCompressLevel, CompressLevelOfSetting(compression));
    w.Byte(kPropBizCardCompressLevel, !in.eScan && in.cardCompressValid ? in.cardCompressLevel : 0);
    // 26..29: side, rotation, document unite.
    w.Byte(kPropScanFace, side);
    const long rotation = in.rotation.get();
    // Rotation is dropped for books on overhead types. The switch and the mode are separate
    // entries: rotation 0 writes 0 and 1, rotation 1 writes 1 and 0, rotation 3 writes 1 and 2.
    const bool rotate = rotation != 0 && !(H && paperType == 2);
    w.Byte(kPropInclinationAdjust, rotate ? 1 : 0);
    w.Byte(kPropMukihoseiMode, rotate ? rotation - 1 : 1);
    const bool uniteType = InRange(hw, 31, 39) || hw == 171 || hw == 172;
    w.Byte(kPropDocuniteMode, uniteType && code == kPageAuto ? in.documentUnite.get() : 0);
    // 30: mixed sizes and multi-feed.
    long m = 0;
    // A value of 2 from outside is kept for types with their own multi-feed choice; other types
    // fall back to the stored mixed-size setting.
    if (in.extApp && in.extMultiFeed) {
        m = *in.extMultiFeed;
        if (m == 2 && !MultiFeedChoiceType(hw))
            m = in.mixedPaperSize;
    } else {
        m = MultiFeedChoiceType(hw) ? in.mixedPaperSizeMultifeed : in.mixedPaperSize;
    }
    // These cases are written as 1 whatever m says. A 2 gets through only on a multi-feed choice
    // type while needMultiFeedWindow is set.
    const bool mixedOne = out.longPageSizeScan || InRange(hw, 30, 39) || hw >= 170 || H ||
                          (m == 2 && !MultiFeedChoiceType(hw)) || (m == 2 && !in.needMultiFeedWindow);
    w.Word(kPropMixedPaperSize, mixedOne ? 1 : m);
    // 31..33: document mode, automatic resolution, card application.
    w.Byte(kPropDocumentMode, card ? 1 : in.quickMenu ? 2 : 0);
    // Tells the device that setting 5 was meant, since the dpi entries hold 300 for both 3 and 5.
    w.Byte(kPropResoMode, !in.eScan && r == 5 ? 1 : 0);
    w.Byte(kPropTallovexApp, card ? 1 : 0);
    // 34..37: book division, multi-crop and pre-corrections of the overhead scanner's sizes.
    const bool overheadAuto = code == kPageOverheadAuto1 || code == kPageOverheadAuto2;
    const bool preCorrection = !in.eScan || in.preCorrectionForEScan;
    w.Byte(kPropBookDivideType, in.bookDivideType.get());
    w.Byte(kPropMultiCrop, (paperType == 0 || paperType == 1) && overheadAuto ? in.multiCrop.get() : 0);
    w.Byte(kPropMultiPreCorrection, paperType == 1 && overheadAuto && preCorrection ? in.multiPreCorrection.get() : 0);
    w.Byte(kPropBookPreCorrection, paperType == 2 && overheadAuto && preCorrection ? in.bookPreCorrection.get() : 0);
    // 38, 39: eScan support of the device, eScan mode.
    w.Byte(kPropDeviceInformation, in.deviceSupportsEScan ? 1 : 0);
    w.Byte(kPropEScanMode, in.eScan ? 1 : 0);

    // The outcome reports the values after all adjustments, which can differ from the settings:
    // card mode with resolution 4 reports 5.
    out.colorMode = static_cast<int>(colour);
    out.resolution = static_cast<int>(r);
    out.scanSide = side;
    out.pageSizeCode = code;
    *count = w.Count();
    *outcome = out;
    return 0;
}

// Returns a pointer into the caller's array, so it is valid as long as that array is. A null
// array, a count of 0 or an unknown id gives nullptr, which callers must check before reading a
// value.
const QV_PROP* FindProperty(const QV_PROP* props, uint8_t count, uint16_t id)
{
    for (uint8_t i = 0; props && i < count; ++i)
        if (props[i].id == id)
            return &props[i];
    return nullptr;
}

uint8_t PropertyByte(const QV_PROP& p) { return p.value.bytes[0]; }

// Copies the bytes rather than casting the pointer, which avoids alignment and aliasing trouble.
// Meant for entries written with Word; after Byte the second byte is the cleared 0.
uint16_t PropertyWord(const QV_PROP& p)
{
    uint16_t v;
    std::memcpy(&v, p.value.bytes, sizeof v);
    return v;
}

// Needs an entry written with Double, as the custom width and length are; the bytes of a shorter
// entry would not form the number that was stored.
double PropertyDouble(const QV_PROP& p)
{
    double v;
    std::memcpy(&v, p.value.bytes, sizeof v);
    return v;
}

} // namespace qv::scan
