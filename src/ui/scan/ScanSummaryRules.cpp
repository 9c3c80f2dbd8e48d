/*
 * Turns the scan settings into the text lines of a summary. BuildSummary first collects numeric
 * codes, either from the plain settings or from an extension's values with the plain settings as
 * fallback. It then adjusts codes that do not go together, and last maps them to localization keys
 * and texts. That order matters, since the texts must come from the adjusted codes. No state is
 * kept between calls.
 */
#include "ui/scan/ScanSummaryRules.h"

#include "core/Localization.h"
#include "ui/scan/ScanWindowRules.h"

namespace qv::ui {
namespace {

// Size codes count from 1 and depend on the language row: code 4 is A4 for language id 0 but A6
// for the others. The null entry sits where custom code 11 would fall, which has no key.
constexpr const char* kSheetFedNames[2][11] = {
    // language id 0
    {"PageSzCodeAuto", "PageSzCodeLetter", "PageSzCodeLegal", "PageSzCodeA4", "PageSzCodeA5", "PageSzCodeA6",
     "PageSzCodeB5", "PageSzCodeB6", "PageSzCodePostCard", "PageSzCodeBusinessCard", nullptr},
    // other language ids
    {"PageSzCodeAuto", "PageSzCodeA4", "PageSzCodeA5", "PageSzCodeA6", "PageSzCodeB5", "PageSzCodeB6",
     "PageSzCodePostCard", "PageSzCodeBusinessCard", "PageSzCodeLetter", "PageSzCodeLegal", nullptr},
};
// Same layout with 14 named sizes, so the null entry stands at custom code 15. Code 6 is A3 in the
// first row and A6 in the second.
constexpr const char* kOverheadNames[2][15] = {
    {"PageSzCodeAutoMaxArea", "PageSzCodeAutoECO", "PageSzCodeLetterW730", "PageSzcodeDoubleLetter",
     "PageSzCodeLegalW730", "PageSzCodeA3", "PageSzCodeA4W730", "PageSzCodeA5W730", "PageSzCodeA6W730",
     "PageSzCodeB4", "PageSzCodeB5W730", "PageSzCodeB6W730", "PageSzCodePostCardW730", "PageSzCodeBusinessCard",
     nullptr},
    {"PageSzCodeAutoMaxArea", "PageSzCodeAutoECO", "PageSzCodeA3", "PageSzCodeA4W730", "PageSzCodeA5W730",
     "PageSzCodeA6W730", "PageSzCodeB4", "PageSzCodeB5W730", "PageSzCodeB6W730", "PageSzCodePostCardW730",
     "PageSzCodeBusinessCard", "PageSzCodeLetterW730", "PageSzcodeDoubleLetter", "PageSzCodeLegalW730", nullptr},
};

std::string L(const std::string& key) { return key.empty() ? std::string() : LocalizedString(key); }

// Keeps a stored 0 apart from a missing value, so that a fallback applies only when the key is
// absent.
std::optional<int> Ext(const SummaryInputs& in, int key)
{
    auto it = in.ext.find(key);
    return it == in.ext.end() ? std::nullopt : std::optional<int>(it->second);
}

// Counts from 1: v = 2 gives the second key. A value outside the list gives an empty key, which L
// turns into empty text.
std::string Pick(int v, std::initializer_list<const char*> keys)
{
    int i = 1;
    for (const char* k : keys)
        if (i++ == v)
            return k;
    return {};
}

} // namespace

std::string PaperSizeKey(int code, int cardMode, bool overhead, int langId)
{
    const int row = langId == 0 ? 0 : 1;
    if (!overhead) {
        // Card mode knows two answers here. The business card code is its place in the language
        // row, 10 for id 0 and 8 for the others; any other code reads as automatic.
        if (cardMode == 1)
            return code == (langId != 0 ? 8 : 10) ? "PageSzCodeBusinessCard" : "PageSzCodeAuto";
        if (code < 1 || code > 10)
            return {};
        return kSheetFedNames[row][code - 1];
    }
    // Language id 0 skips this and uses the table even in card mode, where its business card is
    // code 14 rather than 11.
    if (cardMode == 1 && langId != 0)
        return code == 11 ? "PageSzCodeBusinessCard" : code == 2 ? "PageSzCodeAutoECO" : "PageSzCodeAutoMaxArea";
    if (code < 1 || code > 14)
        return {};
    return kOverheadNames[row][code - 1];
}

// Codes 2 to 4 and 5 to 7 hold the same three turns. They differ only in duplex: 2 and 5 both give
// MukiHoseiCW90 for simplex, but the _UD and _RL keys for duplex.
std::string RotationKey(int rotation, bool duplex)
{
    switch (rotation) {
    case 1: return "SummaryRotationAuto"; // "Automatic" alone does not say what is automatic
    case 2: return duplex ? "Duplex_MukiHoseiCW90_UD" : "MukiHoseiCW90";
    case 3: return duplex ? "Duplex_MukiHoseiCW180_RL" : "MukiHoseiCW180";
    case 4: return duplex ? "Duplex_MukiHoseiCCW90_UD" : "MukiHoseiCCW90";
    case 5: return duplex ? "Duplex_MukiHoseiCW90_RL" : "MukiHoseiCW90";
    case 6: return duplex ? "Duplex_MukiHoseiCW180_UD" : "MukiHoseiCW180";
    case 7: return duplex ? "Duplex_MukiHoseiCCW90_RL" : "MukiHoseiCCW90";
    default: return {};
    }
}

std::string OthersText(const std::string& blank, const std::string& rotation)
{
    if (!blank.empty() && !rotation.empty())
        return blank + ", " + rotation;
    if (!blank.empty())
        return blank;
    if (!rotation.empty())
        return rotation;
    return "-";
}

Summary BuildSummary(const SummaryInputs& in)
{
    Summary s;
    const int hw = in.hardwareType;
    const bool overhead = OverheadType(hw);
    int resolution = 0, colour = 0, format = 0, compression = 0, blank = 0, rotation = 0, cardMode = 0;
    int pageSize = 0, cont = 0;
    if (!in.extensionPath) {
        resolution = in.resolution;
        colour = in.colour;
        blank = overhead ? 0 : in.blankSkip;
        format = in.fileFormat;
        compression = in.compression;
        rotation = in.rotation;
        s.paperType = in.paperType;
        cont = in.continueScan;
        if (cont == 1) {
            s.continueScanModeSetting = in.hw400ContinueSetting;
            s.continueScanMode = in.hw400ContinueMode;
        }
        if (overhead) {
            pageSize = in.pageSizeOverhead;
            // Sizes from 3 up are kept only with paper type 1. With paper type 2, size 5 becomes
            // 1, while size 2 stays.
            if (s.paperType != 1 && pageSize >= 3)
                pageSize = 1;
        } else {
            pageSize = in.pageSizeSheetFed;
        }
    } else {
        if (auto v = Ext(in, kExtScanMode))
            resolution = *v;
        else
            resolution = in.resolutionWithoutRemovedModes.value_or(in.resolution);
        colour = Ext(in, kExtColorMode).value_or(in.colour);
        format = Ext(in, kExtFormat).value_or(in.fileFormat);
        if (format == 2 && colour == 3)
            colour = 1; // JPEG has no black and white
        // An extension's own value counts even on overhead types; only the fallback is forced to 0
        // there.
        if (auto v = Ext(in, kExtBlankPageSkip))
            blank = *v;
        else
            blank = overhead ? 0 : in.blankSkip;
        rotation = Ext(in, kExtRotation).value_or(in.rotation);
        compression = Ext(in, kExtCompression).value_or(in.compression);
        cardMode = Ext(in, kExtCardMode).value_or(0);
        // Card mode replaces the fourth resolution with the fifth, the automatic one.
        if (cardMode == 1 && resolution == 4)
            resolution = 5;
        const std::optional<int> w730 = Ext(in, kExtPaperSizeW730);
        // Extensions store the paper type from 0, so a stored 0 becomes 1. Without a stored type,
        // an overhead size of 3 or more implies type 1.
        if (auto v = Ext(in, kExtPaperType))
            s.paperType = *v + 1;
        else
            s.paperType = (w730 && *w730 >= 3) ? 1 : in.paperType;
        // Comes after the choice above, so card mode overrides a stored paper type.
        if (cardMode == 1)
            s.paperType = 1;
        cont = Ext(in, kExtContinueScan).value_or(in.continueScan);
        if (cont == 1) {
            if (auto m = Ext(in, kExtContinueScanMode)) {
                // One stored number carries both settings: 0 switches the setting off and leaves
                // the mode alone, while 3 gives setting 1 and mode 2.
                s.continueScanModeSetting = *m == 0 ? 0 : 1;
                if (*m != 0)
                    s.continueScanMode = *m - 1;
            } else {
                s.continueScanModeSetting = in.hw400ContinueSetting;
                s.continueScanMode = in.hw400ContinueMode;
            }
        }
        if (overhead) {
            pageSize = w730.value_or(in.pageSizeOverhead);
            // A stored size of 3 or more does not fit other paper types, so the plain setting
            // replaces it and passes the same test next. Stored 5 with plain 2 ends as 2; stored 5
            // with plain 4 ends as 1.
            if (w730 && *w730 >= 3 && s.paperType != 1)
                pageSize = in.pageSizeOverhead;
            if (pageSize >= 3 && s.paperType != 1)
                pageSize = 1;
        } else {
            pageSize = Ext(in, kExtPaperSize).value_or(in.pageSizeSheetFed);
        }
    }
    // Clears a setting left over when continuous scanning is off. Book mode below sets it again,
    // so this has to come first.
    if (cont != 1)
        s.continueScanModeSetting = 0;

    // Common adjustments.
    const bool quickMenuConnect = (in.firstConnect >= 0 && in.firstConnect <= 13) ||
                                  (in.firstConnect >= 20 && in.firstConnect <= 29);
    if (quickMenuConnect && in.quickMenu && in.extensionIndex != 0)
        resolution = 5;
    if (overhead && s.paperType == 2)
        rotation = 0;
    // Runs after the other adjustments, so its fixed values win over both branches.
    if (in.bookMode) {
        s.paperType = 2;
        rotation = 0;
        pageSize = 1;
        s.continueScanModeSetting = 1;
        s.continueScanMode = 1;
    }

    // The mode line.
    if (in.eScanMode) {
        s.modeLine = L(in.quickMenu ? "EScanNameQmMode" : "EScanName");
    } else if (in.quickMenu && in.extensionIndex == 0) {
        s.modeLine = L("QuickMenuName") + L(Pick(in.quickMenuMode, {"ScanWndQMCustomize", "ScanWndQMOptimalQuality",
                                                                    "ScanWndQMSmallSize", "ScanWndQMHighQuality"}));
    } else {
        if (!in.activeScan)
            s.modeLine = in.profileName;
        // The label follows the profile name, or for an active scan stands alone in the launch
        // text.
        if (in.extensionLabel) {
            if (in.activeScan)
                s.modeLine += FillFormat(LocalizedString("ActiveLaunch"), {*in.extensionLabel});
            else
                s.modeLine += *in.extensionLabel;
        }
    }

    s.application = in.applicationName;
    s.quality = L(Pick(resolution, {"ResolutionsLow", "ResolutionsNormal", "ResolutionsHigh", "ResolutionsVeryHigh",
                                    "ResolutionsAutoReso"}));
    s.colour = L(Pick(colour, {"ColModeAuto", "ColModeColor", "ColModeBlackAndWhrite", "ColModeGray"}));
    s.side = L(in.scanType == 1 ? "ScanTypeDuplex" : "ScanTypeSimplex");
    s.format = L(Pick(format, {"FormatPDF", "FormatJPEG"}));
    // Colour 3 is black and white, for which no compression level is named.
    if (colour != 3)
        s.format += L(Pick(compression, {"QTbl1", "QTbl2", "QTbl3", "QTbl4", "QTbl5"}));
    if (LongPageCapable(hw) && in.longPageScan) {
        s.paperSize = L("PageSzCodeLongPage");
    } else {
        // The label's family: every type above the sheet-fed ones names overhead sizes.
        const bool overheadNames = hw > 39;
        // The custom code is one past the last named size, 14 or 10, and takes its text from the
        // inputs instead of a key.
        const int customCode = overheadNames ? 15 : 11;
        // Must match the card cases of PaperSizeKey: where card mode is ignored there, a custom
        // size still shows its own text.
        const bool card = cardMode == 1 && (!overheadNames || in.langId != 0);
        if (pageSize == customCode && !card)
            s.paperSize = overheadNames ? in.customOverhead : in.customSheetFed;
        else
            s.paperSize = L(PaperSizeKey(pageSize, cardMode, overheadNames, in.langId));
    }
    // A rotation text that is not allowed becomes empty, and OthersText then leaves it out along
    // with its comma.
    const std::string rotationText = in.rotationTextAllowed ? L(RotationKey(rotation, in.scanType == 1)) : "";
    s.others = OthersText(blank != 0 ? L("BlankSkip") : "", rotationText);
    s.continue4J2180 = Ext(in, kExtContinueScan).value_or(in.continue4J2180);
    return s;
}

} // namespace qv::ui
