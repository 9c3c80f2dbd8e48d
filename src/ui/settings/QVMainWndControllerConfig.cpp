// The scan-settings window's reading and saving: the current profile's settings go from the
// settings store into the seven views when the window opens, on a family switch and on a
// profile switch, and back into the store (in memory) before Apply, Save and close, a family
// switch and a profile switch write or leave it.
#include <QStringList>

#include <algorithm>
#include <ctime>

#include "app/windows/MessageBoxes.h"
#include "core/Localization.h"
#include "core/util/Geometry.h"
#include "core/util/LocaleNumbers.h"
#include "scan/output/ResultFileNaming.h"
#include "settings/ConfigEnvironment.h"
#include "settings/NConfigMethods.h"
#include "settings/PageSizeCodes.h"
#include "settings/extapp/ExtAppSettingFiles.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/AppLists.h"
#include "settings/lists/CustomPages.h"
#include "settings/lists/QuickMenuSettings.h"
#include "ui/settings/AppSettingView.h"
#include "ui/settings/CompressionView.h"
#include "ui/settings/CustomSizeRules.h"
#include "ui/settings/FileNameRules.h"
#include "ui/settings/FileOptionView.h"
#include "ui/settings/MainWndTabTitleView.h"
#include "ui/settings/PaperSizeSettingView.h"
#include "ui/settings/ProfileView.h"
#include "ui/settings/QVMainWindow.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/SaveFolderSettingView.h"
#include "ui/settings/ScanModeRules.h"
#include "ui/settings/ScanModeView.h"

namespace qv::ui {
namespace {

using settings::NConfigMethods;

// Returned by readConfigResult when a required value is absent. As an unsigned number it is
// 4294962336, so callers test for nonzero, not for a negative value.
constexpr uint32_t kRequiredMissing = uint32_t(-4960);
// Popup position 11 stands for "a custom size". Positions above it are the custom pages
// themselves, so custom page 1 sits at 12. kOverheadCustom does the same from 15, where custom
// page 1 sits at 16.
constexpr int kSheetFedCustom = 11;
constexpr int kOverheadCustom = 15;
constexpr int kOverheadType = 40;
constexpr int kExtKeySaveFolder = 0;
constexpr int kExtKeyPaperSize = 9;
constexpr int kExtKeyFileNameFormat = 27;
constexpr int kExtKeyFileName = 28;
constexpr int kExtKeyFileCounterDigits = 29;

long Get(uint32_t key)
{
    // Starting from 0 means a key that GetConfig leaves untouched reads as 0. readConfigResult
    // depends on it: for keys 7, 18, 8, 9 and 36 a 0 counts as missing and ends the read.
    long v = 0;
    NConfigMethods::GetConfig(key, &v);
    return v;
}

void Set(uint32_t key, long v) { NConfigMethods::SetConfig(key, v); }

bool CardModeSheetFedPosition(long x)
{
    // The card's popup position depends on the language: 8 for a nonzero language id, 10 for id 0.
    // Position 8 under id 0 is therefore not the card.
    const int lang = settings::CurrentLangId();
    return (lang != 0 && x == 8) || (lang == 0 && x == 10);
}

} // namespace

// ---- reading

uint32_t QVMainWndController::readConfigResult()
{
    // While m_bReadConfigEnd is false, imageQualityCallBack shows no notice and the page-size
    // popup updaters take the stored position instead of the extension application's. It goes back
    // to true at the end of a complete read and stays false after one that stopped early.
    m_bReadConfigEnd = false;
    m_bIsReadingConfig = true;
    // The result stays a failure until the last statement of the lambda sets it to 0, so a bare
    // return inside it reports a missing value. The views filled before that point keep their new
    // contents.
    uint32_t result = kRequiredMissing;
    ScanModeView& scan = *m_viewScanMode;
    SaveFolderSettingView& folder = *m_viewSaveFolderSetting;
    FileOptionView& option = *m_viewFileOption;
    PaperSizeSettingView& paper = *m_viewPaperSizeSetting;
    const int t = selectedTypeByte();

    // The read runs in a lambda called on the spot, so that its early returns still reach the line
    // after it that clears m_bIsReadingConfig.
    [&] {
        // Without business-card mode and without an extension application's limits.
        scan.updateMenuItemStatusForCardMode(false);
        scan.updateResolutionMenuByRemoveScanModeCode(false, 0);
        folder.updateControlStatusForCardMode(false);
        paper.updateControlStatusForCardMode(false);
        m_viewCompression->enableForExtApp(true);

        // The eScan window has no profiles, only its own Quick Menu switch (no preset).
        if (!m_bEScanWindow) {
            QStringList names;
            for (long i = 0; i < NConfigMethods::GetConfigSettingCount(); ++i) {
                std::optional<std::string> name;
                NConfigMethods::GetConfigAtIndex(i, settings::kSettingName, &name);
                // A profile without a name adds an empty entry instead of being skipped, which
                // keeps each list position equal to the profile's index in the store.
                names << QString::fromStdString(name.value_or(""));
            }
            m_viewProfile->setScanSettingButtonMenu(names);
            long index = 0;
            NConfigMethods::GetConfigSettingIndex(&index);
            // The store counts profiles from 0 and the view from 1: stored index 2 becomes 3 here.
            // updateWindowConfig relies on the same offset when it checks whether the profile
            // changed.
            m_viewProfile->m_ScanningSettings = int(index) + 1;
            m_viewProfile->updateProfileList();
        }

        // Being registered by an extension application wins over the stored switch: the Quick Menu
        // is turned off with preset 1, and keys 87 to 89 are not read. saveConfig likewise leaves
        // those keys alone while registered.
        if (m_host->isRegisterByExtApp())
            m_host->setQuickMenu(false, 1);
        else if (m_bEScanWindow)
            m_host->setQuickMenu(Get(89) == 1, 1);
        else
            m_host->setQuickMenu(Get(87) == 1, int(Get(88)));
        if (m_bEScanWindow) {
            m_host->setQuickMenu(m_host->quickMenuOn(), 1);
            m_viewProfile->setQuickMenuState(m_host->quickMenuOn() ? 1 : 0);
        } else {
            m_viewProfile->setQuickmenuMode(m_host->quickMenuOn());
            m_viewProfile->setQMSelectedButton(m_host->quickMenuPreset());
        }

        // The black-and-white check below and updateFileName both look at this value, so one left
        // from the profile shown before must not reach them.
        option.m_nCustAppSupportFileFormat = 0;

        // Tabs are stored from 1 and selected from 0, so a stored 2 selects index 1. Each window
        // kind has its own key, and saveConfig adds the 1 back.
        const long tab = Get(m_bEScanWindow ? 64 : 63);
        m_viewMainWndTabTitle->selectTabItemIndex(int(tab) - 1);
        tabSwitch(int(tab) - 1);
        m_viewMainWndTabTitle->update();

        std::optional<std::string> saveFolder;
        NConfigMethods::GetConfig(settings::kSaveFolder, &saveFolder);
        if (!saveFolder)
            return;
        folder.setIsExtAppSaveFolder(false);
        folder.setSaveFolder(*saveFolder);
        std::optional<std::string> head;
        NConfigMethods::GetConfig(settings::kFileNameHead, &head);
        folder.m_strFnamHed = head.value_or("");
        folder.m_nFcntDigit = int(Get(5));
        folder.m_nTypeFname = int(Get(3));
        folder.m_iRename = int(Get(45));
        folder.setRenameAfterScanning(folder.m_iRename);

        const long resolutions = Get(7);
        if (resolutions == 0)
            return;
        if (m_bEScanWindow)
            scan.setResolutions(resolutions == 3 ? 1 : 0); // two qualities: 2 and 3
        else
            scan.setResolutions(resolutions >= 1 && resolutions <= 4 ? int(resolutions) : 0);

        const long format = Get(18);
        if (format == 0)
            return;
        // The format must be set before the colour is looked at, because the check below reads
        // option.m_fileFormat. The stored value counts from 1 and the setter takes it less 1.
        option.setFileFormat(int(format) - 1);

        long colour = Get(8);
        if (colour == 0)
            return;
        // Black and white cannot be written as JPEG (the eScan window has no automatic colour).
        const long instead = m_bEScanWindow ? 2 : 1;
        // Which side gives way depends on what the extension application fixes. With a fixed
        // format, or with neither fixed, the colour changes: JPEG (2) with colour 3 becomes colour
        // 1, or 2 in the eScan window. With just the colour mode fixed, the colour stays and the
        // file format goes back to index 0.
        if (m_bIsExtAppFileFormat) {
            if (option.m_nExtFileFormat == 2 && colour == 3)
                colour = instead;
        } else if (!m_bIsExtAppColorMode) {
            if (option.m_nCustAppSupportFileFormat != 1 && option.m_fileFormat == 2 && colour == 3)
                colour = instead;
        } else if (colour == 3 && option.m_fileFormat == 2) {
            option.setFileFormat(0);
        }
        // The menu is rebuilt first because the stored colour is then turned into a position in
        // that menu.
        scan.updateColorModeMenu();
        scan.setColorMode(scan.changeColorModeConfigValueToMenuIndex(int(colour)));

        const long side = Get(9);
        if (side == 0)
            return;
        scan.setButtonDefination(int(side) - 1);

        scan.m_iContinueScanW730 = int(Get(37));
        scan.m_iContinueScanJ2180 = int(Get(38));
        // Both continue-scan switches share one value: bit 0 for W730, bit 1 for J2180. Clearing
        // bit 1 of the first keeps it out of the second's place. With both at 1 the value is 1 | 2
        // = 3, which saveConfig splits again into keys 37 and 38.
        scan.resetContinueScanValue((scan.m_iContinueScanW730 & ~2) | (scan.m_iContinueScanJ2180 * 2));
        scan.setContinueScan(IsOneSidedType(t) ? scan.m_iContinueScanJ2180 : scan.m_iContinueScanW730);

        scan.m_nMMR2 = int(Get(10));
        scan.m_nDocMode = int(Get(11));
        scan.m_nBlnkSkip = int(Get(12));
        scan.setSkipBlankPage(scan.m_nBlnkSkip);
        scan.m_nKataMuki = int(Get(13));
        scan.m_nMukihosei = int(Get(14));
        scan.setMukihosei(scan.m_nMukihosei);
        scan.m_nSenmeihosei = int(Get(15));
        scan.m_iBleedThrough = int(Get(16));
        scan.m_iBrightnessSetting = int(Get(17));
        scan.m_iTimeScanStartScanTime = int(Get(47));
        scan.m_iTimeScanContinueScanTime = int(Get(48));
        // Keys 49 to 51 do not follow the order of the fields: 51 is the start setting, 50 the
        // continue setting and 49 the continue mode. The table in saveConfig pairs them the same
        // way, and the two must stay in step.
        scan.m_iTimeScanStartScanSetting = int(Get(51));
        scan.m_iTimeScanContinueScanSetting = int(Get(50));
        scan.m_iTimeScanContinueScanMode = int(Get(49));
        scan.m_iReadOptionDarkMode = int(Get(52));
        scan.m_iIsDoContentsCorrection = int(Get(53));
        scan.m_iContentsCorrectionType = int(Get(54));
        scan.m_iDocUnite = int(Get(55));
        option.m_iIsDoSearchablePDF = int(Get(23));
        option.m_iSearchablePDFMode = int(Get(24));
        option.m_iIsDoMarkerOCR = int(Get(21));
        option.m_iMarkerOCRMode = int(Get(22));
        option.m_iLanguageValue = int(Get(25));
        updateMarkerOCREnabled();
        option.m_nPageCntSplit = int(Get(19));
        option.m_nSplitPageCnt = int(Get(20));

        // Last of the required values; from here on the read runs through to success.
        const long qtbl = Get(36);
        if (qtbl == 0)
            return;
        m_viewCompression->setQTbl(int(qtbl));

        // Key 0 at 1 means no application is chosen and gives position 0. Otherwise key 1 holds an
        // application id, not a position, and has to be looked up in the current list.
        updateAppListPopupButton(Get(0) == 1 ? 0 : settings::GetAppListPopupButtonIndex(Get(1)));
        // The popup updaters below put the flag back to true just when they found it true, so it
        // has to be false on entry for the stored positions to be used.
        m_bReadConfigEnd = false;
        // Must be loaded before the custom page list is built: for overhead types
        // addCustPageListToPopButton leaves without filling the popup unless the paper type in
        // force is 1.
        paper.m_iPaperType = int(Get(30));
        // The overhead popup offers the fixed sizes under cut sheet only.
        paper.updatePaperSizeMenuForCardModeForDevice(kOverheadType);

        // Page size, as a popup position; a custom size whose id is gone falls back to 1.
        addCustPageListToPopButton(IsOverheadType(t) ? kOverheadType : 14);
        if (IsOverheadType(t)) {
            long p = Get(settings::kPageSizeCodeW730);
            if (p == kOverheadCustom) {
                // The store keeps the custom page's id, because its place in the list can change.
                // An id now found at place 2 gives position 2 + 15 = 17; one that is not found, or
                // lies beyond the count, gives 1.
                const int i = settings::GetCustomPageSizeIndexByIDW730(Get(settings::kCustomPagesizeCodeW730));
                p = i > 0 && i <= settings::GetCustomPagesCountW730() ? i + kOverheadCustom : 1;
            }
            updateCustPageListPopupButtonForW730(p, false);
            paper.m_iPaperSizeForCutSheet = int(p);
        } else {
            long p = Get(settings::kPageSizeCode);
            if (p == kSheetFedCustom) {
                const int i = settings::GetCustomPageSizeIndexByID(Get(settings::kCustomPagesizeCode));
                p = i > 0 && i <= settings::GetCustomPagesCount() ? i + kSheetFedCustom : 1;
            }
            updateCustPageListPopupButton(p, false);
        }

        paper.m_iMulticrop = int(Get(33));
        // In eScan mode pre-correction only where the defaults file allows it.
        if (m_bEScanWindow && !m_host->isPreCorrectionEnableForEScan()) {
            paper.m_iPreCorrection = 0;
            paper.lockPreCorrection();
        } else {
            paper.m_iPreCorrection = int(Get(32));
        }
        paper.m_iBookDivideType = int(Get(31));
        paper.m_nUintProcessMode = int(Get(39));
        paper.m_nUintPageSizeCode = int(Get(40));
        paper.m_nUintSepaPageSizeCode = int(Get(41));
        paper.m_nUintCostomPagesCode = int(Get(42));
        m_bReadConfigEnd = false;

        if ((m_bEScanWindow ? m_iSelectDeviceType : m_host->getScanIntValueWithType(1)) > 9) {
            long a = Get(34), b = Get(35);
            if (a != 1)
                a = 0;
            if (b < 0 || b > 2)
                b = 0;
            // Two fields are packed into one value, a in bits 0 and 1, b from bit 2 up. With a = 1
            // and b = 2 that is 1 | 8 = 9. Out-of-range values were set to 0 above, so b cannot
            // spill past its two bits.
            paper.resetMixedScanSetting(int(a | (b << 2)));
        } else {
            // Keys 34 and 35 go back as they were read.
            paper.resetMixedScanSetting(int((Get(34) & 3) | ((Get(35) & 3) << 2)));
        }

        // What the application mode fixes or frees.
        if (m_host->quickMenuOn())
            updateQuickMenuLayout();
        else
            updateExAppLayout();

        paper.bEnableA3 = m_host->hasA3PlugIn() ? 1 : 0;
        paper.bHiddenA3 = IsCarrierHiddenType(t) ? 1 : 0;
        // The sample is built from the folder and file-option fields, so it has to wait until
        // these are loaded.
        updateFileName();
        // A profile or family switch in an open window must not move it, so the stored position is
        // used just while the window is hidden.
        if (!m_wnd->isVisible())
            PlaceWindowFromSettings();

        const int lastId = settings::GetCustomPageSizeIDByIndex(settings::GetCustomPagesCount());
        // The remembered id is raised and never lowered here: with a last listed id of 7, a
        // remembered 5 becomes 7 while a 9 stays.
        if (lastId > m_host->latestCustomPageID(false))
            m_host->setLatestCustomPageID(false, lastId);
        const int lastIdW730 = settings::GetCustomPageSizeIDByIndexW730(settings::GetCustomPagesCountW730());
        if (lastIdW730 > m_host->latestCustomPageID(true))
            m_host->setLatestCustomPageID(true, lastIdW730);
        // The layout of the file-option tab for what was read (no extension application's limits).
        m_bReadConfigEnd = false;
        paper.refreshControls();
        option.refreshControls();
        updateRecognitionControls();
        // Set after the refreshes, so that callbacks they trigger still count as part of the read.
        // From here a change in the views is treated as the user's.
        m_bReadConfigEnd = true;
        result = 0;
    }();
    m_bIsReadingConfig = false;
    return result;
}

void QVMainWndController::PlaceWindowFromSettings()
{
    // The detail area is folded before the size is taken, so the fit test below uses the size the
    // window has afterwards. The second condition avoids calling detailAction when the area is
    // already hidden.
    if (Get(74) == 0 && !m_bMidViewIsHided)
        detailAction();
    const long x = Get(65), y = Get(66);
    short h = 0, w = 0;
    const QSize size = m_wnd->size();
    // Without a screen size there is nothing to test against, and the stored position is used as
    // it is.
    if (!GetScreenSize(&h, &w)) {
        m_wnd->move(int(x), int(y));
        return;
    }
    // The whole window has to fit. On a screen 1920 wide, a window 600 wide may start at 1320 at
    // most; a stored 1400 would end at 2000 and goes to repositionWindow instead.
    if (x < 0 || x + size.width() > w || y < 0 || y + size.height() > h)
        repositionWindow(nullptr);
    else
        m_wnd->move(int(x), int(y));
}

// ---- saving

int QVMainWndController::saveConfig()
{
    // The tab and the Quick Menu state are written ahead of the early return below, so they are
    // kept even when a fixed preset is selected.
    Set(m_bEScanWindow ? 64 : 63, m_viewMainWndTabTitle->selectedIndex() + 1);
    const bool registered = m_host->isRegisterByExtApp();
    if (!registered && m_bEScanWindow) {
        Set(89, m_viewProfile->getQuickMenuState());
    } else if (!registered) {
        Set(87, m_viewProfile->m_QuickmenuMode);
        Set(88, m_viewProfile->m_nQuickmenuSelectedButtonIndex);
    }
    // A fixed preset's settings are not the profile's to save.
    const int s = m_viewProfile->m_nQuickmenuSelectedButtonIndex;
    if (!m_bEScanWindow && m_host->quickMenuOn() && s != 1)
        return 0;
    // Past the return above, s is 1 here, so the user has moved from a fixed preset to the custom
    // one. The old preset number must be handed over before setQuickMenu replaces it with 1.
    if (!m_bEScanWindow && m_host->quickMenuOn() && s != m_host->quickMenuPreset()) {
        settings::SetQMPredefToQMCustom(static_cast<unsigned long>(m_host->quickMenuPreset()));
        m_host->setQuickMenu(true, 1);
    }
    if (!registered) {
        // Position 1 of the popup is "no application", giving p = 0, id 0 and key 0 set to 1. An
        // id lookup that yields 0 is stored the same way.
        const long p = m_viewAppSetting->m_applicationID - 1;
        const long id = p > 0 ? getAppIDFromListPopupButtonIndex(p) : 0;
        Set(0, id != 0 ? 0 : 1);
        Set(1, id);
    }
    readBackExtAppSettings();

    const ScanModeView& scan = *m_viewScanMode;
    const SaveFolderSettingView& folder = *m_viewSaveFolderSetting;
    const FileOptionView& option = *m_viewFileOption;
    const PaperSizeSettingView& paper = *m_viewPaperSizeSetting;
    // A folder fixed by the extension application is not written, so the profile keeps its own
    // folder for when the application is no longer chosen.
    const bool extFolder = settings::IsExtensionApp(m_iCurrentAppID + 1) &&
                           settings::NExtAppConfigMethods::GetConfig(kExtKeySaveFolder).has_value();
    if (!extFolder && folder.m_SaveFolder)
        NConfigMethods::SetConfig(settings::kSaveFolder, *folder.m_SaveFolder);
    NConfigMethods::SetConfig(settings::kFileNameHead, folder.m_strFnamHed);
    Set(5, folder.m_nFcntDigit);
    Set(3, folder.m_nTypeFname);
    Set(45, folder.m_iRename);
    Set(7, scan.m_resolutions);
    Set(8, m_bIsExtAppColorMode ? scan.m_nExtColorMode : scan.m_colorMode);
    Set(9, scan.m_buttonDefination);
    Set(37, scan.m_continueScan & 1);
    Set(38, (scan.m_continueScan >> 1) & 1);
    const std::pair<uint32_t, int> scanKeys[] = {
        {10, scan.m_nMMR2}, {11, scan.m_nDocMode}, {12, scan.m_nBlnkSkip}, {13, scan.m_nKataMuki},
        {14, scan.m_nMukihosei}, {15, scan.m_nSenmeihosei}, {16, scan.m_iBleedThrough},
        {17, scan.m_iBrightnessSetting}, {47, scan.m_iTimeScanStartScanTime}, {48, scan.m_iTimeScanContinueScanTime},
        {51, scan.m_iTimeScanStartScanSetting}, {50, scan.m_iTimeScanContinueScanSetting},
        {49, scan.m_iTimeScanContinueScanMode}, {52, scan.m_iReadOptionDarkMode},
        {53, scan.m_iIsDoContentsCorrection}, {54, scan.m_iContentsCorrectionType}, {55, scan.m_iDocUnite}};
    // The eScan settings keep their reading options as they are.
    constexpr uint32_t eScanKept[] = {10, 11, 16, 17, 52};
    for (const auto& [key, value] : scanKeys)
        if (!m_bEScanWindow || std::find(std::begin(eScanKept), std::end(eScanKept), key) == std::end(eScanKept))
            Set(key, value);
    // An extension application's format comes first, then a nonzero m_nCustAppSupportFileFormat,
    // and the user's own choice last.
    Set(18, m_bIsExtAppFileFormat ? option.m_nExtFileFormat
            : option.m_nCustAppSupportFileFormat != 0 ? option.m_nCustAppSupportFileFormat
                                                      : option.m_fileFormat);
    Set(23, option.m_iIsDoSearchablePDF);
    Set(24, option.m_iSearchablePDFMode);
    Set(21, option.m_iIsDoMarkerOCR);
    Set(22, option.m_iMarkerOCRMode);
    Set(25, option.m_iLanguageValue);
    Set(19, option.m_nPageCntSplit);
    Set(20, option.m_nSplitPageCnt);

    const int t = selectedTypeByte();
    const int lang = settings::CurrentLangId();
    // Just the page-size keys of the selected scanner type are written; those of the other type
    // stay as they were. For a fixed size the custom id is stored as 0, so no old id lingers.
    if (!IsOverheadType(t)) {
        // The store takes popup positions for the page size.
        Set(settings::kPageSizeCode, settings::convertPaperSizeFromPlistValueToPopupButtonIndex(paper.m_PageSizeCode, lang));
        Set(settings::kCustomPagesizeCode, paper.m_PageSizeCode == kSheetFedCustom ? paper.m_CustomSizeCode : 0);
    } else {
        Set(settings::kPageSizeCodeW730,
            settings::convertPaperSizeFromPlistValueToPopupButtonIndexForW730(paper.m_PageSizeCodeW730, lang));
        Set(settings::kCustomPagesizeCodeW730,
            paper.m_PageSizeCodeW730 == kOverheadCustom ? paper.m_CustomSizeCodeW730 : 0);
    }
    Set(30, paper.m_iPaperType);
    Set(31, paper.m_iBookDivideType);
    Set(32, paper.m_iPreCorrection);
    Set(33, paper.m_iMulticrop);
    Set(39, paper.m_nUintProcessMode);
    Set(40, paper.m_nUintPageSizeCode);
    Set(41, paper.m_nUintSepaPageSizeCode);
    Set(42, paper.m_nUintCostomPagesCode);
    // Undoes the packing done in readConfigResult: 9 gives 9 & 3 = 1 for key 34 and (9 >> 2) & 3 =
    // 2 for key 35.
    Set(34, paper.m_MixedPaperSizeScan & 3);
    Set(35, (paper.m_MixedPaperSizeScan >> 2) & 3);
    Set(36, m_viewCompression->m_QTbl);
    return 0;
}

// ---- profile switch and refresh

long QVMainWndController::updateWindowConfig()
{
    // Saving must come before SetConfigSettingIndex, since Set writes to the profile current at
    // that moment. Otherwise the old profile's values would land in the new one.
    saveConfig();
    setLayoutValue(0);
    const int n = m_viewProfile->m_ScanningSettings;
    long current = 0;
    NConfigMethods::GetConfigSettingIndex(&current);
    // Choosing the profile that is already current ends here, with its settings saved but not read
    // again.
    if (n == current + 1)
        return 0;
    m_bCarrierSheetLoaded = false;
    NConfigMethods::SetConfigSettingIndex(n - 1);
    enableApplyButton(true);
    const uint32_t r = readConfigResult();
    refreshSubviewsValue();
    if (r != 0) {
        app::MsgAlert("System Error Occured!", "switch config setting Failed!", 1);
        return 1;
    }
    doLangugePakageCheck();
    return 0;
}

void QVMainWndController::refreshSubviewsValue()
{
    m_viewSaveFolderSetting->setBGOCRTextHidden(true);
    m_viewScanMode->setSkipBlankPage(m_viewScanMode->m_nBlnkSkip);
    m_viewScanMode->setMukihosei(m_viewScanMode->m_nMukihosei);
    const PaperSizeSettingView& paper = *m_viewPaperSizeSetting;
    const int paperType = m_bIsExtAppPaperType ? paper.m_iExtPaperType : paper.m_iPaperType;
    // Must follow setMukihosei above, so that the stored value is applied first and the control is
    // then disabled for overhead scanning with paper type 2.
    if (IsOverheadType(selectedTypeByte()) && paperType == 2)
        m_viewScanMode->setMukihoseiUnable();
    m_viewSaveFolderSetting->setRenameAfterScanning(m_viewSaveFolderSetting->m_iRename);
}

// ---- callbacks of the views

void QVMainWndController::colorModeCallBack()
{
    const ScanModeView& scan = *m_viewScanMode;
    // Colour mode 3 is black and white. When the extension application fixes the colour, its value
    // counts instead of the user's. Compression can be changed for the other modes, and the text
    // note is shown just for black and white.
    const bool bw = (scan.bEnableChangeColorMode() ? scan.m_colorMode : scan.m_nExtColorMode) == 3;
    m_viewCompression->setBEnableChange(!bw);
    m_viewFileOption->setBHideTxtNote(!bw);
    m_viewFileOption->updateFileFormatMenu();
    updateMarkerOCREnabled();
    updateMarkOCRModeEnabled();
}

void QVMainWndController::imageQualityCallBack()
{
    const ScanModeView& scan = *m_viewScanMode;
    if (m_bReadConfigEnd && (scan.bEnableChangeImgQuality() ? scan.m_resolutions : scan.m_nExtResolutions) == 4)
        ShowNotice("SpeedSlowMsg");
}

void QVMainWndController::checkSelectedPaperSize(int n)
{
    if (n >= 2)
        ShowNotice("SetPaperPositionMessage");
}

// ---- page-size popups

void QVMainWndController::addCustPageListToPopButton(int hardwareType)
{
    const bool overhead = IsOverheadType(hardwareType);
    PaperSizeSettingView& paper = *m_viewPaperSizeSetting;
    int n = 0;
    if (!overhead) {
        n = settings::GetCustomPagesCount();
    } else {
        const int paperType = m_bIsExtAppPaperType ? paper.m_iExtPaperType : paper.m_iPaperType;
        // For overhead types the custom pages belong to paper type 1; with another type the popup
        // is left as it stands.
        if (paperType != 1)
            return;
        n = settings::GetCustomPagesCountW730();
    }
    if (n <= 0) {
        // A null list tells the view that there are no custom pages, as opposed to a list of
        // titles.
        paper.setCustomSizeButtonMenuForDevice(nullptr, hardwareType);
        return;
    }
    QStringList titles;
    for (int i = 1; i <= n; ++i) {
        std::string name;
        double width = 0, height = 0;
        int8_t unit = 0;
        if (overhead)
            settings::GetCustomPageConfigW730(i, &name, &width, &height, &unit);
        else
            settings::GetCustomPageConfig(i, &name, &width, &height, &unit);
        titles << CustomSizeTitle(name, width, height, unit == 1, overhead);
    }
    paper.setCustomSizeButtonMenuForDevice(&titles, hardwareType);
}

void QVMainWndController::updateCustPageListPopupButton(long p, bool change)
{
    PaperSizeSettingView& paper = *m_viewPaperSizeSetting;
    const bool r = m_bReadConfigEnd;
    // Once reading is over, a page size fixed by the extension application overrides p. During a
    // read the flag is false and the stored position goes through.
    if (r && settings::IsExtensionApp(m_iCurrentAppID + 1)) {
        if (const std::optional<long> e = extAppFixedValue(kExtKeyPaperSize)) {
            paper.setPageSizeCode(paper.m_bCardMode ? (CardModeSheetFedPosition(*e) ? 1 : 0) : int(*e) - 1);
            return;
        }
    }
    m_bReadConfigEnd = false;
    paper.setPageSizeCode(0);
    // The reset to index 0 runs with the flag down. With change set, the flag is up again for the
    // real selection, so just that second call counts as a change by the user. Without change,
    // both stay quiet.
    if (change && r)
        m_bReadConfigEnd = true;
    // A position counts from 1 and the page-size code from 0, so position 13 becomes 12. In card
    // mode there are two choices: 1 for the card's position, 0 for everything else.
    paper.setPageSizeCode(paper.m_bCardMode ? (CardModeSheetFedPosition(p) ? 1 : 0) : int(p) - 1);
    if (r)
        m_bReadConfigEnd = true;
}

void QVMainWndController::updateCustPageListPopupButtonForW730(long p, bool change)
{
    PaperSizeSettingView& paper = *m_viewPaperSizeSetting;
    const bool r = m_bReadConfigEnd;
    if (r && m_bIsExtAppPageSizeHW400) {
        const int e = paper.m_extPageSizeCodeW730;
        // The extension application's size applies with paper type 1, or when it is below 3. In
        // other cases the code goes on with p.
        if (paper.m_iPaperType == 1 || e < 3) {
            paper.setPageSizeCodeW730(e - 1);
            return;
        }
    }
    m_bReadConfigEnd = false;
    if (change && r)
        m_bReadConfigEnd = true;
    const int lang = settings::CurrentLangId();
    int index = int(p) - 1;
    // Card mode has three choices here. The card's position, 11 or 14 by language, gives 2;
    // position 2 gives 1; the rest give 0. So 14 gives 2 under language id 0 but 0 under another.
    if (paper.m_bCardMode)
        index = ((lang != 0 && p == 11) || (lang == 0 && p == 14)) ? 2 : p == 2 ? 1 : 0;
    paper.setPageSizeCodeW730(index);
    if (r)
        m_bReadConfigEnd = true;
}

// ---- the file-name sample

void QVMainWndController::updateFileName()
{
    const SaveFolderSettingView& folder = *m_viewSaveFolderSetting;
    const FileOptionView& option = *m_viewFileOption;
    const bool ext = settings::IsExtensionApp(m_iCurrentAppID + 1);
    // Each part of the name is settled on its own: a value fixed by the extension application
    // wins, and the user's setting fills in where there is none. The sample can therefore mix both
    // sources.
    const int method = int(extAppFixedValue(kExtKeyFileNameFormat).value_or(folder.m_nTypeFname));
    std::optional<std::string> head = ext ? settings::NExtAppConfigMethods::GetConfig(kExtKeyFileName) : std::nullopt;
    const int digits = int(extAppFixedValue(kExtKeyFileCounterDigits).value_or(folder.m_nFcntDigit));
    int format = option.m_nCustAppSupportFileFormat;
    // A value of 1 or 2 in m_nCustAppSupportFileFormat decides the format shown; otherwise it is
    // the extension application's format if fixed, else the user's.
    if (format != 1 && format != 2)
        format = m_bIsExtAppFileFormat ? option.m_nExtFileFormat : option.m_fileFormat;
    const std::string text = FileNameSample(LocalizedString("FileNameSamplePrefix"), method, LocalTimeNow(),
                                            LocalizedString(kLocalFileNamePatternKey),
                                            head.value_or(folder.m_strFnamHed), digits, format);
    m_viewSaveFolderSetting->setFileNameEx(QString::fromStdString(text));
}

} // namespace qv::ui
