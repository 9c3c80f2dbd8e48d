// The scan-settings window's layout: which controls may be changed and what they show, by
// the selected device type and by the application mode. An extension application's
// information file may fix settings and hide tabs; a fixed value is shown from the views'
// Ext fields with its control off, while their own fields keep the profile's value for
// saving. Quick Menu mode frees every control; a normal application undoes what an
// extension application fixed. Main thread.
#include <filesystem>

#include "core/log/ConsoleLog.h"
#include "platform/ocr/OcrLanguages.h"
#include "settings/ConfigEnvironment.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/AppLists.h"
#include "ui/settings/AppSettingView.h"
#include "ui/settings/CompressionView.h"
#include "ui/settings/FileOptionView.h"
#include "ui/settings/MainWndTabTitleView.h"
#include "ui/settings/PaperSizeSettingView.h"
#include "ui/settings/ProfileView.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/SaveFolderSettingView.h"
#include "ui/settings/ScanModeRules.h"
#include "ui/settings/ScanModeView.h"

namespace qv::ui {
namespace {

using settings::NExtAppConfigMethods;

// Returned when an extension application's information file cannot be located, and by
// updateExAppLayout when opening it failed. Being non-zero, it stops appSettingCallBack before the
// new choice is taken over.
constexpr uint32_t kLayoutFailed = 0xF0000001;
constexpr uint32_t kKeyExtensionAppList = 81;
constexpr int kLastLanguageWithoutPackage = 16;

// Keys of the extension application's information file.
enum : int {
    kSaveFolder = 0, kScanMode = 1, kColorMode = 2, kFormat = 3, kPaperSize = 9, kPaperSizeW730 = 10,
    kPaperType = 11, kMultiCrop = 13, kBookPreCorrection = 14, kMultiPreCorrection = 15, kCompression = 16,
    kCardMode = 17, kSearchable = 18, kOcrPage = 19, kSearchableLang = 20, kMarkerOCR = 21, kMarkerMode = 22,
    kScanningSide = 25, kContinueScan = 26, kMultiFeedControl = 31, kScanningTab = 34, kFileOptionTab = 35,
    kPaperTab = 36, kCompressionTab = 37, kSaveTab = 38, kRemoveScanMode = 46, kAppSetting = 56,
    kSettingExe = 57, kBundle = 68,
};

// A value of the loaded settings (whatever application they belong to); none when absent.
std::optional<long> Loaded(int key)
{
    // Callers depend on an absent key differing from a stored 0: an empty optional never equals
    // 1L, so tests such as Loaded(key) == 1L are false for a missing key.
    long v = 0;
    if (NExtAppConfigMethods::GetConfig(key, &v) != 0)
        return std::nullopt;
    return v;
}

// In card mode the paper size has just two positions here, 0 and 1. The value that means position
// 1 depends on the current language: 10 for language id 0, 8 for the others. So 8 gives position 1
// under language 3 but position 0 under language 0.
bool CardModeSheetFedPosition(long x)
{
    const int lang = settings::CurrentLangId();
    return (lang != 0 && x == 8) || (lang == 0 && x == 10);
}

// The fixed scanning side 1 (one side) is no limit on a scanner that reads one side only.
bool SideFixable(long side, int t) { return !(side == 1 && (IsOneSidedType(t) || IsOverheadType(t))); }

// An OCR language can be fixed when its package is there, or when it needs none.
bool LanguageFixable(long v) { return platform::isLanguagePackInstall(int(v)) || v <= kLastLanguageWithoutPackage; }

} // namespace

// ---- device change

void QVMainWndController::updateForDeviceChange()
{
    // Raised for the whole refresh and lowered on the last line, so an early return added in
    // between would leave it set.
    m_bDeviceChange = true;
    ScanModeView& scan = *m_viewScanMode;
    PaperSizeSettingView& paper = *m_viewPaperSizeSetting;
    const int t = selectedTypeByte();
    scan.updateMenuItemStatusForCardMode(scan.m_bCardMode);
    scan.updateResolutionMenuByRemoveScanModeCode(scan.m_bIsRemoveScanMode, scan.m_iExtAppRemoveScanMode);
    // Acts only when a side is fixed; otherwise the control keeps its state. A fixed 1 on a
    // one-sided scanner leaves the control on, while a fixed 2 turns it off on any type.
    if (const std::optional<long> side = extAppFixedValue(kScanningSide))
        scan.setBEnableChangeScanSide(!SideFixable(*side, t));
    scan.updateScanSideMenu();
    scan.updateContinueScanButtonStatus(IsOneSidedType(t) ? 1 : 0);
    scan.updateColorModeMenu();
    scan.setTipsForDeviceChanged();
    scan.updateScanModeViewLayout();

    paper.updateControlStatusForDeviceChange();
    if (const std::optional<long> e = extAppFixedValue(kPaperSize)) {
        // A fixed paper size locks the general size control only; the W730 one is switched on.
        // Outside card mode the file counts sizes from 1 and the view from 0, so a fixed 3 is
        // shown as position 2.
        paper.setBEnableChange(false);
        paper.setBEnableChangeW730(true);
        paper.setPageSizeCode(paper.m_bCardMode ? (CardModeSheetFedPosition(*e) ? 1 : 0) : int(*e) - 1);
    }
    if (const std::optional<long> v = extAppFixedValue(kMultiFeedControl)) {
        // Position 2 is imposed only on a J2740 type. On other devices it leaves the control and
        // its value as they are, the same rule as in LayoutForExtApp.
        const int q = ConvertMixPaperScan2Position(int(*v));
        if (q != 2 || IsJ2740Type(t)) {
            paper.setBEnableMultiControl(false);
            paper.setMixedPaperSizeScan(q);
        }
    }
    paper.setTipsForDeviceChanged();

    m_viewFileOption->updateForDeviceChange();
    m_viewFileOption->setTipsForDeviceChanged();
    // The carrier-sheet window follows the device within updateControlStatusForDeviceChange.
    UpdateSelectDeviceMenu();
    m_bDeviceChange = false;
}

// ---- the tab strip

void QVMainWndController::EnableTabs(const std::array<bool, kSettingsTabCount>& enabled, bool switchToSelected)
{
    MainWndTabTitleView& strip = *m_viewMainWndTabTitle;
    for (int i = 0; i < kSettingsTabCount; ++i)
        strip.setTabItemEnable(i, enabled[size_t(i)]);
    // Drawing moves the selection off a disabled tab; it is done here at once, as drawing
    // does not happen while the strip is not on screen.
    if (!strip.tabItemEnabled(strip.selectedIndex()))
        strip.selectTabItemIndex(strip.getSelectTabItemIndex());
    // Repainted after the selection has been corrected. The page itself changes only when the
    // caller asks: LayoutForExtApp does, as it may have closed the tab on show, while the other
    // two layouts open every tab and pass false.
    strip.repaint();
    if (switchToSelected)
        tabSwitch(strip.selectedIndex());
}

// ---- application mode

long QVMainWndController::setLayoutValue(uint8_t mode)
{
    // Common entry to the three layouts. The format limit and the flags below are cleared first,
    // because a layout raises again just those it fixes; LayoutForNormalApp in particular needs
    // them down.
    m_viewFileOption->m_nCustAppSupportFileFormat = 0;
    const bool readEnd = m_bReadConfigEnd;
    // Held false while the layout sets controls and put back only if it was true before.
    // DropInvalidExtApp shows its use: the Apply button is enabled there only when this flag is
    // set.
    m_bReadConfigEnd = false;
    m_bIsExtAppMarkOCR = m_bIsExtAppSearchablePDF = m_bIsExtAppMarkOCRMode = m_bIsExtAppTargetPages =
        m_bIsExtAppTargetLang = m_bIsExtAppFileFormat = m_bIsExtAppColorMode = m_bIsExtAppPaperType =
            m_bIsExtAppPageSizeHW400 = m_bIsExtAppMultiPreCorrection = m_bIsExtAppBookPreCorrection =
                m_bIsExtAppMultiCrop = false;
    // 0 is a normal application, 1 an extension application, 2 Quick Menu. Another value still
    // clears the flags above but arranges nothing.
    switch (mode) {
    case 0: LayoutForNormalApp(); break;
    case 1: LayoutForExtApp(); break;
    case 2: LayoutForQuickMenu(); break;
    default: break;
    }
    if (readEnd)
        m_bReadConfigEnd = true;
    return 0;
}

// Needs the application's settings to be loaded already, which OpenExtAppSettings does. Most steps
// follow one pattern: if the key is present, turn the control off and show the value. The order
// matters, since format goes before colour, and paper type before overhead size, crop and
// pre-correction.
void QVMainWndController::LayoutForExtApp()
{
    ScanModeView& scan = *m_viewScanMode;
    SaveFolderSettingView& folder = *m_viewSaveFolderSetting;
    FileOptionView& option = *m_viewFileOption;
    PaperSizeSettingView& paper = *m_viewPaperSizeSetting;
    const int t = selectedTypeByte();
    // The eScan settings have no business-card mode.
    const bool card = !m_bEScanWindow && Loaded(kCardMode) == 1L;

    if (card) {
        scan.updateMenuItemStatusForCardMode(true);
        folder.updateControlStatusForCardMode(true);
        paper.updateControlStatusForCardMode(true);
    }

    // A tab closes only when its key is exactly 1; a missing key leaves it open. The list follows
    // the strip's order, not the keys' order, and the first tab has no key, so there is always one
    // tab left to select.
    auto open = [](int key) { return Loaded(key) != 1L; };
    EnableTabs({true, open(kSaveTab), open(kScanningTab), open(kFileOptionTab), open(kPaperTab), open(kCompressionTab)},
               true);

    // The button works only if the file asks for it with 1 and also gives something to start: a
    // bundle entry, or a program path that exists.
    bool settingButton = false;
    if (Loaded(kAppSetting) == 1L) {
        // With an error code the existence check does not throw for a path that cannot be
        // examined; it answers false and the button stays off.
        std::error_code ec;
        const std::optional<std::string> exe = NExtAppConfigMethods::GetConfig(kSettingExe);
        settingButton = NExtAppConfigMethods::GetConfig(kBundle).has_value() ||
                        (exe && std::filesystem::exists(*exe, ec));
    }
    m_viewAppSetting->setIsEnableAppSetBtn(settingButton);

    // The browse button is locked along with the folder. LayoutForNormalApp later shows
    // m_SaveFolder again, so that field must go on holding the profile's folder.
    if (const std::optional<std::string> f = NExtAppConfigMethods::GetConfig(kSaveFolder)) {
        folder.setIsExtAppSaveFolder(true);
        folder.setSaveFolder(*f);
        folder.setBEnableBrowser(false);
    }

    if (const std::optional<long> v = Loaded(kScanMode)) {
        // The eScan window has two positions here: 3 becomes 1 and everything else 0. The normal
        // window takes 1 to 4 unchanged and treats other values as 0, so a stored 7 shows position
        // 0.
        scan.setBEnableChangeImgQuality(false);
        if (m_bEScanWindow)
            scan.setResolutions(*v == 3 ? 1 : 0);
        else
            scan.setResolutions(*v >= 1 && *v <= 4 ? int(*v) : 0);
    } else if (const std::optional<long> mask = Loaded(kRemoveScanMode)) {
        // Read only when no scan mode is fixed: a locked control has no need of a shortened menu.
        scan.updateResolutionMenuByRemoveScanModeCode(true, int(*mask));
    }

    // Freed first because a listed application may have locked the format before; the branch below
    // locks it again if this application fixes one.
    option.setBEnableChange(true);
    option.setBEnableTxtNote(true);
    const std::optional<long> colour = Loaded(kColorMode);
    // Called in both branches ahead of setFileFormat, so that the fixed colour and its flag are
    // already in place when the format is set.
    auto fixColour = [&] {
        if (colour) {
            scan.m_nExtColorMode = int(*colour);
            m_bIsExtAppColorMode = true;
        }
    };
    if (const std::optional<long> f = Loaded(kFormat)) {
        option.m_nExtFileFormat = int(*f);
        m_bIsExtAppFileFormat = true;
        fixColour();
        option.setBEnableChange(false);
        option.setFileFormat(int(*f) - 1);
        option.setBEnableTxtNote(false);
        // After the format, whose setting frees the option button for PDF.
        if (card)
            option.setBEnableChangeOption(false);
    } else {
        fixColour();
        // No fixed format: the profile's own is shown again. The field counts from 1 and the
        // setter from 0, so format 2 is passed as 1.
        option.setFileFormat(option.m_fileFormat - 1);
    }

    if (colour) {
        scan.setBEnableChangeColorMode(false);
        // Black and white cannot go into JPEG (the eScan settings have colour instead).
        long c = *colour;
        // When both are fixed, the colour gives way to the format. Format 2 with colour 3 shows
        // colour 1, or 2 in the eScan window, while m_nExtColorMode still holds 3.
        if (m_bIsExtAppFileFormat) {
            if (option.m_nExtFileFormat == 2 && c == 3)
                c = m_bEScanWindow ? 2 : 1;
        } else if (c == 3 && option.m_fileFormat == 2) {
            // Here the format is the user's and the colour is fixed, so the format gives way
            // instead and moves to position 0.
            option.setFileFormat(0);
        }
        scan.setColorMode(scan.changeColorModeConfigValueToMenuIndex(int(c)));
    }

    // A side that cannot be fixed on this scanner is ignored altogether, leaving the control on
    // with the profile's value.
    if (const std::optional<long> s = Loaded(kScanningSide); s && SideFixable(*s, t)) {
        scan.setBEnableChangeScanSide(false);
        scan.setButtonDefination(int(*s) - 1);
    }

    if (const std::optional<long> v = Loaded(kContinueScan)) {
        scan.setBEnableContinueScan(false);
        // Bit 1 of the kept value is replaced by a doubled copy of the setting: 0 stays 0 and 1
        // becomes 3. The view is given the plain setting on the next line.
        scan.m_extContinueScan = int((*v & ~2L) | (*v * 2));
        scan.setContinueScan(int(*v));
    }

    if (const std::optional<long> v = Loaded(kMultiFeedControl)) {
        const int q = ConvertMixPaperScan2Position(int(*v));
        if (q != 2 || IsJ2740Type(t)) {
            paper.setBEnableMultiControl(false);
            paper.setMixedPaperSizeScan(q);
        }
    }

    // This and the next four blocks share an order: raise the flag, lock the control, fill the Ext
    // field, show the value, then refresh the dependent state. The refresh goes last so that it
    // finds the new flag and value.
    if (const std::optional<long> v = Loaded(kSearchable)) {
        m_bIsExtAppSearchablePDF = true;
        option.setBEnableSearchablePDF(false);
        option.m_iExtIsDoSearchablePDF = int(*v);
        option.setIsDoSearchablePDF(int(*v));
        updateSearchablePDFEnabled();
    }
    if (const std::optional<long> v = Loaded(kMarkerOCR)) {
        m_bIsExtAppMarkOCR = true;
        option.setBEnableMarkerOCR(false);
        option.m_iExtIsDoMarkerOCR = int(*v);
        option.setIsDoMarkerOCR(int(*v));
        updateMarkerOCREnabled();
    }
    if (const std::optional<long> v = Loaded(kMarkerMode)) {
        m_bIsExtAppMarkOCRMode = true;
        option.setBEnableMarkerOCRSetting(false);
        option.m_iExtMarkerOCRMode = int(*v);
        // The two positions run opposite to the stored value: 0 is shown at position 1, anything
        // else at position 0. The target pages below work the same way.
        option.setMarkerOCRMode(*v == 0 ? 1 : 0);
        updateMarkOCRModeEnabled();
    }
    if (const std::optional<long> v = Loaded(kOcrPage)) {
        m_bIsExtAppTargetPages = true;
        option.setBEnableTargetPages(false);
        option.m_iExtSearchablePDFMode = int(*v);
        option.setSearchablePDFMode(*v == 0 ? 1 : 0);
        updateTargetPagesEnabled();
    }
    // Without its package, language 17 is ignored and the user's choice stays open, while 16 is
    // fixed all the same.
    if (const std::optional<long> v = Loaded(kSearchableLang); v && LanguageFixable(*v)) {
        m_bIsExtAppTargetLang = true;
        option.setBEnableChooseLanguage(false);
        option.m_iExtLanguageValue = int(*v);
        option.setOcrLanguage(option.getLangPopUpButtonValueFromConfig(int(*v)));
        updateTargetLangEnabled();
    }

    if (const std::optional<long> v = Loaded(kCompression)) {
        m_viewCompression->enableForExtApp(false);
        m_viewCompression->setQTbl(int(*v));
    }

    if (const std::optional<long> e = Loaded(kPaperSize)) {
        paper.setBEnableChange(false);
        paper.setPageSizeCode(int(*e) - 1);
    }
    if (const std::optional<long> v = Loaded(kPaperType)) {
        // The file counts paper types from 0 and the view from 1, so a fixed 0 becomes 1, cut
        // sheet.
        paper.m_iExtPaperType = int(*v) + 1;
        m_bIsExtAppPaperType = true;
        paper.setBEnablePaperType(false);
        paper.setPaperType(int(*v) + 1);
    }
    if (const std::optional<long> e = Loaded(kPaperSizeW730)) {
        paper.m_extPageSizeCodeW730 = int(*e);
        m_bIsExtAppPageSizeHW400 = true;
        // Sizes 1 and 2 go with any paper type; from 3 on they need type 1. With size 5 and a
        // fixed type 2, the flag is taken back and the size control is left alone. With size 5 and
        // no fixed type, type 1 is forced below and the size is shown at position 4.
        if (m_bIsExtAppPaperType && paper.m_iExtPaperType != 1 && *e >= 3) {
            // A fixed size needs cut sheet, which the application's own paper type excludes.
            m_bIsExtAppPageSizeHW400 = false;
        } else {
            if (!m_bIsExtAppPaperType && *e >= 3) {
                // Cut sheet is forced for the fixed size; it is shown apart so that the
                // profile's own paper type is saved unchanged.
                paper.m_iExtPaperType = 1;
                m_bIsExtAppPaperType = true;
                paper.setPaperType(1);
                paper.setBEnablePaperType(false);
            }
            paper.setBEnableChangeW730(false);
            paper.setPageSizeCodeW730(int(*e) - 1);
        }
    }

    // Read only now, because the blocks above may have changed the paper type shown, and crop and
    // pre-correction depend on it.
    const int k = paper.getPaperTypeFromListPopupButtonIndex();
    if (const std::optional<long> v = Loaded(kMultiCrop)) {
        paper.m_iExtAppMultiCrop = int(*v);
        m_bIsExtAppMultiCrop = true;
        // The crop value is kept in either case, but the control is locked only for type 0, or for
        // type 1 with one of the first two overhead sizes. For other papers it is left untouched.
        if (k == 0 || (k == 1 && paper.PageSizeCodeW730() <= 1)) {
            paper.setBEnableMultiCrop(false);
            paper.setMulticrop(int(*v));
        }
    }
    if (const std::optional<long> v = Loaded(kMultiPreCorrection)) {
        m_bIsExtAppMultiPreCorrection = true;
        paper.m_iExtAppMultiPreCorrection = int(*v);
    }
    if (const std::optional<long> v = Loaded(kBookPreCorrection)) {
        m_bIsExtAppBookPreCorrection = true;
        paper.m_iExtAppBookPreCorrection = int(*v);
    }
    // One control serves two settings: the multi value applies to type 1 with a small size, the
    // book value to type 2. Both were stored above, whichever is shown.
    if (k == 1 && paper.PageSizeCodeW730() < 2 && m_bIsExtAppMultiPreCorrection) {
        paper.setBEnablePreCorrection(false);
        paper.setPreCorrection(paper.m_iExtAppMultiPreCorrection);
    } else if (k == 2 && m_bIsExtAppBookPreCorrection) {
        paper.setBEnablePreCorrection(false);
        paper.setPreCorrection(paper.m_iExtAppBookPreCorrection);
    }
}

// Relies on two conditions. The flags must be down, which setLayoutValue sees to, and the old
// application's settings must still be loaded, because their keys tell which controls to restore.
// CloseConfig therefore comes after this, never before.
void QVMainWndController::LayoutForNormalApp()
{
    ScanModeView& scan = *m_viewScanMode;
    SaveFolderSettingView& folder = *m_viewSaveFolderSetting;
    FileOptionView& option = *m_viewFileOption;
    PaperSizeSettingView& paper = *m_viewPaperSizeSetting;
    const int t = selectedTypeByte();
    // Keys of the extension application's settings read last bring their control back.
    auto had = [](int key) { return Loaded(key).has_value(); };

    m_viewAppSetting->setIsEnableAppSetBtn(false);
    m_viewAppSetting->updateLayoutForQuickMenuMode(false);
    EnableTabs({true, true, true, true, true, true}, false);

    scan.updateMenuItemStatusForCardMode(false);
    scan.updateResolutionMenuByRemoveScanModeCode(false, 0);
    folder.updateControlStatusForCardMode(false);
    paper.updateControlStatusForCardMode(false);

    folder.setIsExtAppSaveFolder(false);
    // Without a folder in the profile the displayed one is left as it is.
    if (folder.m_SaveFolder)
        folder.setSaveFolder(*folder.m_SaveFolder);
    folder.setBEnableBrowser(true);

    scan.setBEnableChangeImgQuality(true);
    if (had(kScanMode)) {
        const int r = scan.m_resolutions;
        scan.setResolutions(m_bEScanWindow ? (r == 3 ? 1 : 0) : (r >= 1 && r <= 4 ? r : 0));
    }

    option.setBEnableChange(true);
    option.setBEnableTxtNote(true);
    option.setBEnableChangeOption(true);
    // Taken before updateListedAppFileFormat, which calls setFileFormat itself; the value kept
    // here is passed on afterwards.
    const int fileFormat = option.m_fileFormat;
    scan.setBEnableChangeColorMode(true);
    scan.updateColorModeMenu();
    const int instead = m_bEScanWindow ? 2 : 1;
    if (had(kColorMode)) {
        // Starts from the profile's colour, not the fixed one. A profile with format 2 and colour
        // 3 gets the replacement colour on show.
        int c = scan.m_colorMode;
        if (option.m_nCustAppSupportFileFormat != 1 && option.m_fileFormat == 2 && c == 3)
            c = instead;
        scan.setColorMode(scan.changeColorModeConfigValueToMenuIndex(c));
    }

    updateListedAppFileFormat();
    option.setFileFormat(fileFormat - 1);

    scan.setBEnableChangeScanSide(true);
    if (const std::optional<long> s = Loaded(kScanningSide); s && SideFixable(*s, t))
        scan.setButtonDefination(scan.m_buttonDefination - 1);
    scan.setBEnableContinueScan(true);
    if (had(kContinueScan))
        scan.updateContinueScanButtonStatus(IsOneSidedType(t) ? 1 : 0);

    paper.setBEnableMultiControl(true);
    // The profile holds one combined value for mixed paper, so the part for the current device
    // type is taken out before it is converted to a position.
    if (had(kMultiFeedControl))
        paper.setMixedPaperSizeScan(ConvertMixPaperScan2Position(GetSeparateMixedTypeFromWhole(paper.m_MixedPaperSizeScan, t)));

    if (had(kSearchable)) {
        option.setBEnableSearchablePDF(true);
        option.setIsDoSearchablePDF(option.m_iIsDoSearchablePDF);
        updateSearchablePDFEnabled();
    }
    if (had(kMarkerOCR)) {
        option.setBEnableMarkerOCR(true);
        option.setIsDoMarkerOCR(option.m_iIsDoMarkerOCR);
        updateMarkerOCREnabled();
    }
    if (had(kMarkerMode)) {
        option.setBEnableMarkerOCRSetting(true);
        option.setMarkerOCRMode(option.m_iMarkerOCRMode == 0 ? 1 : 0);
        updateMarkOCRModeEnabled();
    }
    if (had(kOcrPage)) {
        option.setBEnableTargetPages(true);
        option.setSearchablePDFMode(option.m_iSearchablePDFMode == 0 ? 1 : 0);
        updateTargetPagesEnabled();
    }
    // Uses the same test as the fixing side, so a language that was never imposed is not undone.
    if (const std::optional<long> v = Loaded(kSearchableLang); v && LanguageFixable(*v)) {
        option.setBEnableChooseLanguage(true);
        option.setOcrLanguage(option.getLangPopUpButtonValueFromConfig(option.m_iLanguageValue));
        updateTargetLangEnabled();
    }

    m_viewCompression->enableForExtApp(true);
    if (had(kCompression))
        m_viewCompression->setQTbl(m_viewCompression->m_QTbl);

    // With the flags cleared the page-size properties answer the profile's own positions.
    paper.setBEnableChange(true);
    if (had(kPaperSize))
        paper.setPageSizeCode(paper.PageSizeCode());
    paper.setBEnablePaperType(true);
    // A forced cut sheet (a fixed overhead size) is undone as a fixed paper type is.
    if (had(kPaperType) || had(kPaperSizeW730))
        paper.setPaperType(paper.m_iPaperType);
    paper.setBEnableChangeW730(true);
    if (had(kPaperSizeW730))
        paper.setPageSizeCodeW730(paper.PageSizeCodeW730());

    const int type = paper.m_iPaperType;
    // The field counts sizes from 1 while PageSizeCodeW730() answers positions from 0, so up to 2
    // here is the same limit as up to 1 in LayoutForExtApp.
    const bool smallCutSheet = type == 1 && paper.m_PageSizeCodeW730 <= 2;
    if (type == 0 || smallCutSheet) {
        paper.setBEnableMultiCrop(true);
        if (had(kMultiCrop))
            paper.setMulticrop(paper.m_iMulticrop);
    }
    // Picks the key that could have locked the shared control for the profile's paper type: 14 for
    // type 2, 15 for a small cut sheet. With -1 pre-correction does not apply and the control is
    // not touched.
    const int preKey = type == 2 ? kBookPreCorrection : smallCutSheet ? kMultiPreCorrection : -1;
    if (preKey >= 0) {
        paper.setBEnablePreCorrection(true);
        if (had(preKey))
            paper.setPreCorrection(paper.m_iPreCorrection);
    }
}

// A listed application that takes PDF or JPEG only fixes the file format, unless the
// extension application's settings fix it.
void QVMainWndController::updateListedAppFileFormat()
{
    if (m_bIsExtAppFileFormat)
        return;
    FileOptionView& option = *m_viewFileOption;
    ScanModeView& scan = *m_viewScanMode;
    // Application ids run in sequence: 1 for none, then viewers, extension applications and listed
    // ones. With 3 viewers and 2 extension applications, id 7 is the first listed one, and 7 - 3 -
    // 2 - 1 gives its index 1.
    const long viewers = settings::GetAppListCount(true), extApps = settings::GetExtensionAppListCount();
    long support = 0;
    if (m_viewAppSetting->m_applicationID > viewers + extApps + 1)
        settings::GetAppListConfig(m_viewAppSetting->m_applicationID - viewers - extApps - 1,
                                   settings::kAppFieldSupportFormat, &support, false);
    // Covers ids outside the listed range too, as support then stays 0. Any limit left by an
    // earlier application is lifted.
    if (support != 1 && support != 2) {
        option.m_nCustAppSupportFileFormat = 0;
        option.setBEnableChange(true);
        option.setFileFormat(option.m_fileFormat - 1);
        option.setBEnableTxtNote(true);
        return;
    }
    option.m_nCustAppSupportFileFormat = int(support);
    option.setBEnableChange(false);
    option.setFileFormat(int(support) - 1);
    option.setBEnableTxtNote(false);
    // Black and white cannot go into JPEG (the eScan settings have colour instead).
    if (support == 2 && scan.m_colorMode == 3)
        scan.setColorMode(scan.changeColorModeConfigValueToMenuIndex(m_bEScanWindow ? 2 : 1));
}

// Only switches controls on. It sets no values itself and does not consult the loaded settings, so
// it works whether or not an information file is open.
void QVMainWndController::LayoutForQuickMenu()
{
    EnableTabs({true, true, true, true, true, true}, false);
    m_viewAppSetting->updateLayoutForQuickMenuMode(true);
    m_viewSaveFolderSetting->setBEnableBrowser(true);
    ScanModeView& scan = *m_viewScanMode;
    scan.setBEnableChangeColorMode(true);
    scan.setBEnableChangeImgQuality(true);
    scan.setBEnableContinueScan(true);
    scan.setBEnableChangeScanSide(true);
    m_viewFileOption->setBEnableChange(true);
    m_viewFileOption->setBEnableTxtNote(true);
    PaperSizeSettingView& paper = *m_viewPaperSizeSetting;
    paper.setBEnableChange(true);
    paper.setBEnablePaperType(true);
    paper.setBEnableChangeW730(true);
    paper.setBEnableMultiControl(true);
    m_viewCompression->enableForExtApp(true);
}

// ---- change of application

uint32_t QVMainWndController::OpenExtAppSettings(int app)
{
    // Extension applications follow the viewers and are counted from 1: with 3 viewers, id 5 is
    // entry 1.
    const long n = app - settings::GetAppListCount(true) - 1;
    const std::optional<std::string> location =
        settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldLocation);
    if (!location)
        return kLayoutFailed;
    // The relative path is joined to the location as plain text, so one of the two must supply the
    // separator. The full install path is used only when there is no relative one.
    std::string infoFile;
    if (const std::optional<std::string> relative =
            settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldPlistLocation))
        infoFile = *location + *relative;
    else if (const std::optional<std::string> whole =
                 settings::GetExtensionAppListConfigString(n, settings::kExtAppFieldPlistInstallLocation))
        infoFile = *whole;
    else
        return kLayoutFailed;
    long type = 0;
    settings::GetExtensionAppListConfig(n, settings::kExtAppFieldType, &type);
    // Set before the file is opened and returned to 0 if that fails. The earlier returns leave it
    // unchanged.
    settings::gIntApplicationType = int(type);
    const uint32_t r = settings::NExtAppConfigMethods::OpenConfig(infoFile, m_bEScanWindow);
    if (r != 0)
        settings::gIntApplicationType = 0;
    return r;
}

// Returns whether the notice is really on screen. The callers remove the application from the list
// only then, so an entry does not disappear without the user being told.
bool QVMainWndController::ShowInvalidExtAppNotice()
{
    ShowNotice("InvalidExAppAlert");
    return m_SheetWindow && m_SheetWindow->isWindowOpenning();
}

void QVMainWndController::DropInvalidExtApp(int app)
{
    // The index is worked out from the id as in OpenExtAppSettings, and the shortened list is
    // saved at once rather than waiting for Apply.
    settings::DeleteExAppListItem(app - settings::GetAppListCount(true) - 1);
    settings::NConfigMethods::SaveConfig(kKeyExtensionAppList);
    m_iCurrentAppID = 0;
    // No application is chosen now: a change of the profile's to apply.
    updateAppListPopupButton(0);
    if (m_bReadConfigEnd)
        enableApplyButton(true);
}

// Compares the application in force with the one just picked and moves the layout from one to the
// other. The current id is stored one lower than the picked one, hence the + 1. A non-zero result
// means the new choice was not accepted.
uint32_t QVMainWndController::updateExAppLayout()
{
    const int a = m_iCurrentAppID + 1, b = m_viewAppSetting->m_applicationID;
    const bool fromExt = settings::IsExtensionApp(a), toExt = settings::IsExtensionApp(b);
    if (fromExt && toExt) {
        // The old application's limits are undone while its settings are still loaded; after
        // CloseConfig there would be no keys to say what to restore.
        if (const long r = setLayoutValue(0))
            return uint32_t(r);
        // Kept so that the old settings can be put back if the new file does not open.
        NExtAppConfigMethods::LoadedState previous = NExtAppConfigMethods::CopyLoaded();
        NExtAppConfigMethods::CloseConfig();
        if (OpenExtAppSettings(b) == 0)
            return uint32_t(setLayoutValue(1));
        if (!ShowInvalidExtAppNotice())
            return kLayoutFailed;
        NExtAppConfigMethods::RestoreLoaded(std::move(previous));
        DropInvalidExtApp(b);
        const long r = setLayoutValue(0);
        // Reports failure even though the layout went well, so that appSettingCallBack does not
        // overwrite the id 0 that DropInvalidExtApp has just set.
        return r != 0 ? uint32_t(r) : kLayoutFailed;
    }
    if (fromExt) {
        const long r = setLayoutValue(0);
        NExtAppConfigMethods::CloseConfig();
        return uint32_t(r);
    }
    if (toExt) {
        if (OpenExtAppSettings(b) == 0) {
            setLayoutValue(1);
            return 0;
        }
        if (ShowInvalidExtAppNotice())
            DropInvalidExtApp(b);
        return kLayoutFailed;
    }
    // Needed between two normal applications as well, because this layout applies the file format
    // limit of a listed application.
    setLayoutValue(0);
    return 0;
}

uint32_t QVMainWndController::appSettingCallBack()
{
    if (const uint32_t r = updateExAppLayout())
        return r;
    // Changed only after updateExAppLayout, which reads it as the previous application. On failure
    // this line is not reached.
    m_iCurrentAppID = m_viewAppSetting->m_applicationID - 1;
    updateFileName();
    quickMenuPresetRule(false);
    doLangugePakageCheck();
    enableApplyButton(true);
    return 0;
}

// ---- reserved by an extension application

long QVMainWndController::updateWindowStatusForExtApp()
{
    return m_host->isRegisterByExtApp() ? registerWindowSettings() : releaseWindowSettings();
}

long QVMainWndController::registerWindowSettings()
{
    // The profile view goes first; if it answers non-zero, that value is returned and the
    // application view is not reserved.
    if (const int r = m_viewProfile->updateProfileViewWithRegister(true))
        return r;
    return m_viewAppSetting->updateAppSettingViewWithRegister(true,
                                                             settings::GetAppListPopupButtonIndex(m_iRegisterExtAppID));
}

long QVMainWndController::releaseWindowSettings()
{
    // The application view is released only when the profile view answered 0; the result is 0
    // either way.
    if (m_viewProfile->updateProfileViewWithRegister(false) == 0)
        m_viewAppSetting->updateAppSettingViewWithRegister(false, 0);
    return 0;
}

} // namespace qv::ui
