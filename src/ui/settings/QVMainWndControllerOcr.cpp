// The scan-settings window's text-recognition rules: which of the file-option tab's five
// recognition controls (searchable PDF, its language and target pages, marker OCR and its
// mode) may be used under the file format, colour mode, device family, what an extension
// application fixes and which OCR languages are installed; the tips that say why a
// control is off; and the checks of the OCR packages at opening and after a switch.
#include "core/Localization.h"
#include "core/lang/LanguageIds.h"
#include "platform/ocr/OcrLanguages.h"
#include "settings/ConfigEnvironment.h"
#include "settings/NConfigMethods.h"
#include "settings/extapp/NExtAppConfigMethods.h"
#include "settings/lists/AppLists.h"
#include "settings/lists/QuickMenuSettings.h"
#include "ui/settings/AppSettingView.h"
#include "ui/settings/FileOptionView.h"
#include "ui/settings/QVMainWindow.h"
#include "ui/settings/QVMainWndController.h"
#include "ui/settings/QVOCRPackageSheetWndController.h"
#include "ui/settings/ScanModeView.h"
#include "ui/settings/SettingsWindowKit.h"

namespace qv::ui {
namespace {

using settings::NConfigMethods;

constexpr uint32_t kSheetPackage = 7;
// This key is read through NExtAppConfigMethods, the settings of extension applications, whereas
// kKeyOcrLanguage below belongs to the ordinary configuration. The two numbers are not
// interchangeable.
constexpr int kExtKeySearchableLang = 20;
constexpr int kLastLanguageWithPackage = 16; // ids above are not taken as fixed
constexpr int kEnglish = 10;
constexpr uint32_t kKeyOcrLanguage = 25;

const char* kNotInstalledTip = "Language_Package_Not_Install_Tips";

// Gives the saved language, which can differ from the tab's m_iLanguageValue while a choice there
// has not been applied. Both package checks test this one.
long StoredOcrLanguage()
{
    long v = 0;
    NConfigMethods::GetConfig(kKeyOcrLanguage, &v);
    return v;
}

} // namespace

// While the colour control is usable its own value counts; once it is disabled, the value in
// m_nExtColorMode decides instead. Modes 3 and 4 rule out marker OCR and its mode.
bool QVMainWndController::GreyOrBlackAndWhite() const
{
    const ScanModeView& scan = *m_viewScanMode;
    const int colour = scan.bEnableChangeColorMode() ? scan.m_colorMode : scan.m_nExtColorMode;
    return colour == 3 || colour == 4;
}

// When the extension application fixes the language, ids up to 16 pass without asking the
// platform: 12 is accepted at once, while 17 depends on languageMarkerOCRWithID. A language chosen
// in the tab is looked up whatever its id.
bool QVMainWndController::LanguageAllowsMarkerOCR()
{
    const FileOptionView& o = *m_viewFileOption;
    if (m_bIsExtAppTargetLang)
        return o.m_iExtLanguageValue <= kLastLanguageWithPackage ||
               platform::languageMarkerOCRWithID(o.m_iExtLanguageValue) != 0;
    return platform::languageMarkerOCRWithID(o.m_iLanguageValue) != 0;
}

// A1
bool QVMainWndController::isNeedSetTextRecognizeUnable()
{
    // With no OCR language installed nothing can be recognised, so this answer holds for ordinary
    // and extension applications alike.
    if (m_viewFileOption->getCurrentOCRLanguageCount() <= 0)
        return true;
    if (!settings::IsExtensionApp(m_viewAppSetting->m_applicationID))
        return false;
    long v = 0;
    // A non-zero result means the language could not be read, and the controls are then not
    // blocked on its account.
    if (settings::NExtAppConfigMethods::GetConfig(kExtKeySearchableLang, &v) != 0)
        return false;
    // Only ids up to 16 can count as a missing package. With no pack installed for either, id 12
    // blocks the controls and id 17 does not.
    return !platform::isLanguagePackInstall(int(v)) && v <= kLastLanguageWithPackage;
}

// A2
void QVMainWndController::updateSearchablePDFEnabled()
{
    FileOptionView& o = *m_viewFileOption;
    if (o.effectiveFileFormat() != 1) {
        // Outside file format 1 the choice itself is cleared, not just disabled, so a later return
        // to format 1 starts from off unless an extension application sets the value.
        o.setBEnableSearchablePDF(true);
        o.setIsDoSearchablePDF(0);
        o.setBEnableSearchablePDF(false);
    } else if (isNeedSetTextRecognizeUnable()) {
        // A missing package disables the control but leaves the user's own choice as it is; just a
        // value fixed by the extension application is written over it.
        if (m_bIsExtAppSearchablePDF)
            o.setIsDoSearchablePDF(o.m_iExtIsDoSearchablePDF);
        o.setBEnableSearchablePDF(false);
    } else if (m_bIsExtAppSearchablePDF) {
        o.setBEnableSearchablePDF(false);
        o.setIsDoSearchablePDF(o.m_iExtIsDoSearchablePDF);
    } else {
        o.setBEnableSearchablePDF(true);
    }
    setSearchablePDFTip();
}

// A3
void QVMainWndController::updateTargetLangEnabled()
{
    FileOptionView& o = *m_viewFileOption;
    if (o.effectiveFileFormat() != 1 || isNeedSetTextRecognizeUnable()) {
        o.setBEnableChooseLanguage(false);
    } else if (m_bIsExtAppTargetLang) {
        o.setBEnableChooseLanguage(false);
        // The extension application's language id is not a popup value, so
        // getLangPopUpButtonValueFromConfig converts it before it is shown.
        o.setOcrLanguage(o.getLangPopUpButtonValueFromConfig(o.m_iExtLanguageValue));
    } else {
        o.setBEnableChooseLanguage(true);
    }
    setSearchablePDFLangTip();
}

// A4
void QVMainWndController::updateTargetPagesEnabled()
{
    FileOptionView& o = *m_viewFileOption;
    // Target pages apply to both searchable PDF and marker OCR, so one of them being on is enough.
    // Both values must be up to date before this method runs.
    const bool searchable = o.isDoSearchablePDF() != 0;
    const bool marker = o.isDoMarkerOCR() != 0;
    if (o.effectiveFileFormat() != 1 || (!searchable && !marker)) {
        o.setBEnableTargetPages(false);
    } else if (m_bIsExtAppTargetPages) {
        o.setBEnableTargetPages(false);
        // The extension setting and the control number their two modes the opposite way round: 0
        // becomes 1, and any other value becomes 0. updateMarkOCRModeEnabled converts its mode in
        // the same way.
        o.setSearchablePDFMode(o.m_iExtSearchablePDFMode == 0 ? 1 : 0);
    } else {
        o.setBEnableTargetPages(!isNeedSetTextRecognizeUnable());
    }
    setTargetPageTip();
}

// A5
void QVMainWndController::updateMarkOCRModeEnabled()
{
    FileOptionView& o = *m_viewFileOption;
    const int t = selectedTypeByte();
    // The mode means nothing while marker OCR is off, so this reads the value that
    // updateMarkerOCREnabled may just have cleared. The colour and type tests repeat that method's
    // conditions.
    if (o.effectiveFileFormat() != 1 || o.isDoMarkerOCR() == 0 || GreyOrBlackAndWhite() || t == 20 || t == 21) {
        o.setBEnableMarkerOCRSetting(false);
    } else if (m_bIsExtAppMarkOCRMode) {
        o.setBEnableMarkerOCRSetting(false);
        o.setMarkerOCRMode(o.m_iExtMarkerOCRMode == 0 ? 1 : 0);
    } else {
        o.setBEnableMarkerOCRSetting(!isNeedSetTextRecognizeUnable());
    }
    setMarkerOCRModeToolTip();
}

// A6
void QVMainWndController::updateMarkerOCREnabled()
{
    FileOptionView& o = *m_viewFileOption;
    const int t = selectedTypeByte();
    // Here marker OCR cannot work at all, so its value is forced to 0, even over one fixed by the
    // extension application. This test comes first for that reason.
    if (o.effectiveFileFormat() != 1 || GreyOrBlackAndWhite() || t == 20 || t == 21 || !LanguageAllowsMarkerOCR()) {
        o.setBEnableMarkerOCR(true);
        o.setIsDoMarkerOCR(0);
        o.setBEnableMarkerOCR(false);
    } else if (isNeedSetTextRecognizeUnable()) {
        if (m_bIsExtAppMarkOCR)
            o.setIsDoMarkerOCR(o.m_iExtIsDoMarkerOCR);
        o.setBEnableMarkerOCR(false);
    } else if (m_bIsExtAppMarkOCR) {
        o.setBEnableMarkerOCR(false);
        o.setIsDoMarkerOCR(o.m_iExtIsDoMarkerOCR);
    } else {
        o.setBEnableMarkerOCR(true);
    }
    setMarkerOCRToolTip();
}

// The order matters. The marker OCR mode depends on whether marker OCR is on, and the target pages
// depend on both marker OCR and searchable PDF, so those two are settled before the controls that
// read them.
void QVMainWndController::updateRecognitionControls()
{
    updateMarkerOCREnabled();
    updateMarkOCRModeEnabled();
    updateSearchablePDFEnabled();
    updateTargetLangEnabled();
    updateTargetPagesEnabled();
}

// A7
namespace {

// Returns a text just when some OCR language is installed but the one the extension application
// asks for is not. With no language at all the controls are off too, yet the tip stays empty;
// doBasePakageCheck reports that case.
QString PackageTip(QVMainWndController& w)
{
    const FileOptionView& o = *w.fileOptionView();
    if (o.effectiveFileFormat() == 1 && w.isNeedSetTextRecognizeUnable() && o.getCurrentOCRLanguageCount() > 0)
        return LocalizedText(kNotInstalledTip);
    return QString();
}

} // namespace

void QVMainWndController::setSearchablePDFTip() { m_viewFileOption->setBtnSearchablePDFTip(PackageTip(*this)); }
void QVMainWndController::setSearchablePDFLangTip() { m_viewFileOption->setPopSearchablePDFLangTip(PackageTip(*this)); }
void QVMainWndController::setTargetPageTip() { m_viewFileOption->setBtnTargetPagesTip(PackageTip(*this)); }
void QVMainWndController::setMarkerOCRModeToolTip() { m_viewFileOption->setBtnMarkerOCRModeTip(PackageTip(*this)); }

void QVMainWndController::setMarkerOCRToolTip()
{
    FileOptionView& o = *m_viewFileOption;
    QString tip;
    // An unsuitable language is named before a missing package, because installing the package
    // would not make marker OCR available for that language.
    if (o.effectiveFileFormat() != 1)
        tip = QString();
    else if (!LanguageAllowsMarkerOCR())
        tip = LocalizedText("MarkOCR_Tips_ChangeOcrLanguage");
    else
        tip = PackageTip(*this);
    o.setBtnMarkerOCRTip(tip);
}

// ---- package checks

void QVMainWndController::ShowPackageSheet(const char* textKey)
{
    m_PackageCheckSheetWindow.reset();
    m_PackageCheckSheetWindow =
        QVOCRPackageSheetWndController::initWithObserver(this, [h = m_host] { return h->onlineUpdaterInstalled(); });
    // A sheet that fails to open is dropped again, and the caller carries on without one.
    if (!m_PackageCheckSheetWindow || m_PackageCheckSheetWindow->openWindow(kSheetPackage) != 0) {
        m_PackageCheckSheetWindow.reset();
        return;
    }
    const std::string above = LocalizedString(textKey), below;
    m_PackageCheckSheetWindow->setText(&above, &below);
    m_PackageCheckSheetWindow->setButton(0, 1, true, false, false);
    m_PackageCheckSheetWindow->setButton(1, 0, true, true, false);
    m_PackageCheckSheetWindow->showWindow(m_wnd);
}

// A10
void QVMainWndController::ResetOcrLanguage()
{
    // Prefers the interface language if its pack is installed, otherwise id 10. The result is
    // stored and saved before the tab is changed to match.
    const int u = getResourceLanguageID(settings::CurrentLangId());
    const int v = platform::isLanguagePackInstall(u) ? u : kEnglish;
    NConfigMethods::SetConfig(kKeyOcrLanguage, long(v));
    settings::SavePDFOcrLag();
    // The tab shows what is stored now, or the next Apply would write the old language back;
    // the reset is saved already, so it is not an edit of the user's.
    m_viewFileOption->m_iLanguageValue = v;
    m_viewFileOption->refreshControls();
    // Whether marker OCR is allowed depends on m_iLanguageValue, so it is worked out again after
    // the language has changed.
    updateMarkerOCREnabled();
}

// A8
void QVMainWndController::doBasePakageCheck()
{
    // Without the OCR module or any language the finer checks have nothing to work on, so one
    // notice replaces them.
    const int installedCount = m_viewFileOption->getCurrentOCRLanguageCount();
    if (!platform::isOCRHandleModuleLoaded() || installedCount <= 0) {
        ShowNotice("EnglishPakageNotExist");
    } else {
        const bool base = platform::languageCheckPakage();
        // A language fixed by the extension application is neither checked nor reset here, since
        // the stored one is not in use.
        if (m_bIsExtAppTargetLang) {
            if (!base)
                ShowPackageSheet("BasePakageCheckFailed");
        } else {
            const bool language = platform::isLanguagePackInstall(int(StoredOcrLanguage()));
            // Both failures are tested together first, so that the user gets one combined message.
            // The stored language is reset whenever its own pack is missing, but not when just the
            // base package is.
            if (!base && !language) {
                ShowPackageSheet("BaseAndLanguagePakageCheckFailed");
                ResetOcrLanguage();
            } else if (!language) {
                ShowNotice("LanguagePakageCheckFailed");
                ResetOcrLanguage();
            } else if (!base) {
                ShowPackageSheet("BasePakageCheckFailed");
            }
        }
    }
    // Set whatever the outcome was, because doLangugePakageCheck does nothing until this first
    // check has been made.
    m_bIsBasePackageChecked = true;
}

// A9
void QVMainWndController::doLangugePakageCheck()
{
    // Before the opening check has run, the report is left to doBasePakageCheck, so the same
    // missing pack is not announced twice.
    if (m_viewFileOption->getCurrentOCRLanguageCount() <= 0 || !m_bIsBasePackageChecked || m_bIsExtAppTargetLang)
        return;
    if (platform::isLanguagePackInstall(int(StoredOcrLanguage())))
        return;
    ShowNotice("LanguagePakageCheckFailed");
    ResetOcrLanguage();
}

} // namespace qv::ui
